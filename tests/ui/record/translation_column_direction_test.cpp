// The live translation rows in both writing directions: the source sentence at the row's start and
// its translation, under its language label, at the end; so in Arabic the translation lies on the
// left, its label aligned with it on the side's right edge, and a drag there selects the translation.

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_live_translation_column.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// The horizontal extent of the pixels of one colour inside a band of rows; empty when none.
struct ColourSpan
{
    int left = std::numeric_limits<int>::max();
    int right = -1;
    int count = 0;
};

ColourSpan translationDirectionSpan(const QImage &image, const QColor &colour, int top = 0, int bottom = -1)
{
    ColourSpan span;
    const int last = bottom < 0 ? image.height() : std::min(bottom, image.height());
    for (int y = std::max(0, top); y < last; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green())
                    + std::abs(pixel.blue() - colour.blue())
                < 24) {
                span.left = std::min(span.left, x);
                span.right = std::max(span.right, x);
                ++span.count;
            }
        }
    }
    return span;
}

TEST(TranslationColumnDirectionTest, TheTranslationSideFollowsTheWritingDirection)
{
    struct Case
    {
        const char *locale;
        Qt::LayoutDirection direction;
    };
    for (const Case &c : {Case{"en_US", Qt::LeftToRight}, Case{"ar_AE", Qt::RightToLeft}}) {
        SCOPED_TRACE(c.locale);
        MessageFacility texts;
        intl::initializeMessages(texts, QString::fromLatin1(c.locale));
        texts.setCurrentLocaleName(QString::fromLatin1(c.locale));
        QWidget window;
        window.resize(720, 300);
        window.setLayoutDirection(c.direction);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, texts); // owned by window
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *column = new MeetingLiveTranslationColumn;
        column->setPadding(0, 0, 0);
        layout->addWidget(column);
        window.show();
        QCoreApplication::processEvents();

        MeetingSegment segment;
        segment.segmentId = QStringLiteral("s1");
        segment.fixedText = QStringLiteral("The pilot starts on Monday with two teams");
        segment.speakerName = QStringLiteral("Ann");
        segment.segmentStartTime = QStringLiteral("00:04");
        segment.isComplete = true;
        MeetingTranslationTurnItem failed;
        failed.segmentId = segment.segmentId;
        failed.targetLanguage = QStringLiteral("ja-JP");
        failed.isError = true;
        MeetingLiveTranslationInputs inputs;
        inputs.segments = {segment};
        inputs.items = MeetingLiveTranslationColumn::itemMap({failed});
        inputs.enabled = true;
        inputs.target = MeetingTranslationTarget::jaJP;
        column->setInputs(inputs);
        QCoreApplication::processEvents();

        const QImage image = column->viewport()->grab().toImage();
        const int middle = image.width() / 2;
        const VexoColors &colours = vexo(column);
        // "Translation failed" is the only text in the danger colour; the avatar disc (a named
        // speaker's, on the neutral tone) marks the source.
        const ColourSpan translation = translationDirectionSpan(image, colours.statusDangerText.toQColor());
        const ColourSpan avatar = translationDirectionSpan(image, colours.borderStrong.toQColor());
        ASSERT_GT(translation.count, 0);
        ASSERT_GT(avatar.count, 0);
        if (c.direction == Qt::RightToLeft) {
            EXPECT_LT(translation.right, middle);
            EXPECT_GT(avatar.left, middle);
        } else {
            EXPECT_GT(translation.left, middle);
            EXPECT_LT(avatar.right, middle);
        }
        // The language label stands over the translation, in its top lines, and starts where it starts.
        const bool rightToLeft = c.direction == Qt::RightToLeft;
        const int offset = rightToLeft ? 0 : middle;
        const QImage side = image.copy(offset, 0, image.width() - middle, 40);
        const ColourSpan label = translationDirectionSpan(side, colours.textPrimary.toQColor());
        ASSERT_GT(label.count, 0);
        if (rightToLeft)
            EXPECT_NEAR(label.right + offset, translation.right, 3);
        else
            EXPECT_NEAR(label.left + offset, translation.left, 3);

        // A drag across the translation selects its text, not the source's.
        int top = image.height();
        int bottom = 0;
        for (int row = 0; row < image.height(); ++row) {
            if (translationDirectionSpan(image, colours.statusDangerText.toQColor(), row, row + 1).count > 0) {
                top = std::min(top, row);
                bottom = std::max(bottom, row);
            }
        }
        const int centre = (translation.left + translation.right) / 2;
        const QPoint from(centre - 30, (top + bottom) / 2);
        const QPoint to(centre + 30, (top + bottom) / 2);
        QTest::mousePress(column->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(column->viewport(), to);
        QTest::mouseRelease(column->viewport(), Qt::LeftButton, {}, to);
        const QString selected = column->selectedText();
        EXPECT_FALSE(selected.isEmpty());
        EXPECT_TRUE(texts.current().meetingTranslationFailed().contains(selected)) << selected.toStdString();
    }
}

} // namespace
} // namespace vexo
