// The composer's hint and typed text start at the window's start edge: the left one in a
// left-to-right window, the right one in a right-to-left (Arabic) window.

#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_input.h"
#include "widgets/chat/composer_text_edit.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The columns of the field's viewport that hold painted text (the viewport has no fill of its own).
struct ComposerInk
{
    int left = -1;
    int right = -1;
    int width = 0;
};

ComposerInk composerInk(ComposerTextEdit &field)
{
    const QImage image = field.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ComposerInk ink;
    ink.width = image.width();
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 60) {
                ink.left = ink.left < 0 ? x : ink.left;
                ink.right = x;
                break;
            }
        }
    }
    return ink;
}

// The rows of the field's viewport that hold painted text: -1 when none.
struct ComposerInkRows
{
    int top = -1;
    int bottom = -1;
    int height = 0;
};

ComposerInkRows composerInkRows(ComposerTextEdit &field)
{
    const QImage image = field.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ComposerInkRows ink;
    ink.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 60) {
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
                break;
            }
        }
    }
    return ink;
}

// A window in one interface language, with the direction the app gives it, holding a composer.
class ComposerDirectionWindow
{
public:
    ComposerDirectionWindow(const QString &language, const QString &region)
        : locale(InterfaceLocale::fromSubtags(language, region))
    {
        S::load(facility, locale);
        new WindowTextsScope(&window, facility); // owned by the window
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        window.setLayoutDirection(layoutDirectionOf(locale));
        auto *layout = new QVBoxLayout(&window);
        input = new ChatInput(ChatInputDeps{}, &window);
        layout->addWidget(input);
        window.resize(720, 320);
        window.show();
        QApplication::processEvents();
    }

    ComposerTextEdit &field() const { return *input->textField(); }

    InterfaceLocale locale;
    MessageFacility facility;
    QWidget window;
    ChatInput *input = nullptr;
};

TEST(ComposerDirection, HintAndTypedTextStartAtTheWindowsStartEdge)
{
    struct Case
    {
        const char *language, *region;
        Qt::LayoutDirection direction;
    };
    for (const Case &c : {Case{"zh", "CN", Qt::LeftToRight}, Case{"ar", "AE", Qt::RightToLeft}}) {
        ComposerDirectionWindow composer(QString::fromLatin1(c.language), QString::fromLatin1(c.region));
        const std::string name = std::string(c.language) + "_" + c.region;
        ComposerTextEdit &field = composer.field();
        ASSERT_EQ(field.layoutDirection(), c.direction) << name;
        EXPECT_EQ(field.hintText(), S::of(composer.facility).chatPlaceholderInitial()) << name;

        // The hint is short: it keeps to the start half of the field and leaves the other half empty.
        const ComposerInk hint = composerInk(field);
        ASSERT_GE(hint.left, 0) << name << ": no hint painted";
        const QRect hintRect = field.hintRect();
        if (c.direction == Qt::RightToLeft) {
            EXPECT_GT(hint.left, hint.width / 2) << name;
            EXPECT_GE(hintRect.right(), field.viewport()->width() - 2) << name;
        } else {
            EXPECT_LT(hint.right, hint.width / 2) << name;
            EXPECT_LE(hintRect.left(), 1) << name;
        }

        // Typed text takes the hint's place at the same edge, Latin letters included.
        for (const QString &typed : {QStringLiteral("hello"), QStringLiteral("\u0645\u0631\u062d\u0628\u0627")}) {
            field.setPlainText(typed);
            QApplication::processEvents();
            const ComposerInk text = composerInk(field);
            ASSERT_GE(text.left, 0) << name;
            if (c.direction == Qt::RightToLeft)
                EXPECT_GT(text.left, text.width / 2) << name << " " << typed.toStdString();
            else
                EXPECT_LT(text.right, text.width / 2) << name << " " << typed.toStdString();
        }
    }
}

TEST(ComposerDirection, SwitchingTheWindowToArabicMovesTheHintAcross)
{
    ComposerDirectionWindow composer(QStringLiteral("zh"), QStringLiteral("CN"));
    ComposerTextEdit &field = composer.field();
    ASSERT_LT(composerInk(field).right, field.viewport()->width() / 2);
    // A live language switch gives the window its new direction first; the field follows it.
    composer.window.setLayoutDirection(Qt::RightToLeft);
    QApplication::processEvents();
    EXPECT_GT(composerInk(field).left, field.viewport()->width() / 2);
    composer.window.setLayoutDirection(Qt::LeftToRight);
    QApplication::processEvents();
    EXPECT_LT(composerInk(field).right, field.viewport()->width() / 2);
}

// The field is as high as the fonts that draw its hint or text: Arabic and Thai come from fallback
// fonts whose lines are taller than the primary font's, and a field sized by the primary font cuts
// the bottom of their letters.
TEST(ComposerDirection, HintAndTypedTextAreNeverCutAtTheBottomInAnyLanguage)
{
    const char *locales[][2] = {{"zh", "CN"}, {"en", "US"}, {"zh", "HK"}, {"ja", "JP"}, {"ko", "KR"}, {"es", "MX"},
                                {"fil", "PH"}, {"id", "ID"}, {"vi", "VN"}, {"th", "TH"}, {"ar", "AE"}};
    for (const auto &locale : locales) {
        ComposerDirectionWindow composer(QString::fromLatin1(locale[0]), QString::fromLatin1(locale[1]));
        const std::string name = std::string(locale[0]) + "_" + locale[1];
        ComposerTextEdit &field = composer.field();
        const QString hint = S::of(composer.facility).chatPlaceholderInitial();
        ASSERT_EQ(field.hintText(), hint) << name;
        const ComposerInkRows shownHint = composerInkRows(field);
        ASSERT_GE(shownHint.top, 0) << name << ": no hint painted";
        // The last row stays clear: ink there means glyphs run past the field's bottom edge.
        EXPECT_LT(shownHint.bottom, shownHint.height - 1) << name << ": the hint is cut";

        field.setPlainText(hint);
        QApplication::processEvents();
        const ComposerInkRows typed = composerInkRows(field);
        ASSERT_GE(typed.top, 0) << name;
        EXPECT_LT(typed.bottom, typed.height - 1) << name << ": the typed text is cut";
        EXPECT_EQ(field.visibleLines(), 1) << name;
    }
}

} // namespace
} // namespace vexo
