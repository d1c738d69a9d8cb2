/*
 * Opens the microphone picker and the translation language dialog in a real window and drives them
 * with clicks. Each dialog is started as a task through recordDialogRun, settled so that its
 * widgets exist, then found by object name and answered. The two close differently: a tap on a
 * microphone row is already the answer, while a tap on a language only moves the selection until
 * the confirm button is pressed. Leaving either one without a choice answers nullopt.
 */
#include "services/meeting/meeting_translation_labels.h"
#include "tests/ui/record/record_dialog_support.h"
#include "widgets/base/vexo_single_select_list.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_mic_input_device_dialog.h"
#include "widgets/record/meeting_translation_language_dialog.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::RecordDialogWindow;

class RecordDialogPickersTest : public ::testing::Test
{
protected:
    // Gives nullptr when no such list is in the window, which the empty picker's test relies on.
    VexoSingleSelectList *list(const char *name) const { return ui.find<VexoSingleSelectList>(QString::fromLatin1(name)); }

    RecordDialogWindow ui;
    const AudioInputDevice usb{QStringLiteral("usb"), QStringLiteral("USB Mic")};
    // A label of spaces only, to make the picker fall back to the id for the row's text.
    const AudioInputDevice blank{QStringLiteral("alsa_input.1"), QStringLiteral("  ")};
    const AudioInputDevice built{QStringLiteral("builtin"), QStringLiteral("Built-in")};
};

// The rows are usb 0, blank 1, built 2. The current device wins over the default one, so built
// with default "usb" selects row 2. Without a current device the default decides, and with
// neither, row 0 is selected. A current device that is no longer listed, "gone", gives way to the
// default "builtin", again row 2.
TEST_F(RecordDialogPickersTest, MicrophonePickerPreselectsTheShownOneAndClosesOnAChoice)
{
    const S s = windowTexts(ui.window.get());
    struct Case
    {
        std::optional<AudioInputDevice> current;
        std::optional<QString> defaultId;
        int selectedRow;
    } cases[] = {{built, QStringLiteral("usb"), 2}, {std::nullopt, QStringLiteral("usb"), 0},
                 {std::nullopt, std::nullopt, 0}, {AudioInputDevice{QStringLiteral("gone"), {}}, QStringLiteral("builtin"), 2}};
    for (const Case &c : cases) {
        auto answer = test::recordDialogRun(
            MeetingMicInputDeviceDialog::show(ui.window.get(), {usb, blank, built}, c.current, c.defaultId));
        RecordDialogWindow::settle();
        VexoSingleSelectList *picker = list("meeting-record-mic-input-list");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->selectedIndex(), c.selectedRow);
        EXPECT_EQ(picker->rows()[1]->labelText()->text(), s.meetingMicInputLabeled(QStringLiteral("alsa_input.1")));
        // Choosing the selected row closes too.
        RecordDialogWindow::click(picker->rows()[c.selectedRow]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
        // The answer is itself an optional: done() says that the dialog has closed, has_value()
        // that it closed with a device.
        ASSERT_TRUE(answer.get().has_value());
        EXPECT_EQ(answer.get()->id, (QList<QString>{usb.id, blank.id, built.id})[c.selectedRow]);
    }
}

TEST_F(RecordDialogPickersTest, MicrophonePickerClosedWithoutAChoiceOrEmpty)
{
    const S s = windowTexts(ui.window.get());
    auto outside = test::recordDialogRun(MeetingMicInputDeviceDialog::show(ui.window.get(), {usb}, usb, std::nullopt));
    RecordDialogWindow::settle();
    // The route covers more than the panel, so a point close to its corner falls outside the panel
    // and counts as a click beside the dialog.
    QTest::mouseClick(ui.routes().last(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outside.done(); }, 2000));
    EXPECT_EQ(outside.get(), std::nullopt);

    // With no devices the dialog still opens, but shows a message in place of the list and leaves
    // only closing as an answer.
    auto empty = test::recordDialogRun(MeetingMicInputDeviceDialog::show(ui.window.get(), {}, std::nullopt, std::nullopt));
    RecordDialogWindow::settle();
    EXPECT_EQ(list("meeting-record-mic-input-list"), nullptr);
    bool told = false;
    for (VexoText *text : ui.topPanel()->findChildren<VexoText *>())
        told |= text->text() == s.meetingMicInputEmpty();
    EXPECT_TRUE(told);
    RecordDialogWindow::click(ui.topPanel()->closeButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return empty.done(); }, 2000));
    EXPECT_EQ(empty.get(), std::nullopt);
}

// Chinese is both the language asked for and the disabled one, so the selection starts on the next
// row, English at index 1. The disabled row takes no tap, and row 2, Japanese, becomes the answer
// only on confirm.
TEST_F(RecordDialogPickersTest, TranslationDialogStartsOffTheDisabledLanguageAndIgnoresIt)
{
    auto answer = test::recordDialogRun(
        askMeetingTranslationLanguage(ui.window.get(), MeetingTranslationTarget::zhCN, MeetingTranslationTarget::zhCN));
    RecordDialogWindow::settle();
    VexoSingleSelectList *languages = list("meeting-translation-language-list");
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(languages->rows().size(), 10);
    EXPECT_EQ(languages->selectedIndex(), 1) << "English";
    RecordDialogWindow::click(languages->rows()[0]);
    EXPECT_EQ(languages->selectedIndex(), 1) << "the disabled Chinese row does nothing";
    RecordDialogWindow::click(languages->rows()[2]);
    EXPECT_EQ(languages->selectedIndex(), 2);
    EXPECT_FALSE(answer.done()) << "a tap keeps the dialog open";
    RecordDialogWindow::click(ui.find("meeting-translation-language-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000));
    // The answer is the language last selected, not the one the dialog started on.
    EXPECT_EQ(answer.get(), MeetingTranslationTarget::jaJP);
}

// Confirming without touching the list returns the starting language. Cancel, the close icon and a
// click outside all return nullopt, so a caller can tell a kept choice from a dialog that was
// dismissed.
TEST_F(RecordDialogPickersTest, TranslationDialogConfirmWithoutChangeAndTheWaysOut)
{
    enum class How { confirm, cancel, closeIcon, outside };
    const struct
    {
        How how;
        std::optional<MeetingTranslationTarget> expected;
    } cases[] = {{How::confirm, MeetingTranslationTarget::thTH}, {How::cancel, std::nullopt},
                 {How::closeIcon, std::nullopt}, {How::outside, std::nullopt}};
    for (const auto &c : cases) {
        auto answer = test::recordDialogRun(
            askMeetingTranslationLanguage(ui.window.get(), MeetingTranslationTarget::thTH));
        RecordDialogWindow::settle();
        switch (c.how) {
        case How::confirm: RecordDialogWindow::click(ui.find("meeting-translation-language-confirm")); break;
        case How::cancel: RecordDialogWindow::click(ui.find("meeting-translation-language-cancel")); break;
        case How::closeIcon: RecordDialogWindow::click(ui.topPanel()->closeButton()); break;
        // The corner of the route lies outside the panel, as in the microphone test.
        case How::outside: QTest::mouseClick(ui.routes().last(), Qt::LeftButton, {}, QPoint(3, 3)); break;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.done(); }, 2000)) << int(c.how);
        EXPECT_EQ(answer.get(), c.expected) << int(c.how);
    }
}

} // namespace
} // namespace vexo
