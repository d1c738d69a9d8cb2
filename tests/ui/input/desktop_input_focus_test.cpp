/*
 * Tests how keyboard focus drives the input method and which keys are swallowed outside text
 * fields. DesktopKeyboardFocus watches a window root and tells whether editable text has focus;
 * DesktopIme takes that answer and sends it over its channel as a boolean. The fixture plays the
 * host at the channel's other end, recording each value and failing a call on request. Tests move
 * focus through real widgets and then compare the whole list of sent values, so a superfluous
 * message shows up as well as a missing one.
 */
#include "platform/engine/engine_messenger.h"
#include "platform/engine/method_channel.h"
#include "tests/support/gateway_fixture.h"
#include "widgets/desktop_ime.h"
#include "widgets/desktop_keyboard_focus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// A window root with two text fields, a read-only one, a button, a list and a custom editor; the
// host's end of "vexo.desktop/ime" records what the app sends.
class DesktopInputFocusTest : public ::testing::Test
{
protected:
    // Builds the window first and attaches the host's handler last, before any test creates a
    // DesktopIme, so no message is missed.
    DesktopInputFocusTest()
    {
        auto *layout = new QVBoxLayout(&root);
        for (QWidget *w : std::initializer_list<QWidget *>{first, second, readOnly, button, list, editor})
            layout->addWidget(w);
        readOnly->setReadOnly(true);
        list->addItems({QStringLiteral("a"), QStringLiteral("b")});
        editor->setFocusPolicy(Qt::StrongFocus);
        // A plain QWidget is not known as a text field, so this property marks it as one.
        editor->setProperty(DesktopKeyboardFocus::kEditableTextProperty, true);
        button->setFocusPolicy(Qt::StrongFocus);
        root.show();
        // Qt gives a widget real keyboard focus only in the active window.
        QApplication::setActiveWindow(&root);
        host.setMethodCallHandler([this](const engine::MethodCall &call, engine::MethodResultPtr result) {
            // Recorded before the answer is chosen, so failed calls are in the list too.
            sent.append(*call.arguments.asBool());
            // Fails one call only: the flag clears itself and the next call succeeds again.
            if (failNext) {
                failNext = false;
                result->error(QStringLiteral("no_hwnd"), QStringLiteral("The view's window handle is not ready."));
                return;
            }
            result->success(engine::StandardValue(true));
        });
    }

    void focus(QWidget *w)
    {
        w->setFocus(Qt::TabFocusReason);
        settle();
    }
    // Handling one event can post another, as when a focus change leads to a channel message and
    // then to its reply, hence several rounds.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QWidget root;
    QLineEdit *first = new QLineEdit;   // owned by root's layout
    QLineEdit *second = new QLineEdit;  // owned by root's layout
    QLineEdit *readOnly = new QLineEdit; // owned by root's layout
    QPushButton *button = new QPushButton(QStringLiteral("ok"));
    QListWidget *list = new QListWidget;
    QWidget *editor = new QWidget;
    // Has to come before the host channel, which is built on its native side.
    engine::EngineMessenger messenger;
    engine::MethodChannel host{messenger.nativeSide(), DesktopIme::kChannel};
    QList<bool> sent;
    bool failNext = false;
};

} // namespace

TEST_F(DesktopInputFocusTest, TheInputMethodFollowsEditableFocusAndSendsOnlyChanges)
{
    // Focus starts on a widget that takes no text, so the first value sent is false.
    focus(button);
    DesktopKeyboardFocus keyboard(&root);
    keyboard.install();
    DesktopIme ime(&messenger.appSide(), keyboard);
    ime.installFocusSync();
    ime.installFocusSync(); // a second install adds no second listener
    settle();
    EXPECT_EQ(sent, QList<bool>{false}) << "the first sync sends the current state";

    focus(first);
    focus(second); // between two text fields nothing more is sent
    EXPECT_EQ(sent, (QList<bool>{false, true}));
    focus(readOnly);
    focus(editor); // the rich-text editor keeps it on
    focus(list);
    // After false and true, the read-only field sends false, the marked editor true and the list
    // false, which makes five values.
    EXPECT_EQ(sent, (QList<bool>{false, true, false, true, false}));

    // A failed call is retried at the next focus change.
    failNext = true;
    focus(first);
    // Tests that no value is remembered, not that the remembered value is false.
    EXPECT_FALSE(ime.lastSent()) << "the failure forgets the value";
    focus(second);
    // Both fields are editable, so this step would normally send nothing. As the failed value was
    // forgotten, true goes out again, which is why the list ends in two of them.
    EXPECT_EQ(sent, (QList<bool>{false, true, false, true, false, true, true}));

    ime.uninstallFocusSync();
    // With the sync still installed, leaving the text field would send false as an eighth value.
    focus(button);
    EXPECT_EQ(sent.size(), 7) << "nothing follows focus after uninstalling";
    EXPECT_EQ(ime.lastSent(), true) << "the last value sent stays remembered";
}

TEST_F(DesktopInputFocusTest, PlainKeysOutsideTextFieldsAreAbsorbedShortcutsAndTypingAreNot)
{
    DesktopKeyboardFocus keyboard(&root);
    keyboard.install();
    focus(list);
    // Shift alone does not make a shortcut, so Shift+A is absorbed like A, while Control, Alt or
    // Meta lets the key through. Releases pass too.
    const struct
    {
        const char *name;
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        bool absorbed;
    } cases[] = {
        {"a letter", QEvent::KeyPress, Qt::Key_A, {}, false, true},
        {"a repeat", QEvent::KeyPress, Qt::Key_A, {}, true, true},
        {"shift and a letter", QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, false, true},
        {"control+c", QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, false, false},
        {"alt+f", QEvent::KeyPress, Qt::Key_F, Qt::AltModifier, false, false},
        {"meta+a", QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier, false, false},
        {"a release", QEvent::KeyRelease, Qt::Key_A, {}, false, false},
    };
    for (const auto &c : cases) {
        const QKeyEvent event(c.type, c.key, c.modifiers, QString(), c.autoRepeat);
        EXPECT_EQ(keyboard.absorbUnfocusedDesktopKeyEvent(event), c.absorbed) << c.name;
    }
    focus(first);
    EXPECT_FALSE(keyboard.absorbUnfocusedDesktopKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_A, {})))
        << "typing in a text field is not absorbed";
    // The argument names a field to leave out of account. Here it is the one holding focus, so no
    // other editable field remains.
    EXPECT_FALSE(keyboard.hasEditableTextFocus(first)) << "the excepted field does not count";

    // A key the focused widget leaves unhandled stops at the root.
    focus(button);
    // Sent to the root itself, standing for a key that has travelled up from a child; being
    // accepted means that it goes no further.
    QKeyEvent unhandled(QEvent::KeyPress, Qt::Key_Q, {});
    QApplication::sendEvent(&root, &unhandled);
    EXPECT_TRUE(unhandled.isAccepted());
    QTest::keyClick(first, Qt::Key_X);
    EXPECT_EQ(first->text(), QStringLiteral("x")) << "text fields still get their keys";

    // A focus change re-reads the keyboard state once after the frame.
    int syncs = 0;
    QObject::connect(&keyboard, &DesktopKeyboardFocus::keyboardStateSynced, [&] { ++syncs; });
    // Two requests before the events run must merge into one signal. The wait ends at the first,
    // and settling afterwards gives a wrong second one the chance to appear.
    keyboard.scheduleKeyboardStateSync();
    keyboard.scheduleKeyboardStateSync();
    ASSERT_TRUE(test::waitUntil([&] { return syncs == 1; }));
    settle();
    EXPECT_EQ(syncs, 1);

    keyboard.uninstall();
    // Tries both triggers after uninstalling, a focus change and a direct request; the count must
    // stay at 1.
    focus(list);
    keyboard.scheduleKeyboardStateSync();
    settle();
    EXPECT_EQ(syncs, 1) << "nothing is scheduled once uninstalled";
}
