// The sound panel's way into the voiceprint recorder in the signed-in window: the record block and
// "re-record" open it in place of the cards with its own header, and each way out brings the cards
// and the entry's header back.

#include "tests/ui/shell/signed_in_window_fixture.h"
#include "pages/settings/sound_management_panel.h"
#include "pages/settings/voiceprint_recording_view.h"
#include "providers/app_providers.h"
#include "providers/settings_providers.h"
#include "services/settings/settings_extras_repository.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_desktop_action_group.h"
#include "widgets/base/vexo_voiceprint_capture_panel.h"
#include "widgets/base/window_texts.h"

namespace {

using namespace vexo;
using vexo::test::waitUntil;

// The helper opens the sound entry and polls until its panel offers a record button. The tests
// then enter the recorder through that button, which starts a first recording or, with a
// voiceprint saved, a new one. Each keeps what it needs for comparison before clicking, then waits
// on the panel's accessors, because the recorder exists only while it is open. Two tests leave by
// different ways and compare the header's title; the third stays inside and redraws it.
SoundManagementPanel *openSoundPanel(DesktopShellHome *home)
{
    home->openSettings(AccountMenuKey::soundManagement);
    SettingsPage *page = home->settingsPage();
    SoundManagementPanel *panel = nullptr;
    waitUntil([&] {
        // The panel is looked up again on every poll, and the cast gives null while the page holds
        // no panel or one of another type.
        panel = page ? qobject_cast<SoundManagementPanel *>(page->panel()) : nullptr;
        return panel && panel->recordButton();
    });
    return panel;
}

TEST_F(SignedInWindowFixture, TheRecordBlockOpensTheRecorderAndLaterBringsTheCardsBack)
{
    SoundManagementPanel *panel = openSoundPanel(home());
    ASSERT_TRUE(panel);
    SettingsPage *page = home()->settingsPage();
    // Opening the recorder replaces this title, so it is read before the click.
    const QString entryTitle = page->title();
    auto *record = qobject_cast<VexoPressable *>(panel->recordButton());
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isInteractive()) << "the block is drawn and works as a button";

    click(record);
    ASSERT_TRUE(waitUntil([&] { return panel->recorder() != nullptr; }));
    const S s = windowTexts(panel);
    EXPECT_EQ(page->title(), s.onboardingVoiceRecordTitle());
    EXPECT_TRUE(page->hasHeaderBack());
    // Opening the recorder only makes it ready; recording has not started.
    EXPECT_EQ(panel->recorder()->state(), VoiceprintRecordingView::State::ready);
    snapshot(QStringLiteral("settings_sound_recorder"));

    VexoButton *later = panel->recorder()->actions()->secondaryButton();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->label(), s.onboardingVoiceLater());
    click(later);
    // Both conditions are needed: the recorder must be gone and the cards must have their button
    // again before the title is compared.
    ASSERT_TRUE(waitUntil([&] { return panel->recorder() == nullptr && panel->recordButton(); }));
    EXPECT_EQ(page->title(), entryTitle);
}

// Each redraw of the recorder (a language switch, every change of state) replaces its buttons: the
// old row never stays behind the new one.
TEST_F(SignedInWindowFixture, TheRecorderShowsOneRowOfButtonsAfterEveryRedraw)
{
    // The window's texts, as the app's window root carries them.
    auto *texts = new WindowTextsScope(window.get(), context->messages()); // owned by the window
    // The scope is already on the window when the panel is built, and the check below confirms
    // that the recorder resolves to it. Otherwise notifyChanged() might not reach the recorder at
    // all.
    SoundManagementPanel *panel = openSoundPanel(home());
    ASSERT_TRUE(panel);
    click(panel->recordButton());
    ASSERT_TRUE(waitUntil([&] { return panel->recorder() != nullptr; }));
    VoiceprintRecordingView *recorder = panel->recorder();
    ASSERT_EQ(WindowTextsScope::of(recorder), texts);
    // Two rounds would let leftovers add up: if old rows stayed visible, three would show instead
    // of one.
    for (int i = 0; i < 2; ++i)
        texts->notifyChanged();
    const auto shownRows = [recorder] {
        int shown = 0;
        // findChildren() also returns hidden rows, including any still waiting for deletion, so
        // only visible ones are counted.
        for (const VexoDesktopActionGroup *row : recorder->findChildren<VexoDesktopActionGroup *>())
            shown += row->isVisible() ? 1 : 0;
        return shown;
    };
    QCoreApplication::processEvents();
    EXPECT_EQ(shownRows(), 1);
    EXPECT_LT(recorder->capturePanel()->geometry().bottom(), recorder->actions()->geometry().top())
        << "the passage sits above the buttons";
}

TEST_F(SignedInWindowFixture, ReRecordingOpensTheRecorderAndTheHeadersBackClosesIt)
{
    const QString userId = signedInUserId(context->providers()).value_or(QString());
    ASSERT_FALSE(userId.isEmpty());
    // The voiceprint is stored before the panel opens, and waitFor() blocks until the coroutine
    // finishes, so the panel can load it from the start.
    ASSERT_TRUE(QCoro::waitFor(
        context->providers().read(settingsExtrasRepositoryProvider)->commitVoiceprint(QStringLiteral("张伟"), userId)));
    SoundManagementPanel *panel = openSoundPanel(home());
    ASSERT_TRUE(panel);
    // A record button exists with or without a saved voiceprint, so the helper's wait is not
    // enough. The edit-name button shows that the saved one has loaded, and only then is the
    // record button the "re-record" one.
    ASSERT_TRUE(waitUntil([&] { return panel->editNameButton() != nullptr; }));
    SettingsPage *page = home()->settingsPage();
    const QString entryTitle = page->title();
    auto *rerecord = qobject_cast<VexoButton *>(panel->recordButton());
    ASSERT_TRUE(rerecord);
    EXPECT_TRUE(rerecord->isInteractive());
    click(rerecord);
    ASSERT_TRUE(waitUntil([&] { return panel->recorder() != nullptr && page->hasHeaderBack(); }));
    EXPECT_EQ(page->title(), windowTexts(panel).onboardingVoiceRecordTitle());

    click(page->findChild<QWidget *>(QStringLiteral("settingsHeaderBack")));
    // Waiting for the edit-name button shows that the saved voiceprint's card came back, not the
    // empty record block.
    ASSERT_TRUE(waitUntil([&] { return panel->recorder() == nullptr && panel->editNameButton(); }));
    EXPECT_EQ(page->title(), entryTitle);
}

} // namespace
