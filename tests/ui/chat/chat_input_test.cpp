#include "mock/manual_clock.h"
#include "services/chat/chat_send_sink.h"
#include "services/chat/chat_voice_capture.h"
#include "tests/support/fake_chat_uploader.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/chat/chat_attachment_strip.h"
#include "widgets/chat/chat_input.h"
#include "widgets/chat/composer_attachment_menu.h"
#include "widgets/chat/composer_circle_button.h"
#include "widgets/chat/composer_text_edit.h"
#include "widgets/chat/recording_input_bar.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Records each message before giving its verdict, so a refused send still counts in sent. Tests
// use this to tell "asked and refused" from "not asked at all".
class FakeSendSink : public ChatSendSink
{
public:
    bool accept = true;
    QList<ChatComposerSend> sent;
    bool sendMessage(const ChatComposerSend &message) override
    {
        sent.append(message);
        return accept;
    }
};

// Builds a picker result from a name alone. The extension in the name is what sets images apart
// from other files in these tests; the path and size are made up.
PickedFile picked(const QString &name)
{
    return {name, QStringLiteral("/picked/") + name, 2048};
}

// A themed window holding one composer with a fake session, uploader and picker.
class ChatInputTest : public ::testing::Test
{
protected:
    ChatInputTest()
    {
        // The scope is a child of the window, as the composer is, and is in place before the
        // composer is built below it.
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&window);
        ChatInputDeps deps;
        deps.sendSink = &sink;
        deps.uploader = &uploader;
        // Passes path and name straight through and reports a PNG whatever the input, so no file
        // has to exist on disk. The error output is left untouched because preparation succeeds
        // here.
        deps.prepareImage = [](const QString &name, const QString &path, QString *) {
            return std::optional(PreparedImage{path, name, QStringLiteral("image/png"), 2048});
        };
        // Calls done before returning, so a test can look at attachments and tiles right after
        // pickFiles(). The result is read from nextPick at call time, which must therefore be
        // filled first.
        deps.pickFiles = [this](QWidget *, const QStringList &extensions, std::function<void(QList<PickedFile>)> done) {
            pickerExtensions = extensions;
            done(nextPick);
        };
        deps.onOpenAttachment = [this](QWidget *, const ComposerAttachment &a) { opened.append(a.name); };
        input = new ChatInput(std::move(deps), &window);
        layout->addWidget(input);
        window.resize(720, 320);
        window.show();
        input->textField()->setFocus();
    }

    // setPlainText replaces the whole text, puts the cursor at the start and clears the undo
    // history. Tests that depend on the cursor move it to the end afterwards.
    void type(const QString &text) { input->textField()->setPlainText(text); }
    QString text() const { return input->textField()->toPlainText(); }
    // Delivers the press straight to the field and returns once it is handled, so results can be
    // checked on the next line. The event carries no text, only the key code and modifiers;
    // autoRepeat imitates a key held down.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, k, mods, QString(), autoRepeat);
        QApplication::sendEvent(input->textField(), &press);
    }
    // A non-empty preedit opens or updates a composition; an empty one closes it. Nothing is
    // committed, so the document text stays as it was.
    void compose(const QString &preedit)
    {
        QInputMethodEvent event(preedit, {});
        QApplication::sendEvent(input->textField(), &event);
    }
    // Collects the texts of toasts not hidden within the window; dismissed toasts that still exist
    // as children are skipped.
    QStringList toasts()
    {
        QStringList out;
        for (VexoToast *t : window.findChildren<VexoToast *>())
            if (t->isVisibleTo(&window))
                out.append(t->messageLabel()->text());
        return out;
    }

    QWidget window;
    FakeSendSink sink;
    test::FakeChatUploader uploader;
    QList<PickedFile> nextPick;
    QStringList pickerExtensions;
    QStringList opened;
    ChatInput *input = nullptr;
};

// The clickable box of a tile (not its remove button).
VexoPressable *tileBoxOf(QWidget *tile)
{
    for (VexoPressable *p : tile->findChildren<VexoPressable *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (p->objectName() != QLatin1String("chat-attachment-remove"))
            return p;
    }
    return nullptr;
}

// Runs each row through the same composer. A row sets the generating state and text, optionally
// opens a composition, presses one key, then compares the number of sends and the remaining text.
// For example "  hello \n" goes out as "hello" and leaves the field empty, while three blanks trim
// to nothing, so nothing is sent and Enter adds no newline either.
TEST_F(ChatInputTest, EnterRules)
{
    const struct
    {
        const char *label;
        QString text;
        bool generating;
        bool composing;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool autoRepeat;
        int sends;
        QString after;
    } cases[] = {
        {"enter sends trimmed", QStringLiteral("  hello \n"), false, false, Qt::Key_Return, {}, false, 1, QString()},
        {"numpad enter sends", QStringLiteral("hi"), false, false, Qt::Key_Enter, Qt::KeypadModifier, false, 1, QString()},
        {"blanks stay, no newline", QStringLiteral("   "), false, false, Qt::Key_Return, {}, false, 0, QStringLiteral("   ")},
        {"generating blocks", QStringLiteral("hi"), true, false, Qt::Key_Return, {}, false, 0, QStringLiteral("hi")},
        {"shift breaks the line", QStringLiteral("hi"), false, false, Qt::Key_Return, Qt::ShiftModifier, false, 0, QStringLiteral("hi\n")},
        {"composition keeps the key", QStringLiteral("hi"), false, true, Qt::Key_Return, {}, false, 0, QStringLiteral("hi")},
        {"key repeat does nothing", QStringLiteral("hi"), false, false, Qt::Key_Return, {}, true, 0, QStringLiteral("hi")},
    };
    for (const auto &c : cases) {
        // The rows share one sink, so sends from the row before must not count here.
        sink.sent.clear();
        input->setGenerating(c.generating);
        type(c.text);
        // The cursor is at the start after type(); without this move the Shift+Enter row would
        // give "\nhi" instead of "hi\n".
        input->textField()->moveCursor(QTextCursor::End);
        if (c.composing)
            compose(QStringLiteral("ni"));
        key(c.key, c.mods, c.autoRepeat);
        // Closes the composition so that it does not leak into the next row.
        if (c.composing)
            compose(QString());
        EXPECT_EQ(sink.sent.size(), c.sends) << c.label;
        if (c.sends == 1) {
            EXPECT_EQ(sink.sent.first().text, c.text.trimmed()) << c.label;
        }
        if (!c.composing) {
            EXPECT_EQ(text(), c.after) << c.label;
        }
    }
}

TEST_F(ChatInputTest, StopReplacesSendWhileGenerating)
{
    type(QStringLiteral("question"));
    ASSERT_NE(input->sendButton(), nullptr);
    EXPECT_EQ(input->stopButton(), nullptr);
    input->setGenerating(true);
    EXPECT_EQ(input->sendButton(), nullptr);
    ASSERT_NE(input->stopButton(), nullptr);
    EXPECT_FALSE(input->stopButton()->isButtonEnabled()) << "no stop action: a stop is already running";
    int stops = 0;
    // Supplying a callback is what enables the stop button; until then it is shown but disabled.
    input->setOnStopGeneration([&stops] { ++stops; });
    QTest::mouseClick(input->stopButton(), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    input->setGenerating(false);
    // With generation over, leftover text would bring the send button back, so the field is
    // emptied to reach the state with neither button.
    type(QString());
    EXPECT_EQ(input->sendButton(), nullptr) << "nothing to send shows neither";
}

TEST_F(ChatInputTest, ShiftEnterReplacesTheSelection)
{
    type(QStringLiteral("abcdef"));
    QTextCursor cursor = input->textField()->textCursor();
    cursor.setPosition(2);
    // Selects "cd", positions 2 to 4. The line break takes its place, giving "ab\nef" with the
    // cursor at 3, just after the break.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    input->textField()->setTextCursor(cursor);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("ab\nef"));
    EXPECT_EQ(input->textField()->textCursor().position(), 3);
}

TEST_F(ChatInputTest, ARefusedSendKeepsTextAndAttachments)
{
    nextPick = {picked(QStringLiteral("plan.pdf"))};
    input->pickFiles();
    uploader.succeed(0);
    type(QStringLiteral("see attached"));
    sink.accept = false;
    key(Qt::Key_Return);
    // The sink was asked once and said no, so the checks below concern a real refusal and not a
    // send that was blocked earlier.
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(text(), QStringLiteral("see attached"));
    EXPECT_EQ(input->attachments().size(), 1);
    sink.accept = true;
    key(Qt::Key_Return);
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(input->attachments().isEmpty());
}

TEST_F(ChatInputTest, UploadsGateTheSend)
{
    nextPick = {picked(QStringLiteral("a.png")), picked(QStringLiteral("b.pdf"))};
    input->pickFiles();
    EXPECT_EQ(pickerExtensions.size(), 17);
    ASSERT_NE(input->sendButton(), nullptr) << "attachments alone show the send button";
    EXPECT_FALSE(input->sendButton()->isButtonEnabled());
    // Enter must obey the same gate as the disabled button.
    key(Qt::Key_Return);
    EXPECT_TRUE(sink.sent.isEmpty());

    uploader.succeed(0);
    uploader.fail(1);
    EXPECT_FALSE(input->sendButton()->isButtonEnabled()) << "a failed upload blocks";
    EXPECT_TRUE(toasts().contains(QStringLiteral("「b.pdf」上传失败，请重试"))) << toasts().join(',').toStdString();
    // Dropping the failed file leaves only the finished upload, which is enough to enable the
    // button again without any text.
    input->attachments().remove(1);
    ASSERT_TRUE(input->sendButton()->isButtonEnabled());
    QTest::mouseClick(input->sendButton(), Qt::LeftButton);
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.sent.first().text, QString());
    ASSERT_TRUE(sink.sent.first().attachments);
    EXPECT_EQ(sink.sent.first().attachments->first().url, QStringLiteral("https://store.example/obj"));
    // A message that is not an edit carries no original id.
    EXPECT_EQ(sink.sent.first().originalMessageId, std::nullopt);
}

TEST_F(ChatInputTest, PickToastsAndTilesThatCancelTheirUpload)
{
    // Twelve images against a limit of ten: the first ten become tiles, and the two left over
    // share a single toast, since the whole list is compared.
    for (int i = 0; i < 12; ++i)
        nextPick.append(picked(QStringLiteral("img%1.png").arg(i)));
    input->pickFiles();
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("图片最多 10 张")});
    ASSERT_EQ(input->attachmentStrip()->tileCount(), 10);
    EXPECT_TRUE(input->addMenu()->addButton()->isVisible());

    auto *remove = input->attachmentStrip()->tile(3)->findChild<QWidget *>(QStringLiteral("chat-attachment-remove"));
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    // Lets queued work run before the tiles are counted.
    QCoreApplication::processEvents();
    // Uploads start in tile order, so tile 3 belongs to upload 3.
    EXPECT_TRUE(uploader.uploads[3]->cancelled);
    EXPECT_EQ(input->attachments().size(), 9);
    EXPECT_EQ(input->attachmentStrip()->tileCount(), 9);
}

TEST_F(ChatInputTest, TileClicksPreviewFinishedImagesAndFilesAndRetryFailures)
{
    nextPick = {picked(QStringLiteral("a.png")), picked(QStringLiteral("b.pdf")), picked(QStringLiteral("c.png")),
                picked(QStringLiteral("d.pdf"))};
    input->pickFiles();
    const auto click = [this](int index) {
        VexoPressable *box = tileBoxOf(input->attachmentStrip()->tile(index));
        // A failed assertion here leaves only the lambda; the test itself goes on.
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
        QCoreApplication::processEvents();
    };
    // While uploading: an image is inert, a file opens its local copy.
    click(0);
    click(1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("b.pdf")});

    // Only the first and last files settle; the two in the middle are still uploading.
    uploader.succeed(0);
    uploader.fail(3);
    opened.clear();
    click(0);
    EXPECT_EQ(opened, QStringList{QStringLiteral("a.png")});
    const int uploadsBefore = int(uploader.uploads.size());
    click(3);
    EXPECT_EQ(opened, QStringList{QStringLiteral("a.png")}) << "a failed tile retries instead of opening";
    // The retry shows up as one more entry in the uploader's list.
    EXPECT_EQ(int(uploader.uploads.size()), uploadsBefore + 1);
}

TEST_F(ChatInputTest, EditModeCarriesTheMessageIdUntilItEnds)
{
    ComposerAttachment kept;
    kept.name = QStringLiteral("old.pdf");
    kept.uploadStatus = ComposerUploadStatus::success;
    kept.url = QStringLiteral("https://store.example/old");
    input->setEditContent(QStringLiteral("first try"), {kept}, QStringLiteral("m-7"));
    EXPECT_TRUE(input->editTip()->isVisible());
    // "first try" has nine characters, so the cursor sits at its end, ready to go on typing.
    EXPECT_EQ(input->textField()->textCursor().position(), 9);
    key(Qt::Key_Return);
    ASSERT_EQ(sink.sent.size(), 1);
    EXPECT_EQ(sink.sent.first().originalMessageId, QStringLiteral("m-7"));
    EXPECT_EQ(sink.sent.first().attachments->size(), 1);
    // An accepted send ends the edit by itself, so the next message would not carry the old id.
    EXPECT_FALSE(input->editingMessageId());
    EXPECT_FALSE(input->editTip()->isVisible());

    // Emptying an edit without attachments ends it.
    input->setEditContent(QStringLiteral("again"), {}, QStringLiteral("m-8"));
    type(QString());
    EXPECT_FALSE(input->editingMessageId());

    // With an attachment, emptying the text keeps it; removing the attachment keeps it until the text changes.
    input->setEditContent(QStringLiteral("with file"), {kept}, QStringLiteral("m-9"));
    type(QString());
    EXPECT_EQ(input->editingMessageId(), QStringLiteral("m-9"));
    input->attachments().remove(0);
    EXPECT_EQ(input->editingMessageId(), QStringLiteral("m-9"));
    // The field is already empty, so a character has to go in and out again to produce a change
    // that empties it.
    type(QStringLiteral("x"));
    type(QString());
    EXPECT_FALSE(input->editingMessageId());

    input->setEditContent(QStringLiteral("drop me"), {kept}, QStringLiteral("m-10"));
    auto *exit = input->editTip()->findChild<ComposerCircleButton *>(QStringLiteral("chat-input-exit-edit"));
    ASSERT_NE(exit, nullptr);
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(input->attachments().isEmpty());
    EXPECT_FALSE(input->editingMessageId());
}

TEST_F(ChatInputTest, UndoAfterPasteRestoresTheTextBefore)
{
    type(QStringLiteral("draft"));
    // Pastes at the end. As type() cleared the undo history, the paste is the only step to undo,
    // and one Ctrl+Z leads back to "draft".
    input->textField()->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral(" pasted"));
    input->textField()->paste();
    ASSERT_EQ(text(), QStringLiteral("draft pasted"));
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(input->textField(), &undo);
    EXPECT_EQ(text(), QStringLiteral("draft"));
}

// A desktop where nothing was copied yet offers a clipboard with no formats at all: Ctrl+V keeps
// the draft (and the app alive), and text copied afterwards pastes as usual.
TEST_F(ChatInputTest, CtrlVOnAnEmptyClipboardKeepsTheDraftAndTextCopiedLaterPastes)
{
    type(QStringLiteral("draft"));
    input->textField()->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setMimeData(new QMimeData); // owned by the clipboard
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("draft"));
    QApplication::clipboard()->setText(QStringLiteral(" and more"));
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(text(), QStringLiteral("draft and more"));
}

TEST_F(ChatInputTest, FieldGrowsToTenLines)
{
    // Height of the still empty field, the baseline for growth.
    const int oneLine = input->textField()->height();
    type(QStringLiteral("1\n2\n3"));
    EXPECT_GT(input->textField()->height(), oneLine);
    // Thirteen lines exceed the limit, so the visible count must stop at the maximum.
    type(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13"));
    EXPECT_EQ(input->textField()->visibleLines(), ComposerTextEdit::maxVisibleLines);
}

// Checks the sideways shift that keeps the menu row 4 pixels inside a window 1000 wide. With the
// panel open the row is 216 + 8 + 336 = 560 wide. From a button at 600 it would end at 1160, so it
// moves by 996 - 1160 = -164. Right to left, the row ends at the button's right edge: for a button
// at 10 that is 42, the row would start at -518, and it moves by 522.
TEST(ComposerMenuPlacement, RowStaysInsideTheWindow)
{
    const struct
    {
        const char *label;
        double buttonLeft;
        bool panelOpen;
        bool rtl;
        double shift;
    } cases[] = {
        {"fits", 20, false, false, 0},
        {"near the right edge with the panel", 600, true, false, (1000 - 0 - 4) - (600 + 216 + 8 + 336)},
        {"right to left fits", 700, false, true, 0},
        {"right to left near the left edge", 10, true, true, 4 - (10 + 32 - (216 + 8 + 336))},
    };
    for (const auto &c : cases) {
        const double row = composerMenuRowWidth(c.panelOpen, 8);
        EXPECT_DOUBLE_EQ(composerMenuHorizontalShift(c.buttonLeft, 32, row, 1000, 0, 0, c.rtl), c.shift) << c.label;
    }
}

// Milliseconds are cut down to whole seconds, not rounded: 119,999 gives 01:59. Minutes wrap at
// sixty with no hour field: 3,725,000 ms is 62 minutes 5 seconds and shows as 02:05.
TEST(RecordingClock, MinutesAndSecondsModuloSixty)
{
    EXPECT_EQ(recordingClockText(0), QStringLiteral("00:00"));
    EXPECT_EQ(recordingClockText(119'999), QStringLiteral("01:59"));
    EXPECT_EQ(recordingClockText(120'000), QStringLiteral("02:00"));
    EXPECT_EQ(recordingClockText(3'725'000), QStringLiteral("02:05"));
}

} // namespace
} // namespace vexo

namespace vexo {
namespace {

// A microphone the user has refused: a recording gets as far as asking for it.
class RefusedMicrophone : public ChatVoiceCapture
{
public:
    QCoro::Task<> waitForStartWindow() override { co_return; }
    // Asking does not change the answer: status and request both report denied, and each coroutine
    // finishes without waiting.
    QCoro::Task<MicPermissionState> microphoneStatus() override { co_return MicPermissionState::denied; }
    QCoro::Task<MicPermissionState> requestMicrophone() override { co_return MicPermissionState::denied; }
    void openMicrophoneSettings() override {}
    QCoro::Task<bool> start(FrameSink) override { co_return false; }
    QCoro::Task<> stop() override { co_return; }
};

// Most conversations never record: the voice bar, with the monospace face of its clock, is built by
// the first Space hold, and then shows in place of the controls.
TEST(ChatInputVoiceBar, TheFirstHoldBuildsTheBarAndShowsIt)
{
    // Microphone, clock and voice input are declared before the window, so they are destroyed
    // after it and outlive the composer that points to them.
    RefusedMicrophone microphone;
    ManualClock clock;
    ChatVoiceInput voice({&microphone, &clock, [] { return std::unique_ptr<AsrWsClient>(); }});
    QWidget window;
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    auto *layout = new QVBoxLayout(&window);
    test::FakeChatUploader uploader;
    ChatInputDeps deps;
    deps.uploader = &uploader;
    deps.voice = &voice;
    auto *input = new ChatInput(std::move(deps), &window);
    layout->addWidget(input);
    window.resize(720, 320);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window, so the test waits for activation before it focuses
    // the field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(input->recordingBar(), nullptr);
    EXPECT_EQ(input->findChild<QWidget *>(QStringLiteral("recording-input-surface")), static_cast<QWidget *>(nullptr));
    ASSERT_NE(input->micButton(), nullptr);

    bool barShown = false;
    // The refusal can end the hold before the test gets to look, so visibility is sampled on each
    // change while the hold lasts and latched once seen. Using the composer as context drops the
    // connection when it is destroyed.
    QObject::connect(&voice, &ChatVoiceInput::changed, input, [&] {
        if (voice.isHoldToTalk())
            barShown = barShown || (input->recordingBar() && input->recordingBar()->isVisible());
    });
    input->textField()->setFocus();
    QTest::keyPress(input->textField(), Qt::Key_Space);
    // Moves the manual clock one second on, long enough for the press to count as a hold without
    // real waiting.
    clock.advanceBy(1'000);
    EXPECT_TRUE(barShown) << "the hold shows the voice bar";
    // Runs the event loop for up to five real seconds until the recording is neither held nor
    // starting. Space is still down at this point, so it is the refusal that ends it, not the
    // release below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !voice.isHoldToTalk() && !voice.isStarting(); }, 5'000));
    QTest::keyRelease(input->textField(), Qt::Key_Space);
    EXPECT_TRUE(input->micButton()->isVisible()) << "the refused microphone ends it and the controls return";
}

} // namespace
} // namespace vexo
