/*
 * Drives the limit notice and the deletion dialog with mouse and key events in a shown window and
 * checks what their callbacks report. In the deletion tests the confirm callback is a coroutine
 * that waits on a timer, so a test can examine the dialog while the deletion is still running.
 * openDelete shows the dialog, a click on confirm starts the coroutine, openGate lets it finish,
 * and the outcome lands in result.
 */
#include "widgets/minutes/meeting_template_dialogs.h"

#include "tests/support/gateway_fixture.h"
#include "tests/ui/minutes/minutes_test_window.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vexo;
using namespace vexo::test;

namespace {

QStringList templateDialogToasts(QWidget *window)
{
    QStringList texts;
    for (VexoToast *toast : window->findChildren<VexoToast *>())
        texts.append(toast->messageLabel()->text());
    return texts;
}

class TemplateDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = makeMinutesTestWindow();
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
    }

    // The deletion waits for the gate to open, then answers with the next answer.
    QPointer<VexoDialogRoute> openDelete()
    {
        MeetingTemplateDeleteDialogOptions options;
        options.title = QStringLiteral("删除纪要 · 周报");
        options.message = QStringLiteral("将删除这份纪要。");
        options.confirmLabel = QStringLiteral("删除纪要");
        options.onConfirm = [this]() -> QCoro::Task<std::optional<QString>> {
            // Counted before the wait, so a second run would show up even while the first is still
            // held at the gate.
            ++confirmations;
            // The hour is only an upper bound that keeps the coroutine waiting; openGate restarts
            // the same timer with 0 to release it.
            gate.start(3600 * 1000);
            co_await qCoro(&gate).waitForTimeout();
            // Read after the wait, so a test may set it at any time before openGate. No value
            // means success, a text is the reason for the failure.
            co_return nextAnswer;
        };
        gate.setSingleShot(true);
        // result stays empty until the dialog reports, which lets a test tell "still open" from
        // "closed without deleting" (false).
        return showMeetingTemplateDeleteDialog(window.get(), std::move(options), [this](bool deleted) { result = deleted; });
    }

    static VexoButton *button(VexoDialogRoute *route, const char *key)
    {
        return route->findChild<VexoButton *>(QLatin1String(key));
    }

    // Call it after confirm was clicked, since that click is what puts the coroutine on the timer.
    // A restart with 0 fires on the next pass of the event loop, and being single-shot the timer
    // then turns inactive, which the wait polls for.
    void openGate()
    {
        gate.start(0);
        waitUntil([this] { return !gate.isActive(); }, 1000);
        QApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    QTimer gate;
    std::optional<QString> nextAnswer;
    int confirmations = 0;
    std::optional<bool> result;
};

} // namespace

TEST_F(TemplateDialogFixture, TheLimitNoticeClosesByEitherButtonOrTheBarrier)
{
    for (const char *way : { "meeting-template-limit-close", "meeting-template-limit-done", "barrier" }) {
        bool closed = false;
        QPointer<VexoDialogRoute> route = showMeetingTemplateLimitDialog(window.get(), [&closed] { closed = true; });
        ASSERT_TRUE(route);
        auto *panel = route->findChild<VexoDesktopDialogPanel *>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->accessibleName(), windowTexts(window.get()).meetingTemplateMaxReached());
        // The barrier has no button to look up: the click goes to the route itself at (2, 2), a
        // corner the panel does not cover.
        if (QLatin1String(way) == QLatin1String("barrier"))
            QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
        else
            QTest::mouseClick(button(route, way), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&closed] { return closed; }, 1000)) << way;
    }
}

TEST_F(TemplateDialogFixture, ADeletionRunsOnceAndCannotBeDismissedWhileItRuns)
{
    QPointer<VexoDialogRoute> route = openDelete();
    ASSERT_TRUE(route);
    VexoButton *confirm = button(route, "meeting-template-delete-confirm");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // This click arrives while the first run is still held at the gate, so a count of 1 shows that
    // the button ignored it.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(confirm->isDisabled());
    EXPECT_TRUE(button(route, "meeting-template-delete-cancel")->isDisabled());
    EXPECT_FALSE(route->findChild<VexoDesktopDialogPanel *>()->closeButton()->isVisible());

    // Both ways out that work on an idle dialog are tried while the deletion is still pending.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(route, Qt::Key_Escape);
    EXPECT_FALSE(route->isClosed());

    openGate(); // succeeds
    ASSERT_TRUE(waitUntil([this] { return result.has_value(); }, 1000));
    EXPECT_EQ(result, true);
    EXPECT_TRUE(templateDialogToasts(window.get()).contains(QStringLiteral("删除纪要 · 周报成功")));
}

TEST_F(TemplateDialogFixture, AFailedDeletionSaysWhyAndLeavesTheDialogUsable)
{
    QPointer<VexoDialogRoute> route = openDelete();
    // Setting the answer after the dialog is open is early enough, because the coroutine reads it
    // only once the gate opens.
    nextAnswer = QStringLiteral("删除失败");
    QTest::mouseClick(button(route, "meeting-template-delete-confirm"), Qt::LeftButton);
    openGate();
    // route is a QPointer and turns null if the dialog is deleted, so it is tested before it is
    // used.
    ASSERT_TRUE(route && !route->isClosed());
    EXPECT_TRUE(templateDialogToasts(window.get()).contains(QStringLiteral("删除失败")));
    EXPECT_FALSE(button(route, "meeting-template-delete-confirm")->isDisabled());
    EXPECT_FALSE(result.has_value());

    QTest::mouseClick(button(route, "meeting-template-delete-cancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return result.has_value(); }, 1000));
    EXPECT_EQ(result, false);
    // Still 1: leaving by cancel after the failure did not start the deletion again.
    EXPECT_EQ(confirmations, 1);
}

TEST_F(TemplateDialogFixture, TheBarrierCancelsADeletionNotStarted)
{
    QPointer<VexoDialogRoute> route = openDelete();
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(waitUntil([this] { return result.has_value(); }, 1000));
    EXPECT_EQ(result, false);
    EXPECT_EQ(confirmations, 0);
}
