/*
 * Drives the calendar settings dialog with simulated clicks and a few direct calls, then checks
 * what comes of them: the state of the holders, the requests the gateway logged, the toasts and
 * the two change callbacks. A test first stores preferences, then puts its sync holder into the
 * provider container if it needs one, and only then opens the dialog, which is handed that
 * container. Answers arrive through the event loop, so results are mostly waited for, while a
 * check placed right after a click proves that the change was immediate. The window, the dialog
 * route and the recorded callbacks are shared fixture state.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/calendar/calendar_page.h"
#include "pages/calendar/calendar_settings_dialog.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "mock/manual_clock.h"
#include "services/calendar/calendar_display_preferences.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/calendar/desktop_outlook_calendar_oauth_service.h"
#include "widgets/calendar/calendar_account_row.h"
#include "widgets/calendar/external_calendar_selection_dialog.h"
#include "tests/net/calendar/calendar_test_support.h"
#include "tests/support/private_app_data_folder.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_preference_row.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// Searches all descendants for an exact match, hidden labels included. It therefore proves
// something is on screen only when the caller passes a panel it has already found to be shown.
bool panelShowsText(const QWidget *root, const QString &text)
{
    for (const VexoText *label : root->findChildren<VexoText *>())
        if (label->text() == text)
            return true;
    return false;
}

// Clicks the middle of the widget, in its own coordinates. A null widget is recorded as a fatal
// failure, but the assertion returns from this helper alone: the calling test carries on with its
// next line.
void settingsClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The calendar settings of user 20001 against the stand-in gateway, in a themed window of the
// given language, with the session's own display-preference holder.
class CalendarSettingsDialogTest : public vexo::test::CalendarFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the service and the user id used below belong to it.
        CalendarFixture::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its private folder.
        ASSERT_TRUE(dataFolder.isValid());
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, userId, std::nullopt});
        // Overrides go in before a test body reads the container, so that what it builds later
        // works with this service and this locale.
        providers.overrideWith(calendarServiceProvider, service);
        providers.overrideWith(localeProvider, locale);
    }
    void TearDown() override
    {
        // The widgets go before the base fixture is torn down, while the service and gateway they
        // talk to are still up.
        window.reset();
        CalendarFixture::TearDown();
    }

    // Puts the preference on the gateway through its control request, then has the holder hydrate
    // from it, so that a later open() starts from these values. A firstDayOfWeek of 0 means Sunday
    // and 1 means Monday, which are also the segment indexes of the week control.
    void storePreference(int firstDayOfWeek, bool lunar)
    {
        control(QStringLiteral("preference"),
                {{"userId", userId}, {"firstDayOfWeek", firstDayOfWeek}, {"showLunarCalendar", lunar}});
        run(preferences()->hydrate());
    }
    std::shared_ptr<CalendarDisplayPreferencesNotifier> preferences()
    {
        return providers.read(calendarDisplayPreferencesProvider);
    }
    // Loads the messages before anyone is told: the locale state and the scope's notification both
    // make listeners read their texts again, and they would get the old language if the load came
    // later. Arabic is the one language here that turns the window right to left.
    void useLanguage(const QString &language, const QString &country)
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(language, country));
        locale->setState(language + QLatin1Char('-') + country);
        // There is no window yet when makeWindow calls this for the first time; the language is
        // then merely loaded for the widgets about to be built.
        if (window) {
            window->setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
            if (WindowTextsScope *scope = WindowTextsScope::of(window.get()))
                scope->notifyChanged();
        }
    }
    // Builds a fresh window in the given language and replaces the previous one, which is
    // destroyed along with its child widgets. Widget pointers a test took from the old window must
    // not be used afterwards.
    QWidget *makeWindow(const QString &language = QStringLiteral("zh"), const QString &country = QStringLiteral("CN"),
                        VexoBrightness brightness = VexoBrightness::light)
    {
        useLanguage(language, country);
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        // The call to useLanguage above came before this window existed, so it could not set the
        // direction here.
        if (language == QLatin1String("ar"))
            window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new QWidget(window.get());
        layout->addWidget(host);
        window->show();
        // Lets the show and layout events run, so that the widgets have their real geometry before
        // a test clicks by position.
        QCoreApplication::processEvents();
        return host;
    }
    // Opens the dialog over the current host, building a default zh-CN window if there is none.
    // The page is looked up under the new route and not in the whole window, where a closed dialog
    // may still linger. Returns null if no route came up, so callers assert on the result.
    CalendarSettingsPage *open()
    {
        if (!window)
            makeWindow();
        // The callbacks just record their force flag, which lets a test check both how often they
        // were called and with what value.
        route = showCalendarSettingsDialog(host, providers,
                                           {.onCalendarsChanged = [this](bool force) { calendarsChanged.append(force); },
                                            .onPreferencesChanged = [this](bool force) { preferencesChanged.append(force); }});
        QCoreApplication::processEvents();
        return route ? route->findChild<CalendarSettingsPage *>() : nullptr;
    }
    // Takes the first page found in the window, so it is meant for moments when a single dialog
    // exists. It also finds a dialog that was not opened through open().
    CalendarSettingsPage *settings() const { return window->findChild<CalendarSettingsPage *>(); }
    // Leaves out the GETs on the preference path, so that the indexes count the writes alone, in
    // the order they were logged.
    QList<gateway::GatewayRequest> preferenceSaves()
    {
        QList<gateway::GatewayRequest> saves;
        for (const gateway::GatewayRequest &request : gateway().requestsTo(CalendarService::kPreferencePath + userId)) {
            if (request.method() != gateway::GatewayRequest::Method::Get)
                saves.append(request);
        }
        return saves;
    }
    // Waits for a visible toast with exactly this text and returns false once the wait runs out.
    // The wait also lets the request behind the toast finish, so callers can check the log
    // afterwards.
    bool toastShows(const QString &text) const
    {
        return waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>()) {
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    return true;
            }
            return false;
        });
    }
    // Made from the messages at each call, so after useLanguage the expected texts are in the new
    // language too.
    S texts() const { return S::of(messages); }
    // A closed dialog may linger hidden until it is deleted: only what is shown counts.
    template <typename T>
    T *shownChild(const QString &name) const
    {
        for (T *child : window->findChildren<T *>(name))
            if (child->isVisibleTo(window.get()))
                return child;
        return nullptr;
    }
    // The session's sync holder on the stand-in, on a clock the test moves, with a browser that
    // only records what it was asked to open.
    std::shared_ptr<CalendarSyncNotifier> useSyncHolder()
    {
        // Call this before open(): the override must be in the container by the time the dialog
        // asks for its sync holder.
        CalendarSyncNotifier::Deps deps;
        deps.repository = std::make_shared<CalendarSyncRepository>(http(), [this] { return session(); });
        deps.session = [this] { return session(); };
        // Returning true reports the address as opened, so the sign-in goes on to wait for its
        // result. The test then plays the browser's part with visit().
        deps.launcher = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
        // The notifier gets the address of the fixture's clock, so its timers fire when a test
        // calls advanceBy and not with real time.
        deps.clock = &clock;
        auto sync = std::make_shared<CalendarSyncNotifier>(std::move(deps));
        providers.overrideWith(calendarSyncProvider, sync);
        return sync;
    }
    // Stands in for the browser: fetches the address and returns the HTTP status, or 0 if no HTTP
    // answer came.
    int visit(const QUrl &address)
    {
        QNetworkAccessManager manager;
        // Declared after the manager so that it is destroyed before it. The manager is the reply's
        // parent, and the other order would delete the reply twice.
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(address)));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // First, so that it goes last: the holders below read and write their disk copies in it.
    vexo::test::PrivateAppDataFolder dataFolder;
    ProviderContainer providers;
    std::shared_ptr<StateHolder<QString>> locale = std::make_shared<StateHolder<QString>>(QStringLiteral("zh-CN"));
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    // Owned by the window and replaced with it in makeWindow.
    QWidget *host = nullptr;
    // A guarded pointer, because a closed dialog may be deleted at any later turn of the event
    // loop; it then reads as null.
    QPointer<VexoDialogRoute> route;
    // One entry per callback, holding its force flag: a list of a single false means one reload
    // that did not force the network.
    QList<bool> calendarsChanged;
    QList<bool> preferencesChanged;
    ManualClock clock;
    QList<QUrl> opened;
};

} // namespace

TEST_F(CalendarSettingsDialogTest, ShowsTheStoredPreferencesInTheWindowsLanguage)
{
    storePreference(1, true);
    // No window exists yet, so open() makes the zh-CN one, a language whose dialog has the lunar
    // switch checked below.
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->panel()->findChild<VexoButton *>(QStringLiteral("calendar-settings-done"))->label(),
              texts().calendarDone());
    ASSERT_TRUE(page->weekStartControl());
    EXPECT_EQ(page->weekStartControl()->selectedIndex(), 1) << "Monday first, as stored";
    ASSERT_TRUE(page->lunarSwitch());
    EXPECT_TRUE(page->lunarSwitch()->value());
}

// Which rows each language gets: lunar dates only where the language shows them, and the week
// row's divider only when a row follows it.
TEST_F(CalendarSettingsDialogTest, TheLunarRowFollowsTheLanguageEvenAfterASwitch)
{
    struct Case
    {
        const char *language;
        const char *country;
        bool lunar;
    };
    // The window starts in zh-CN, so the first case changes nothing. Between zh-HK and en-US an
    // open dialog has to drop its lunar row, and the last two cases check that it stays away.
    const Case cases[] = {{"zh", "CN", true}, {"zh", "HK", true}, {"en", "US", false}, {"ar", "AE", false},
                          {"ja", "JP", false}};
    storePreference(0, false);
    makeWindow();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language + std::string("-") + c.country);
        useLanguage(QString::fromLatin1(c.language), QString::fromLatin1(c.country));
        QCoreApplication::processEvents();
        // The same page pointer shows that the dialog was updated in place and not closed and
        // opened again.
        ASSERT_EQ(settings(), page) << "the dialog stays open over a language switch";
        EXPECT_EQ(page->lunarSwitch() != nullptr, c.lunar);
        // Looked up again in each round, because a language switch may rebuild the row.
        auto *weekRow = qobject_cast<CalendarPreferenceRow *>(page->weekStartControl()->parentWidget());
        ASSERT_TRUE(weekRow);
        EXPECT_EQ(weekRow->hasDivider(), c.lunar);
        EXPECT_EQ(weekRow->titleText()->text(), texts().calendarWeekStartsOn()) << "texts of the language now shown";
        EXPECT_EQ(page->weekStartControl()->segments().at(1)->accessibleName(), texts().calendarWeekdayMon());
    }
}

// Each choice applies at once, goes to the server as the server counts it, and reloads the
// calendar without forcing the network.
TEST_F(CalendarSettingsDialogTest, ChoicesAreSavedAndTellTheCalendar)
{
    storePreference(0, false);
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);

    settingsClick(page->weekStartControl()->segments().at(1));
    // Nothing has processed events since the click, so this value cannot have come from the
    // server's answer.
    EXPECT_EQ(preferences()->state().firstDayOfWeek, 1) << "at once";
    ASSERT_TRUE(waitUntil([&] { return preferencesChanged.size() == 1; }));
    EXPECT_EQ(preferencesChanged, QList<bool>{false});
    ASSERT_EQ(preferenceSaves().size(), 1);
    // The body names the changed field alone, so saving one preference cannot overwrite the other
    // on the server.
    EXPECT_EQ(preferenceSaves()[0].bodyObject(), (QJsonObject{{"firstDayOfWeek", 1}}));
    EXPECT_EQ(page->weekStartControl()->selectedIndex(), 1);

    settingsClick(page->lunarSwitch());
    ASSERT_TRUE(waitUntil([&] { return preferencesChanged.size() == 2; }));
    EXPECT_TRUE(preferences()->state().showLunarCalendar);
    ASSERT_EQ(preferenceSaves().size(), 2);
    EXPECT_EQ(preferenceSaves()[1].bodyObject(), (QJsonObject{{"showLunarCalendar", true}}));
    EXPECT_TRUE(providers.read(calendarEffectiveShowLunarProvider)->state()) << "the calendar's labels follow";

    // Going back to Sunday sends firstDayOfWeek 0 and nothing about the lunar switch, yet the
    // state ends as {0, true}: the earlier choice survives this save.
    settingsClick(page->weekStartControl()->segments().at(0));
    ASSERT_TRUE(waitUntil([&] { return preferencesChanged.size() == 3; }));
    EXPECT_EQ(preferenceSaves()[2].bodyObject(), (QJsonObject{{"firstDayOfWeek", 0}}));
    EXPECT_EQ(preferences()->state(), (CalendarDisplayPreferences{0, true}));
    EXPECT_TRUE(calendarsChanged.isEmpty()) << "no connection changed";
}

// The server keeps the old value: the user is told, in the server's words.
TEST_F(CalendarSettingsDialogTest, ASaveTheServerRefusedIsTold)
{
    storePreference(0, false);
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    // Arms a failure for the next request to this path, with a code and a message. The toast must
    // repeat that message word for word.
    failNext(CalendarService::kPreferencePath + userId, 0, QStringLiteral("BUSY"), QStringLiteral("服务繁忙"));
    settingsClick(page->weekStartControl()->segments().at(1));
    EXPECT_TRUE(toastShows(QStringLiteral("服务繁忙")));

    // A bare 500 brings no message of its own, so the toast falls back on the general network
    // text, here in the Chinese of the default window.
    failNext(CalendarService::kPreferencePath + userId, 500);
    settingsClick(page->lunarSwitch());
    EXPECT_TRUE(toastShows(QStringLiteral("网络异常，请稍后重试")));
}

// Runs the three ways out one after another in the same window, opening a new dialog for each.
TEST_F(CalendarSettingsDialogTest, DoneTheCloseButtonAndTheBarrierCloseIt)
{
    storePreference(0, false);
    const std::function<void(CalendarSettingsPage *)> closers[] = {
        [](CalendarSettingsPage *page) {
            settingsClick(page->panel()->findChild<VexoButton *>(QStringLiteral("calendar-settings-done")));
        },
        [](CalendarSettingsPage *page) { settingsClick(page->panel()->closeButton()); },
        [this](CalendarSettingsPage *) { QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4)); },
    };
    for (const auto &close : closers) {
        QPointer<CalendarSettingsPage> page = open();
        ASSERT_TRUE(page);
        // A copy of its own, since the next open() points route at another dialog.
        QPointer<VexoDialogRoute> shown = route;
        close(page);
        // Deleted and closed both count, as the dialog may go away entirely during the wait. The
        // page below is guarded for the same reason.
        EXPECT_TRUE(waitUntil([&] { return !shown || shown->isClosed(); }));
        EXPECT_FALSE(page && page->isVisible());
    }
}

// The calendar page's toolbar button opens the dialog over the page, and the page follows what
// is chosen there: its weeks begin on the new day and it loads the new week.
TEST_F(CalendarSettingsDialogTest, TheCalendarToolbarOpensItAndThePageFollowsTheChoice)
{
    storePreference(0, false);
    makeWindow(QStringLiteral("en"), QStringLiteral("US"));
    CalendarPage::Options options;
    // A fixed now keeps the outcome independent of the day the test runs. 5 March 2026 is a
    // Thursday: its week starts on 1 March when Sunday comes first and on 2 March when Monday
    // does, so the choice below really changes the range.
    options.now = [] { return vexo::test::localAt(2026, 3, 5, 10, 30); };
    auto *calendar = new CalendarPage(providers, std::move(options), host);
    host->setLayout(new QVBoxLayout);
    host->layout()->addWidget(calendar);
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return calendar->agenda().has_value(); }));
    // The page counts weekdays from Monday as 1 to Sunday as 7, so the stored 0 shows up here as
    // 7, while a stored 1 stays 1.
    EXPECT_EQ(calendar->firstWeekday(), 7);

    settingsClick(window->findChild<QWidget *>(QStringLiteral("calendar-settings")));
    // The toolbar opened this dialog, so it is found through the window; the fixture's route and
    // callback lists play no part.
    CalendarSettingsPage *page = settings();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->lunarSwitch()) << "no lunar dates in English";
    // Read after the first load has finished and before the click, so that a higher number can
    // only mean a load that started later.
    const quint64 loads = calendar->loadGeneration();
    settingsClick(page->weekStartControl()->segments().at(1));
    ASSERT_TRUE(waitUntil([&] { return calendar->firstWeekday() == 1 && calendar->loadGeneration() > loads; }));
    EXPECT_EQ(calendar->currentQuery().firstWeekday, 1);
    ASSERT_EQ(preferenceSaves().size(), 1);
    EXPECT_EQ(preferenceSaves()[0].bodyObject(), (QJsonObject{{"firstDayOfWeek", 1}}));
}

// A new user connects Outlook from the dialog: the row asks until the accounts are known, the
// browser opens the address, the calendars offered after the sign-in are chosen, and the row
// then shows the connection.
TEST_F(CalendarSettingsDialogTest, OutlookIsConnectedFromItsRowThroughTheBrowserAndTheSelection)
{
    storePreference(0, false);
    std::shared_ptr<CalendarSyncNotifier> sync = useSyncHolder();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->outlookRow());
    // Checked before any wait, while the account request is still on its way.
    EXPECT_EQ(page->outlookRow()->options().actionLabel, texts().calendarQuerying());
    EXPECT_FALSE(page->outlookRow()->isInteractive()) << "not pressable while the accounts are asked for";
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    EXPECT_EQ(page->outlookRow()->options().actionLabel, texts().calendarConnect());
    EXPECT_EQ(page->outlookRow()->options().description, texts().calendarMicrosoftAccount());

    settingsClick(page->outlookRow());
    // Waits for the timer as well as the address. If the clock were advanced before the poll was
    // scheduled, that step would be lost and the sign-in would never finish.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && clock.activeTimerCount() > 0; }));
    EXPECT_EQ(page->outlookRow()->options().actionLabel, texts().calendarConnecting());
    QUrl consent = opened.constFirst();
    // The email added to the query names the account that signs in; the row must show this same
    // address at the end.
    consent.setQuery(consent.query() + QStringLiteral("&email=ada@example.com"));
    EXPECT_EQ(visit(consent), 200);
    // Moves the clock by one whole poll interval, so the pending poll falls due and fetches the
    // result of the visit.
    clock.advanceBy(DesktopOutlookCalendarOAuthService::kPollIntervalMs);

    ExternalCalendarSelectionDialog *selection = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (selection = window->findChild<ExternalCalendarSelectionDialog *>()) != nullptr; }));
    ASSERT_EQ(selection->calendars().size(), 3);
    EXPECT_FALSE(selection->canSave()) << "Outlook needs one calendar at least";
    // Picks the second of the three calendars; the last check finds index 1 selected in the
    // holder's state.
    settingsClick(selection->findChild<QWidget *>(QStringLiteral("calendar-option-") + selection->calendars()[1].calendarId));
    ASSERT_TRUE(selection->canSave());
    selection->save();

    EXPECT_TRUE(toastShows(texts().calendarConnectSuccess()));
    // The row is fetched anew on each try and may be null in between, since the page can rebuild
    // it when the connection changes.
    ASSERT_TRUE(waitUntil([&] { return page->outlookRow() && page->outlookRow()->options().statusText == texts().calendarConnected(); }));
    EXPECT_EQ(page->outlookRow()->options().description, QStringLiteral("ada@example.com"));
    EXPECT_TRUE(page->outlookRow()->options().chevron);
    EXPECT_EQ(calendarsChanged, QList<bool>{false});
    EXPECT_TRUE(sync->state().outlookEnabled);
    ASSERT_EQ(sync->state().outlookCalendars.size(), 3);
    EXPECT_TRUE(sync->state().outlookCalendars[1].selected);
}

// Closes the dialog while the browser sign-in is still pending, then checks that the status leaves
// authorizing, the authorisation is let go and the polling ends.
TEST_F(CalendarSettingsDialogTest, ClosingTheDialogAbandonsARunningSignIn)
{
    storePreference(0, false);
    std::shared_ptr<CalendarSyncNotifier> sync = useSyncHolder();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    settingsClick(page->outlookRow());
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && clock.activeTimerCount() > 0; }));
    ASSERT_EQ(sync->state().outlookStatus, CalendarProviderAuthStatus::authorizing);
    settingsClick(page->panel()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return sync->state().outlookStatus != CalendarProviderAuthStatus::authorizing; }));
    // Marks the end of the log before time moves on, so that just the requests made after the
    // close are examined.
    const qsizetype checks = gateway().requestLog().size();
    clock.advanceBy(DesktopOutlookCalendarOAuthService::kPollIntervalMs);
    EXPECT_TRUE(waitUntil([&] { return !sync->outlookAuthorisation(); }));
    // Here running out of time is the good result: the wait, limited to 300, gives a stray poll
    // the chance to reach the gateway before the test concludes that none was sent.
    EXPECT_FALSE(waitUntil([&] {
        for (qsizetype i = checks; i < gateway().requestLog().size(); ++i) {
            if (gateway().requestLog()[i].path().contains(QLatin1String("/oauth/result/")))
                return true;
        }
        return false;
    }, 300)) << "the poll asks the server no more";
}

// Google is asked about twice before its connect; declining either question asks nothing, and
// going on ends in this build's refusal, told in the window's words, with no call to Google.
TEST_F(CalendarSettingsDialogTest, GoogleAsksTwiceThenTellsItIsNotOfferedHere)
{
    storePreference(0, false);
    std::shared_ptr<CalendarSyncNotifier> sync = useSyncHolder();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // Drops what was logged while the accounts were loading, because the loop at the end examines
    // the whole log for Google paths.
    gateway().clearRequestLog();
    const auto question = [&](const QString &key) { return shownChild<VexoDesktopDialogPanel>(key); };

    page->confirmAndConnectGoogle();
    VexoDesktopDialogPanel *first = question(QStringLiteral("calendar-google-connect"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(panelShowsText(first, texts().calendarGoogleConnectTitle()));
    EXPECT_TRUE(panelShowsText(first, texts().calendarGoogleConnectMessage()));
    settingsClick(shownChild<QWidget>(QStringLiteral("calendar-google-connect-later")));
    // The first question has to be gone before the absence of the second one means anything.
    ASSERT_TRUE(waitUntil([&] { return !question(QStringLiteral("calendar-google-connect")); }));
    EXPECT_FALSE(question(QStringLiteral("calendar-google-exit"))) << "declined: nothing further";

    page->confirmAndConnectGoogle();
    settingsClick(shownChild<QWidget>(QStringLiteral("calendar-google-connect-confirm")));
    VexoDesktopDialogPanel *second = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (second = question(QStringLiteral("calendar-google-exit"))) != nullptr; }));
    EXPECT_TRUE(panelShowsText(second, texts().calendarGoogleExitTitle()));
    EXPECT_FALSE(second->secondaryButton()) << "one button only";
    settingsClick(second->primaryButton());
    EXPECT_TRUE(toastShows(texts().calendarGoogleUnsupportedMarket()));
    EXPECT_TRUE(opened.isEmpty()) << "no browser";
    for (const gateway::GatewayRequest &request : gateway().requestLog())
        EXPECT_FALSE(request.path().contains(QLatin1String("google"))) << request.path().toStdString();
    // The refusal leaves no half-started sign-in behind in the holder.
    EXPECT_EQ(sync->state().googleStatus, CalendarProviderAuthStatus::idle);
}

// The permission prompt offers the system's settings or later; either closes it.
TEST_F(CalendarSettingsDialogTest, ThePermissionPromptOffersTheSystemSettingsOrLater)
{
    storePreference(0, false);
    useSyncHolder();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    // The accounts are asked for first: nothing may still be on its way when the test ends.
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // The prompt is shown once per button, as either click closes it.
    for (const QString &button : {QStringLiteral("calendar-permission-later"), QStringLiteral("calendar-permission-confirm")}) {
        page->promptCalendarAuthorization();
        auto *prompt = shownChild<VexoDesktopDialogPanel>(QStringLiteral("calendar-permission"));
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->width(), 420);
        EXPECT_TRUE(panelShowsText(prompt, texts().calendarPermissionTitle()));
        EXPECT_TRUE(panelShowsText(prompt, texts().calendarPermissionMessage()));
        auto *later = shownChild<VexoButton>(QStringLiteral("calendar-permission-later"));
        ASSERT_TRUE(later);
        EXPECT_EQ(later->label(), texts().calendarConnectLater());
        EXPECT_EQ(prompt->primaryButton()->label(), texts().calendarOpenSystemSettings());
        // The environment belongs to the whole process, so the old value is kept and put back for
        // the tests that follow.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray("/nonexistent")); // no settings program starts from a test
        settingsClick(shownChild<QWidget>(button));
        // An EXPECT and not an ASSERT, so that PATH is restored even if the prompt stays open.
        EXPECT_TRUE(waitUntil([&] { return !shownChild<VexoDesktopDialogPanel>(QStringLiteral("calendar-permission")); }))
            << button.toStdString();
        qputenv("PATH", path);
    }
}

// A connected Google account's dialog names it and syncs now or ends the connection after the
// Google question.
TEST_F(CalendarSettingsDialogTest, TheGoogleAccountDialogSyncsNowOrDisconnects)
{
    storePreference(0, false);
    HttpManager client([this] { return config(); }, {});
    // The account is put on the gateway directly, because the dialog's own Google connect ends in
    // a refusal in this build.
    ASSERT_TRUE(run(client.post(QStringLiteral("/__control/calendar-sync/account"),
                                {.data = QJsonValue(QJsonObject{{"userId", userId}, {"provider", "google"},
                                                                {"email", "gus@example.com"}})}))
                    .ok());
    std::shared_ptr<CalendarSyncNotifier> sync = useSyncHolder();
    CalendarSettingsPage *page = open();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
    // Fetching the calendars and completing the selection with that same list brings the holder to
    // the connected state without the dialog.
    ASSERT_TRUE(run(sync->refreshExternalCalendars(CalendarSyncProvider::google)));
    ASSERT_TRUE(run(sync->completeExternalCalendarSelection(CalendarSyncProvider::google, {}, sync->state().googleCalendars)).success);
    const QString googleSync = CalendarSyncRepository::kBasePath + QStringLiteral("/google-calendar/sync/") + userId;
    // Setting up the connection may already have synced, so the click is measured against this
    // count, and the callback list is cleared for the same reason.
    const qsizetype syncs = gateway().requestsTo(googleSync).size();
    calendarsChanged.clear();

    page->openGoogleConnectedDialog();
    auto *dialog = shownChild<VexoDesktopDialogPanel>(QStringLiteral("calendar-google-connected-dialog"));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(panelShowsText(dialog, texts().calendarGoogleCalendar()));
    EXPECT_TRUE(panelShowsText(dialog, QStringLiteral("gus@example.com")));
    settingsClick(shownChild<QWidget>(QStringLiteral("calendar-google-sync-now")));
    EXPECT_TRUE(toastShows(texts().calendarGoogleSyncSuccess()));
    EXPECT_EQ(gateway().requestsTo(googleSync).size(), syncs + 1);
    EXPECT_EQ(calendarsChanged, QList<bool>{false});

    page->openGoogleConnectedDialog();
    ASSERT_TRUE(waitUntil([&] { return shownChild<QWidget>(QStringLiteral("calendar-google-disconnect")); }));
    settingsClick(shownChild<QWidget>(QStringLiteral("calendar-google-disconnect")));
    VexoDesktopDialogPanel *confirm = nullptr;
    // Finds the question by its title among the panels now shown, as the account dialog or an
    // earlier one may still be in the window.
    ASSERT_TRUE(waitUntil([&] {
        for (VexoDesktopDialogPanel *panel : window->findChildren<VexoDesktopDialogPanel *>())
            if (panel->isVisibleTo(window.get()) && panelShowsText(panel, texts().calendarDisconnectGoogleTitle()))
                confirm = panel;
        return confirm != nullptr;
    }));
    settingsClick(confirm->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !sync->state().googleEnabled; }));
    // The email has to go together with the enabled flag, or the account would still be named
    // after the disconnect.
    EXPECT_FALSE(sync->state().googleEmail.has_value());
}

// In Arabic the dialog runs right to left, in both styles; a grab of each is written when
// VEXO_CALENDAR_SNAPSHOT names a folder.
TEST_F(CalendarSettingsDialogTest, ArabicRunsRightToLeftInEitherStyle)
{
    storePreference(1, false);
    useSyncHolder();
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        for (const char *language : {"ar", "en"}) {
            const bool arabic = QLatin1String(language) == QLatin1String("ar");
            // Each of the four rounds gets a window of its own, while the sync holder and the
            // stored preferences are shared by all of them.
            makeWindow(QString::fromLatin1(language), QString::fromLatin1(arabic ? "AE" : "US"), brightness);
            CalendarSettingsPage *page = open();
            ASSERT_TRUE(page);
            ASSERT_TRUE(waitUntil([&] { return !page->loading(); }));
            EXPECT_EQ(page->isRightToLeft(), arabic);
            EXPECT_EQ(page->outlookRow()->titleText()->text(), texts().calendarOutlookExchange());
            // The index follows the order of the days and not their place on screen, so Monday
            // stays 1 when the control is mirrored.
            EXPECT_EQ(page->weekStartControl()->selectedIndex(), 1);
            // Without the variable nothing is written. With it, the dark Arabic round, for
            // example, saves settings-ar-dark.png in that folder.
            const QByteArray folder = qgetenv("VEXO_CALENDAR_SNAPSHOT");
            if (!folder.isEmpty()) {
                window->grab().save(QStringLiteral("%1/settings-%2-%3.png")
                                        .arg(QString::fromLocal8Bit(folder), QLatin1String(language),
                                             brightness == VexoBrightness::dark ? QStringLiteral("dark")
                                                                                : QStringLiteral("light")));
            }
            // Closes the dialog while its window still exists; the next round's makeWindow
            // destroys that window.
            route->close();
        }
    }
}
