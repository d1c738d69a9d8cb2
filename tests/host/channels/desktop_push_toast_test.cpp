#include "host/desktop_push_channel.h"
#include "host/desktop_push_toast.h"
#include "platform/engine/engine_messenger.h"
#include "tests/support/private_session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

using vexo::host::PushToastTexts;
using vexo::host::pushToastTexts;

namespace {

// The desktop's notification service as the test plays it: it notes every Notify it is sent.
class NotificationStandIn : public QDBusVirtualObject
{
public:
    struct Shown
    {
        QString app;
        QString summary;
        QString body;
    };

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify"))
            return false;
        const QList<QVariant> args = message.arguments();
        // Notify has eight arguments in the freedesktop specification, with the application name
        // at 0, the summary at 3 and the body at 4, so this check also guards the reads below.
        if (args.size() != 8)
            return false;
        shown.push_back({args[0].toString(), args[3].toString(), args[4].toString()});
        // The reply is the notification's id. The call is recorded before it is answered, so the
        // first id is 1; the specification rules out 0.
        connection.send(message.createReply(QVariant::fromValue(uint(shown.size()))));
        return true;
    }

    std::vector<Shown> shown;
};

} // namespace

// The texts come from the payload's JSON, escapes decoded and keys matched as keys, never from
// cutting the text at quotes.
TEST(PushToastTexts, TheTextsComeFromThePayloadsJson)
{
    struct Case
    {
        const char *payload;
        const char *title;
        const char *body;
    };
    // Empty content falls back to body, and a text that is still lacking gets its default. Values
    // that are not strings and titles inside nested objects do not count: a title of 7 gives the
    // default title.
    for (const Case &c : {
             Case{R"({"title":"Hello","content":"World"})", "Hello", "World"},
             Case{R"({"title":"A","content":"","body":"B"})", "A", "B"},
             Case{"ping", "Vexo", "Received a system notification"},
             Case{R"({"title":"He said \"hi\"","content":"line\none"})", "He said \"hi\"", "line\none"},
             Case{R"({"content":"the \"title\": \"trap\"","title":"Real"})", "Real", "the \"title\": \"trap\""},
             Case{R"({"data":{"title":"nested"},"content":"x"})", "Vexo", "x"},
             Case{R"({"title":7,"content":true})", "Vexo", "Received a system notification"},
             Case{R"(["title","content"])", "Vexo", "Received a system notification"},
             Case{R"({"title":"Caf\u00e9 & <b>","content":"ok"})", "Café & <b>", "ok"},
         }) {
        const PushToastTexts texts = pushToastTexts(QByteArray(c.payload));
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title)) << c.payload;
        EXPECT_EQ(texts.body, QString::fromUtf8(c.body)) << c.payload;
    }
}

// A push that reaches the running program shows one desktop notification, with its texts
// literally, and goes on to the listener as its notification event.
TEST(PushToastTexts, APushShowsOneDesktopNotificationOnTheSessionBus)
{
    vexo::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection app = QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("toast-app"));
    QDBusConnection desktop =
        QDBusConnection::connectToBus(QString::fromUtf8(bus.address()), QStringLiteral("toast-desktop"));
    ASSERT_TRUE(app.isConnected() && desktop.isConnected());

    // Without the service nothing is shown and nothing waits.
    QDBusPendingCall unanswered = vexo::host::showPushToast(app, R"({"title":"T"})");
    unanswered.waitForFinished();
    EXPECT_TRUE(unanswered.isError());

    NotificationStandIn service;
    // The object is registered before the name is claimed, so a caller that finds the name finds
    // the object too.
    ASSERT_TRUE(desktop.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &service));
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));

    vexo::engine::EngineMessenger messenger;
    vexo::host::DesktopPushChannel channel(messenger.nativeSide(), nullptr);
    std::vector<QDBusPendingCall> sent;
    channel.setToast([&](const QByteArray &payload) { sent.push_back(vexo::host::showPushToast(app, payload)); });
    channel.pushReceived(QByteArray(R"({"title":"Tom & Jerry","content":"<b>5</b> new"})"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.shown.empty(); }, 5000));
    // A duplicate could arrive a little later; the pause gives it time to show up in the count
    // below.
    QTest::qWait(100);
    ASSERT_EQ(service.shown.size(), 1u);
    EXPECT_EQ(service.shown[0].app, "Vexo");
    EXPECT_EQ(service.shown[0].summary, "Tom & Jerry");
    // Bodies may carry markup in this protocol, so the angle brackets arrive escaped, while the
    // summary is plain text and keeps its bare ampersand.
    EXPECT_EQ(service.shown[0].body, "&lt;b&gt;5&lt;/b&gt; new");
    EXPECT_EQ(channel.heldNotifications(), 1) << "held for the app until it listens";

    // Qt keeps named connections for the whole process, so they are closed by name before the
    // private bus goes away.
    desktop.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    QDBusConnection::disconnectFromBus(QStringLiteral("toast-app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("toast-desktop"));
}
