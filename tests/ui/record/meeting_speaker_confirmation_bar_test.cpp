/*
 * Puts the speaker confirmation bar in a real shown window and works it with clicks and typed
 * text. makeBar builds the themed English window and wires the bar's two callbacks to lists:
 * `picked` receives the id of a clicked candidate, `typed` the name applied from the text field.
 * The tests then compare those lists, the buttons' state and the widgets' geometry, in wide,
 * narrow and right-to-left windows. A second makeBar call replaces the window, so bar pointers
 * from the first one end with it.
 */
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_speaker_confirmation_bar.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vexo {
namespace {

// The bar in an English window of the given brightness.
class SpeakerBarTest : public ::testing::Test
{
protected:
    MeetingSpeakerConfirmationBar *makeBar(QList<MeetingSpeakerCandidate> candidates,
                                           VexoBrightness brightness = VexoBrightness::light, int width = 520)
    {
        intl::initializeMessages(messages, QStringLiteral("en_US"));
        messages.setCurrentLocaleName(QStringLiteral("en_US"));
        window = std::make_unique<QWidget>();
        window->resize(width, 200);
        auto *column = new QVBoxLayout(window.get());
        // With 16 px on both sides the bar gets 488 px of the default 520, and 268 px of the 300
        // px window in the wrapping check.
        column->setContentsMargins(16, 16, 16, 16);
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(window.get(), messages);
        auto *bar = new MeetingSpeakerConfirmationBar(
            std::move(candidates), [this](const MeetingSpeakerCandidate &c) { picked.append(c.speakerId); },
            [this](const QString &name) { typed.append(name); }, window.get());
        column->addWidget(bar);
        column->addStretch();
        // Shown and laid out before the bar is returned, because the tests read positions and send
        // clicks straight away.
        window->show();
        QCoreApplication::processEvents();
        return bar;
    }
    // Replaces the field's text through the inner line edit. The ASSERT leaves this helper alone,
    // not the calling test, and needs the void return type.
    static void type(MeetingSpeakerConfirmationBar *bar, const QString &text)
    {
        QLineEdit *line = bar->nameField()->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        line->clear();
        // One character at a time, as typed; key clicks carry no characters outside ASCII.
        for (const QChar c : text)
            line->insert(QString(c));
    }
    // Writes a picture when VEXO_RECORD_SNAPSHOT names a folder and does nothing otherwise, so an
    // ordinary run leaves no files.
    void snapshot(const QString &name)
    {
        QCoreApplication::processEvents();
        const QByteArray dir = qgetenv("VEXO_RECORD_SNAPSHOT");
        if (!dir.isEmpty())
            window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Declared before the window and so destroyed after it: the texts outlive the widgets built on
    // them.
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    QStringList picked;
    QStringList typed;
};

// The first entry's stored name is not the English label; the bar is expected to show "Me" for it
// because of CURRENT_USER.
const QList<MeetingSpeakerCandidate> kBarSpeakers{
    {QStringLiteral("u-1"), QStringLiteral("我"), {}, QStringLiteral("CURRENT_USER")},
    {QStringLiteral("spk-1"), QStringLiteral("Ann Lee"), {}, {}},
    {QStringLiteral("spk-2"), QStringLiteral("Bo"), {}, QStringLiteral("CUSTOM_IN_RECORDING")},
};

TEST_F(SpeakerBarTest, OffersOneButtonPerCandidateWithTheSelfLabelForTheUser)
{
    MeetingSpeakerConfirmationBar *bar = makeBar(kBarSpeakers);
    ASSERT_EQ(bar->candidateButtons().size(), 3);
    EXPECT_EQ(bar->candidateButtons()[0]->accessibleName(), QStringLiteral("Me"));
    EXPECT_EQ(bar->candidateButtons()[1]->accessibleName(), QStringLiteral("Ann Lee"));
    QTest::mouseClick(bar->candidateButtons()[1], Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{QStringLiteral("spk-1")});
    EXPECT_EQ(bar->nameField()->width(), MeetingSpeakerConfirmationBar::nameFieldWidth);
    snapshot(QStringLiteral("speaker_bar_light"));
    window.reset();
    makeBar(kBarSpeakers, VexoBrightness::dark);
    snapshot(QStringLiteral("speaker_bar_dark"));
    // Narrow: the row wraps instead of clipping.
    window.reset();
    MeetingSpeakerConfirmationBar *narrow = makeBar(kBarSpeakers, VexoBrightness::light, 300);
    // A larger y means the apply button moved to a lower line than the first candidate.
    EXPECT_GT(narrow->applyButton()->y(), narrow->candidateButtons()[0]->y());
    EXPECT_LE(narrow->applyButton()->geometry().right(), narrow->width());
    snapshot(QStringLiteral("speaker_bar_narrow"));
}

struct SpeakerBarNameCase
{
    const char *name;
    QString typed;
    QString shown;  // what the field holds after typing
    bool enabled;   // the apply button
};

TEST_F(SpeakerBarTest, ARightToLeftWindowRunsTheRowFromTheRightEdge)
{
    MeetingSpeakerConfirmationBar *bar = makeBar(kBarSpeakers, VexoBrightness::light, 760); // one line
    // The pointer stays valid through both direction changes, since the same bar is laid out again
    // rather than rebuilt.
    const QWidget *first = bar->candidateButtons()[0];
    ASSERT_EQ(bar->applyButton()->y(), first->y());
    EXPECT_EQ(first->x(), 0);
    window->setLayoutDirection(Qt::RightToLeft);
    // QRect::right() is inclusive, so a button flush with the edge ends at width - 1.
    QCoreApplication::processEvents();
    // The first candidate starts the row at the right edge; the apply button ends it furthest left.
    EXPECT_EQ(first->geometry().right(), bar->width() - 1);
    EXPECT_LT(bar->nameField()->geometry().right(), bar->candidateButtons().last()->x());
    EXPECT_LT(bar->applyButton()->geometry().right(), bar->nameField()->x());
    window->setLayoutDirection(Qt::LeftToRight);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->x(), 0);
}

TEST_F(SpeakerBarTest, FieldKeepsTheNameLimitAndApplyFollowsIt)
{
    MeetingSpeakerConfirmationBar *bar = makeBar({});
    // The limit is not a plain character count: seventeen letters fit but just seven Chinese
    // characters. Blanks stay in the field yet leave the button disabled.
    const SpeakerBarNameCase cases[] = {
        {"empty", QString(), QString(), false},
        {"blank", QStringLiteral("   "), QStringLiteral("   "), false},
        {"seventeen letters", QStringLiteral("abcdefghijklmnopq"), QStringLiteral("abcdefghijklmnopq"), true},
        {"eighteenth letter refused", QStringLiteral("abcdefghijklmnopqr"), QStringLiteral("abcdefghijklmnopq"), true},
        {"seven Chinese characters", QStringLiteral("一二三四五六七"), QStringLiteral("一二三四五六七"), true},
        {"eighth character refused", QStringLiteral("一二三四五六七八"), QStringLiteral("一二三四五六七"), true},
    };
    for (const SpeakerBarNameCase &c : cases) {
        type(bar, c.typed);
        EXPECT_EQ(bar->nameField()->text(), c.shown) << c.name;
        EXPECT_EQ(bar->applyButton()->isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(SpeakerBarTest, ApplyingHandsOnTheTrimmedNameAndClearsTheField)
{
    MeetingSpeakerConfirmationBar *bar = makeBar(kBarSpeakers);
    type(bar, QStringLiteral("  Cara "));
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    EXPECT_EQ(typed, QStringList{QStringLiteral("Cara")});
    EXPECT_TRUE(bar->nameField()->text().isEmpty());
    EXPECT_FALSE(bar->applyButton()->isEnabled());
    // Submitting the field applies it too; a blank field hands on nothing.
    type(bar, QStringLiteral("Dan"));
    // The key goes to the inner line edit, which holds the text, not to the field around it.
    QTest::keyClick(bar->nameField()->findChild<QLineEdit *>(), Qt::Key_Return);
    // Called directly with the field already emptied by Return. Had "Dan" still been there, it
    // would be handed on twice.
    bar->applyManual();
    EXPECT_EQ(typed, (QStringList{QStringLiteral("Cara"), QStringLiteral("Dan")}));
}

} // namespace
} // namespace vexo
