/*
 * Exercises the host's channels for the input method, permissions and protocol links by calling
 * them from the app's end of a messenger, without a real app in most tests. callOn() sends one
 * method call, waits for its answer and returns it as an Answer, which the tests compare. The
 * permission tests feed the status builder from registry hives in a temporary folder and from
 * settable answers. The sub-window test instead creates a window through the broker and checks
 * which channels its engine answers, and the last test follows a handed-over link to the bridge's
 * listeners.
 */
#include "host/desktop_ime_channel.h"
#include "host/desktop_permissions_channel.h"
#include "host/desktop_protocol_channel.h"
#include "host/host_channels.h"
#include "platform/engine/engine_messenger.h"
#include "platform/engine/engine_window.h"
#include "platform/engine/view_controller.h"
#include "platform/engine/window_broker.h"
#include "platform/os/registry_hive.h"
#include "services/core/desktop_custom_protocol.h"
#include "services/core/desktop_protocol_bridge.h"

#include "tests/support/gateway_fixture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vexo;
using engine::StandardValue;
using vexo::test::waitUntil;

namespace {

// Calls a method from the app's end and waits for its one answer.
struct Answer
{
    // Set by each of the three outcomes, so waiting on it covers success, error and not
    // implemented alike.
    bool done = false;
    bool notImplemented = false;
    StandardValue value;
    QString errorCode;
};

Answer callOn(engine::BinaryMessenger &appSide, const char *channel, const char *method, const StandardValue &args = {})
{
    Answer answer;
    // The channel is a local that stays alive through the wait below, and the callbacks write into
    // answer by reference.
    engine::MethodChannel c(appSide, QString::fromLatin1(channel));
    c.invokeMethod(QString::fromLatin1(method), args,
                   {[&](const StandardValue &v) { answer.value = v, answer.done = true; },
                    [&](const engine::MethodError &e) { answer.errorCode = e.code, answer.done = true; },
                    [&] { answer.notImplemented = answer.done = true; }});
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. If
    // the wait runs out, the caller gets an Answer with done still false.
    EXPECT_TRUE(waitUntil([&] { return answer.done; })) << channel << " " << method;
    return answer;
}

} // namespace

TEST(DesktopIme, SwitchesTheViewAndChecksItsArgument)
{
    engine::EngineMessenger messenger;
    QWidget view;
    // Turned on beforehand, so that finding it off below shows that the channel's constructor
    // switched it.
    view.setAttribute(Qt::WA_InputMethodEnabled, true);
    host::DesktopImeChannel ime(messenger.nativeSide(), &view);
    EXPECT_FALSE(view.testAttribute(Qt::WA_InputMethodEnabled)) << "the view starts with the input method off";

    EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", StandardValue(true)).value, StandardValue(true));
    EXPECT_TRUE(view.testAttribute(Qt::WA_InputMethodEnabled));
    // A repeat answers true and changes nothing.
    view.setAttribute(Qt::WA_InputMethodEnabled, false);
    // The attribute was just cleared behind the channel's back. It stays cleared, which shows that
    // the channel compares the request with its own last state and not with the widget.
    EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", StandardValue(true)).value, StandardValue(true));
    EXPECT_FALSE(view.testAttribute(Qt::WA_InputMethodEnabled));

    // Nothing is converted to a boolean: the text "true", an empty map, null and the integer 1 are
    // all refused.
    const StandardValue wrong[] = {StandardValue("true"), StandardValue(engine::ValueMap{}), StandardValue(),
                                   StandardValue(1)};
    for (const StandardValue &args : wrong)
        EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", args).errorCode, QStringLiteral("bad_args"))
            << args.debugText().toStdString();
    EXPECT_TRUE(callOn(messenger.appSide(), "vexo.desktop/ime", "other").notImplemented);
}

TEST(DesktopIme, TheFocusedTextFieldTakesNoInputMethodUntilTheAppEnablesIt)
{
    engine::EngineMessenger messenger;
    QWidget view;
    auto *field = new QLineEdit(&view); // owned by the view
    field->setText(QStringLiteral("abc"));
    view.show();
    // A widget becomes the application's focus object only while its window is active, so the
    // window is activated before the field asks for focus.
    QApplication::setActiveWindow(&view);
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::focusObject() == field; }));
    const auto asked = [](Qt::InputMethodQuery what) {
        // The question Qt's input method puts to the focus object.
        QInputMethodQueryEvent query(what);
        // sendEvent() returns after the event was handled, so the answer can be read from the
        // query at once.
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &query);
        return query.value(what);
    };
    ASSERT_TRUE(asked(Qt::ImEnabled).toBool()) << "a text field takes input-method text on its own";

    // The field already has the focus when the channel is made, so the channel must act on
    // existing children of the view, not only on later focus changes.
    host::DesktopImeChannel ime(messenger.nativeSide(), &view);
    EXPECT_FALSE(asked(Qt::ImEnabled).toBool());
    EXPECT_EQ(asked(Qt::ImSurroundingText).toString(), QStringLiteral("abc")) << "other answers stay the field's";

    EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", StandardValue(true)).value, StandardValue(true));
    EXPECT_TRUE(asked(Qt::ImEnabled).toBool());
    // The answer true means that the call succeeded; it does not repeat the requested state, which
    // is false here.
    EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", StandardValue(false)).value, StandardValue(true));
    EXPECT_FALSE(asked(Qt::ImEnabled).toBool());

    // A field outside the view is not the channel's business.
    QLineEdit elsewhere;
    // The channel is switched off at this point, so an enabled answer from this field shows that
    // the channel left it alone.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(&elsewhere, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
}

TEST(DesktopIme, WithoutAViewEveryCallIsNoHwnd)
{
    engine::EngineMessenger messenger;
    host::DesktopImeChannel ime(messenger.nativeSide(), nullptr);
    // The argument is a valid boolean, so the error can come only from the missing view and not
    // from the argument check.
    EXPECT_EQ(callOn(messenger.appSide(), "vexo.desktop/ime", "setEnabled", StandardValue(false)).errorCode,
              QStringLiteral("no_hwnd"));
}

TEST(DesktopProtocol, SendsUrlOpenedWithABareString)
{
    engine::EngineMessenger messenger;
    host::DesktopProtocolChannel protocol(messenger.nativeSide());
    engine::MethodChannel app(messenger.appSide(), QStringLiteral("vexo.desktop/protocol"));
    std::vector<engine::MethodCall> heard;
    app.setMethodCallHandler([&](const engine::MethodCall &c, engine::MethodResultPtr r) {
        heard.push_back(c);
        r->success();
    });
    // An empty URL is dropped. It is sent before the real one so that, if it did get through, it
    // would break the count and the first entry checked below.
    protocol.sendProtocolUrlToApp(QString());
    protocol.sendProtocolUrlToApp(QStringLiteral("revidarozu://calendar?x=1"));
    ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].method, QStringLiteral("urlOpened"));
    // The argument is the URL text itself, not a map with the URL under a key.
    EXPECT_EQ(heard[0].arguments, StandardValue("revidarozu://calendar?x=1"));
}

namespace {

// Holds the inputs of the permission statuses: two registry hives and three direct answers that
// start as Unknown. A test changes them and asks again through status().
class Permissions : public ::testing::Test
{
protected:
    // Declared before the hives, because their file paths are built from it, and destroyed after
    // them.
    QTemporaryDir dir;
    os::RegistryHive machine{dir.filePath(QStringLiteral("hklm.json"))};
    os::RegistryHive user{dir.filePath(QStringLiteral("hkcu.json"))};
    host::PermissionAnswer microphone = host::PermissionAnswer::Unknown;
    host::PermissionAnswer camera = host::PermissionAnswer::Unknown;
    host::PermissionAnswer notifications = host::PermissionAnswer::Unknown;
    // Ends with a separator, so a test appends the capability's name directly.
    const QString store =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\");

    // The lambdas read the fixture's fields when they are called, so a change made after this call
    // is still seen. They capture this and return the hives by reference, so they must not outlive
    // the fixture.
    host::PermissionSources sources()
    {
        return {[this] { return microphone; }, [this] { return camera; },
                [this]() -> const os::RegistryHive & { return machine; },
                [this]() -> const os::RegistryHive & { return user; }, [this] { return notifications; }};
    }
    // find() points into the temporary map, so the value is copied out before the map goes. The
    // key must be present, as the pointer is dereferenced unchecked.
    StandardValue status(const char *key) { return *host::buildPermissionStatuses(sources()).find(QString::fromLatin1(key)); }
};

} // namespace

TEST_F(Permissions, DenyWinsAndNothingKnownIsNull)
{
    microphone = host::PermissionAnswer::Allow;
    // The direct answer says Allow, yet one Deny in the user's hive is enough to make the status
    // false, even from the NonPackaged subkey.
    user.setString(store + QStringLiteral("microphone\\NonPackaged"), QStringLiteral("Value"), QStringLiteral("Deny"));
    EXPECT_EQ(status("microphone"), StandardValue(false));

    // The status names differ from the store's: camera reads webcam, photos reads picturesLibrary
    // and calendar reads appointments. With the direct camera answer still Unknown, the machine's
    // Allow decides.
    machine.setString(store + QStringLiteral("webcam"), QStringLiteral("Value"), QStringLiteral("Allow"));
    EXPECT_EQ(status("camera"), StandardValue(true));

    EXPECT_EQ(status("photos"), StandardValue());
    // The lower-case spelling counts as well, so the comparison ignores case.
    user.setString(store + QStringLiteral("picturesLibrary"), QStringLiteral("Value"), QStringLiteral("allow"));
    EXPECT_EQ(status("photos"), StandardValue(true));
    // Prompt is neither a grant nor a refusal, so the status stays null.
    user.setString(store + QStringLiteral("appointments"), QStringLiteral("Value"), QStringLiteral("Prompt"));
    EXPECT_EQ(status("calendar"), StandardValue());
    user.setDword(store + QStringLiteral("location"), QStringLiteral("Value"), 1);
    EXPECT_EQ(status("location"), StandardValue()) << "a value that is no text tells nothing";

    EXPECT_EQ(status("notifications"), StandardValue());
    notifications = host::PermissionAnswer::Allow;
    EXPECT_EQ(status("notifications"), StandardValue(true));
    notifications = host::PermissionAnswer::Deny;
    EXPECT_EQ(status("notifications"), StandardValue(false));

    const StandardValue all = host::buildPermissionStatuses(sources());
    // The map has all six keys even when a status is unknown. An unknown one is present with a
    // null value, which is why the loop tests the pointer from find() and not the value.
    EXPECT_EQ(all.asMap()->size(), 6u);
    for (const char *key : {"microphone", "camera", "location", "photos", "notifications", "calendar"})
        EXPECT_NE(all.find(QString::fromLatin1(key)), nullptr) << key;
}

TEST_F(Permissions, ChannelAnswersCheckStatuses)
{
    engine::EngineMessenger messenger;
    host::DesktopPermissionsChannel channel(messenger.nativeSide(), sources());
    // checkStatuses takes no argument, and one that is sent does not turn the answer into an
    // error.
    const Answer answer = callOn(messenger.appSide(), "vexo.desktop/permissions", "checkStatuses", StandardValue("ignored"));
    ASSERT_TRUE(answer.value.isMap());
    EXPECT_EQ(answer.value.asMap()->size(), 6u);
    EXPECT_TRUE(callOn(messenger.appSide(), "vexo.desktop/permissions", "request").notImplemented);
}

TEST(SubWindow, GetsTheHostChannelsButNoProtocol)
{
    engine::EngineProject project;
    project.dataFolder = QStringLiteral(VEXO_BIN_DIR "/data");
    engine::WindowBroker broker(project);
    engine::ViewController *created = nullptr;
    // Set before createWindow(), since the controller is expected to be there as soon as that call
    // returns.
    broker.setWindowCreatedCallback([&created](engine::ViewController &controller) {
        // Registers the host's channels on the new window's engine, which the calls below rely on.
        host::onSubWindowCreated(controller);
        created = &controller;
    });
    // A meeting window with nobody signed in closes itself while we call into it; arguments the app
    // does not know keep the window open on its launch-failed text, and the host registers alike.
    const QString arguments = QStringLiteral("{\"businessId\":\"not_a_window_kind\"}");
    const qint64 id = broker.createWindow(arguments);
    ASSERT_GT(id, 0);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(broker.window(id)->isVisible()) << "a new window starts hidden";
    EXPECT_EQ(created->engine()->windowArguments(), arguments);

    engine::BinaryMessenger &app = created->engine()->messenger();
    // A true answer also shows that the channel was given a view, because without one it would
    // answer no_hwnd.
    EXPECT_EQ(callOn(app, "vexo.desktop/ime", "setEnabled", StandardValue(true)).value, StandardValue(true));
    EXPECT_TRUE(callOn(app, "vexo.desktop/permissions", "checkStatuses").value.isMap());
    EXPECT_TRUE(callOn(app, "vexo.desktop/system_proxy", "getSettings").value.isMap());
    // The system-audio library registers on the first call to its channel, which it then answers.
    EXPECT_FALSE(created->plugins().hasRegistrar(QStringLiteral("VexoSystemAudioPluginCApi")));
    // This call has to come between the two registrar checks, as it is what causes the
    // registration.
    EXPECT_EQ(callOn(app, kVexoSystemAudioMethodChannel, "getCaptureBackend").value, StandardValue("wasapiLoopback"));
    EXPECT_TRUE(created->plugins().hasRegistrar(QStringLiteral("VexoSystemAudioPluginCApi")));

    // The host keeps no protocol channel on a secondary window's engine.
    EXPECT_TRUE(callOn(app, "vexo.desktop/protocol", "urlOpened", StandardValue("revidarozu://x")).notImplemented);
}

TEST(DesktopProtocol, HandedOverCalendarCallbackReachesTheBridgeListeners)
{
    engine::EngineMessenger messenger;
    host::DesktopProtocolChannel protocol(messenger.nativeSide());
    DesktopProtocolBridge bridge(&messenger.appSide());
    // The bridge has to be bound before the URL is sent, so that its handler is in place when the
    // call arrives.
    bridge.ensureBound();
    bridge.ensureBound(); // a second bind changes nothing

    QList<QUrl> calendar, signIn;
    QObject::connect(&bridge, &DesktopProtocolBridge::urlOpened, [&](const QUrl &url) {
        // The two checks are independent, so a URL that matched both would land in both lists and
        // fail the check that signIn is empty.
        if (isCalendarOAuthCallback(url))
            calendar.append(url);
        if (isGoogleLoginCallback(url))
            signIn.append(url);
    });

    // What a later start hands over, as the main window unpacks it.
    const QString url = QStringLiteral("revidarozu://calendar?provider=outlook&env=pro&requestId=r1");
    // Packs and unpacks the URL as a handover between two starts does; the comparison below shows
    // that the query with its three parameters survives the round trip.
    protocol.sendProtocolUrlToApp(host::urlFromHandoverPayload(host::handoverPayloadFromUrl(url)));
    ASSERT_TRUE(waitUntil([&] { return !calendar.isEmpty(); }));
    EXPECT_EQ(calendar.first(), QUrl(url));
    EXPECT_TRUE(signIn.isEmpty());

    // Other methods on the channel are answered without effect.
    EXPECT_TRUE(callOn(messenger.nativeSide(), "vexo.desktop/protocol", "other").done);
    EXPECT_EQ(calendar.size(), 1);
}
