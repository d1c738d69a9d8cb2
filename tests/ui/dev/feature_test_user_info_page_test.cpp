/*
 * Checks the page that shows the signed-in user's data as rows, found by object names starting
 * with "value:" and "copy:". The first fixture feeds the page a snapshot the test can change, and
 * covers token masking, clipboard contents and the signed-out state. The second adds a gather
 * coroutine held back by a timer, so a test can look at the page in mid-reload and then let it
 * finish, fail or outlive the page.
 */
#include "pages/dev/feature_test_user_info_page.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QTimer>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vexo {
namespace {

const QString kToken = QStringLiteral("tok_ABCDEFGHIJKLMNOPQRSTUVWXYZ_9876");

class FeatureTestUserInfoPageTest : public ::testing::Test
{
protected:
    // The snapshot is filled before the page is built, because the first test reads rows and
    // presses copy buttons without calling reload().
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        UserSession session;
        session.userId = QStringLiteral("u-42");
        session.userToken = kToken;
        snapshot.session = session;
        snapshot.headers = {{QStringLiteral("x-user-id"), QStringLiteral("u-42")},
                            {QStringLiteral("x-user-token"), kToken}};
        // The callback returns a copy of the fixture's snapshot as it is at that moment, so a test
        // changes the member and reloads to see the effect.
        page = new FeatureTestUserInfoPage({[this] { return snapshot; }}, window.get());
        window->layout()->addWidget(page);
        window->resize(520, 900);
        window->show();
    }

    // The label is the row's text as shown, including any suffix in brackets.
    void press(const QString &label)
    {
        auto *button = page->findChild<VexoIconButton *>(QStringLiteral("copy:") + label);
        ASSERT_NE(button, nullptr) << label.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Searches the whole window and returns every toast still there, so callers look for a text
    // with contains() rather than compare the list.
    QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }

    FeatureTestUserInfoSnapshot snapshot;
    std::unique_ptr<QWidget> window;
    FeatureTestUserInfoPage *page = nullptr;
};

// The clipboard is readable by every program: no copy button and no shown value hands out the
// whole token.
TEST_F(FeatureTestUserInfoPageTest, NoRowShowsOrCopiesTheWholeToken)
{
    // Looks for the token anywhere in the text, which also catches it inside a longer value such
    // as the headers.
    for (VexoText *text : page->findChildren<VexoText *>())
        EXPECT_FALSE(text->text().contains(kToken)) << text->objectName().toStdString();
    const QList<VexoIconButton *> buttons = page->findChildren<VexoIconButton *>();
    int copies = 0;
    for (VexoIconButton *button : buttons) {
        if (!button->objectName().startsWith(QStringLiteral("copy:")))
            continue;
        ++copies;
        // Reset before each click, so what is found afterwards can be laid to this button alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(kToken)) << button->objectName().toStdString();
    }
    // Keeps the loop from passing with nothing checked, should the buttons' names change.
    EXPECT_GE(copies, 3);

    press(QStringLiteral("userToken（脱敏）"));
    // The masked form keeps the first six characters and the last four around an ellipsis, so 35
    // characters become 11.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("tok_AB") + QChar(0x2026) + QStringLiteral("9876"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("已复制到剪贴板")));
}

TEST_F(FeatureTestUserInfoPageTest, SignedOutHidesTheSessionAndCopyingEmptyWarns)
{
    snapshot.session.reset();
    snapshot.headers.clear();
    QCoro::waitFor(page->reload());
    auto *signedIn = page->findChild<VexoText *>(QStringLiteral("value:signedIn"));
    ASSERT_NE(signedIn, nullptr);
    EXPECT_EQ(signedIn->text(), QStringLiteral("false"));
    EXPECT_EQ(page->findChild<VexoText *>(QStringLiteral("value:userId"))->text(), QStringLiteral("（空）"));
    // The raw row disappears altogether, while userId stays and shows a placeholder.
    EXPECT_EQ(page->findChild<VexoText *>(QStringLiteral("value:raw")), nullptr);

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Copying goes by the value and not the placeholder on show: the clipboard keeps "before" and
    // a toast warns.
    press(QStringLiteral("userId"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("userId 为空")));
    press(QStringLiteral("headers.json"));
    // No headers still make a valid JSON object, so this row copies "{}" where an empty userId
    // copies nothing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("{}"));
    press(QStringLiteral("environment"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), appEnvironmentSecondLine(AppEnvironment::pro));
}

// The reload waits as it would on the host's push channel, until the test opens its gate.
class FeatureTestUserInfoReloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One timeout for each release. A repeating timer would let the next reload through before
        // the test asked for it.
        gate.setSingleShot(true);
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        window->resize(520, 900);
    }

    // Kept apart from SetUp so that a test can set failFrom before the first gather.
    void open()
    {
        // Not a coroutine lambda: the page (and this function) may go while the gather waits.
        page = new FeatureTestUserInfoPage({[] { return FeatureTestUserInfoSnapshot{}; },
                                            [this] { return gatherAfterTheGate(this, ++gathers); }},
                                           window.get());
        window->layout()->addWidget(page);
        window->show();
    }

    // A static function with its inputs as parameters, since those are copied into the coroutine's
    // frame while a lambda's captures are not. QCoro tasks start at once, so the coroutine is
    // already waiting on the gate when the call returns.
    static QCoro::Task<FeatureTestUserInfoGathered> gatherAfterTheGate(FeatureTestUserInfoReloadTest *test, int call)
    {
        co_await qCoro(&test->gate, &QTimer::timeout);
        // Zero means no call fails. With failFrom at 2, call 1 succeeds and call 2 and later ones
        // throw, after the gate has opened.
        if (test->failFrom && call >= test->failFrom)
            throw std::runtime_error("host channel gone");
        FeatureTestUserInfoGathered gathered;
        gathered.appVersion = QStringLiteral("2.0.0");
        // The call number goes into the values, so a card tells which reload filled it: call 2
        // gives build "2" and "channel-2".
        gathered.buildNumber = QString::number(call);
        gathered.deviceToken = QStringLiteral("channel-%1").arg(call);
        co_return gathered;
    }

    // Call it only while a reload is waiting. The timeout needs the event loop, which qWaitFor
    // runs; if the page weren't loading, the wait would end at once and leave the timer pending.
    void release()
    {
        gate.start(0);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !page->isLoading(); }));
    }

    QString shown(const QString &label) const
    {
        auto *value = page->findChild<VexoText *>(QStringLiteral("value:") + label);
        // A marker for a missing row, so that it can't be mistaken for a row with an empty value.
        return value ? value->text() : QStringLiteral("<no row>");
    }

    bool ringShown() const
    {
        auto *ring = page->findChild<QWidget *>(QStringLiteral("featureTestUserInfoLoading"));
        return ring && ring->isVisibleTo(window.get());
    }

    VexoIconButton *refresh() const { return page->findChild<VexoIconButton *>(QStringLiteral("reload")); }

    QTimer gate;
    // Raised when a gather is called, not when it ends, so a test can check it before opening the
    // gate.
    int gathers = 0;
    int failFrom = 0;
    std::unique_ptr<QWidget> window;
    FeatureTestUserInfoPage *page = nullptr;
};

// The page opens on the ring with its refresh off; the cards come with what the reload gathered,
// and each refresh gathers anew, one reload at a time.
TEST_F(FeatureTestUserInfoReloadTest, OpensOnTheRingAndEachRefreshGathersAgainOneAtATime)
{
    open();
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(ringShown());
    EXPECT_EQ(shown(QStringLiteral("appVersion")), QStringLiteral("<no row>"));
    ASSERT_NE(refresh(), nullptr);
    EXPECT_TRUE(refresh()->isDisabled());
    QTest::mouseClick(refresh(), Qt::LeftButton, {}, refresh()->rect().center());
    EXPECT_EQ(gathers, 1) << "a second reload started while one ran";

    release();
    EXPECT_FALSE(ringShown());
    EXPECT_FALSE(refresh()->isDisabled());
    // This row's label comes from the window's texts, so the test looks it up there instead of
    // spelling it out.
    const S s = windowTexts(page);
    EXPECT_EQ(shown(QStringLiteral("appVersion")), QStringLiteral("2.0.0 / build 1"));
    EXPECT_EQ(shown(s.devUserInfoDeviceTokenLabel()), QStringLiteral("channel-1"));

    QTest::mouseClick(refresh(), Qt::LeftButton, {}, refresh()->rect().center());
    EXPECT_EQ(gathers, 2);
    EXPECT_TRUE(ringShown());
    EXPECT_TRUE(refresh()->isDisabled());
    release();
    EXPECT_EQ(shown(QStringLiteral("appVersion")), QStringLiteral("2.0.0 / build 2"));
    EXPECT_EQ(shown(s.devUserInfoDeviceTokenLabel()), QStringLiteral("channel-2"));
}

// Qt takes a plain function as message handler, which can't capture the test's list, so the list
// is reached through this pointer. Null drops the message.
QStringList *g_userInfoLog = nullptr;

void keepUserInfoLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_userInfoLog)
        g_userInfoLog->append(message);
}

// A reload that fails leaves a log line and no toast, and the cards keep the values of the last
// reload that succeeded.
TEST_F(FeatureTestUserInfoReloadTest, AFailedReloadIsLoggedAndKeepsTheLastValues)
{
    // The first reload has to succeed, to give the cards values that the failed second one must
    // leave alone.
    failFrom = 2;
    open();
    release();
    QStringList lines;
    g_userInfoLog = &lines;
    // The pointer is set before the handler goes in and cleared after it comes out, so no message
    // is written to a list that has gone. A failed assertion in release() returns only from there,
    // so the old handler is still restored.
    const QtMessageHandler previous = qInstallMessageHandler(keepUserInfoLines);
    QTest::mouseClick(refresh(), Qt::LeftButton, {}, refresh()->rect().center());
    release();
    qInstallMessageHandler(previous);
    g_userInfoLog = nullptr;
    EXPECT_TRUE(lines.contains(QStringLiteral("FeatureTestUserInfoPage reload failed: host channel gone")))
        << lines.join('|').toStdString();
    EXPECT_EQ(shown(QStringLiteral("appVersion")), QStringLiteral("2.0.0 / build 1"));
    EXPECT_TRUE(window->findChildren<VexoToast *>().isEmpty());
    EXPECT_FALSE(refresh()->isDisabled());
}

// A page closed while its reload waits is not touched when the answer comes.
TEST_F(FeatureTestUserInfoReloadTest, ClosingThePageDuringAReloadTouchesNothing)
{
    open();
    delete page;
    page = nullptr;
    // Opens the gate directly, because release() asks the page whether it is loading and the page
    // is gone. The short wait lets the timeout arrive.
    gate.start(0);
    QTest::qWait(20);
    EXPECT_EQ(gathers, 1);
}

} // namespace
} // namespace vexo
