/*
 * Drives the voice recording sheet on a plain host widget and checks its buttons, default texts,
 * geometry, live meter and handling of a throwing callback. The fixture lays a button over the
 * whole host before a sheet is made and counts its clicks, so a tap that leaks through the sheet
 * shows up. The callbacks it puts in the options append their names to one shared list, which lets
 * a test check both what fired and in which order. A test starts from the options for a state,
 * alters them where needed, and then builds a sheet or passes them to setOptions.
 */
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voice_recording_sheet.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vexo;
using RecordingState = VexoVoiceRecordingState;
using Reason = VexoVoiceRecordingErrorReason;

namespace {

// Hand-driven source of time and level. Both values are stored before changed() is emitted, so a
// slot that reads back through the getters sees the new pair and not a mix of old and new.
class FakeMeter final : public VexoVoiceRecordingMeter
{
public:
    qint64 elapsedMs() const override { return elapsed; }
    double level() const override { return value; }
    void set(qint64 ms, double v)
    {
        elapsed = ms;
        value = v;
        emit changed();
    }
    qint64 elapsed = 0;
    double value = 0;
};

class VoiceSheetTest : public ::testing::Test
{
protected:
    VoiceSheetTest()
    {
        new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        host.resize(900, 700);
        below = new QPushButton(QStringLiteral("below"), &host);
        // Covers the host at its first size, 900 by 700. It is set once and does not follow later
        // resizes.
        below->setGeometry(host.rect());
        QObject::connect(below, &QPushButton::clicked, [this] { ++belowClicks; });
        host.show();
    }
    // The lambdas capture the fixture and write to its list. Barrier, embedded, visible,
    // transcript and reason stay at the sheet's defaults, and onReorganize is unset, so a test
    // that needs one of them sets it itself.
    VexoVoiceRecordingSheet::Options options(RecordingState state)
    {
        VexoVoiceRecordingSheet::Options o;
        o.state = state;
        o.onDismiss = [this] { calls << QStringLiteral("dismiss"); };
        o.onStart = [this] { calls << QStringLiteral("start"); };
        o.onStop = [this] { calls << QStringLiteral("stop"); };
        o.onRerecord = [this] { calls << QStringLiteral("rerecord"); };
        o.onDone = [this] { calls << QStringLiteral("done"); };
        o.elapsedLabel = QStringLiteral("00:18");
        return o;
    }
    // The search is recursive, so texts nested inside the panel or the recording card are found
    // too.
    static QStringList texts(QWidget *w)
    {
        QStringList out;
        for (VexoText *t : w->findChildren<VexoText *>())
            out << t->text();
        return out;
    }
    // Finds a button by its exact label, for buttons the panel does not expose as primary or
    // secondary. Returns null when no label matches.
    static VexoButton *button(QWidget *w, const QString &label)
    {
        for (VexoButton *b : w->findChildren<VexoButton *>())
            if (b->label() == label)
                return b;
        return nullptr;
    }

    // Sheets are locals of the test bodies with this widget as parent. They are destroyed before
    // the fixture and so leave the host first, which keeps the host from deleting an object on the
    // stack.
    QWidget host;
    QPushButton *below = nullptr;
    int belowClicks = 0;
    QStringList calls;
};

TEST(VoiceSheetRules, ErrorCopyAndElapsedFormat)
{
    // With no reason given, the state picks one: a capture error falls back to noSpeech and a
    // processing error to network. A given reason wins over that fallback.
    EXPECT_EQ(VexoVoiceRecordingSheet::effectiveReason(RecordingState::captureError, std::nullopt), Reason::noSpeech);
    EXPECT_EQ(VexoVoiceRecordingSheet::effectiveReason(RecordingState::processingError, std::nullopt), Reason::network);
    EXPECT_EQ(VexoVoiceRecordingSheet::effectiveReason(RecordingState::captureError, Reason::noisy), Reason::noisy);
    const std::pair<Reason, const char *> titles[] = {
        {Reason::noSpeech, "没有录到有效内容"}, {Reason::noisy, "环境声音有点大"}, {Reason::interrupted, "录音被中断"},
        {Reason::network, "暂时无法整理录音"}, {Reason::timeout, "整理时间有点久"}};
    for (const auto &[reason, title] : titles)
        EXPECT_EQ(VexoVoiceRecordingSheet::errorCopy(S{}, reason).title, QString::fromUtf8(title));
    // Leftover milliseconds are dropped, so 18,400 ms reads 00:18, and negative time reads as
    // zero. Minutes do not roll over into hours: 6,000,000 ms is 6,000 seconds, shown as 100:00.
    EXPECT_EQ(formatVoiceRecordingElapsed(18'400), QStringLiteral("00:18"));
    EXPECT_EQ(formatVoiceRecordingElapsed(61'000), QStringLiteral("01:01"));
    EXPECT_EQ(formatVoiceRecordingElapsed(-5), QStringLiteral("00:00"));
    EXPECT_EQ(formatVoiceRecordingElapsed(6'000'000), QStringLiteral("100:00"));
}

TEST_F(VoiceSheetTest, EachStateOffersItsButtons)
{
    struct Case { RecordingState state; const char *secondary; const char *primary; const char *expected; };
    // The processing state is absent because it has no footer buttons. The processingError row
    // expects "rerecord" because the fixture's options carry no onReorganize.
    const Case cases[] = {
        {RecordingState::ready, "先不录了", "开始录音", "start"},
        {RecordingState::recording, "取消录音", "停止并整理", "stop"},
        {RecordingState::complete, "关闭", "完成", "done"},
        {RecordingState::captureError, "暂不处理", "重新录制", "rerecord"},
        {RecordingState::processingError, "暂不处理", "重新整理", "rerecord"},
    };
    for (const Case &c : cases) {
        // The list belongs to the fixture and is shared by the passes, so it must be emptied. The
        // sheet is local to the loop body and gone before the next one takes the focus.
        calls.clear();
        VexoVoiceRecordingSheet sheet(options(c.state), &host);
        ASSERT_NE(sheet.panel(), nullptr);
        ASSERT_NE(sheet.panel()->primaryButton(), nullptr) << int(c.state);
        EXPECT_EQ(sheet.panel()->primaryButton()->label(), QString::fromUtf8(c.primary));
        EXPECT_EQ(sheet.panel()->secondaryButton()->label(), QString::fromUtf8(c.secondary));
        EXPECT_EQ(host.focusWidget(), sheet.panel()->primaryButton()) << "keyboard starts on the main choice";
        // The primary button is pressed by keyboard and the secondary by mouse, which covers both
        // inputs. The order counts: for the ready state the list must be start, then dismiss. The
        // panel must also survive the first press for the second to land.
        QTest::keyClick(sheet.panel()->primaryButton(), Qt::Key_Return);
        QTest::mouseClick(sheet.panel()->secondaryButton(), Qt::LeftButton);
        EXPECT_EQ(calls, (QStringList{QString::fromLatin1(c.expected), QStringLiteral("dismiss")})) << int(c.state);
    }
}

TEST_F(VoiceSheetTest, DefaultsForMissingTextsAndReasons)
{
    VexoVoiceRecordingSheet complete(options(RecordingState::complete), &host);
    EXPECT_TRUE(texts(&complete).contains(QStringLiteral("录音已经转写并整理完成。")));
    auto withLabel = options(RecordingState::complete);
    withLabel.doneLabel = QStringLiteral("使用这段");
    withLabel.transcript = QStringLiteral("我负责产品。");
    // The panel is asked for again after setOptions instead of being held across the call, so the
    // test does not depend on whether the old one is kept.
    complete.setOptions(withLabel);
    EXPECT_EQ(complete.panel()->primaryButton()->label(), QStringLiteral("使用这段"));
    EXPECT_TRUE(texts(&complete).contains(QStringLiteral("我负责产品。")));

    VexoVoiceRecordingSheet capture(options(RecordingState::captureError), &host);
    EXPECT_TRUE(texts(&capture).contains(QStringLiteral("没有录到有效内容")));
    VexoVoiceRecordingSheet processing(options(RecordingState::processingError), &host);
    EXPECT_TRUE(texts(&processing).contains(QStringLiteral("暂时无法整理录音")));
    VexoVoiceRecordingSheet ready(options(RecordingState::ready), &host);
    // A null QString compares equal to an empty one, so this finds a text widget that is present
    // but has nothing in it.
    EXPECT_TRUE(texts(&ready).contains(QString())) << "an absent description is the empty text";
}

TEST_F(VoiceSheetTest, ProcessingErrorWithoutReorganizeRecordsAgainFromBothButtons)
{
    VexoVoiceRecordingSheet sheet(options(RecordingState::processingError), &host);
    QTest::mouseClick(sheet.panel()->primaryButton(), Qt::LeftButton);
    // In this state the secondary slot holds the "not now" choice, so the offer to record again is
    // a third button and is looked up by its label.
    QTest::mouseClick(button(&sheet, QStringLiteral("改为重新录制")), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList{QStringLiteral("rerecord"), QStringLiteral("rerecord")}));

    calls.clear();
    auto o = options(RecordingState::processingError);
    // Once this callback is set, the primary button calls it in place of onRerecord.
    o.onReorganize = [this] { calls << QStringLiteral("reorganize"); };
    sheet.setOptions(o);
    QTest::mouseClick(sheet.panel()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("reorganize")});
}

TEST_F(VoiceSheetTest, ProcessingHasNoFooterButCloseAndScrimStillDismiss)
{
    auto o = options(RecordingState::processing);
    o.barrierDismissible = true;
    VexoVoiceRecordingSheet sheet(o, &host);
    EXPECT_EQ(sheet.panel()->primaryButton(), nullptr);
    EXPECT_EQ(sheet.panel()->secondaryButton(), nullptr);
    EXPECT_EQ(sheet.geometry(), host.rect()) << "not embedded: fills its host";
    QTest::mouseClick(sheet.panel()->closeButton(), Qt::LeftButton);
    // The point lies in the corner, away from the panel, so the topmost child there is the scrim.
    // The click goes to that widget itself.
    QWidget *scrim = sheet.childAt(5, 5);
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("dismiss"), QStringLiteral("dismiss")}));
    EXPECT_EQ(belowClicks, 0);
    host.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.geometry(), host.rect()) << "follows its host's size";
}

TEST_F(VoiceSheetTest, WithoutBarrierATapBesideThePanelDoesNothing)
{
    VexoVoiceRecordingSheet sheet(options(RecordingState::ready), &host);
    // barrierDismissible is left at its default here, so neither the tap nor Escape may call
    // onDismiss, and the tap must not reach the button below either.
    QTest::mouseClick(&sheet, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(belowClicks, 0);
}

TEST_F(VoiceSheetTest, InvisibleSheetDrawsNothingAndTakesNoTaps)
{
    auto o = options(RecordingState::ready);
    o.visible = false;
    VexoVoiceRecordingSheet sheet(o, &host);
    EXPECT_FALSE(sheet.isVisible());
    // A sheet made with visible set to false has no panel, so panel() has to be checked for null
    // before use in that case.
    EXPECT_EQ(sheet.panel(), nullptr);
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(belowClicks, 1);
}

TEST_F(VoiceSheetTest, EmbeddedSheetIsPlacedByItsHost)
{
    auto o = options(RecordingState::ready);
    o.embedded = true;
    VexoVoiceRecordingSheet sheet(o, &host);
    // An embedded sheet keeps the geometry its owner gives it. Shrinking the host from 900 by 700
    // to 800 by 600 must leave it alone, unlike the sheet that fills its host.
    sheet.setGeometry(10, 10, 500, 500);
    host.resize(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet.geometry(), QRect(10, 10, 500, 500));
}

TEST_F(VoiceSheetTest, RecordingCardFollowsTheMeter)
{
    VexoVoiceRecordingSheet sheet(options(RecordingState::recording), &host);
    ASSERT_NE(sheet.recordingCard(), nullptr);
    EXPECT_EQ(sheet.recordingCard()->accessibleName(), QStringLiteral("正在录音 00:18"));
    // Declared after the sheet and therefore destroyed before it, so the sheet has to cope with a
    // meter that goes away first.
    FakeMeter meter;
    sheet.setMeter(&meter);
    // 65,000 ms is 65 seconds, shown as 01:05 in place of the label from the options. The level of
    // 1.4 lies above the range and is cut to 1.0.
    meter.set(65'000, 1.4);
    EXPECT_TRUE(texts(&sheet).contains(QStringLiteral("01:05")));
    EXPECT_EQ(sheet.recordingCard()->accessibleName(), QStringLiteral("正在录音 01:05"));
    EXPECT_DOUBLE_EQ(sheet.level(), 1.0) << "levels are clamped";
    // The pointer is kept to tell an update in place from a rebuild, since a new card would show
    // the right time as well.
    QWidget *card = sheet.recordingCard();
    sheet.setElapsedLabel(QStringLiteral("01:06"));
    EXPECT_EQ(sheet.recordingCard(), card) << "a new time keeps the card (and focus)";
}

TEST_F(VoiceSheetTest, AThrowingCallbackNeverEscapes)
{
    auto o = options(RecordingState::ready);
    // Qt does not support exceptions passing through its event delivery, so the sheet has to catch
    // this one before it leaves the click handler.
    o.onStart = [] { throw std::runtime_error("boom"); };
    VexoVoiceRecordingSheet sheet(o, &host);
    EXPECT_NO_THROW(QTest::mouseClick(sheet.panel()->primaryButton(), Qt::LeftButton));
}

} // namespace
