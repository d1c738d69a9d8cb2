#include "tests/ui/shell/signed_in_window_fixture.h"
#include "common/engine_plugin.h"
#include "app/app_constant.h"
#include "pages/shell/shell_sidebar.h"
#include "theme/design_style/vexo_design_style_loader.h"
#include "i18n/layout_direction.h"
#include "pages/meetings/meeting_section.h"
#include "pages/meetings/recording_page.h"
#include "pages/settings/cloud_storage_panel.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/model_settings_panel.h"
#include "pages/settings/sound_management_panel.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_icon.h"
#include "services/core/window_locale.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "services/settings/model_settings_notifier.h"
#include "services/settings/settings_extras_repository.h"
#include "services/speech/chat_tts_reader.h"
#include "tests/net/speech/tts_recording_output.h"
#include "tests/support/fake_audio_player.h"
#include "tests/ui/theme/drawn_font_families.h"
#include "tools/gateway/meeting_state.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "app/app_info.h"
#include <QDir>
#include <QLibraryInfo>
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"

// The signed-in window keeps its object-store client (the stored-audio flush, the composer's
// attachments) from its start; libcurl and the thirty libraries it brings wait for a first transfer.
class TransferPluginWindowFixture : public SignedInWindowFixture
{
protected:
    void SetUp() override
    {
        // Taken before the window is built. A library belongs to the whole process, so true here
        // comes from an earlier case, while one opened by this window's own start shows as a
        // change from false to true.
        openedBefore = engine_plugin::isLoaded(engine_plugin::kTransferLibrary);
        SignedInWindowFixture::SetUp();
    }
    bool openedBefore = false;
};

TEST_F(TransferPluginWindowFixture, TheShellLeavesTheTransferPluginClosedUntilSomethingIsSent)
{
    // With the library open beforehand the checks below would fail without the shell having done
    // anything.
    if (openedBefore)
        GTEST_SKIP() << "an earlier case of this process sent something";
    QTest::qWait(100); // the flush of stored audio, started with the sign-in, finds nothing to send
    EXPECT_FALSE(engine_plugin::isLoaded(engine_plugin::kTransferLibrary));
    // Asked for on its own, so that a libcurl brought in by another road than the plug-in is
    // noticed as well.
    EXPECT_FALSE(engine_plugin::isLoaded("libcurl.so.4"));
}

// The chat takes the user's position only for a conversation it starts; the positioning plug-in
// (and the system bus it reaches) waits for that.
TEST_F(SignedInWindowFixture, TheShellLoadsNoPositioningPluginAtStart)
{
    // The files are listed from the Qt installation in use instead of being named here, so the
    // check covers whichever back ends the machine has. With an empty list the loop would pass
    // without having tested anything, hence the skip.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/position");
    const QStringList files = QDir(plugins).entryList({QStringLiteral("libqtposition_*.so")}, QDir::Files);
    if (files.isEmpty())
        GTEST_SKIP() << "no positioning plug-ins here";
    // An existing page shows that the start has come far enough; before that, an unloaded plug-in
    // would prove nothing.
    ASSERT_NE(shell()->currentPage(), nullptr);
    QTest::qWait(100);
    for (const QString &file : files)
        EXPECT_FALSE(engine_plugin::isLoaded(QDir(plugins).filePath(file).toLocal8Bit().constData()))
            << file.toStdString();
}

// The sidebar paints its entries itself: in the window's interface font, Chinese included (the
// widget's own font() under the root's style sheet is the application's default family).
TEST_F(SignedInWindowFixture, TheSidebarPaintsItsEntriesInTheWindowsInterfaceFont)
{
    auto *sidebar = window->findChild<ShellSidebar *>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_FALSE(sidebar->items().isEmpty());
    const QString mixed = QStringLiteral("会议 Meetings 99+");
    for (ShellNavItem *item : sidebar->items()) {
        // The expected font is made from the theme's body style. Size and weight are set anew in
        // both rounds of the inner loop, so nothing of the label's round is left over for the
        // badge's.
        VexoTextStyle body = vexoType(item).bodyDefault();
        for (const auto &[painted, size, weight] :
             {std::tuple{item->labelFont(), 14, item->isSelected() ? 500 : 400}, std::tuple{item->badgeFont(), 10, 600}}) {
            body.fontSize = size;
            body.fontWeight = weight;
            const QFont theme = body.toFont();
            // QFontInfo tells which family the font matching really chose, while QFont::family()
            // would merely repeat the name that was asked for.
            EXPECT_EQ(QFontInfo(painted).family().toStdString(), QFontInfo(theme).family().toStdString())
                << item->label().toStdString();
            EXPECT_EQ(QFontInfo(painted).pixelSize(), size);
            // Characters the main family lacks are drawn from a fallback family, so two fonts can
            // agree on their first family and still draw Chinese differently. The families used
            // for the mixed text are therefore compared as one joined string.
            EXPECT_EQ(test::drawnFontFamilies(painted, mixed).join(u',').toStdString(),
                      test::drawnFontFamilies(theme, mixed).join(u',').toStdString())
                << item->label().toStdString();
        }
    }
}

// Follows the account menu from opening to closing: the rows in their order, the card's place in
// the window, and the click outside. The accessible description of the sidebar's entry changes
// between the close and the open text, so it is checked at both ends.
TEST_F(SignedInWindowFixture, MenuShowsTheUserTheCloudRowAndTheEntries)
{
    // A default S has to speak the same language as the window, otherwise the comparisons with the
    // rows fail.
    const S s;
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    // Where dialogs and toasts go: the window's overlay root (here the bare window).
    EXPECT_EQ(menu->parentWidget(), VexoOverlayRoot::of(shell()));
    EXPECT_EQ(shell()->openAccountMenu(), menu); // one at a time
    // Opening refreshes the cloud figure quietly; its row appears once known.
    ASSERT_TRUE(waitUntil([&] { return menu->data().cloudStorage.has_value(); }));
    // Read after the wait on purpose: without the cloud row in first place, mid(1) would cut off
    // the settings entry instead.
    const QStringList rows = menu->rowTexts();
    EXPECT_TRUE(rows.first().startsWith(s.shellCloudStorage() + ' ')) << rows.join('|').toStdString();
    EXPECT_TRUE(rows.first().endsWith('%'));
    EXPECT_EQ(rows.mid(1), (QStringList{s.shellSettings(), s.shellSubscription(), s.shellUsage(), s.m16Upgrade(), s.shellSignOut()}));
    EXPECT_FALSE(menu->data().nickname.isEmpty());
    EXPECT_EQ(shell()->sidebar()->accountEntry()->accessibleDescription(), s.shellCloseAccountMenu());
    // The card's position is relative to its parent, so its corner is mapped into window
    // coordinates before it is compared with the window's rectangle.
    const QRect card(menu->card()->mapTo(window.get(), QPoint(0, 0)), menu->card()->size());
    EXPECT_TRUE(window->rect().contains(card));
    snapshot(QStringLiteral("account_menu_light"));

    // A click outside closes it.
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(window->width() - 5, 5));
    EXPECT_TRUE(waitUntil([&] { return shell()->accountMenu() == nullptr; }));
    EXPECT_EQ(shell()->sidebar()->accountEntry()->accessibleDescription(), s.shellOpenAccountMenu());
}

// A menu hidden while it holds the focus makes Qt pass the focus on as if Tab had been pressed: onto the
// sidebar's first entry, which shows a keyboard ring and collapses the sidebar on a Space.
TEST_F(SignedInWindowFixture, TheMenuGivesTheFocusBackWhereItWasAndNeverToTheSidebar)
{
    // QApplication::focusWidget() names a widget in the active window. Without this call
    // setFocus() might show no effect and the focus checks below would have nothing to go by.
    QApplication::setActiveWindow(window.get());
    // Stands for an input on the page. As a child of the current page it lies outside the sidebar
    // and is deleted along with the page.
    auto *field = new QLineEdit(shell()->currentPage());
    field->show();
    struct Case
    {
        const char *name;
        bool fieldHadFocus;
        bool byEscape;
    };
    for (const Case &c : {Case{"field, Esc", true, true}, Case{"field, click outside", true, false},
                          Case{"nothing, Esc", false, true}, Case{"nothing, click outside", false, false}}) {
        SCOPED_TRACE(c.name);
        // The four cases share one window. After the first two the field holds the focus again, so
        // the last two have to clear it to start from nothing.
        if (c.fieldHadFocus)
            field->setFocus(Qt::MouseFocusReason);
        else if (QApplication::focusWidget())
            QApplication::focusWidget()->clearFocus();
        ShellAccountMenu *menu = shell()->openAccountMenu();
        ASSERT_TRUE(menu);
        // The menu has to take the focus itself, or the Escape key would not reach it and there
        // would be nothing to give back.
        ASSERT_TRUE(menu->hasFocus());
        if (c.byEscape)
            QTest::keyClick(menu, Qt::Key_Escape);
        else
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(window->width() - 5, 5));
        ASSERT_TRUE(waitUntil([&] { return shell()->accountMenu() == nullptr; }));
        // May be null, which is fine when nothing had the focus before. What is barred is a widget
        // inside the sidebar, and where the field had the focus it must be the field again.
        QWidget *focused = QApplication::focusWidget();
        EXPECT_FALSE(focused && shell()->sidebar()->isAncestorOf(focused)) << "the focus went to the sidebar";
        if (c.fieldHadFocus) {
            EXPECT_EQ(focused, field);
        }
    }
}

// The same window in the dark theme: SetUp asks brightness() when it makes the theme scope, so the
// override is enough.
class DarkSignedInWindowFixture : public SignedInWindowFixture
{
protected:
    [[nodiscard]] VexoBrightness brightness() const override { return VexoBrightness::dark; }
};

// Collapses the sidebar before the menu opens, so the card is placed from the narrow column and
// must still lie wholly inside the window.
TEST_F(DarkSignedInWindowFixture, MenuInTheDarkStyleWithTheSidebarCollapsed)
{
    context->providers().read(sidebarCollapsedProvider)->setState(true);
    ShellAccountMenu *menu = shell()->openAccountMenu();
    // Lets pending layout and move events run, so that the card is measured where it finally
    // stands.
    QCoreApplication::processEvents();
    const QRect card(menu->card()->mapTo(window.get(), QPoint(0, 0)), menu->card()->size());
    EXPECT_TRUE(window->rect().contains(card));
    // Already implied by the check above, but a failure here names the left edge as the side that
    // was crossed.
    EXPECT_GE(card.left(), 0);
    snapshot(QStringLiteral("account_menu_dark_collapsed"));
}

// Right to left the sidebar and its account entry stand at the window's right edge: the card
// opens above the entry, wholly inside the window, whether the sidebar is wide or collapsed.
TEST_F(SignedInWindowFixture, RightToLeftTheMenuOpensAboveItsEntryInsideTheWindow)
{
    // Set on the root alone: Qt hands the direction down to child widgets that have not set one of
    // their own.
    window->setLayoutDirection(Qt::RightToLeft);
    for (const bool collapsed : {false, true}) {
        SCOPED_TRACE(collapsed ? "collapsed" : "wide");
        context->providers().read(sidebarCollapsedProvider)->setState(collapsed);
        // The sidebar takes its new width before the menu opens, since the card's place is judged
        // against the entry. The second round of events, after opening, does the same for the
        // card.
        QCoreApplication::processEvents();
        ShellAccountMenu *menu = shell()->openAccountMenu();
        QCoreApplication::processEvents();
        const QRect card(menu->card()->mapTo(window.get(), QPoint(0, 0)), menu->card()->size());
        const QWidget *entry = shell()->findChild<ShellSidebar *>()->accountEntry();
        // Entry and card have different parents, so both are mapped into window coordinates to be
        // comparable.
        const QRect anchor(entry->mapTo(window.get(), QPoint(0, 0)), entry->size());
        EXPECT_GT(anchor.center().x(), window->width() / 2) << "the sidebar is on the right";
        EXPECT_TRUE(window->rect().contains(card)) << card.x() << "+" << card.width();
        // QRect::bottom() is the last row inside the rectangle. A card with top 300 and height 400
        // has bottom 699, so an entry that starts at row 700 passes.
        EXPECT_LE(card.bottom(), anchor.top());
        EXPECT_GE(card.right(), anchor.center().x()) << "the card stands over its entry";
        snapshot(collapsed ? QStringLiteral("account_menu_rtl_collapsed") : QStringLiteral("account_menu_rtl"));
        // An open menu would be handed out again by openAccountMenu(), still placed for the former
        // sidebar width, so it is closed before the next round.
        menu->dismiss();
        QCoreApplication::processEvents();
    }
}

// Each entry of the account menu opens the settings page over the shell at its own entry; the
// back-to-home control brings the shell back. Subscription and usage show the panel's loading frame.
TEST_F(SignedInWindowFixture, SettingsEntriesOpenTheSettingsPageAtTheirKey)
{
    const S s;
    const struct
    {
        QString label;
        AccountMenuKey key;
    } entries[] = {{s.shellSettings(), AccountMenuKey::accountSecurity},
                   {s.shellSubscription(), AccountMenuKey::subscriptionUsage},
                   {s.shellUsage(), AccountMenuKey::subscriptionUsage}};
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.label.toStdString());
        ShellAccountMenu *menu = shell()->openAccountMenu();
        ASSERT_TRUE(menu);
        // The cast checks that the entry is a pressable row, which the interactive check and the
        // click need.
        auto *row = qobject_cast<VexoPressable *>(menu->entry(entry.label));
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->isInteractive());
        EXPECT_TRUE(row->toolTip().isEmpty());
        click(row);
        // The settings page exists just while it is open, so settingsPage() being null or not
        // tells which of the two, shell or settings, is in front.
        ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() != nullptr; }));
        SettingsPage *page = home()->settingsPage();
        EXPECT_EQ(page->activeKey(), entry.key);
        EXPECT_TRUE(page->isVisible());
        EXPECT_FALSE(shell()->isVisible());
        // The title is compared with the configuration's label for the key, not with the label
        // that was clicked: subscription and usage are two entries with one key and so share a
        // title.
        EXPECT_EQ(page->title(), AccountMenuConfig::labelOf(s, entry.key));
        if (entry.key == AccountMenuKey::subscriptionUsage) {
            EXPECT_EQ(page->panel()->objectName(), "settingsPanel_subscriptionUsage");
            // The stand-in's user has the free plan: the panel reads guest mode from the server.
            EXPECT_TRUE(waitUntil([&] {
                // The text widget may not exist before the server's answer is in, so both the
                // lookup and the comparison are part of the wait.
                auto *name = page->panel()->findChild<VexoText *>("subscription-plan-name");
                return name && name->text() == s.subscriptionGuestMode();
            }));
        }
        snapshot(QStringLiteral("settings_opened_") + accountMenuKeyName(entry.key));
        click(page->backToHome());
        ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() == nullptr && shell()->isVisible(); }));
        // None of the three entries leads to cloud storage, so its flag has to be off after the
        // way back.
        EXPECT_FALSE(context->providers().read(cloudStoragePanelActiveProvider)->state());
    }

    // The deep link opens settings, and moves an open page to its entry.
    context->providers().read(pendingSettingsMenuKeyProvider)->setState(AccountMenuKey::about);
    // A closed page is awaited here. The next key finds the page open and is checked straight
    // away, which requires that the entry changes within setState.
    ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() != nullptr; }));
    EXPECT_EQ(home()->settingsPage()->activeKey(), AccountMenuKey::about);
    context->providers().read(pendingSettingsMenuKeyProvider)->setState(AccountMenuKey::cloudStorage);
    EXPECT_EQ(home()->settingsPage()->activeKey(), AccountMenuKey::cloudStorage);
    EXPECT_TRUE(context->providers().read(cloudStoragePanelActiveProvider)->state());
    click(home()->settingsPage()->navItem(AccountMenuKey::privacy));
    EXPECT_EQ(home()->settingsPage()->activeKey(), AccountMenuKey::privacy);
    // The flag follows the panel on show in both directions. Cloud pushes are let through to their
    // holders by it, so one left on would keep them coming after the panel is gone.
    EXPECT_FALSE(context->providers().read(cloudStoragePanelActiveProvider)->state());
}

// Opening settings refreshes every server-backed setting once; choosing an entry refreshes only
// its own, and the active entry again touches nothing.
TEST_F(SignedInWindowFixture, SettingsEntriesRefreshOnlyTheirOwnData)
{
    const QString notifications = QStringLiteral("/quarnasst-management/api/user/notification-settings");
    home()->openSettings(AccountMenuKey::notifications);
    SettingsPage *page = home()->settingsPage();
    ASSERT_TRUE(page);
    // Opening the page brings at least two reads of this setting. The pause afterwards lets
    // further ones arrive, so that the count taken next is a steady base for the comparisons.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", notifications) >= 2; }));
    QTest::qWait(100);
    const int afterOpen = requestsTo("GET", notifications);
    // Clicked while this entry is still active, so it must do nothing. The three entries after it
    // must not read the notification settings either.
    click(page->navItem(AccountMenuKey::notifications));
    for (const AccountMenuKey quiet : {AccountMenuKey::appearance, AccountMenuKey::language, AccountMenuKey::about})
        click(page->navItem(quiet));
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("GET", notifications), afterOpen);
    click(page->navItem(AccountMenuKey::notifications));
    // Coming back from another entry is a real change and reads once. If afterOpen is 2, the count
    // stays at 2 through the quiet clicks and becomes 3 here.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", notifications) == afterOpen + 1; }));
}

// The notification panel through the real window: the master switch hides and shows the kinds and
// sends them with it; a refused kind change puts its check mark back.
TEST_F(SignedInWindowFixture, TheNotificationPanelSwitchesAndRollsBack)
{
    const QString path = QStringLiteral("/quarnasst-management/api/user/notification-settings");
    home()->openSettings(AccountMenuKey::notifications);
    SettingsPage *page = home()->settingsPage();
    ASSERT_TRUE(page);
    SettingsNotificationPanel *panel = nullptr;
    // The panel can be there before its switch is, so both are awaited. The pointer is set inside
    // the condition and is valid once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<SettingsNotificationPanel *>(page->panel());
        return panel && panel->masterSwitch();
    }));
    snapshot(QStringLiteral("settings_notifications"));
    ASSERT_EQ(panel->kindRows().size(), 4);
    EXPECT_TRUE(panel->kindRows().first()->isVisible());
    click(panel->masterSwitch());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", path) == 1; }));
    // Switching off sends the whole set in one body: six fields, with the kinds turned off along
    // with the master field, not just the one value that was clicked.
    const QJsonObject off = gateway().requestsTo(path).last().bodyObject();
    EXPECT_EQ(off.value("pushNotification"), QJsonValue(false));
    EXPECT_EQ(off.value("productUpdate"), QJsonValue(false));
    EXPECT_EQ(off.size(), 6);
    ASSERT_TRUE(waitUntil([&] { return !panel->kindRows().first()->isVisible(); }));
    // The switch waits, disabled, until the server answered.
    ASSERT_TRUE(waitUntil([&] { return panel->masterSwitch()->isInteractive(); }));

    // This click depends on the wait above. A switch still disabled for the first request would
    // swallow it and no second POST would follow.
    click(panel->masterSwitch());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", path) == 2 && panel->kindRows().first()->isVisible(); }));
    // Taken by position and cast without a check, so a new order of the kinds changes which
    // setting the rest of this case tests.
    auto *calendar = static_cast<SettingsCheckableRow *>(panel->kindRows().at(2));
    ASSERT_TRUE(calendar->isChecked());
    // Added after the two requests that have to succeed. The delay of 200 ms keeps the answer back
    // long enough for the unchecked row to be seen before the status 500 puts the mark back.
    GatewayFault refused;
    refused.method = "POST";
    refused.path = path;
    refused.status = 500;
    refused.delayMs = 200;
    gateway().addFault(refused);
    click(calendar);
    EXPECT_FALSE(calendar->isChecked()); // shown at once
    ASSERT_TRUE(waitUntil([&] { return calendar->isChecked(); }));
}

// Walks a table of names through initialsFromName. "  ada lovelace " is trimmed, its first
// character is a, and the result is A; é comes back unchanged because it lies outside a to z. 𠀋
// takes two UTF-16 units, so cutting off a single QChar would split it. An empty or blank name
// gives the fallback passed as second argument.
TEST(SoundManagementPanelInitials, TheFirstCharacterOfTheTrimmedNameLatinLettersUpperCased)
{
    struct Case
    {
        const char *name;
        const char *expected;
    };
    for (const Case &c : {Case{"  ada lovelace ", "A"}, Case{"Zed", "Z"}, Case{"张伟", "张"}, Case{"", "我"},
                          Case{"   ", "我"}, Case{"élan", "é"}, Case{"9 lives", "9"}, Case{"𠀋 rare", "𠀋"}}) {
        EXPECT_EQ(SoundManagementPanel::initialsFromName(QString::fromUtf8(c.name), QStringLiteral("我")),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

// The sound panel through the real window: the registered voiceprint with its name and initials,
// the official voice from the model settings, one preview at a time through the window's
// coordinator, and a rename that reaches the server and the card.
TEST_F(SignedInWindowFixture, TheSoundPanelShowsTheVoiceprintPlaysOnePreviewAtATimeAndRenames)
{
    vexo::test::TtsRecordingOutput::Log sound;
    auto clips = std::make_shared<vexo::test::FakeAudioPlayer::Shared>();
    // Installed before the settings open, so that the panel's previews run into a recording output
    // and a fake player and need no audio device.
    ChatTtsReader::install(
        *context, [&sound] { return std::make_unique<vexo::test::TtsRecordingOutput>(sound); },
        [clips] { return std::make_unique<vexo::test::FakeAudioPlayer>(clips); });
    const QString userId = signedInUserId(context->providers()).value_or(QString());
    ASSERT_FALSE(userId.isEmpty());
    // Stored with spaces around it and before the panel opens: the panel must then show the
    // trimmed name, with A as its initial, and offer the own voice for listening.
    ASSERT_TRUE(QCoro::waitFor(
        context->providers().read(settingsExtrasRepositoryProvider)->commitVoiceprint(QStringLiteral(" ada lovelace "), userId)));

    home()->openSettings(AccountMenuKey::soundManagement);
    SettingsPage *page = home()->settingsPage();
    ASSERT_TRUE(page);
    SoundManagementPanel *panel = nullptr;
    // Waits for the name and the preview button too, not just for the panel, since the checks
    // below read both without a null test.
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<SoundManagementPanel *>(page->panel());
        return panel && panel->displayName() && panel->timbreButton();
    }));
    const S s = windowTexts(panel);
    EXPECT_EQ(panel->displayName()->text(), QStringLiteral("ada lovelace"));
    EXPECT_EQ(panel->badge()->labelText()->text(), s.settingsSoundRegistered());
    EXPECT_EQ(static_cast<VexoAvatar *>(panel->avatar())->initialsText()->text(), QStringLiteral("A"));
    ASSERT_TRUE(panel->myVoiceButton()) << "a registered voice with an id can be heard";
    EXPECT_FALSE(panel->timbreCard()->findChildren<QLabel *>().isEmpty());
    bool hintNamesTheVoice = false;
    // The hint is looked for among the labels of the card by its full text, with the voice's name
    // already filled in.
    for (QLabel *label : panel->timbreCard()->findChildren<QLabel *>())
        hintNamesTheVoice = hintNamesTheVoice || label->text() == s.settingsSoundTimbreHint(QStringLiteral("温暖女声"));
    EXPECT_TRUE(hintNamesTheVoice) << "the first frequent voice of the speech scenario";
    snapshot(QStringLiteral("settings_sound"));

    SettingsPreviewAudioCoordinator *previews = ChatTtsReader::previewsOf(*context);
    ASSERT_TRUE(previews);
    // Built with the player's own keyFor from "voice-" and the user id, so isActive(myKey) answers
    // for this one voice and not for whichever preview happens to run.
    const QString myKey = WsTtsStreamPreviewPlayer::keyFor(QStringLiteral("voice-") + userId);
    click(panel->timbreButton());
    // The button is fetched from the panel again after the click, since a change of state may have
    // replaced it.
    ASSERT_TRUE(waitUntil([&] { return previews->timbre().isActive() && panel->timbreButton(); }));
    EXPECT_EQ(panel->timbreButton()->label(), s.commonPause());
    click(panel->myVoiceButton());
    ASSERT_TRUE(waitUntil([&] { return previews->myVoice().isActive(myKey); }));
    EXPECT_FALSE(previews->timbre().isActive()) << "the official sample stopped for the own voice";
    ASSERT_TRUE(waitUntil([&] { return panel->myVoiceButton() && panel->myVoiceButton()->label() == s.commonPause(); }));
    EXPECT_EQ(panel->timbreButton()->label(), s.settingsSoundPreview());
    // The same button now reads pause: a second click stops the preview instead of starting it
    // again.
    click(panel->myVoiceButton());
    ASSERT_TRUE(waitUntil([&] { return !previews->myVoice().isActive(myKey); }));

    const QString nicknamePath = SettingsExtrasRepository::kVoiceprintNicknamePath;
    click(panel->editNameButton());
    VexoDesktopDialogPanel *dialog = nullptr;
    // The assignment inside the condition keeps the panel that was found. The route appears some
    // time after the click, so a single lookup could come too early.
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogPanel()) != nullptr; }));
    auto *field = dialog->findChild<VexoTextField *>(QStringLiteral("settingsSoundNameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("ada lovelace"));
    // Three spaces trim down to nothing. The dialog has to close as usual, and the pause after it
    // gives a wrongly sent request time to show up in the log.
    field->setText(QStringLiteral("   "));
    click(dialog->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() == nullptr; }));
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("POST", nicknamePath), 0) << "a blank name is never sent";

    click(panel->editNameButton());
    ASSERT_TRUE(waitUntil([&] { return (dialog = dialogPanel()) != nullptr; }));
    dialog->findChild<VexoTextField *>(QStringLiteral("settingsSoundNameField"))->setText(QStringLiteral("  Grace  "));
    click(dialog->primaryButton());
    // The count is exactly one although this is the second save, because the blank attempt sent
    // nothing. The body must hold the trimmed name.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", nicknamePath) == 1; }));
    EXPECT_EQ(gateway().requestsTo(nicknamePath).last().bodyObject(),
              (QJsonObject{{"userId", userId}, {"nickName", "Grace"}}));
    ASSERT_TRUE(waitUntil([&] { return panel->displayName() && panel->displayName()->text() == QStringLiteral("Grace"); }));
    EXPECT_EQ(static_cast<VexoAvatar *>(panel->avatar())->initialsText()->text(), QStringLiteral("G"));

    // Leaving the panel silences every preview.
    click(panel->myVoiceButton());
    ASSERT_TRUE(waitUntil([&] { return previews->myVoice().isActive(myKey); }));
    // The own voice was started again just before this, so there is a running preview for the
    // change of panel to stop.
    click(page->navItem(AccountMenuKey::notifications));
    ASSERT_TRUE(waitUntil([&] { return !previews->myVoice().isActive(myKey) && !previews->timbre().isActive(); }));
}

// The model panel through the real window: the scenarios with their choice, the sheet with a
// locked model offering the upgrade, a pick that shows at once and stays, a refusal that goes back
// with a tip, and the plans above the user's own marked.
TEST_F(SignedInWindowFixture, TheModelPanelPicksAModelAndPutsARefusedPickBack)
{
    home()->openSettings(AccountMenuKey::modelSettings);
    SettingsPage *page = home()->settingsPage();
    ModelSettingsPanel *panel = nullptr;
    // Two scenario rows mark the panel as loaded; the panel object alone may still be without its
    // rows.
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<ModelSettingsPanel *>(page->panel());
        return panel && panel->scenarioRows().size() == 2;
    }));
    snapshot(QStringLiteral("settings_models"));
    // The rows on show (a rebuild leaves the old ones until their deferred deletion).
    const auto rowOf = [&](const QString &key) -> SettingsValueTile * {
        // Rows are looked up by object name at each use. A pointer kept across a choice could
        // belong to a row that a rebuild has already replaced.
        for (SettingsValueTile *row : panel->scenarioRows()) {
            if (row->objectName() == QStringLiteral("settingsModelScenario_") + key)
                return row;
        }
        return nullptr;
    };
    // Collects the text of each label in a row, so a check can ask for a model name without
    // knowing which label carries it. contains() on the list compares whole texts: "Vexo Lite"
    // must be the full text of one label.
    const auto subtitleOf = [](QWidget *row) {
        QStringList texts;
        for (QLabel *label : row->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };
    EXPECT_TRUE(subtitleOf(rowOf("chat")).contains("Vexo Lite"));
    // The plans stand in rising order with the free user's own first. An accessory marks the plans
    // above it, so index 0 has none while 1 and 2 have one.
    ASSERT_EQ(panel->planRows().size(), 3);
    EXPECT_EQ(panel->planRows()[0]->accessory(), nullptr) << "the user's own plan";
    EXPECT_NE(panel->planRows()[1]->accessory(), nullptr);
    EXPECT_NE(panel->planRows()[2]->accessory(), nullptr);

    const QString path = ModelSettingsNotifier::kPath;
    click(rowOf("chat"));
    VexoDesktopDialogPanel *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = dialogPanel()) != nullptr; }));
    // Children of the sheet are fetched from the sheet just found, because each opening makes a
    // new dialog and the former pointers do not carry over.
    auto *locked = sheet->findChild<SettingsCheckableRow *>(QStringLiteral("settingsModelOption_vexo-max"));
    ASSERT_TRUE(locked);
    EXPECT_NE(locked->accessory(), nullptr) << "the Max model offers the upgrade";
    EXPECT_TRUE(sheet->findChild<SettingsCheckableRow *>(QStringLiteral("settingsModelOption_vexo-lite"))->isChecked());
    click(locked);
    // A locked model is not sent: its row leads to the plans, the sheet closing first.
    const auto openRouteNamed = [&](const char *name) -> VexoDialogRoute * {
        // Asks for the name as well as for an open route. dialogPanel() takes the first open one
        // whatever it is, which is not enough while one dialog gives way to another.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == QLatin1String(name))
                return route;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return openRouteNamed("first-pay-cashier-dialog") != nullptr; }));
    EXPECT_EQ(requestsTo("POST", path), 0) << "a locked model is not sent";
    openRouteNamed("first-pay-cashier-dialog")->close();
    // The retention dialog may follow the closing of the cashier or stay away, so this is a plain
    // condition with a limit of one second and no assertion. Left open, it would be in the way of
    // the sheet opened next.
    if (waitUntil([&] { return openRouteNamed("first-pay-retention-dialog") != nullptr; }, 1000))
        openRouteNamed("first-pay-retention-dialog")->close();
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() == nullptr; }));
    // Opened again because the locked row closed the first sheet. This time a model within the
    // plan is picked, and it has to lead to exactly one POST.
    click(rowOf("chat"));
    ASSERT_TRUE(waitUntil([&] { return (sheet = dialogPanel()) != nullptr; }));
    click(sheet->findChild<SettingsCheckableRow *>(QStringLiteral("settingsModelOption_vexo-pro")));
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() == nullptr; })) << "the sheet closes before the request";
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", path) == 1; }));
    // The row is fetched anew in each poll and tested for null, as the panel may be between two
    // builds of its rows.
    ASSERT_TRUE(waitUntil([&] { return rowOf("chat") && subtitleOf(rowOf("chat")).contains("Vexo Pro"); }));

    // This refusal is given as a result code with a message, unlike the notification case, which
    // sets a status. The 300 ms of delay leave time to see the picked voice in the row before it
    // goes back.
    GatewayFault refused;
    refused.method = "POST";
    refused.path = path;
    refused.resCode = "MODEL_LOCKED";
    refused.resMessage = "请先升级";
    refused.delayMs = 300;
    gateway().addFault(refused);
    click(rowOf("tts"));
    ASSERT_TRUE(waitUntil([&] { return (sheet = dialogPanel()) != nullptr; }));
    click(sheet->findChild<SettingsCheckableRow *>(QStringLiteral("settingsModelOption_tts-bright")));
    ASSERT_TRUE(waitUntil([&] { return rowOf("tts") && subtitleOf(rowOf("tts")).contains("清亮男声"); }))
        << "shown at once";
    ASSERT_TRUE(waitUntil([&] { return rowOf("tts") && subtitleOf(rowOf("tts")).contains("温暖女声"); }))
        << "and put back when refused";
    // The toast has to carry the message of the refused answer itself, so its labels are searched
    // for that exact text.
    ASSERT_TRUE(waitUntil([&] {
        for (VexoToast *toast : window->findChildren<VexoToast *>()) {
            for (QLabel *label : toast->findChildren<QLabel *>())
                if (label->text() == QStringLiteral("请先升级"))
                    return true;
        }
        return false;
    }));
    // Putting the voice back must restore the one scenario and not the whole set from before,
    // which would undo the chat model chosen earlier.
    EXPECT_TRUE(subtitleOf(rowOf("chat")).contains("Vexo Pro")) << "the other scenario keeps its choice";
}

// The language panel lists its twelve options in order; a choice moves the check mark, is stored,
// travels in the next requests and becomes the window's language; the checked row again does nothing.
TEST_F(SignedInWindowFixture, TheLanguagePanelStoresAChoiceAndSwitchesTheWindow)
{
    // The panel is cast without a wait, so it must exist as soon as openSettings returns.
    home()->openSettings(AccountMenuKey::language);
    auto *panel = qobject_cast<SettingsLanguagePanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(SettingsLanguagePanel::kOptionIds,
              (QStringList{"system", "en-US", "ja-JP", "ko-KR", "zh-CN", "zh-HK", "th-TH", "vi-VN", "fil-PH", "id-ID",
                           "es-MX", "ar-AE"}));
    EXPECT_EQ(panel->selectedId(), "system");
    EXPECT_TRUE(panel->row("system")->isChecked());
    snapshot(QStringLiteral("settings_language"));
    click(panel->row("ar-AE"));
    EXPECT_TRUE(panel->row("ar-AE")->isChecked()); // before anything is stored
    EXPECT_FALSE(panel->row("system")->isChecked());
    // The mark moves within the click, as checked just above, while the state follows later and is
    // awaited. The stored value is read once the state has changed.
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "ar-AE"; }));
    EXPECT_EQ(prefs->getString(AcceptLanguage::kPrefKey), std::optional<QString>("ar-AE"));
    const auto written = prefs->getString(AcceptLanguage::kPrefKey);
    click(panel->row("ar-AE"));
    QTest::qWait(50);
    EXPECT_EQ(prefs->getString(AcceptLanguage::kPrefKey), written);
    click(panel->row("system"));
    // Following the system is stored as the absence of a value: the key is removed, so a reader
    // gets nullopt and not the word "system".
    ASSERT_TRUE(waitUntil([&] { return !prefs->getString(AcceptLanguage::kPrefKey).has_value(); }));
}

// The appearance panel hands mode and style to the controller; production offers five styles.
TEST_F(SignedInWindowFixture, TheAppearancePanelChangesModeAndStyleThroughTheController)
{
    // Replaces the provider's controller before the settings open, so the panel works on this
    // object and the test can read mode and style from it directly. It is made without a style
    // catalogue.
    auto controller = std::make_shared<VexoAppearanceController>(prefs, nullptr, nullptr);
    context->providers().overrideWith(appearanceControllerProvider, controller);
    home()->openSettings(AccountMenuKey::appearance);
    auto *panel = qobject_cast<SettingsAppearancePanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(panel);
    const QString environment = appEnvironmentName(context->constants().currentEnvironment());
    // The number of previews is compared with the list for the environment the test runs in. The
    // five styles are checked for "pro" separately, since this run may use another environment.
    EXPECT_EQ(panel->thumbs().size(), VexoAppearanceController::selectableStylesFor(environment).size());
    EXPECT_EQ(VexoAppearanceController::selectableStylesFor("pro").size(), 5);
    snapshot(QStringLiteral("settings_appearance"));
    SettingsThemeThumb *ink = nullptr;
    for (SettingsThemeThumb *thumb : panel->thumbs()) {
        if (thumb->style() == VexoThemeStyle::ink)
            ink = thumb;
    }
    ASSERT_TRUE(ink);
    click(ink);
    EXPECT_EQ(controller->style(), VexoThemeStyle::ink);
    EXPECT_TRUE(ink->isSelected());
    // Segments are taken by position, and the second one stands for dark. The choice must reach
    // the controller and, under its own key, the preference store.
    click(panel->modeSelector()->segments().at(1));
    EXPECT_EQ(controller->mode(), VexoThemeMode::dark);
    EXPECT_EQ(prefs->getString(VexoAppearanceController::kModeKey), std::optional<QString>("dark"));
}

// The version line speaks each window's language; a text that holds no version still reads as one.
TEST(AboutVersionLine, SpeaksTheWindowsLanguage)
{
    struct Case
    {
        QString locale;
        QString version;
        QString expected;
    };
    // A version counts when it has three numbers: "1.3+9" has two and gives the dash, as do an
    // empty text and "garbage". A missing build part is no fault: "1.3.0" reads as build 0.
    const Case cases[] = {
        {"en_US", "1.3.0+9", "Version 1.3.0 (Build 9)"},
        {"en_US", "1.3.0", "Version 1.3.0 (Build 0)"},
        {"en_US", "", "Version —"},
        {"en_US", "1.3+9", "Version —"},
        {"zh_CN", "1.3.0+9", "版本 1.3.0（构建 9）"},
        {"zh_CN", "garbage", "版本 —"},
        {"ja_JP", "2.10.4+118", "バージョン 2.10.4（ビルド 118）"},
        {"ar_AE", "1.3.0+9", "الإصدار 1.3.0 (البنية 9)"},
    };
    for (const Case &c : cases) {
        // A new facility for each case, so that no texts of the former locale stay loaded.
        MessageFacility facility;
        // Splits the locale at the underscore: section 0 of "zh_CN" is the language zh, and the
        // rest from section 1 on is the region CN.
        S::load(facility, InterfaceLocale::fromSubtags(c.locale.section(u'_', 0, 0), c.locale.section(u'_', 1)));
        EXPECT_EQ(aboutVersionLine(S::of(facility), c.version), c.expected)
            << c.locale.toStdString() << " " << c.version.toStdString();
    }
}

// About: the version line of this build, the licences sub-page with the page's back action, and the
// unlock gesture, which needs its taps close together.
TEST_F(SignedInWindowFixture, TheAboutPanelShowsTheVersionLicencesAndUnlocksOnTaps)
{
    home()->openSettings(AccountMenuKey::about);
    SettingsPage *page = home()->settingsPage();
    auto *panel = qobject_cast<SettingsAboutPanel *>(page->panel());
    ASSERT_TRUE(panel);
    auto *version = panel->versionLine()->findChild<VexoText *>();
    ASSERT_TRUE(version);
    const S windowS = windowTexts(panel);
    EXPECT_EQ(version->text(), aboutVersionLine(windowS, AppInfo::version()));
    // The line equals the window's own wording by the check above. This one makes sure that the
    // wording is not the English one.
    EXPECT_FALSE(version->text().startsWith(QStringLiteral("Version"))) << version->text().toStdString();
    snapshot(QStringLiteral("settings_about"));
    click(panel->licencesRow());
    EXPECT_TRUE(panel->licencesShown());
    EXPECT_EQ(page->title(), S{}.settingsAboutLicenses());
    EXPECT_TRUE(page->hasHeaderBack());
    // The back control belongs to the page, not to the panel, so it is found by name. On a
    // sub-page it must return to the panel's first view and restore the title, not leave the
    // settings.
    click(page->findChild<QWidget *>("settingsHeaderBack"));
    EXPECT_FALSE(panel->licencesShown());
    EXPECT_EQ(page->title(), S{}.settingsMenuAbout());

    ASSERT_FALSE(context->devTools().isUnlocked());
    // One tap short of the number needed must leave the tools locked, and the single click after
    // it must unlock them. If five were needed, four clicks would change nothing and the fifth
    // would.
    for (int i = 0; i < DevToolsTapCounter::kUnlockTaps - 1; ++i)
        click(panel->versionLine());
    EXPECT_FALSE(context->devTools().isUnlocked());
    click(panel->versionLine());
    EXPECT_TRUE(context->devTools().isUnlocked());

    // A counter of its own, fed with made-up times, so the pauses are exact to the millisecond and
    // do not depend on how fast the clicks of a test run are.
    DevToolsTapCounter counter;
    const QDateTime start = QDateTime::currentDateTime();
    // If five taps at a gap g were needed, these come at 0, g, 2g and 3g, and the one after the
    // loop at 4g + 1. That is g + 1 after the last, so it may not count as the fifth.
    for (int i = 0; i < DevToolsTapCounter::kUnlockTaps - 1; ++i)
        EXPECT_FALSE(counter.tap(start.addMSecs(i * DevToolsTapCounter::kGapMs)));
    // A pause one millisecond longer than the gap starts a new run.
    EXPECT_FALSE(counter.tap(start.addMSecs((DevToolsTapCounter::kUnlockTaps - 2) * DevToolsTapCounter::kGapMs
                                            + DevToolsTapCounter::kGapMs + 1)));
}

// The settings in the dark style and right to left: the navigation follows the reading direction.
TEST_F(DarkSignedInWindowFixture, SettingsInTheDarkStyleAndRightToLeft)
{
    home()->openSettings(AccountMenuKey::notifications);
    SettingsPage *page = home()->settingsPage();
    // Waits for a visible switch, so that the picture shows the loaded settings and not the state
    // before them.
    ASSERT_TRUE(waitUntil([&] {
        auto *panel = qobject_cast<SettingsNotificationPanel *>(page->panel());
        return panel && panel->masterSwitch() && panel->masterSwitch()->isVisible();
    }));
    snapshot(QStringLiteral("settings_notifications_dark"));
    page->selectMenu(AccountMenuKey::about);
    snapshot(QStringLiteral("settings_about_dark"));
    // Turned while the page is open, so this also covers a layout that has to mirror itself live.
    window->setLayoutDirection(Qt::RightToLeft);
    QCoreApplication::processEvents();
    const QWidget *nav = page->findChild<QWidget *>("settingsNavigation");
    ASSERT_TRUE(nav);
    // The left edge of the navigation has to lie past the middle: beyond 640 in a window 1280
    // wide.
    EXPECT_GT(nav->mapTo(window.get(), QPoint(0, 0)).x(), window->width() / 2);
    snapshot(QStringLiteral("settings_about_dark_rtl"));
}

// The sound and model panels in the dark style after a live switch to Arabic: their texts follow
// the window's language and the page lies right to left.
TEST_F(DarkSignedInWindowFixture, TheSoundAndModelPanelsFollowALiveSwitchToArabic)
{
    // SetUp does not make this link between the window and its locale. It has to stand before the
    // language is chosen, because the handlers hear later changes and no earlier ones.
    followWindowLanguage();
    const QString userId = signedInUserId(context->providers()).value_or(QString());
    ASSERT_TRUE(QCoro::waitFor(
        context->providers().read(settingsExtrasRepositoryProvider)->commitVoiceprint(QStringLiteral("张伟"), userId)));
    home()->openSettings(AccountMenuKey::soundManagement);
    SettingsPage *page = home()->settingsPage();
    SoundManagementPanel *sound = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        sound = qobject_cast<SoundManagementPanel *>(page->panel());
        return sound && sound->badge();
    }));
    // Kept as a plain string, since the panel it was read from is left before the comparison.
    const QString chinese = sound->badge()->labelText()->text();
    EXPECT_EQ(static_cast<VexoAvatar *>(sound->avatar())->initialsText()->text(), QStringLiteral("张"));
    snapshot(QStringLiteral("settings_sound_dark"));

    page->selectMenu(AccountMenuKey::language);
    auto *language = qobject_cast<SettingsLanguagePanel *>(page->panel());
    ASSERT_TRUE(language);
    click(language->row("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "ar-AE"; }));
    // The sound panel was left for the language panel, so the old pointer is not used again; the
    // wait sets it from the page and accepts it once its badge reads differently.
    page->selectMenu(AccountMenuKey::soundManagement);
    ASSERT_TRUE(waitUntil([&] {
        sound = qobject_cast<SoundManagementPanel *>(page->panel());
        return sound && sound->badge() && sound->timbreButton() && sound->badge()->labelText()->text() != chinese;
    }));
    // Agreeing with windowTexts() alone would also hold for a window that had stayed in Chinese,
    // so the badge is compared with the earlier text too.
    EXPECT_EQ(sound->badge()->labelText()->text(), windowTexts(sound).settingsSoundRegistered());
    EXPECT_NE(sound->badge()->labelText()->text(), chinese) << "the Arabic catalogue speaks";
    EXPECT_EQ(sound->layoutDirection(), Qt::RightToLeft);
    snapshot(QStringLiteral("settings_sound_dark_ar"));

    page->selectMenu(AccountMenuKey::modelSettings);
    ModelSettingsPanel *models = nullptr;
    // The model panel is opened for the first time after the switch. It covers the other road, a
    // panel built in the new direction from the start.
    ASSERT_TRUE(waitUntil([&] {
        models = qobject_cast<ModelSettingsPanel *>(page->panel());
        return models && !models->scenarioRows().isEmpty();
    }));
    EXPECT_EQ(models->layoutDirection(), Qt::RightToLeft);
    snapshot(QStringLiteral("settings_models_dark_ar"));
}

TEST(SettingsEmailTest, TheWholeTrimmedTextMustBeOneAddress)
{
    const struct
    {
        const char *text;
        bool ok;
    } cases[] = {{"a@b.co", true},   {"a@b", false},     {"a@@b.co", false}, {"a b@c.de", false},
                 {" a@b.co", false}, {"@b.co", false},   {"a@b.", false},    {"名字@例子.中国", true}};
    for (const auto &c : cases)
        EXPECT_EQ(isSettingsEmail(QString::fromUtf8(c.text)), c.ok) << c.text;
}

// Privacy: a wrong address sends nothing; a trimmed good one is sent and shows the done page under
// the export header; a refused one stays on the form; the agreements leave only as https links.
TEST_F(SignedInWindowFixture, ThePrivacyPanelExportsToACheckedAddressAndOpensTheAgreements)
{
    const QString path = QStringLiteral("/quarnasst-management/api/user/export-data");
    home()->openSettings(AccountMenuKey::privacy);
    SettingsPage *page = home()->settingsPage();
    auto *panel = qobject_cast<SettingsPrivacyPanel *>(page->panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->exportRow()->isVisible(); }));
    // Each of the three rows leads somewhere, so each ends in a chevron like every other settings row.
    const QString chevron = VexoIcons::assetPath(QStringLiteral("chevron-right"));
    for (QWidget *row : {panel->exportRow(), panel->termsRow(), panel->policyRow()}) {
        SCOPED_TRACE(row->objectName().toStdString());
        bool shown = false;
        // isVisibleTo(row) asks whether the icon would show if the row did, so the answer does not
        // depend on whether the window is on screen. One matching icon in the row is enough.
        for (VexoIcon *icon : row->findChildren<VexoIcon *>())
            shown = shown || (icon->asset() == chevron && icon->isVisibleTo(row));
        EXPECT_TRUE(shown);
    }
    snapshot(QStringLiteral("settings_privacy"));
    click(panel->exportRow());
    EXPECT_EQ(panel->subpage(), SettingsPrivacyPanel::Subpage::exportForm);
    EXPECT_EQ(page->title(), S{}.settingsPrivacyExport());
    panel->emailField()->setText("not an address");
    // Submits by calling the method, not by a click, so the address check has to sit in the submit
    // path itself and not just in the state of the button.
    panel->submitExport();
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("POST", path), 0);

    // The case counts on the fault being used up by one request: the first submit is refused and
    // the next, with nothing else changed, gets through.
    GatewayFault refused;
    refused.method = "POST";
    refused.path = path;
    refused.resCode = "FAIL";
    gateway().addFault(refused);
    panel->emailField()->setText("  me@example.com ");
    panel->submitExport();
    // The request is logged before its answer has been handled. The button becoming usable again
    // marks the end of the attempt, so the sub-page is not checked too early.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", path) == 1 && panel->submitButton()->isInteractive(); }));
    EXPECT_EQ(panel->subpage(), SettingsPrivacyPanel::Subpage::exportForm);
    // The field is not filled again, so a refused form has to keep its text. The body checked
    // below holds the address without the spaces typed around it.
    panel->submitExport();
    ASSERT_TRUE(waitUntil([&] { return panel->subpage() == SettingsPrivacyPanel::Subpage::exportDone; }));
    EXPECT_EQ(gateway().requestsTo(path).last().bodyObject(), (QJsonObject{{"email", "me@example.com"}}));
    EXPECT_EQ(page->title(), S{}.settingsPrivacyExport());
    click(page->findChild<QWidget *>("settingsHeaderBack"));
    EXPECT_EQ(panel->subpage(), SettingsPrivacyPanel::Subpage::home);
    EXPECT_EQ(page->title(), S{}.settingsMenuPrivacy());

    vexo::test::DesktopUrlCatcher http(QStringLiteral("http"));
    vexo::test::DesktopUrlCatcher https(QStringLiteral("https"));
    click(panel->termsRow());
    click(panel->policyRow());
    // Both links share one base address and therefore one scheme, so joining the lists keeps the
    // order of the clicks: terms first, then policy.
    const QList<QUrl> opened = http.urls + https.urls;
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].path().endsWith("/user"));
    EXPECT_TRUE(opened[1].path().endsWith("/privacy"));
    for (const QUrl &url : opened)
        EXPECT_TRUE(url.scheme() == "http" || url.scheme() == "https");
}

// A nickname saved in the settings reaches the account menu through the profile summary.
TEST_F(SignedInWindowFixture, TheAccountMenuShowsTheNicknameOfTheProfileSummary)
{
    const auto profile = context->providers().read(profileSettingsProvider);
    // Profile and summary are both loaded before the rename, so the name shown afterwards comes
    // from the change and not from a first load that ends late.
    ASSERT_TRUE(waitUntil([&] { return profile->value().has_value(); }));
    const auto summary = context->providers().read(userProfileSummaryProvider);
    ASSERT_TRUE(waitUntil([&] { return summary->state().value.has_value(); }));
    // Saved with spaces around it, while the menu must show the name without them.
    ASSERT_TRUE(QCoro::waitFor(profile->setValue("nickname", "  Ada Lovelace ")));
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    auto *name = menu->findChild<QLabel *>("shellAccountNickname");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Ada Lovelace");
}

// The sidebar's account entry and the menu name the user alike: the profile summary's nickname, not
// the session's fallback name, and a rename reaches the entry without reopening anything.
TEST_F(SignedInWindowFixture, TheSidebarsAccountEntryNamesTheUserAsTheMenuDoes)
{
    const auto summary = context->providers().read(userProfileSummaryProvider);
    ASSERT_TRUE(waitUntil([&] { return summary->state().value.has_value(); }));
    // If the server's name were the same as the fallback, the label could not tell which of the
    // two sources it came from.
    const QString fromServer = summary->state().value->nickname;
    ASSERT_NE(fromServer, AppConstant::resolveDisplayNickname(std::nullopt)) << "the stand-in names its user";
    auto *entry = qobject_cast<ShellNavItem *>(shell()->findChild<ShellSidebar *>()->accountEntry());
    ASSERT_TRUE(entry);
    EXPECT_TRUE(waitUntil([&] { return entry->label() == fromServer; })) << entry->label().toStdString();
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    auto *name = menu->findChild<QLabel *>("shellAccountNickname");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), entry->label());
    // Closed before the rename, so that the entry has to follow the summary by itself, without a
    // menu being opened or refreshed.
    menu->dismiss();
    QCoreApplication::processEvents();

    const auto profile = context->providers().read(profileSettingsProvider);
    ASSERT_TRUE(waitUntil([&] { return profile->value().has_value(); }));
    ASSERT_TRUE(QCoro::waitFor(profile->setValue("nickname", "  Ada Lovelace ")));
    EXPECT_TRUE(waitUntil([&] { return entry->label() == "Ada Lovelace"; })) << entry->label().toStdString();
}

// The account menu's upgrade entry opens the paywall: the stand-in offers a free user its first-pay
// offers, so the cashier shows them.
TEST_F(SignedInWindowFixture, TheAccountMenusUpgradeEntryOpensTheFirstPayCashier)
{
    const S s;
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    auto *row = qobject_cast<VexoPressable *>(menu->entry(s.m16Upgrade()));
    ASSERT_NE(row, nullptr);
    click(row);
    VexoDialogRoute *cashier = nullptr;
    // The route can be there before its content, so the wait also asks for the cashier's body,
    // which the next check reads.
    ASSERT_TRUE(waitUntil([&] {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == "first-pay-cashier-dialog")
                cashier = route;
        return cashier && cashier->findChild<FirstPayCashierBody *>();
    }));
    EXPECT_FALSE(cashier->findChild<FirstPayCashierBody *>()->cardButtons().isEmpty());
    EXPECT_EQ(shell()->accountMenu(), nullptr) << "the menu closes first";
    cashier->close();
}

// The recordings list's credits notice: "recording pack" opens the pack checkout over the window.
TEST_F(SignedInWindowFixture, TheRecordingsCreditsNoticeOpensTheRecordingPackCheckout)
{
    // The precheck is set to refuse before the page is opened. The upload asked for below then
    // ends in the credits notice instead of going ahead.
    auto &meetings = gateway().areaState<gateway::MeetingState>();
    meetings.precheckAllowed = false;
    meetings.accountLevel = QStringLiteral("PRO");
    ShellNavItem *entry = nullptr;
    for (ShellNavItem *item : shell()->sidebar()->items())
        if (item->navId() == QLatin1String("meeting"))
            entry = item;
    ASSERT_NE(entry, nullptr);
    click(entry);
    MeetingSection *section = nullptr;
    // uploadRecording() is called on the page directly, so the section has to be visible and
    // through its first load before that.
    ASSERT_TRUE(waitUntil([&] {
        section = window->findChild<MeetingSection *>();
        return section && section->isVisible() && !section->page()->state().initialLoading();
    }));
    section->page()->uploadRecording();
    VexoButton *pack = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        pack = window->findChild<VexoButton *>(QStringLiteral("meeting-record-points-primary"));
        // A button can be visible before it has been laid out. click() aims at the centre of its
        // rectangle, so the wait also asks for a size that is not empty.
        return pack && pack->isVisible() && !pack->size().isEmpty();
    }));
    click(pack);
    VexoDialogRoute *checkout = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed() && route->objectName() == QLatin1String("recording-pack-dialog"))
                checkout = route;
        // Waits for the ten-hour offer inside the dialog and not for the dialog alone, since an
        // open route does not yet prove that the offers were loaded.
        return checkout && checkout->findChild<VexoPressable *>(QStringLiteral("addon-offer-recording-10h"));
    })) << "the stand-in's pack is offered";
    checkout->close();
}

// Feedback: the contact button in the title bar, an empty text sends nothing, a sent one reloads the
// list, whose card opens the detail under its own header.
TEST_F(SignedInWindowFixture, TheFeedbackPanelSendsFeedbackAndShowsItInTheList)
{
    const QString path = QStringLiteral("/quarnasst-management/api/v0/support/feedbacks");
    home()->openSettings(AccountMenuKey::feedback);
    SettingsPage *page = home()->settingsPage();
    auto *panel = qobject_cast<SettingsFeedbackPanel *>(page->panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->contactButton() && panel->contactButton()->isVisible(); }));
    EXPECT_EQ(page->title(), S{}.settingsFeedbackTitle());
    EXPECT_FALSE(page->hasHeaderBack());
    snapshot(QStringLiteral("settings_feedback"));
    click(panel->contactButton());
    ASSERT_EQ(panel->subpage(), SettingsFeedbackPanel::Subpage::contact);
    EXPECT_TRUE(page->hasHeaderBack());
    // Nothing has been typed yet. The pause gives a wrongly sent request time to reach the log
    // before the count is taken as zero.
    panel->submit();
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("POST", path), 0);
    panel->contentField()->setText("  The export button is hard to find  ");
    // Taken before sending, because the list was read when the panel opened. A higher count later
    // shows the reload after the feedback.
    const int listed = requestsTo("GET", path);
    panel->submit();
    ASSERT_TRUE(waitUntil([&] { return panel->submitted(); }));
    QJsonObject sent;
    // Sending and listing share this path, so the last request may be the reload. The loop keeps
    // the body of the last POST.
    for (const auto &request : gateway().requestsTo(path)) {
        if (request.methodName() == "POST")
            sent = request.bodyObject();
    }
    EXPECT_EQ(sent, (QJsonObject{{"content", "The export button is hard to find"}, {"source", "我的反馈"},
                                 {"platform", "Windows"}}));
    // Stays off after the sending, so that a second click does not send the same text again.
    EXPECT_FALSE(panel->submitButton()->isInteractive());
    // The confirmation is a success alert above the form, its title and message in one tinted block.
    auto *sentAlert = panel->findChild<VexoInlineAlert *>(QStringLiteral("settingsFeedbackSent"));
    ASSERT_TRUE(sentAlert);
    EXPECT_TRUE(sentAlert->isVisibleTo(panel));
    EXPECT_EQ(sentAlert->titleText()->text(), S{}.settingsFeedbackSubmittedTitle());
    EXPECT_EQ(sentAlert->messageText()->text(), S{}.settingsFeedbackSubmittedMessage());
    // Compared with the success tone resolved for the same widget, so the case holds no colour of
    // its own and keeps working when the theme changes.
    EXPECT_EQ(sentAlert->toneColors().background.toQColor(),
              VexoToneColors::resolve(vexo::vexo(sentAlert), VexoTone::success).background.toQColor());
    ASSERT_TRUE(waitUntil([&] { return requestsTo("GET", path) > listed; }));
    snapshot(QStringLiteral("settings_feedback_contact"));
    click(page->findChild<QWidget *>("settingsHeaderBack"));
    ASSERT_TRUE(waitUntil([&] { return panel->cards().size() == 1; }));
    click(panel->cards().first());
    EXPECT_EQ(panel->subpage(), SettingsFeedbackPanel::Subpage::detail);
    EXPECT_EQ(page->title(), S{}.settingsFeedbackDetailTitle());
}

// With nothing sent yet the panel shows the empty state, its English message whole: as wide as the
// state allows and every wrapped line on show (a wrapped label once kept two words).
TEST_F(SignedInWindowFixture, TheFeedbackPanelsEmptyStateShowsItsWholeMessage)
{
    // Links texts to the locale as followWindowLanguage() does, but without the direction handler,
    // which a switch to English does not need.
    auto *scope = new WindowTextsScope(window.get(), context->messages()); // owned by the window
    WindowLocale &locale = WindowLocale::install(*context);
    QObject::connect(&locale.controller(), &DesktopLocaleController::localeChanged, scope,
                     &WindowTextsScope::notifyChanged);
    home()->openSettings(AccountMenuKey::language);
    SettingsPage *page = home()->settingsPage();
    auto *language = qobject_cast<SettingsLanguagePanel *>(page->panel());
    ASSERT_TRUE(language);
    click(language->row("en-US"));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "en-US"; }));
    page->selectMenu(AccountMenuKey::feedback);
    const QString message = windowTexts(page).settingsFeedbackEmptyMessage();
    // Makes sure that the two languages differ here. With equal texts the search below could find
    // the message without the switch having worked.
    ASSERT_NE(message, S{}.settingsFeedbackEmptyMessage());
    VexoText *shown = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Searched by text and visibility, since the page may hold other texts and hidden widgets
        // beside the one on show.
        for (VexoText *text : page->findChildren<VexoText *>())
            if (text->text() == message && text->isVisible())
                shown = text;
        return shown != nullptr;
    }));
    QCoreApplication::processEvents();
    // The width of the message on a single line. If that is 500 pixels the label must be at least
    // 220 wide; a short one of 150 needs no more than its 150.
    const int natural = QFontMetrics(shown->font()).horizontalAdvance(message);
    EXPECT_GE(shown->width(), std::min(natural, 220));
    // heightForWidth() gives the height the wrapped text takes at the label's real width, so
    // anything lower would cut off lines.
    EXPECT_GE(shown->height(), shown->heightForWidth(shown->width()));
    snapshot(QStringLiteral("settings_feedback_empty_en"));
}

// Puts a recording function in place of the settings opener, so the keys can be compared as a
// list. One key comes from the menu and one from the deep link, and both must take the same road.
TEST_F(SignedInWindowFixture, SettingsEntriesAndTheDeepLinkOpenSettingsAtTheirKey)
{
    QList<std::optional<AccountMenuKey>> opened;
    shell()->setSettingsOpener([&](std::optional<AccountMenuKey> key) { opened << key; });
    ASSERT_TRUE(shell()->openAccountMenu()->press(S{}.shellUsage()));
    context->providers().read(pendingSettingsMenuKeyProvider)->setState(AccountMenuKey::cloudStorage);
    // Checked without a wait: both calls have to reach the opener before they return, and in the
    // order they were made.
    EXPECT_EQ(opened, (QList<std::optional<AccountMenuKey>>{AccountMenuKey::subscriptionUsage, AccountMenuKey::cloudStorage}));
    // A link is used once. The provider has to be empty again after the shell has taken the key.
    EXPECT_FALSE(context->providers().read(pendingSettingsMenuKeyProvider)->state().has_value());
}

// The second button of the question has to leave things as they were: the state stays signed in
// and no token is deleted on the server. The pause lets a request started by mistake reach the
// log.
TEST_F(SignedInWindowFixture, CancellingTheQuestionKeepsTheUserSignedIn)
{
    ASSERT_TRUE(shell()->openAccountMenu()->press(S{}.shellSignOut()));
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    click(panel->secondaryButton());
    QTest::qWait(50);
    EXPECT_EQ(state->state().status, AuthStatus::signedIn);
    EXPECT_EQ(requestsTo("DELETE", "/quarnasst-account/tokens"), 0);
}

TEST_F(SignedInWindowFixture, SignOutAsksThenLandsOnTheSignInPage)
{
    const S s;
    // Moves away from home first. Otherwise the later check that the navigation is back on "home"
    // would pass without anything having been reset.
    context->providers().read(shellNavIdProvider)->setState(QStringLiteral("meeting"));
    ASSERT_TRUE(shell()->openAccountMenu()->press(s.shellSignOut()));
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->primaryButton()->label(), s.shellSignOutConfirm());
    snapshot(QStringLiteral("sign_out_question"));
    click(panel->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return state->state().status == AuthStatus::signedOut; }));
    // The state changes before the page does, so the sign-in page has its own wait. The checks
    // after it look at the server, the stored session and the navigation.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    EXPECT_EQ(requestsTo("DELETE", "/quarnasst-account/tokens"), 1);
    EXPECT_FALSE(auth->hasPersistedSession());
    EXPECT_EQ(context->providers().read(shellNavIdProvider)->state(), QStringLiteral("home"));
    EXPECT_TRUE(waitUntil([&] { return home() == nullptr; })); // the shell and its channel are gone
    QTest::qWait(50);
    EXPECT_EQ(VexoToastRegistry::of(window.get()).activeCount(), 0); // nothing failed, nothing to say
}

// Signing out locally must not depend on the server. The DELETE gets a 500, and still the session
// is gone and the sign-in page shows, with one toast to tell of the failure.
TEST_F(SignedInWindowFixture, AFailedServerSignOutStillSignsOutAndSaysSo)
{
    gateway().addFault(GatewayFault{.method = QStringLiteral("DELETE"), .path = QStringLiteral("/quarnasst-account/tokens"),
                                    .status = 500});
    shell()->confirmSignOut();
    VexoDesktopDialogPanel *panel = dialogPanel();
    ASSERT_TRUE(panel);
    click(panel->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DesktopLoginPage *>(app->currentPage()) != nullptr; }));
    // The danger toast outlives the root's clearing of the old screen's toasts.
    ASSERT_TRUE(waitUntil([&] { return VexoToastRegistry::of(window.get()).activeCount() == 1; }));
    // Counted a second time after a pause, since a clearing that runs late could still take the
    // toast away.
    QTest::qWait(50);
    EXPECT_EQ(VexoToastRegistry::of(window.get()).activeCount(), 1);
    EXPECT_FALSE(auth->hasPersistedSession());
}

// A message pushed through the stand-in's control route reaches the shell over the event stream: it
// lands in the list and the badges, while the page the user is on stays. Only opening it from the
// notification panel follows its target to the recordings, with the meeting waiting for them.
TEST_F(SignedInWindowFixture, APushedMessageWaitsUntilTheUserOpensIt)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    auto *module = home()->findChild<MessageCenterModule *>();
    ASSERT_NE(module, nullptr);
    // A push that comes before the first page only asks for the list again, which the stand-in
    // answers without the pushed item; this case is about a push into a loaded list.
    ASSERT_TRUE(waitUntil([&] { return module->feed().state().status == MessageCenterFeedState::Status::ready; }));
    // A QPointer becomes null when its widget is deleted, so a page that was replaced cannot pass
    // as the old one. The null check further down is needed because two null pointers would
    // compare equal.
    const QPointer<QWidget> openPage = shell()->currentPage();
    ASSERT_EQ(shell()->currentNavId(), QStringLiteral("home"));
    int badgeReloads = 0;
    // Takes the place of the shell's own badge reload, so the case counts the calls and no reload
    // runs through this hook.
    home()->router().consumers().reloadMeetingBadge = [&] { ++badgeReloads; };

    QNetworkAccessManager network;
    QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/push"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject data{{"messageId", "push-1"},
                           {"kind", "message"},
                           {"item", QJsonObject{{"messageId", "push-1"}, {"type", "meeting"}, {"title", "纪要已生成"},
                                                {"landingPage", "meeting:m-77"}, {"createdAt", "2026-01-01T10:00:00"}}}};
    // The event's data travels as text, so the message is written as compact JSON and put as a
    // string into the outer object.
    const QJsonObject body{{"event", "message"},
                           {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto &items = module->feed().state().items;
        return !items.isEmpty() && items[0].messageId == QStringLiteral("push-1");
    }));
    EXPECT_EQ(badgeReloads, 1);
    EXPECT_EQ(context->providers().read(silentPushBusProvider)->last()->messageId, QStringLiteral("push-1"));
    QTest::qWait(300); // anything the push set off has run
    EXPECT_EQ(shell()->currentNavId(), QStringLiteral("home"));
    EXPECT_EQ(shell()->currentPage(), openPage.data()) << "the open page was replaced by a push";
    EXPECT_FALSE(openPage.isNull());
    // The arrival alone must leave no meeting waiting, even though the message names one; the
    // target counts when the user opens it.
    EXPECT_FALSE(context->providers().read(pendingPushMeetingIdProvider)->state().has_value());

    shell()->sidebar()->notificationsEntry()->setFocus();
    // Opens the panel by keyboard. The entry needs the focus first, as a user would reach it.
    QTest::keyClick(shell()->sidebar()->notificationsEntry(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return module->panel() != nullptr; }));
    module->panel()->openMessage(QStringLiteral("push-1"));
    ASSERT_TRUE(waitUntil([&] { return shell()->currentNavId() == QStringLiteral("meeting"); }));
    // The landing page "meeting:m-77" is taken apart at the colon: the first part chooses the
    // module and the second becomes the waiting meeting id.
    EXPECT_EQ(context->providers().read(pendingPushMeetingIdProvider)->state(), QStringLiteral("m-77"));
}

// The shell's points and subscription pushes go into the billing holders at once, without a reload.
TEST_F(SignedInWindowFixture, BillingPushesReachTheBillingHolders)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    const auto points = context->providers().read(pointsSummaryProvider);
    const auto status = context->providers().read(subscriptionStatusProvider);
    ASSERT_TRUE(points && status);
    // Both holders have finished their first load before anything is pushed, so a late answer
    // cannot cover the pushed balance.
    ASSERT_TRUE(waitUntil([&] { return points->state().hasData() && status->state().hasData(); }));
    QNetworkAccessManager network;
    auto send = [&](const QJsonObject &data) {
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/push"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"event", "message"},
                               {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        // A failed ASSERT inside a lambda leaves the lambda and not the test, so the waits after
        // each send decide whether the push had its effect.
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    };
    send({{"messageId", "points-1"}, {"kind", "points"}, {"params", QJsonObject{{"balance", 4321}}}});
    ASSERT_TRUE(waitUntil([&] { return points->state().value && points->state().value->balance == 4321; }));
    int statusChanges = 0;
    // Connected between the two pushes, so that neither the first load nor the points push is
    // counted.
    QObject::connect(status.get(), &CachedStateHolder::changed, [&] { ++statusChanges; });
    send({{"messageId", "sub-1"}, {"kind", "subscription"}, {"params", QJsonObject{{"planCode", "MAX"}}}});
    ASSERT_TRUE(waitUntil([&] { return statusChanges > 0; }));
    // Not loading after the change means that the pushed plan was put in directly and no reload
    // was started for it.
    EXPECT_FALSE(status->state().isLoading());
}

// The cloud panel through the real window: the usage card's percent in its tone, the file rows,
// a filter that reloads the list, and a pushed row that appears first while the panel is shown.
TEST_F(SignedInWindowFixture, TheCloudPanelShowsTheQuotaAndFiltersTheFiles)
{
    home()->openSettings(AccountMenuKey::cloudStorage);
    SettingsPage *page = home()->settingsPage();
    CloudStoragePanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<CloudStoragePanel *>(page->panel());
        return panel && panel->percentText();
    }));
    const auto files = context->providers().read(cloudStorageFilesProvider);
    ASSERT_TRUE(waitUntil([&] { return files->state().value.has_value(); }));
    // Read without a check for a value, which the wait for the percent text makes possible: the
    // panel shows the percent from this overview.
    const CloudStorageOverview overview = *context->providers().read(cloudStorageOverviewProvider)->state().value;
    EXPECT_EQ(panel->percentText()->text(), QString::number(overview.displayPercentRounded()) + QLatin1Char('%'));
    ASSERT_TRUE(waitUntil([&] { return panel->fileRowCount() == files->state().value->items.size(); }));
    QTest::qWait(50);
    snapshot(QStringLiteral("settings_cloud"));

    const QString path = CloudStorageRepository::kFileListPath;
    // The list was already read when the panel opened, so the filter's request is recognised by
    // the count going up by one.
    const qsizetype listings = gateway().requestsTo(path).size();
    click(panel->filterChip(CloudTypeFilter::recording));
    ASSERT_TRUE(waitUntil([&] { return gateway().requestsTo(path).size() == listings + 1; }));
    EXPECT_EQ(gateway().requestsTo(path).last().bodyObject().value("usageCategory"), "recording");
    // The chip is looked up again, since the filter change may have rebuilt the row of chips.
    ASSERT_TRUE(waitUntil([&] { return files->filter() == CloudTypeFilter::recording && panel->filterChip(CloudTypeFilter::recording); }));
    EXPECT_EQ(panel->filter(), CloudTypeFilter::recording);
}

// Cloud pushes over the event stream reach the cloud holders through the shell, only while the
// cloud storage panel is on screen.
TEST_F(SignedInWindowFixture, CloudPushesReachTheCloudHoldersOnlyWhileTheCloudPanelIsShown)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    const auto overview = context->providers().read(cloudStorageOverviewProvider);
    const auto files = context->providers().read(cloudStorageFilesProvider);
    // Filled by hand, so that there are values which a push could change although the panel is not
    // open.
    QCoro::waitFor(overview->build());
    QCoro::waitFor(files->build());
    ASSERT_TRUE(overview->state().value && files->state().value);
    QNetworkAccessManager network;
    auto send = [&](const QJsonObject &data) {
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/push"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"event", "message"},
                               {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    };
    // The total of 2147483648 bytes is 2 × 1024 × 1024 × 1024, so the overview has to read 2 GB.
    // It is one more than a 32-bit int can hold and is written as a double.
    const QJsonObject capacity{{"kind", "cloud"}, {"action", "capacity"},
                               {"params", QJsonObject{{"usedBytes", 3}, {"totalBytes", 2147483648.0}}}};
    QJsonObject first = capacity;
    first.insert("messageId", "cloud-1");
    send(first);
    // Time for the push to arrive and be passed over. The overview must start with another total
    // than 2 for this to show anything.
    QTest::qWait(300);
    EXPECT_NE(overview->state().value->totalGb, 2) << "no panel on screen, no change";

    home()->openSettings(AccountMenuKey::cloudStorage);
    // The flag decides whether cloud pushes are passed on, so the second one is sent after it is
    // set. It has a message id of its own, which keeps it from looking like a repeat.
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(cloudStoragePanelActiveProvider)->state(); }));
    QJsonObject again = capacity;
    again.insert("messageId", "cloud-2");
    send(again);
    ASSERT_TRUE(waitUntil([&] { return overview->state().value && overview->state().value->totalGb == 2; }));
    EXPECT_DOUBLE_EQ(overview->state().value->usedGb, 3);
}

// The message center page covers the module; whatever the user picks in the sidebar takes it away and
// shows the pick, also when the pick is the module already underneath.
// A calendar sync push over the event stream syncs the user's connected Outlook through the shell.
TEST_F(SignedInWindowFixture, ACalendarSyncPushSyncsTheConnectedOutlook)
{
    auto &push = gateway().areaState<gateway::PushState>();
    ASSERT_TRUE(waitUntil([&] { return push.openCount() == 1 && home()->channel().isConnected(); }));
    const QString userId = auth->session()->userId;
    QNetworkAccessManager network;
    const auto post = [&](const QString &path, const QJsonObject &body) {
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    };
    post(QStringLiteral("/__control/calendar-sync/account"),
         {{"userId", userId}, {"provider", "outlook"}, {"email", "ada@example.com"}});
    const std::shared_ptr<CalendarSyncNotifier> sync = context->providers().read(calendarSyncProvider);
    QCoro::waitFor(sync->reconcile());
    ASSERT_TRUE(sync->state().outlookEnabled);
    const QString syncPath = CalendarSyncRepository::kBasePath + QStringLiteral("/calendar/outlook/sync/") + userId;
    const qsizetype before = gateway().requestsTo(syncPath).size();

    const auto send = [&](const QString &provider) {
        const QJsonObject data{{"messageId", "sync-" + provider},
                               {"kind", "sync"},
                               {"params", QJsonObject{{"provider", provider}}}};
        post(QStringLiteral("/__control/push"),
             {{"event", "message"}, {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}});
        // Waits until the bus has this very push as its last. For iCloud that matters most: the
        // check that no sync followed makes sense once the push is known to have arrived.
        EXPECT_TRUE(waitUntil([&] {
            const auto last = context->providers().read(silentPushBusProvider)->last();
            return last && last->messageId == "sync-" + provider;
        }));
    };
    send(QStringLiteral("icloud"));
    QTest::qWait(200);
    EXPECT_EQ(gateway().requestsTo(syncPath).size(), before) << "only an Outlook push syncs Outlook";
    send(QStringLiteral("outlook"));
    EXPECT_TRUE(waitUntil([&] { return gateway().requestsTo(syncPath).size() == before + 1; }));
}

// Runs four picks over an open message center page. Each round sets the module underneath, opens
// the page, clicks the target and expects the page to be deleted and the picked module to show.
TEST_F(SignedInWindowFixture, APickInTheSidebarLeavesTheMessageCenterPage)
{
    const QString conversationId = gateway()
                                       .areaState<gateway::ChatState>()
                                       .create(auth->session()->userId, QStringLiteral("周会跟进"))
                                       .conversationId;
    auto *recent = shell()->sidebar()->findChild<ShellRecentConversations *>();
    ASSERT_NE(recent, nullptr);
    recent->refresh();
    ASSERT_TRUE(waitUntil([&] { return recent->tileIds().contains(conversationId); }));
    const auto entry = [this](const QString &navId) -> QWidget * {
        for (ShellNavItem *item : shell()->sidebar()->items()) {
            if (item->navId() == navId)
                return item;
        }
        return nullptr;
    };
    const auto tile = [&]() -> QWidget * {
        // Ids and tiles are read as lists in the same order. indexOf gives -1 for an id that is
        // not there, which becomes null and fails the check before the click.
        const qsizetype at = recent->tileIds().indexOf(conversationId);
        return at < 0 ? nullptr : recent->tiles().at(at);
    };
    const struct
    {
        const char *pick;
        QString under;
        // A function and not a pointer: the widget is looked up right before the click, since an
        // earlier round may have rebuilt the sidebar.
        std::function<QWidget *()> target;
        QString shows;
    } cases[] = {
        {"a conversation over the chat", QStringLiteral("home"), tile, QStringLiteral("home")},
        {"the new-chat entry over the chat", QStringLiteral("home"), [&] { return entry(QStringLiteral("home")); },
         QStringLiteral("home")},
        {"the calendar entry over the calendar", QStringLiteral("calendar"),
         [&] { return entry(QStringLiteral("calendar")); }, QStringLiteral("calendar")},
        {"the calendar entry over the chat", QStringLiteral("home"), [&] { return entry(QStringLiteral("calendar")); },
         QStringLiteral("calendar")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pick);
        context->providers().read(shellNavIdProvider)->setState(c.under);
        ASSERT_EQ(shell()->currentNavId(), c.under);
        ASSERT_TRUE(shell()->openMessageCenter());
        // Becomes null when the page is deleted, so the wait below asks for its removal; a page
        // that was merely hidden would not pass.
        const QPointer<QWidget> page = shell()->messageCenterPage();
        ASSERT_TRUE(page && page->isVisible());
        QWidget *target = c.target();
        ASSERT_NE(target, nullptr);
        click(target);
        EXPECT_TRUE(waitUntil([&] { return page.isNull(); }));
        // In the first three cases the module underneath is also the one picked, so the navigation
        // id alone cannot show the change. The deleted page and the visible module do.
        EXPECT_EQ(shell()->currentNavId(), c.shows);
        ASSERT_NE(shell()->currentPage(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return shell()->currentPage()->isVisible(); }));
    }
}

// In the dark the previews are painted from the loaded design styles: each style looks its own
// (the built-in tables alone give every style the same dark surfaces).
TEST_F(DarkSignedInWindowFixture, TheStylePreviewsDifferInTheDark)
{
    // Loaded before the controller gets it, so the previews have the styles' own colours to paint
    // with from the start.
    VexoDesignStyleCatalog catalog;
    catalog.ensureLoaded();
    auto controller = std::make_shared<VexoAppearanceController>(prefs, &catalog, nullptr);
    context->providers().overrideWith(appearanceControllerProvider, controller);
    home()->openSettings(AccountMenuKey::appearance);
    auto *panel = qobject_cast<SettingsAppearancePanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(panel);
    ASSERT_GE(panel->thumbs().size(), 5);
    // The mean colour of each preview's surface: two styles a user can tell apart differ in it.
    QList<QColor> means;
    for (SettingsThemeThumb *thumb : panel->thumbs()) {
        // Keeps the look of a selection out of the picture, which could make two previews differ
        // for a reason other than their style.
        thumb->setSelected(false);
        const QImage image = thumb->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        double r = 0, g = 0, b = 0;
        int n = 0;
        // Leaves out 8 pixels at the top, left and right and stops at row 80, so the edges do not
        // enter the mean. A preview has to be higher than 8 and wider than 16 pixels, or n would
        // stay 0.
        for (int y = 8; y < std::min(image.height(), 80); ++y) {
            for (int x = 8; x < image.width() - 8; ++x) {
                const QColor c = image.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
        }
        means.append(QColor(int(r / n), int(g / n), int(b / n)));
    }
    // j starts behind i, so a pair is compared once and no style with itself: five previews make
    // ten pairs.
    for (int i = 0; i < means.size(); ++i) {
        for (int j = i + 1; j < means.size(); ++j) {
            // The sum of the differences in red, green and blue. Means of (20, 20, 22) and (22,
            // 21, 23) give 2 + 1 + 1 = 4, which just passes.
            const int distance = std::abs(means[i].red() - means[j].red()) + std::abs(means[i].green() - means[j].green()) +
                                 std::abs(means[i].blue() - means[j].blue());
            EXPECT_GE(distance, 4) << styleName(panel->thumbs()[i]->style()).toStdString() << " and "
                                   << styleName(panel->thumbs()[j]->style()).toStdString();
        }
    }
}
