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

} // namespace
} // namespace vexo
