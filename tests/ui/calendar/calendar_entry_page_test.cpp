#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "models/calendar_entry_form.h"
#include "pages/calendar/calendar_entry_page.h"
#include "pages/calendar/calendar_event_composer.h"
#include "pages/calendar/calendar_page.h"
#include "widgets/base/vexo_caret.h"
#include "widgets/calendar/calendar_month_view.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "tests/net/network/http_test_support.h"
#include "tests/support/private_app_data_folder.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/account_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_detail_frame.h"
#include "widgets/calendar/calendar_entry_kind_tabs.h"
#include "widgets/calendar/calendar_entry_option_tile.h"
#include "widgets/calendar/calendar_schedule_detail_view.h"
#include "widgets/calendar/calendar_timeline.h"
#include "widgets/calendar/multi_day_calendar.h"
#include "widgets/calendar/multi_day_grid.h"
#include "services/calendar/calendar_timeline_layout.h"
#include "widgets/calendar/schedule_ai_advice_card.h"

#include <QPointer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// Builds the value in the machine's local time zone. The wire's epoch milliseconds and the
// expected times both come from here, so the comparisons agree whatever zone the tests run in.
// Leaving out the time gives midnight.
QDateTime entryAt(int y, int m, int d, int h = 0, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

// Gives a schedule as the gateway would send it: one hour from 10:00 to 11:00 on 5 March 2026, not
// repeating, with the rule id derived from the schedule id, so "a" belongs to "rule-a". Tests name
// just the fields that matter to them in extra.
QJsonObject entryWire(const QString &id, QJsonObject extra = {})
{
    // A double holds whole numbers exactly up to 2^53, far above the epoch milliseconds of 2026,
    // so the times pass through JSON without rounding.
    QJsonObject wire{{"scheduleId", id},
                     {"scheduleRuleId", QStringLiteral("rule-") + id},
                     {"title", QStringLiteral("Event ") + id},
                     {"type", 2},
                     {"startTime", double(entryAt(2026, 3, 5, 10).toMSecsSinceEpoch())},
                     {"endTime", double(entryAt(2026, 3, 5, 11).toMSecsSinceEpoch())},
                     {"status", 0},
                     {"isDaily", false}};
    // QJsonObject::insert replaces a key that is already there, so extra overrides the defaults as
    // well as adding to them: {"type", 4} turns the default type 2 into 4.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        wire.insert(it.key(), it.value());
    return wire;
}

// Parses the wire form the way the client model does, so a test can hand a page the same schedule
// it seeded on the gateway, or a differing copy of it.
CalendarSchedule entrySchedule(const QJsonObject &wire)
{
    const std::optional<CalendarSchedule> schedule =
        CalendarSchedule::fromJson(QCborMap::fromJsonObject(wire));
    // A wire object the model refuses becomes an empty schedule instead of an access to a missing
    // value; the test then fails on its own expectations about id or title.
    return schedule.value_or(CalendarSchedule{});
}

// Clicks the middle of the widget with the left button. The ASSERT here returns from this helper
// alone: on a null widget the failure is recorded, but the calling test runs on, so callers that
// depend on the click wait for its effect with an ASSERT of their own.
void entryClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The entry page of user 10001 against the stand-in gateway, in a themed zh_CN window.
class CalendarEntryPageTest : public vexo::test::HttpManagerFixture
{
protected:
    // Prepares things in dependency order: the base fixture first, since the gateway and the HTTP
    // client come from it, then a token for the user, the signed-in state, the service, and last
    // the window the pages live in.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        ASSERT_TRUE(dataFolder.isValid());
        userId = QStringLiteral("10001");
        // The token has to be issued by the gateway's own account state, because the gateway is
        // what the service's requests are later checked against; a made-up string would be unknown
        // to it.
        userToken = gateway().areaState<gateway::AccountState>().issueToken(userId, 5);
        http().refreshHeaderCache();
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, userId, std::nullopt});
        // The session is put together at the time of each call from the fixture's current userId
        // and userToken, so the service follows a later change of these fields. The lambda holds
        // this, which ties the service to the fixture's lifetime.
        service = std::make_shared<CalendarService>(http(), [this]() -> std::optional<UserSession> {
            UserSession session;
            session.userId = userId;
            session.userToken = userToken;
            return session;
        });
        // The tests that build a CalendarPage hand it this container and not a service, so the
        // override is what ties the page to the service made above. Entry pages opened alone get
        // the same service through their Inputs.
        providers.overrideWith(calendarServiceProvider, service);
        makeWindow(QStringLiteral("zh"), QStringLiteral("CN"), VexoBrightness::light);
    }
    // Replaces the window with a fresh one in the given language and brightness. SetUp makes a
    // light zh_CN window; tests that go through several languages or rounds call this again, and
    // whatever the old window held is gone afterwards.
    void makeWindow(const QString &language, const QString &country, VexoBrightness brightness)
    {
        // Destroying the old window also deletes the pages parented to it, and the page pointer
        // turns null. Doing it before messages is loaded again means no widget of the earlier
        // round is alive while the texts change under it.
        window.reset();
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(language, country));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new WindowTextsScope(window.get(), messages); // owned by window
        // The theme scope, like the texts scope above, is a child of the window and is deleted
        // with it. Both are in place before a page is added, so a page finds its texts and colours
        // while it is being built.
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        // Loading Arabic texts does not turn a plain QWidget around. Setting the direction on the
        // window does it for the children too, because Qt hands the layout direction down to
        // widgets that have not set their own.
        if (language == QLatin1String("ar"))
            window->setLayoutDirection(Qt::RightToLeft);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins a page added to the layout gets the window's full 1280 by 800, which
        // keeps the sizes and click positions of the tests predictable.
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    // Deletes the window, and the pages in it, while the base fixture with its gateway and client
    // is still up. The other way round the pages would outlive what they send requests to.
    void TearDown() override
    {
        window.reset();
        HttpManagerFixture::TearDown();
    }

    // Replaces the user's schedules on the gateway through a control request. The new list stands
    // for the whole: passing an empty one makes the server forget a schedule that a page still
    // shows, which the failure tests build on. It does not clear the request log, so requests
    // counted before it stay counted.
    void setSchedules(const QJsonArray &schedules)
    {
        // Seeding goes through a client made for this one call, so it neither uses nor disturbs
        // the http() client that the service under test works with.
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/calendar/schedules"),
                                                  {.data = QJsonValue(QJsonObject{{"userId", userId}, {"schedules", schedules}})}));
        EXPECT_TRUE(result.ok());
    }

    // Opens an entry page on its own in the window, without a calendar around it, with callbacks
    // that record what the page reports. It does not reset the changed and closed counters, so
    // tests that open several pages in a loop set them to zero themselves.
    CalendarEntryPage *open(const CalendarSchedule &schedule)
    {
        // Cleared before the page is constructed, because the page is already loading when open()
        // returns. Clearing afterwards could drop its detail request, and counts such as the
        // single request expected by the first test would be wrong.
        gateway().clearRequestLog();
        // The callbacks capture the fixture and not the page, so they remain valid when a test
        // deletes the page while a request is running.
        CalendarEntryPage::Inputs inputs{.schedule = schedule,
                                         .service = service,
                                         .onChanged = [this] { ++changed; },
                                         .onClose = [this] { ++closed; },
                                         .onOpenRelatedMeeting =
                                             [this](const QString &id, const QString &) { openedMeetings << id; },
                                         .onStartRecording =
                                             [this](const CalendarSchedule &s) { recorded << s.scheduleId; }};
        page = new CalendarEntryPage(std::move(inputs), window.get());
        window->layout()->addWidget(page);
        // One pass through the event loop lets the layout place the new page and show its first
        // state. It does not wait for the detail; that is what waitLoaded is for.
        QCoreApplication::processEvents();
        return page;
    }
    // True once the page has stopped loading, whether the load worked or not: a failed load ends
    // here too, and the caller looks at loadError. A deleted page turns the QPointer null, and the
    // wait then runs out and gives false.
    bool waitLoaded() { return test::waitUntil([this] { return page && !page->isLoading(); }); }

    // Finds a widget by object name, skipping those that are hidden inside the window, since a
    // page being replaced can leave a widget of the same name behind. Gives null when nothing
    // visible matches. A null key, written QString() by the callers, matches by type alone.
    template <typename T = QWidget> T *find(const QString &key) const
    {
        for (T *w : window->findChildren<T *>(key)) {
            if (w->isVisibleTo(window.get()))
                return w;
        }
        return nullptr;
    }
    // Counts requests to the path whatever their method. A schedule's own path serves both PUT and
    // DELETE, so for that one use puts or deletes.
    [[nodiscard]] qsizetype requestsTo(const QString &path) { return gateway().requestsTo(path).size(); }
    [[nodiscard]] QString detailPath() const { return CalendarService::kDetailPath + userId; }
    [[nodiscard]] QString deletePath(const QString &id) const { return CalendarService::kSchedulePath + id; }
    // Picks out the requests of one method to a schedule's path. Updates and deletions share that
    // path, so a count without the method would mix them up.
    [[nodiscard]] QList<gateway::GatewayRequest> sentTo(const QString &id, const QString &method)
    {
        QList<gateway::GatewayRequest> sent;
        for (const gateway::GatewayRequest &r : gateway().requestsTo(CalendarService::kSchedulePath + id))
            if (r.methodName() == method)
                sent.append(r);
        return sent;
    }
    [[nodiscard]] QList<gateway::GatewayRequest> deletes(const QString &id) { return sentTo(id, QStringLiteral("DELETE")); }
    [[nodiscard]] QList<gateway::GatewayRequest> puts(const QString &id) { return sentTo(id, QStringLiteral("PUT")); }
    // A calendar page in the window at 10:10 on 5 March 2026, loaded, with the schedule open and the
    // request log cleared.
    CalendarPage *calendarWithOpen(const QJsonObject &wire)
    {
        // The page gets the schedule parsed from the same wire object the gateway was seeded with,
        // so the list, the opened copy and the server agree before the test changes anything.
        CalendarPage *calendar = loadedCalendar({wire});
        calendar->openSchedule(entrySchedule(wire));
        gateway().clearRequestLog();
        return calendar;
    }
    // A calendar page in the window at 10:10 on 5 March 2026, loaded with these schedules.
    CalendarPage *loadedCalendar(const QJsonArray &schedules)
    {
        setSchedules(schedules);
        CalendarPage::Options options;
        // A fixed clock makes the day on screen and the proposed times predictable: at 10:10 the
        // composer proposes the next half hour, 10:30 to 11:30.
        options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
        auto *calendar = new CalendarPage(providers, std::move(options), window.get());
        window->layout()->addWidget(calendar);
        // Runs the event loop until the load coroutine has finished, so callers get a page whose
        // agenda is already in.
        QCoro::waitFor(calendar->load());
        return calendar;
    }
    // Waits up to three seconds for a visible toast with exactly this text. It goes through all
    // the toasts in the window, as an earlier message may still be showing beside the one looked
    // for.
    [[nodiscard]] bool toastWith(const QString &text) const
    {
        return test::waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>())
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    return true;
            return false;
        }, 3000);
    }
    // Waits for an open dialog of this name. After three seconds without one it returns what it
    // saw last, which is null or a route that is already closed. It looks at the first child of
    // that name, so a test that opens the same dialog twice in quick succession searches the whole
    // list instead.
    [[nodiscard]] VexoDialogRoute *route(const QString &name) const
    {
        VexoDialogRoute *found = nullptr;
        test::waitUntil([&] {
            found = window->findChild<VexoDialogRoute *>(name);
            return found && !found->isClosed();
        }, 3000);
        return found;
    }

    // Declared before the other members of this class, so it is destroyed after them and the
    // folder outlasts the providers, the service and the window.
    vexo::test::PrivateAppDataFolder dataFolder;
    ProviderContainer providers;
    std::shared_ptr<CalendarService> service;
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    // A QPointer, because the page can go away by an explicit delete in a test or with its window;
    // it then reads as null instead of pointing at freed memory.
    QPointer<CalendarEntryPage> page;
    // Counts onChanged, and closed below counts onClose. They are kept apart because the page may
    // report one without the other: going back from an unavailable schedule closes without a
    // change, and a delete that ends after the page is gone changes without a close.
    int changed = 0;
    int closed = 0;
    QStringList openedMeetings;
    QStringList recorded;
};

} // namespace

// The opened copy and the server's copy differ in title, so the text on screen tells which of the
// two the page draws once loading is over.
TEST_F(CalendarEntryPageTest, TheSkeletonGivesWayToTheServersDetail)
{
    setSchedules({entryWire("a", {{"title", "From the server"}, {"remark", "Bring the slides"}})});
    open(entrySchedule(entryWire("a", {{"title", "From the agenda"}})));
    EXPECT_TRUE(page->isLoading());
    EXPECT_TRUE(find("calendar-detail-skeleton"));
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(find("calendar-detail-skeleton"));
    auto *title = find<VexoText>("calendar-schedule-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "From the server");
    EXPECT_TRUE(find("calendar-schedule-notes"));
    EXPECT_EQ(requestsTo(detailPath()), 1);
    EXPECT_EQ(gateway().requestsTo(detailPath()).first().queryValue("scheduleId"), "a");
}

// A schedule the caller already knows to be cancelled or deleted is refused without asking the
// server, while one cancelled only in the server's copy is found out through the detail request.
// Both ways end in the same notice with a way back.
TEST_F(CalendarEntryPageTest, AnUnavailableScheduleIsToldAtOnceOrAfterItsDetail)
{
    struct Case
    {
        const char *name;
        QJsonObject input;  // beside the wire schedule
        QJsonObject server; // the server's copy
        bool asks;          // a detail request is sent
    };
    const Case cases[] = {
        {"cancelled", {{"status", 3}}, {}, false},
        {"deleted", {{"isDeleted", true}}, {}, false},
        {"cancelled on the server", {}, {{"status", 3}}, true},
    };
    for (const Case &c : cases) {
        setSchedules({entryWire("a", c.server)});
        // The counters add up over the cases, so without this reset the second case would see
        // closed at 2 and not 1.
        changed = closed = 0;
        open(entrySchedule(entryWire("a", c.input)));
        ASSERT_TRUE(waitLoaded()) << c.name;
        ASSERT_TRUE(test::waitUntil([&] { return find("calendar-detail-unavailable") != nullptr; }, 3000)) << c.name;
        EXPECT_EQ(requestsTo(detailPath()), c.asks ? 1 : 0) << c.name;
        entryClick(find("calendar-detail-back"));
        EXPECT_EQ(closed, 1) << c.name;
        // Going back from the notice closes the page but reports no change, so the agenda has no
        // reason to reload.
        EXPECT_EQ(changed, 0) << c.name;
        // Takes the page out of the window before the next case; otherwise find could return the
        // earlier page's notice, which has the same name and is still visible.
        delete page;
    }
}

// The server starts without the schedule, so the detail request fails. The schedule is then added
// under another title, and the retry has to fetch it by the id the page was opened with.
TEST_F(CalendarEntryPageTest, AFailedLoadOffersARetryOfTheSameSchedule)
{
    setSchedules({});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(page->loadError().has_value());
    ASSERT_TRUE(find("calendar-detail-load-failed"));
    setSchedules({entryWire("a", {{"title", "Back again"}})});
    entryClick(find("calendar-detail-retry"));
    EXPECT_TRUE(find("calendar-detail-skeleton"));
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(page->loadError().has_value());
    ASSERT_TRUE(find<VexoText>("calendar-schedule-title"));
    EXPECT_EQ(find<VexoText>("calendar-schedule-title")->text(), "Back again");
    // One request for the failed load and one for the retry. Seeding in between goes to a control
    // path, so it does not add to this count.
    EXPECT_EQ(requestsTo(detailPath()), 2);
}

// The deep preparation is requested for a meeting, type 1, whose brief has status 2. The other
// cases break one condition at a time: status 1 or 0 with a meeting, and status 2 with type 2.
TEST_F(CalendarEntryPageTest, OnlyAReadyMeetingBriefLoadsTheDeepPreparation)
{
    struct Case
    {
        int type;
        int briefStatus;
        bool loads;
    };
    const Case cases[] = {{1, 2, true}, {1, 1, false}, {2, 2, false}, {1, 0, false}};
    const QString deepPath = CalendarService::kFocusDeepPath + userId;
    for (const Case &c : cases) {
        setSchedules({entryWire("m", {{"type", c.type},
                                      {"meetingBriefData", QJsonObject{{"meetingBriefStatus", c.briefStatus}}}})});
        // The page is opened with the plain wire, whose type is 2 and which has no brief, so the
        // decision can come from nothing but the server's detail.
        open(entrySchedule(entryWire("m")));
        ASSERT_TRUE(waitLoaded());
        if (c.loads) {
            ASSERT_TRUE(test::waitUntil([&] { return page->focusDeep().has_value(); }, 3000)) << c.type << c.briefStatus;
            // The brief is ready: no advice card, the deep preparation with its risk instead.
            EXPECT_FALSE(find("calendar-schedule-ai-advice"));
            EXPECT_TRUE(find("calendar-schedule-meeting-brief"));
            EXPECT_TRUE(find("calendar-schedule-deep-risk"));
        } else {
            // A request that must not be sent cannot be waited for, so the test gives it 50 ms to
            // turn up before counting. The same short wait stands before the other checks that
            // nothing was sent.
            QTest::qWait(50);
            // A ready brief hides the advice card whatever the type.
            EXPECT_EQ(find("calendar-schedule-ai-advice") != nullptr, c.briefStatus != 2) << c.type << c.briefStatus;
        }
        EXPECT_EQ(requestsTo(deepPath), c.loads ? 1 : 0) << c.type << c.briefStatus;
        delete page;
    }
}

// Checks that advice is asked for once per run and that a later failure leaves the advice already
// shown in place.
TEST_F(CalendarEntryPageTest, AdviceIsGeneratedOnceAndAFailureIsTold)
{
    setSchedules({entryWire("a")});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    const QString path = CalendarService::kAiSuggestionPath + userId;
    auto *generate = find<VexoButton>("calendar-schedule-ai-generate");
    ASSERT_TRUE(generate);
    entryClick(generate);
    // The page is in its generating state as soon as the click has been handled, before the event
    // loop runs again. That state is what makes the second call below do nothing, and the single
    // request counted afterwards shows it.
    EXPECT_TRUE(page->isGeneratingAiSuggestion());
    page->triggerAiSuggestion(); // a second ask while one runs goes nowhere
    ASSERT_TRUE(test::waitUntil([&] { return !page->isGeneratingAiSuggestion(); }, 5000));
    EXPECT_EQ(requestsTo(path), 1);
    EXPECT_FALSE(find("calendar-schedule-ai-empty"));
    EXPECT_FALSE(find("calendar-schedule-ai-generate"));
    // The answer is stored in the page's own schedule, so the advice is there after the request
    // without loading the detail again.
    EXPECT_TRUE(page->schedule().aiDetail.hasContent());
    EXPECT_TRUE(find("calendar-schedule-ai-highlight-dot"));

    setSchedules({}); // the server no longer knows the schedule
    // Called directly, because the generate button is gone once there is advice. This second run
    // is allowed, since the first has ended.
    page->triggerAiSuggestion();
    EXPECT_TRUE(toastWith(QStringLiteral("日程不存在")));
    EXPECT_TRUE(page->schedule().aiDetail.hasContent());
}

// Goes through the confirmation twice, first refusing and then accepting, so the second round also
// shows that a refused question leaves the delete action usable.
TEST_F(CalendarEntryPageTest, ASingleScheduleIsDeletedWholeAfterConfirmation)
{
    setSchedules({entryWire("a")});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    entryClick(find("calendar-entry-delete"));
    VexoDialogRoute *ask = route("calendar-delete-confirm-dialog");
    ASSERT_TRUE(ask);
    // The panel's secondary button refuses and its primary button, used further down, confirms.
    entryClick(qobject_cast<VexoDesktopDialogPanel *>(ask->content())->secondaryButton());
    QTest::qWait(50);
    EXPECT_TRUE(deletes("a").isEmpty());
    // The sum is zero only when both are zero, since the callbacks only count upwards: the page
    // was neither closed nor reported as changed.
    EXPECT_EQ(changed + closed, 0);

    entryClick(find("calendar-entry-delete"));
    ask = route("calendar-delete-confirm-dialog");
    ASSERT_TRUE(ask);
    entryClick(qobject_cast<VexoDesktopDialogPanel *>(ask->content())->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return page->isSaving(); }, 3000));
    // While it runs nothing else can be pressed: the chrome's close is off, the scrim covers the body.
    EXPECT_TRUE(find("calendar-entry-saving-scrim"));
    EXPECT_FALSE(find<VexoButton>("calendar-entry-delete")->isEnabled());
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }, 5000));
    EXPECT_EQ(changed, 1);
    ASSERT_EQ(deletes("a").size(), 1);
    // The value 3 is what the delete-all choice sends in the test of the repeating schedule below.
    // A single schedule is deleted the same way, without being asked for a scope.
    EXPECT_EQ(deletes("a").first().queryValue("deleteType"), "3");
    // The rule id travels with the request besides the schedule id in the path; entryWire derives
    // it, so it is "rule-a" here.
    EXPECT_EQ(deletes("a").first().queryValue("scheduleRuleId"), "rule-a");
}

// Takes each way out of the scope question in turn: three buttons that delete, a cancel button,
// the panel's close button, and a click on the barrier beside the panel.
TEST_F(CalendarEntryPageTest, ARepeatingScheduleIsDeletedInTheChosenScope)
{
    struct Case
    {
        const char *how;
        std::optional<QString> deleteType;
    };
    // A case is the object name of the button to press, or one of the words "close" and "barrier"
    // for the two ways out that have no button of their own name. An empty deleteType means that
    // no request may follow.
    const Case cases[] = {{"calendar-delete-this-only", "1"},
                          {"calendar-delete-this-and-future", "2"},
                          {"calendar-delete-all", "3"},
                          {"calendar-delete-cancel", std::nullopt},
                          {"close", std::nullopt},
                          {"barrier", std::nullopt}};
    for (const Case &c : cases) {
        setSchedules({entryWire("r", {{"isRepeat", true}})});
        changed = closed = 0;
        open(entrySchedule(entryWire("r", {{"isRepeat", true}})));
        ASSERT_TRUE(waitLoaded()) << c.how;
        entryClick(find("calendar-entry-delete"));
        VexoDialogRoute *ask = route("calendar-delete-scope-dialog");
        ASSERT_TRUE(ask) << c.how;
        auto *panel = qobject_cast<VexoDesktopDialogPanel *>(ask->content());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->accessibleName(), "删除此重复日程？");
        const QString how = QString::fromLatin1(c.how);
        // The barrier case clicks the route itself at (5, 5), near its corner and away from the
        // panel in the middle, so the click lands beside the dialog's content.
        if (how == "close")
            entryClick(panel->closeButton());
        else if (how == "barrier")
            QTest::mouseClick(ask, Qt::LeftButton, {}, QPoint(5, 5));
        else
            entryClick(ask->findChild<VexoButton *>(how));
        if (c.deleteType) {
            ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }, 5000)) << c.how;
            ASSERT_EQ(deletes("r").size(), 1) << c.how;
            EXPECT_EQ(deletes("r").first().queryValue("deleteType"), *c.deleteType) << c.how;
            // A finished delete reports the change once and closes the page once, whichever scope
            // was chosen.
            EXPECT_EQ(changed, 1) << c.how;
        } else {
            QTest::qWait(50);
            EXPECT_TRUE(deletes("r").isEmpty()) << c.how;
            EXPECT_EQ(changed + closed, 0) << c.how;
            // After an unanswered question the page still shows its delete action, so the user can
            // ask again.
            EXPECT_TRUE(find("calendar-entry-delete")) << c.how;
        }
        delete page;
    }
}

// The page loads normally and the schedule disappears from the server afterwards, so the delete is
// offered and confirmed, and it is the server that refuses it.
TEST_F(CalendarEntryPageTest, ARefusedDeleteIsToldAndTheScheduleStays)
{
    setSchedules({entryWire("a")});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    setSchedules({}); // gone from the server meanwhile
    entryClick(find("calendar-entry-delete"));
    VexoDialogRoute *ask = route("calendar-delete-confirm-dialog");
    ASSERT_TRUE(ask);
    entryClick(qobject_cast<VexoDesktopDialogPanel *>(ask->content())->primaryButton());
    EXPECT_TRUE(toastWith(QStringLiteral("日程不存在")));
    // The saving state must end on failure as well. Left on, it would keep the delete button
    // disabled and the scrim over the body, and the user could not try again.
    EXPECT_FALSE(page->isSaving());
    EXPECT_EQ(changed + closed, 0);
    EXPECT_TRUE(find("calendar-entry-delete"));
    EXPECT_TRUE(find<VexoButton>("calendar-entry-delete")->isEnabled());
}

// The page is deleted while its DELETE request is running. The change still has to be reported, or
// the agenda would go on showing a schedule that the server no longer has.
TEST_F(CalendarEntryPageTest, ADeleteThatEndsAfterThePageClosedStillUpdatesTheAgenda)
{
    setSchedules({entryWire("a")});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    entryClick(find("calendar-entry-delete"));
    VexoDialogRoute *ask = route("calendar-delete-confirm-dialog");
    ASSERT_TRUE(ask);
    entryClick(qobject_cast<VexoDesktopDialogPanel *>(ask->content())->primaryButton());
    ASSERT_TRUE(test::waitUntil([&] { return page->isSaving(); }, 3000));
    delete page; // the inspector closed while the request ran
    // This wait also keeps the request's end inside the test, while the fixture that the callback
    // writes to is still alive.
    ASSERT_TRUE(test::waitUntil([&] { return changed == 1; }, 5000));
    // The page was already gone when the answer came, so there was nothing left to close.
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(deletes("a").size(), 1);
}

// The read-only mark is set in the server's copy alone, so the missing delete action comes from
// the loaded detail. Closing and recording stay available.
TEST_F(CalendarEntryPageTest, AReadOnlyScheduleHasNoDeleteAndTheRecordingNamesTheSchedule)
{
    setSchedules({entryWire("a", {{"isReadOnly", true}})});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(find("calendar-entry-delete"));
    EXPECT_TRUE(find("calendar-entry-close"));
    entryClick(find("calendar-entry-start-recording"));
    EXPECT_EQ(recorded, QStringList{"a"});
}

// Statuses 1 and 2 each have a text of their own. 0 shows no banner, and neither does 7, a value
// the page has no text for.
TEST_F(CalendarEntryPageTest, TheSyncNoticeFollowsThePendingStatus)
{
    struct Case
    {
        int status;
        std::optional<QString> text;
    };
    // The expected texts are read from the same messages the window uses, so the comparison holds
    // for the language loaded and not for one fixed wording.
    const S zh = S::of(messages);
    const Case cases[] = {{0, std::nullopt}, {1, zh.calendarSyncPending()}, {2, zh.calendarSyncPendingFailed()}, {7, std::nullopt}};
    for (const Case &c : cases) {
        setSchedules({entryWire("a", {{"pendingSyncStatus", c.status}})});
        open(entrySchedule(entryWire("a")));
        ASSERT_TRUE(waitLoaded());
        QWidget *banner = find("calendar-entry-sync-pending");
        EXPECT_EQ(banner != nullptr, c.text.has_value()) << c.status;
        if (banner && c.text) {
            // The banner may hold more than one text widget, so it is enough that one of them
            // carries the expected message.
            bool shown = false;
            for (VexoText *text : banner->findChildren<VexoText *>())
                shown = shown || text->text() == *c.text;
            EXPECT_TRUE(shown) << c.status;
        }
        delete page;
    }
}

// Switching the language must redraw the texts from what is already loaded; the request count at
// the end shows that the detail was not fetched a second time.
TEST_F(CalendarEntryPageTest, TheDetailFollowsALiveLanguageSwitchWithoutLoadingAgain)
{
    setSchedules({entryWire("a")});
    open(entrySchedule(entryWire("a")));
    ASSERT_TRUE(waitLoaded());
    auto *button = find<VexoButton>("calendar-entry-delete");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->label(), "删除日程");
    AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    // The new texts go into the messages object that the window's scope was created with; this
    // call tells the widgets under the scope to read them again.
    WindowTextsScope::of(window.get())->notifyChanged();
    QCoreApplication::processEvents();
    // The button is looked up again and the old pointer dropped, because a page that redraws
    // itself may have replaced the widget.
    button = find<VexoButton>("calendar-entry-delete");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->label(), S::of(messages).calendarDeleteEvent());
    // Guards the comparison above: if the language had not changed, both sides would still hold
    // the Chinese label and would match.
    EXPECT_NE(button->label(), "删除日程");
    EXPECT_EQ(requestsTo(detailPath()), 1);
}

// Through the calendar page as the app builds it: the inspector hosts the entry page, and a
// delete there takes the schedule off the agenda.
TEST_F(CalendarEntryPageTest, TheCalendarsInspectorDeletesThroughTheEntryPageAndReloads)
{
    // Two schedules on the same day: a keeps the default 10:00 to 11:00 and b is moved to 14:00 to
    // 15:00, so one remains after the delete.
    setSchedules({entryWire("a"), entryWire("b", {{"startTime", double(entryAt(2026, 3, 5, 14).toMSecsSinceEpoch())},
                                                  {"endTime", double(entryAt(2026, 3, 5, 15).toMSecsSinceEpoch())}})});
    QStringList recordings;
    CalendarPage::Options options;
    // At 10:30 schedule a is under way and b is still to come. The page is expected to select a on
    // its own after loading, without a click.
    options.now = [] { return entryAt(2026, 3, 5, 10, 30); };
    options.onStartRecording = [&](const CalendarSchedule &s) { recordings << s.scheduleId; };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    ASSERT_TRUE(calendar->selectedSchedule().has_value());
    EXPECT_EQ(calendar->selectedSchedule()->scheduleId, "a");
    auto *entry = window->findChild<CalendarEntryPage *>();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(test::waitUntil([&] { return !entry->isLoading(); }, 5000));
    entryClick(find("calendar-entry-start-recording"));
    EXPECT_EQ(recordings, QStringList{"a"});
    entryClick(find("calendar-entry-delete"));
    VexoDialogRoute *ask = route("calendar-delete-confirm-dialog");
    ASSERT_TRUE(ask);
    entryClick(qobject_cast<VexoDesktopDialogPanel *>(ask->content())->primaryButton());
    // Waits for the agenda that was loaded after the delete. A page without an agenda counts as
    // not yet done, since a list that is missing would otherwise pass for one without the
    // schedule.
    ASSERT_TRUE(test::waitUntil([&] {
        if (!calendar->agenda())
            return false;
        for (const CalendarSchedule &s : calendar->agenda()->scheduleList)
            if (s.scheduleId == "a")
                return false;
        return true;
    }, 5000));
    ASSERT_EQ(deletes("a").size(), 1);
    EXPECT_EQ(deletes("a").first().queryValue("deleteType"), "3");
}

// A highlight is split after its leading digits and the first dot. The rest must not be empty, or
// there is no split and the text is shown whole.
TEST(ScheduleDetailParts, HighlightsSplitAtTheirLeadingNumber)
{
    struct Case
    {
        QString text;
        std::optional<QString> number;
        QString rest;
    };
    // The first dot decides, even inside a number: "10.5 hours left" becomes "10." and "5 hours
    // left", and "2026.03.05 review" becomes "2026." and "03.05 review". "2." has nothing after
    // the dot and gives no split. Outer blanks and the line break after the number go, while the
    // break between the two lines stays.
    const Case cases[] = {
        {"1. Confirm the agenda", "1.", "Confirm the agenda"},
        {"Confirm the agenda", std::nullopt, {}},
        {"2.", std::nullopt, {}},
        {"10.5 hours left", "10.", "5 hours left"},
        {"2026.03.05 review", "2026.", "03.05 review"},
        {"  3.\nfirst line\nsecond  ", "3.", "first line\nsecond"},
    };
    for (const Case &c : cases) {
        const auto parts = splitScheduleAiHighlight(c.text);
        ASSERT_EQ(parts.has_value(), c.number.has_value()) << c.text.toStdString();
        if (parts) {
            EXPECT_EQ(parts->number, *c.number) << c.text.toStdString();
            EXPECT_EQ(parts->rest, c.rest) << c.text.toStdString();
        }
    }
}

// The count adds up the files, the synced meeting, the meeting link and the meetings of the deep
// preparation: 2 + 1 + 1 + 2 = 6. Without a deep preparation the last two drop out and 4 remain;
// empty objects count as nothing.
TEST(ScheduleDetailParts, TheResourceCountTakesEveryKindOfRow)
{
    CalendarSchedule schedule;
    schedule.fileList = {CalendarAttachment{}, CalendarAttachment{}};
    schedule.meetingSync = CalendarMeetingSync{.meetingId = "m"};
    schedule.meetingUrl = "https://meet.example.com/x";
    CalendarFocusDeep deep;
    deep.meetingList = {CalendarFocusDeepMeeting{}, CalendarFocusDeepMeeting{}};
    EXPECT_EQ(calendarScheduleResourceCount(schedule, deep), 6);
    EXPECT_EQ(calendarScheduleResourceCount(schedule, std::nullopt), 4);
    EXPECT_EQ(calendarScheduleResourceCount(CalendarSchedule{}, CalendarFocusDeep{}), 0);
}

namespace {

// Waits like the fixture's route, for the composer's dialog in the window passed in. On a timeout
// it gives back null or a closed route.
VexoDialogRoute *composerRoute(QWidget *window)
{
    VexoDialogRoute *found = nullptr;
    test::waitUntil([&] {
        found = window->findChild<VexoDialogRoute *>(QStringLiteral("calendar-event-composer-dialog"));
        return found && !found->isClosed();
    }, 3000);
    return found;
}

// Replaces the text of a field by typing. Real key events are sent because the field's own
// reaction to typing, such as clearing an error, is part of what the tests check. An empty text
// sends no keys and leaves the old text standing; clearField is there for that.
void typeInto(QWidget *field, const QString &text)
{
    ASSERT_TRUE(field);
    // The object name belongs to the outer field, while the keys have to go to the line edit
    // inside it.
    auto *editor = field->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

} // namespace

// The toolbar's add action creates through the composer; the new schedule is selected after the
// reload, and the composer edits it again.
TEST_F(CalendarEntryPageTest, TheComposerCreatesFromTheToolbarAndEditsFromTheEntryPage)
{
    setSchedules({});
    CalendarPage::Options options;
    options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    // Drops the requests of the first load, so that what is counted below comes from the composer.
    gateway().clearRequestLog();
    entryClick(window->findChild<QWidget *>(QStringLiteral("calendar-create")));
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    // The page's clock stands at 10:10, and the composer proposes the next half hour as the start.
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 5, 10, 30));
    // The caption names this machine's zone, not a fixed one.
    auto *zone = dialog->findChild<VexoText *>(QStringLiteral("m03-create-timezone"));
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->text(), CalendarEventComposer::timeZoneCaption(entryAt(2026, 3, 5, 10, 10), QLocale("zh_CN")));

    // A blank title is refused without a request.
    entryClick(composer->saveButton());
    EXPECT_TRUE(toastWith(QStringLiteral("请输入日程标题")));
    auto *titleField = dialog->findChild<VexoTextField *>(QStringLiteral("m03-create-event-title-field"));
    ASSERT_TRUE(titleField);
    EXPECT_EQ(titleField->messageLabel()->text(), QStringLiteral("请输入日程标题"));
    EXPECT_TRUE(titleField->messageLabel()->isVisibleTo(dialog));
    EXPECT_EQ(titleField->targetBorderColor(), vexoColors(titleField).statusDanger) << "the field's own border tells it";
    // The title's caret is our own, 1.1 times the font size high, drawn while the field has the focus.
    auto *caret = titleField->editor()->findChild<VexoCaret *>();
    ASSERT_TRUE(caret);
    titleField->editor()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !caret->caretRect().isEmpty(); }, 2000));
    // A QFont whose size was set in points reports a pixel size of -1; QFontInfo then gives the
    // size actually used on screen.
    const qreal fontSize = titleField->editor()->font().pixelSize() > 0 ? titleField->editor()->font().pixelSize()
                                                                         : QFontInfo(titleField->editor()->font()).pixelSize();
    // For a font of 16 pixels the caret should be round(17.6) = 18 pixels high. The tolerance of
    // one pixel allows for rounding to the device's pixels.
    EXPECT_NEAR(caret->caretRect().height(), std::round(1.1 * fontSize), 1.0);
    typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), QStringLiteral("Design review"));
    EXPECT_FALSE(titleField->messageLabel()->isVisibleTo(dialog)) << "typing clears the error";
    EXPECT_NE(titleField->targetBorderColor(), vexoColors(titleField).statusDanger);
    entryClick(composer->saveButton());
    EXPECT_TRUE(composer->isSaving());
    // A click beside the dialog while it saves keeps it: the answer must reach the page.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(dialog->isClosed());
    // Waits for the end of the whole chain: the save, the reload of the agenda and the selection
    // of the new schedule. Checking the request alone would pass before the page had taken it in.
    ASSERT_TRUE(test::waitUntil([&] {
        return calendar->selectedSchedule() && calendar->selectedSchedule()->title == QStringLiteral("Design review");
    }, 8000));
    const auto creates = gateway().requestsTo(CalendarService::kSchedulePath + userId);
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(creates.first().bodyObject().value("title").toString(), "Design review");
    // The id comes from the gateway, so the selected schedule is the one the server stored and not
    // the composer's own draft.
    EXPECT_EQ(calendar->selectedSchedule()->scheduleRuleId, "created-rule-1");

    // The page shown now, once its detail is in (an earlier one may still be on its way out).
    ASSERT_TRUE(test::waitUntil([&] {
        auto *entry = find<CalendarEntryPage>(QString());
        return entry && !entry->isLoading() && find("calendar-entry-edit");
    }, 5000));
    // The coroutine runs until the composer is answered, so it cannot be waited for here; the test
    // has to operate the dialog in the meantime. The task is kept on the heap and deleted at the
    // end, once it is ready.
    auto *editing = new QCoro::Task<void>(calendar->editSelectedInComposer());
    dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->form().isEditing());
    typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), QStringLiteral("Design review 2"));
    entryClick(composer->saveButton());
    ASSERT_TRUE(test::waitUntil([&] {
        return calendar->selectedSchedule() && calendar->selectedSchedule()->title == QStringLiteral("Design review 2");
    }, 8000));
    QList<gateway::GatewayRequest> updates;
    // Requests to this path can be reads as well as updates, so the PUTs are picked out before
    // counting.
    for (const gateway::GatewayRequest &r : gateway().requestsTo(CalendarService::kSchedulePath + "created-1"))
        if (r.methodName() == QStringLiteral("PUT"))
            updates.append(r);
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.first().queryValue("modifyType"), "3");
    // Lets the coroutine finish before the task is deleted and the window goes, since it still has
    // work to do in the page after the dialog has closed.
    test::waitUntil([&] { return editing->isReady(); }, 5000);
    delete editing;
}

// Editing keeps what the composer cannot show: a flight's data, its 45 minutes, its yearly rule
// and its 10-minute reminder reach the server unchanged when only the title changed.
TEST_F(CalendarEntryPageTest, AnEditThroughTheComposerKeepsWhatItDidNotTouch)
{
    const QJsonObject flight = entryWire("f", {{"type", 4},
                                              {"icon", "![icon](Flight)"},
                                              {"endTime", double(entryAt(2026, 3, 5, 10, 45).toMSecsSinceEpoch())},
                                              {"isRepeat", true},
                                              {"repeatTime", QJsonArray{"1"}},
                                              {"repeatUnit", "Y"},
                                              {"isRemind", true},
                                              {"remindTime", 10},
                                              {"remindUnit", "MM"},
                                              {"data", QJsonObject{{"flightNo", "SK 123"}}},
                                              {"locationInfo", QJsonObject{{"name", "Gate 12"}, {"location", "OSL"},
                                                                           {"longitude", 10.5}, {"latitude", 59.9}}}});
    // The base wire gives the start at 10:00 and the flight overrides the end with 10:45, a length
    // that is not a whole number of half hours.
    CalendarPage *calendar = calendarWithOpen(flight);
    auto *composing = new QCoro::Task<void>(calendar->editSelectedInComposer());
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    auto *reminder = dialog->findChild<VexoButton *>(QStringLiteral("m03-create-reminder"));
    ASSERT_TRUE(reminder);
    // The reminder row names the schedule's own ten minutes, so opening the composer has not
    // replaced it with some other choice.
    EXPECT_EQ(reminder->label(), S::of(messages).calendarRemindMinutesBefore(10));
    typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), QStringLiteral("SK 124"));
    entryClick(composer->saveButton());
    // A repeating schedule asks which occurrences change.
    VexoDialogRoute *scope = route("calendar-modify-scope-dialog");
    ASSERT_TRUE(scope);
    // The answer "all" is sent as modifyType 3, which is checked below with the body of the
    // request.
    entryClick(scope->findChild<VexoButton *>(QStringLiteral("calendar-modify-all")));
    QList<gateway::GatewayRequest> updates;
    ASSERT_TRUE(test::waitUntil([&] {
        updates = puts(QStringLiteral("f"));
        return !updates.isEmpty();
    }, 8000));
    const QJsonObject body = updates.first().bodyObject();
    EXPECT_EQ(body.value("title").toString(), "SK 124");
    EXPECT_EQ(body.value("type").toInt(), 4);
    EXPECT_EQ(body.value("repeatUnit").toString(), "Y");
    EXPECT_EQ(body.value("remindTime").toInt(), 10);
    EXPECT_EQ(body.value("remindUnit").toString(), "MM");
    // Derived from the times and not taken from the wire: 10:00 to 10:45 is 45 minutes. Start and
    // end are sent as times of day, so the end reads 10:45:00.
    EXPECT_EQ(body.value("duration").toInt(), 45);
    EXPECT_EQ(body.value("endTime").toString(), "10:45:00");
    EXPECT_EQ(body.value("data").toObject().value("flightNo").toString(), "SK 123");
    // The coordinate was not edited and 10.5 has an exact binary form, so an exact comparison of
    // doubles is right here.
    EXPECT_EQ(body.value("locationInfo").toObject().value("longitude").toDouble(), 10.5);
    EXPECT_EQ(updates.first().queryValue("modifyType"), "3");
    test::waitUntil([&] { return composing->isReady(); }, 5000);
    delete composing;
}

// Escape closes the question of a repeating schedule without an answer; the next save asks again
// and sends the edit with the scope then chosen.
TEST_F(CalendarEntryPageTest, TheComposerAsksAgainAfterTheScopeQuestionWasEscaped)
{
    const QJsonObject weekly = entryWire("w", {{"type", -1},
                                              {"title", "Standup"},
                                              {"isRepeat", true},
                                              {"repeatTime", QJsonArray{"1"}},
                                              {"repeatUnit", "W"}});
    CalendarPage *calendar = calendarWithOpen(weekly);
    auto *composing = new QCoro::Task<void>(calendar->editSelectedInComposer());
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), QStringLiteral("Standup 2"));
    // Reads the request log anew at each call, so the same expression serves both to show that
    // nothing has been sent and to wait for the update.
    const auto sentPuts = [&] { return puts(QStringLiteral("w")); };

    entryClick(composer->saveButton());
    VexoDialogRoute *scope = route("calendar-modify-scope-dialog");
    ASSERT_TRUE(scope);
    // The key goes to the widget that has the focus, as it would from a keyboard, and to the
    // question itself when nothing has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : scope, Qt::Key_Escape);
    // An unanswered question has to end the saving state, otherwise the composer would refuse the
    // second save that follows.
    ASSERT_TRUE(test::waitUntil([&] { return !composer->isSaving(); }, 3000));
    EXPECT_FALSE(dialog->isClosed()) << "Escape closes the question, not the composer";
    EXPECT_TRUE(sentPuts().isEmpty());

    entryClick(composer->saveButton());
    scope = nullptr;
    // The escaped question may still be among the window's children, closed but not yet deleted.
    // Looking through all routes of the name and taking the open one avoids picking up the old
    // question.
    ASSERT_TRUE(test::waitUntil([&] {
        for (VexoDialogRoute *r : window->findChildren<VexoDialogRoute *>(QStringLiteral("calendar-modify-scope-dialog")))
            if (!r->isClosed())
                scope = r;
        return scope != nullptr;
    }, 3000)) << "the second save asks again";
    entryClick(scope->findChild<VexoButton *>(QStringLiteral("calendar-modify-all")));
    ASSERT_TRUE(test::waitUntil([&] { return !sentPuts().isEmpty(); }, 8000));
    EXPECT_EQ(sentPuts().first().bodyObject().value("title").toString(), "Standup 2");
    EXPECT_EQ(sentPuts().first().queryValue("modifyType"), "3");
    test::waitUntil([&] { return composing->isReady(); }, 5000);
    delete composing;
}

// The entry page's edit action hands the schedule to the page's composer: a dismissed composer
// changes nothing, a save restarts the entry page on the saved schedule; a read-only one offers no edit.
TEST_F(CalendarEntryPageTest, TheEditActionEditsTheSelectedScheduleInTheComposer)
{
    // The second schedule is read-only and lies at 12:00 to 13:00, clear of the first, so the two
    // stand apart in the day.
    const QJsonObject wire = entryWire("a", {{"title", "Standup"}});
    const QJsonObject locked = entryWire("r", {{"title", "Shared"},
                                               {"isReadOnly", true},
                                               {"startTime", double(entryAt(2026, 3, 5, 12).toMSecsSinceEpoch())},
                                               {"endTime", double(entryAt(2026, 3, 5, 13).toMSecsSinceEpoch())}});
    setSchedules({wire, locked});
    CalendarPage::Options options;
    options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    calendar->openSchedule(entrySchedule(wire));
    // Gives the visible entry page when it has finished loading and shows this schedule, and null
    // otherwise. The id matters, because during a switch the page of the previous schedule can
    // still be on screen.
    const auto shownEntry = [&](const QString &id) -> CalendarEntryPage * {
        auto *entry = find<CalendarEntryPage>(QString());
        return entry && !entry->isLoading() && entry->schedule().scheduleId == id ? entry : nullptr;
    };
    ASSERT_TRUE(test::waitUntil([&] { return shownEntry("a") && find("calendar-entry-edit"); }, 5000));
    // Looks for the edit button inside the page of the selected schedule, not in the whole window,
    // so a button on an outgoing page is not taken for the current one. It gives null while that
    // page is loading and when nothing is selected.
    const auto editAction = [&]() -> QWidget * {
        CalendarEntryPage *entry = calendar->selectedSchedule() ? shownEntry(calendar->selectedSchedule()->scheduleId) : nullptr;
        for (QWidget *w : entry ? entry->findChildren<QWidget *>("calendar-entry-edit") : QList<QWidget *>{})
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    };

    // Closed routes that have not been deleted yet are left out, so the number is that of
    // composers the user can see.
    const auto openComposers = [&] {
        int count = 0;
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>("calendar-event-composer-dialog"))
            count += !route->isClosed();
        return count;
    };

    // Dismissed: the same entry page, selection and revision, nothing sent. A second click while
    // the schedule is read again opens no second composer.
    QPointer<CalendarEntryPage> first = shownEntry("a");
    // The revision goes up when the entry page is restarted. Its value is kept so that the test
    // can tell a dismissal, which leaves it alone, from a save, which raises it.
    const int revision = calendar->detailRevision();
    ASSERT_TRUE(editAction());
    entryClick(editAction());
    entryClick(editAction());
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    // Gives a second composer time to appear; without the wait the count could be 1 only because
    // the second one was not there yet.
    QTest::qWait(300);
    EXPECT_EQ(openComposers(), 1);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    EXPECT_TRUE(composer->form().isEditing());
    EXPECT_EQ(composer->form().title(), "Standup");
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 5, 10));
    EXPECT_EQ(composer->form().end(), entryAt(2026, 3, 5, 11));
    // The calendar's edit action and the entry page's startEditing lead to different editors: the
    // first opens the composer, the second the form inside the page.
    EXPECT_FALSE(first->isEditing()) << "the entry page's own form stays off";
    entryClick(composer->cancelButton());
    ASSERT_TRUE(test::waitUntil([&] {
        auto *open = window->findChild<VexoDialogRoute *>("calendar-event-composer-dialog");
        return !open || open->isClosed();
    }, 3000));
    QTest::qWait(200);
    EXPECT_EQ(calendar->detailRevision(), revision);
    // The same object is still shown, so the dismissal did not rebuild the page, which equal
    // contents alone would not prove.
    EXPECT_EQ(shownEntry("a"), first.data());
    EXPECT_EQ(puts(QStringLiteral("a")).size(), 0);

    // Saved: the entry page restarts on the same schedule, now with the new title.
    entryClick(editAction());
    dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), QStringLiteral("Standup moved"));
    entryClick(composer->saveButton());
    ASSERT_TRUE(test::waitUntil([&] { return calendar->detailRevision() > revision; }, 8000));
    // The log has not been cleared since the dismissal, so a count of one also says that the
    // dismissed composer sent nothing late.
    EXPECT_EQ(puts(QStringLiteral("a")).size(), 1);
    ASSERT_TRUE(calendar->selectedSchedule());
    EXPECT_EQ(calendar->selectedSchedule()->scheduleId, "a");
    EXPECT_EQ(calendar->selectedSchedule()->title, "Standup moved");
    // Waits for a different, loaded page object. Comparing with the first one matters, because the
    // old page shows the same id and would satisfy the lookup by itself.
    ASSERT_TRUE(test::waitUntil([&] { return shownEntry("a") && shownEntry("a") != first.data(); }, 5000));
    auto *title = shownEntry("a")->findChild<VexoText *>("calendar-schedule-title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "Standup moved");
    // The name of the entry's host holds both the schedule id and the revision, so a raised
    // revision gives a new widget even for the same schedule.
    EXPECT_TRUE(calendar->findChild<QWidget *>(QStringLiteral("schedule-a-%1").arg(calendar->detailRevision())));

    // Read-only: no edit action.
    calendar->openSchedule(entrySchedule(locked));
    ASSERT_TRUE(test::waitUntil([&] { return shownEntry("r"); }, 5000));
    EXPECT_FALSE(editAction());
}

// Every language and style as a user sees them: the entry page in the drawer, then the composer.
// VEXO_CALENDAR_SNAPSHOT names a folder for the grabs.
TEST_F(CalendarEntryPageTest, TheEntryPageAndComposerFollowTheLanguageDirectionAndStyle)
{
    // The schedule is filled so that the optional parts have something to show: a link and a file
    // for the resources, status 1 for the sync notice, and two numbered highlights for the advice.
    const QJsonObject meeting = entryWire("a", {{"type", 1},
                                                {"participant", "Ana, Bo"},
                                                {"remark", "Bring the Q1 numbers"},
                                                {"meetingUrl", "https://meet.example.com/q1"},
                                                {"pendingSyncStatus", 1},
                                                {"aiDetail", QJsonObject{{"title", "Prepare the review"},
                                                                         {"highLightList", QJsonArray{"1. Check the numbers", "2. Book the room"}}}},
                                                {"fileList", QJsonArray{QJsonObject{{"uid", "f1"}, {"name", "q1.pdf"}, {"size", 204800},
                                                                                    {"type", "application/pdf"}, {"url", "https://x/q1.pdf"}}}}});
    setSchedules({meeting});
    // When the variable is not set, the value is empty and no pictures are written; the checks run
    // either way.
    const QByteArray folder = qgetenv("VEXO_CALENDAR_SNAPSHOT");
    // Two brightnesses times three languages make six rounds over the same seeded schedule, each
    // in a window of its own.
    for (const VexoBrightness brightness : {VexoBrightness::light, VexoBrightness::dark}) {
        for (const auto &[language, country] : {std::pair{"ar", "AE"}, std::pair{"en", "US"}, std::pair{"zh", "CN"}}) {
            const QString tag = QStringLiteral("%1-%2").arg(QLatin1String(language),
                                                            brightness == VexoBrightness::dark ? "dark" : "light");
            // Also deletes the calendar of the previous round with its window, so the lookups by
            // name below see one calendar at a time.
            makeWindow(QString::fromLatin1(language), QString::fromLatin1(country), brightness);
            CalendarPage::Options options;
            options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
            auto *calendar = new CalendarPage(providers, std::move(options), window.get());
            window->layout()->addWidget(calendar);
            QCoro::waitFor(calendar->load());
            ASSERT_TRUE(test::waitUntil([&] {
                auto *entry = find<CalendarEntryPage>(QString());
                return entry && !entry->isLoading() && find("calendar-entry-delete");
            }, 5000)) << tag.toStdString();
            auto *entry = find<CalendarEntryPage>(QString());
            EXPECT_EQ(entry->isRightToLeft(), QLatin1String(language) == QLatin1String("ar")) << tag.toStdString();
            EXPECT_EQ(find<VexoButton>("calendar-entry-delete")->label(), S::of(messages).calendarDeleteEvent());
            EXPECT_TRUE(find("calendar-schedule-resources")) << tag.toStdString();
            EXPECT_TRUE(find("calendar-entry-sync-pending")) << tag.toStdString();
            if (!folder.isEmpty())
                window->grab().save(QStringLiteral("%1/entry-%2.png").arg(QString::fromLocal8Bit(folder), tag));
            // The composer is opened first and cancelled, then the page's own form is opened, so
            // both editors are checked in each language.
            auto *editing = new QCoro::Task<void>(calendar->editSelectedInComposer());
            VexoDialogRoute *dialog = composerRoute(window.get());
            ASSERT_TRUE(dialog) << tag.toStdString();
            QCoreApplication::processEvents();
            EXPECT_EQ(dialog->findChild<CalendarEventComposer *>()->isRightToLeft(),
                      QLatin1String(language) == QLatin1String("ar"));
            if (!folder.isEmpty())
                window->grab().save(QStringLiteral("%1/composer-%2.png").arg(QString::fromLocal8Bit(folder), tag));
            entryClick(dialog->findChild<CalendarEventComposer *>()->cancelButton());
            ASSERT_TRUE(test::waitUntil([&] {
                auto *gone = window->findChild<VexoDialogRoute *>("calendar-event-composer-dialog");
                return !gone || gone->isClosed();
            }, 3000));
            test::waitUntil([&] { return editing->isReady(); }, 5000);
            delete editing;
            // The entry's own form, in the same drawer.
            find<CalendarEntryPage>(QString())->startEditing();
            ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-form"); }, 3000)) << tag.toStdString();
            EXPECT_EQ(find("calendar-entry-form")->isRightToLeft(), QLatin1String(language) == QLatin1String("ar"));
            EXPECT_EQ(find<VexoButton>("calendar-entry-kind-meeting")->label(), S::of(messages).calendarTypeMeeting());
            // The chosen type's tab is wholly shown in the narrow drawer, in Arabic too, and the
            // range's arrow points from the start to the end in the reading direction.
            entryClick(find("calendar-entry-kind-train"));
            ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-train-number"); }, 3000)) << tag.toStdString();
            // Polled, because the row of tabs is rebuilt after the choice and may still be
            // scrolling. The chosen tab is recognised by its name's prefix together with its
            // accessible description, so the check does not depend on the type that was picked.
            EXPECT_TRUE(test::waitUntil([&] {
                auto *scroller = find<QAbstractScrollArea>("calendar-entry-type-tabs-scroller");
                QWidget *chosen = nullptr;
                for (auto *tab : window->findChildren<VexoButton *>())
                    if (tab->objectName().startsWith(QStringLiteral("calendar-entry-kind-")) &&
                        tab->accessibleDescription() == QLatin1String("selected"))
                        chosen = tab;
                if (!scroller || !chosen)
                    return false;
                // The tab's rectangle is moved into the viewport's coordinates; being contained
                // there means that no edge of the tab is cut off by the scroller.
                const QRect shown(chosen->mapTo(scroller->viewport(), QPoint(0, 0)), chosen->size());
                return scroller->viewport()->rect().contains(shown);
            }, 3000)) << tag.toStdString();
            EXPECT_EQ(find<VexoIcon>("calendar-entry-time-range-arrow")->isMirrored(),
                      QLatin1String(language) == QLatin1String("ar"))
                << tag.toStdString();
            if (!folder.isEmpty())
                window->grab().save(QStringLiteral("%1/form-%2.png").arg(QString::fromLocal8Bit(folder), tag));
            // The time and place cards open beside their rows, mirrored in Arabic; a click beside
            // each closes it.
            for (const auto &[row, card] : {std::pair{"calendar-entry-time", "calendar-entry-time-popover"},
                                            std::pair{"calendar-entry-location", "calendar-entry-location-popover"}}) {
                entryClick(find(QString::fromLatin1(row)));
                ASSERT_TRUE(test::waitUntil([&] { return find(QString::fromLatin1(card)); }, 5000)) << card;
                // What is found under the card's name is the layer that takes the clicks around
                // the card, so the click at (2, 2) below falls beside the card and closes it.
                QWidget *layer = find(QString::fromLatin1(card));
                EXPECT_EQ(layer->isRightToLeft(), QLatin1String(language) == QLatin1String("ar"));
                if (!folder.isEmpty())
                    window->grab().save(QStringLiteral("%1/%2-%3.png").arg(QString::fromLocal8Bit(folder),
                                                                          QString::fromLatin1(card), tag));
                QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(2, 2));
                ASSERT_TRUE(test::waitUntil([&] { return !find(QString::fromLatin1(card)); }, 3000)) << card;
            }
            entryClick(find("calendar-entry-cancel-edit"));
            // The form has to be gone before the next round, and waiting for it also shows that
            // cancelling works in both directions of writing.
            ASSERT_TRUE(test::waitUntil([&] { return !find("calendar-entry-form"); }, 3000)) << tag.toStdString();
        }
    }
}

// The all-day switch of the composer turns the schedule all day and back: each click shows the
// value it set, so the second click restores the times the first one hid.
TEST_F(CalendarEntryPageTest, TheComposersAllDaySwitchTurnsOnAndOffAgain)
{
    // An empty calendar at 10:10, so the composer starts with 10:30 to 11:30, the times expected
    // back at the end.
    loadedCalendar({});
    entryClick(window->findChild<QWidget *>(QStringLiteral("calendar-create")));
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    auto *allDay = dialog->findChild<VexoSwitch *>(QStringLiteral("m03-create-all-day"));
    ASSERT_TRUE(allDay);
    QWidget *startTime = dialog->findChild<QWidget *>(QStringLiteral("m03-composer-start-time"));
    ASSERT_TRUE(startTime);
    // Clicks the middle of the drawn track, since the switch widget can be larger than its track
    // and its own centre may lie outside it.
    const auto clickSwitch = [&] {
        QTest::mouseClick(allDay, Qt::LeftButton, {}, allDay->trackRect().center().toPoint());
        QCoreApplication::processEvents();
    };

    clickSwitch();
    EXPECT_TRUE(composer->form().allDay());
    EXPECT_TRUE(allDay->value()) << "the switch shows the schedule all day";
    // An all-day schedule has no clock time, so the start time's button is hidden; the form keeps
    // the times and shows them again after the second click.
    EXPECT_FALSE(startTime->isVisibleTo(dialog));
    clickSwitch();
    EXPECT_FALSE(composer->form().allDay());
    EXPECT_FALSE(allDay->value());
    EXPECT_TRUE(startTime->isVisibleTo(dialog));
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 5, 10, 30)) << "the times come back";
    EXPECT_EQ(composer->form().end(), entryAt(2026, 3, 5, 11, 30));
}

// The composer's own pickers: a click beside one changes nothing, a choice changes the form.
TEST_F(CalendarEntryPageTest, TheComposersPopoversPickDayTimeAndRepeat)
{
    loadedCalendar({});
    entryClick(window->findChild<QWidget *>(QStringLiteral("calendar-create")));
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    // Searches the whole window and not just the dialog, as the pickers open in layers of their
    // own. Hidden ones are skipped, and with several visible the last one found wins, so a picker
    // opened again is preferred to the one before it.
    const auto layer = [&](const char *key) {
        QWidget *found = nullptr;
        test::waitUntil([&] {
            for (QWidget *w : window->findChildren<QWidget *>(QLatin1String(key)))
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        }, 3000);
        return found;
    };
    entryClick(dialog->findChild<QWidget *>(QStringLiteral("m03-composer-start-date")));
    QWidget *dates = layer("m03-create-date-picker");
    ASSERT_TRUE(dates);
    QTest::mouseClick(dates, Qt::LeftButton, {}, QPoint(2, 2)); // beside the panel
    QCoreApplication::processEvents();
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 5, 10, 30));

    entryClick(dialog->findChild<QWidget *>(QStringLiteral("m03-composer-start-date")));
    dates = layer("m03-create-date-picker");
    ASSERT_TRUE(dates);
    entryClick(dates->findChild<QWidget *>(QStringLiteral("m03-create-date-picker-2026-03-12")));
    ASSERT_TRUE(test::waitUntil([&] { return composer->form().start().date() == QDate(2026, 3, 12); }, 3000));
    // Choosing a day moves the date and leaves the time: 10:30 to 11:30 goes from the 5th to the
    // 12th with its end.
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 12, 10, 30));
    EXPECT_EQ(composer->form().end(), entryAt(2026, 3, 12, 11, 30));

    entryClick(dialog->findChild<QWidget *>(QStringLiteral("m03-composer-start-time")));
    QWidget *times = layer("m03-create-time-picker");
    ASSERT_TRUE(times);
    entryClick(times->findChild<QWidget *>(QStringLiteral("m03-create-time-picker-1400")));
    ASSERT_TRUE(test::waitUntil([&] { return composer->form().start() == entryAt(2026, 3, 12, 14, 0); }, 3000));
    // The new start, 14:00, lies past the old end, 11:30, so the end has to move. The composer
    // puts it half an hour after the start, not the full hour the schedule had before.
    EXPECT_EQ(composer->form().end(), entryAt(2026, 3, 12, 14, 30));

    entryClick(dialog->findChild<QWidget *>(QStringLiteral("m03-create-repeat")));
    QWidget *repeats = layer("m03-create-repeat-dropdown");
    ASSERT_TRUE(repeats);
    entryClick(repeats->findChild<QWidget *>(QStringLiteral("m03-create-repeat-dropdown-option-2")));
    ASSERT_TRUE(test::waitUntil([&] { return composer->form().repeat() == CalendarComposerRepeat::weekly; }, 3000));
    auto *repeat = dialog->findChild<VexoButton *>(QStringLiteral("m03-create-repeat"));
    // 12 March 2026, the day chosen above, is a Thursday. The weekly label names the weekday of
    // the start, so it depends on the date being picked first.
    EXPECT_EQ(repeat->label(), S::of(messages).calendarRepeatWeeklyOn(S::of(messages).calendarWeekdayThu()));
    entryClick(composer->cancelButton());
}

// Checks the placement of a popover against its anchor row with plain rectangles, so it needs no
// window.
TEST(CalendarComposerPopovers, PanelsStayInsideTheWindowAndFlipAboveNearTheBottom)
{
    const QSize window(1000, 700);
    struct Case
    {
        const char *name;
        QRect anchor;
        QSize popover;
        bool alignRight;
        QPoint at;
    };
    // A popover keeps 8 pixels from its anchor and from the window's edges. Below the first row
    // that is 100 + 30 + 8 = 138. Right-aligned, x is 600 + 80 - 232 = 448. At the right edge x is
    // held at 1000 - 248 - 8 = 744, at the left edge at 8. Near the bottom it goes above, 600 - 8
    // - 168 = 424. One too tall for either side starts at 8.
    const Case cases[] = {
        {"below, left-aligned", QRect(100, 100, 80, 30), QSize(248, 300), false, QPoint(100, 138)},
        {"below, right-aligned", QRect(600, 100, 80, 30), QSize(232, 200), true, QPoint(448, 138)},
        {"near the right edge", QRect(950, 100, 40, 30), QSize(248, 300), false, QPoint(744, 138)},
        {"near the left edge", QRect(3, 100, 40, 30), QSize(248, 300), false, QPoint(8, 138)},
        {"near the bottom: above", QRect(100, 600, 80, 30), QSize(144, 168), false, QPoint(100, 424)},
        {"fits neither: held at the top", QRect(100, 300, 80, 30), QSize(144, 690), false, QPoint(100, 8)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(calendarComposerPopoverPosition(c.anchor, c.popover, window, c.alignRight), c.at) << c.name;
}

// A double click on the empty grid of the day opens the composer on that half hour.
TEST_F(CalendarEntryPageTest, ADoubleClickOnAnEmptySlotComposesThere)
{
    setSchedules({});
    CalendarPage::Options options;
    options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    auto *timeline = window->findChild<CalendarTimeline *>();
    ASSERT_TRUE(timeline);
    // The grid draws 60 pixels to the hour, so 40 pixels below the line of 14:00 means 14:40,
    // which belongs to the half hour starting at 14:30. The composer then adds its usual hour.
    QTest::mouseDClick(timeline, Qt::LeftButton, {}, QPoint(300, int(CalendarTimelineHourGrid::lineY(14)) + 40));
    VexoDialogRoute *dialog = composerRoute(window.get());
    ASSERT_TRUE(dialog);
    auto *composer = dialog->findChild<CalendarEventComposer *>();
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->form().start(), entryAt(2026, 3, 5, 14, 30));
    EXPECT_EQ(composer->form().end(), entryAt(2026, 3, 5, 15, 30));
    entryClick(composer->cancelButton());
}

// The week grid does the same on the day of the column clicked; its label column and the gaps
// between days create nothing.
TEST_F(CalendarEntryPageTest, ADoubleClickOnTheWeekGridComposesOnThatDay)
{
    setSchedules({});
    CalendarPage::Options options;
    options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    // Changing the view asks for another period, so the page is loaded again and waited for before
    // the grid's columns are used.
    calendar->changeView(CalendarRangeView::week);
    QCoro::waitFor(calendar->load());
    ASSERT_EQ(calendar->firstWeekday(), 7); // the week of 1 March, from Sunday
    auto *week = window->findChild<MultiDayCalendar *>();
    ASSERT_TRUE(week);
    MultiDayGrid *grid = week->grid();
    const MultiDayGridGeometry &columns = grid->columns();
    // Ten pixels below the line of 16:00 is 16:10, which falls in the slot that starts at 16:00.
    const int y = int(CalendarTimelineHourGrid::lineY(16)) + 10;

    // Looks once and does not wait, so it can show that no composer opened. Callers that expect
    // one put it inside waitUntil.
    const auto openComposer = [&]() -> VexoDialogRoute * {
        for (VexoDialogRoute *route :
             window->findChildren<VexoDialogRoute *>(QStringLiteral("calendar-event-composer-dialog"))) {
            if (!route->isClosed())
                return route;
        }
        return nullptr;
    };
    // First the middle of the label column, then the middle of the gap just before column 2.
    // Neither belongs to a day, so neither click may open a composer.
    for (const bool inGap : {false, true}) {
        // Read where the gap is at the click: the grid follows the window's size.
        const int x = inGap ? int(columns.columnStart(2) - MultiDayGridGeometry::dayGap / 2)
                            : int(MultiDayGridGeometry::labelColumnWidth / 2);
        QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(x, y));
        // Waits a full second, because a composer opening late would otherwise go unnoticed and be
        // taken for the result of the next click.
        QTest::qWait(1000);
        EXPECT_FALSE(openComposer()) << x;
    }

    // Column 0 is Sunday 1 March, so column 1 is Monday the 2nd and column 6 Saturday the 7th, the
    // last of the week.
    const struct
    {
        int column;
        QDateTime start;
    } cases[] = {{1, entryAt(2026, 3, 2, 16, 0)}, {6, entryAt(2026, 3, 7, 16, 0)}};
    for (const auto &c : cases) {
        QTest::mouseDClick(grid, Qt::LeftButton, {},
                           QPoint(int(columns.columnStart(c.column) + columns.columnWidth / 2), y));
        ASSERT_TRUE(test::waitUntil([&] { return openComposer() != nullptr; }, 3000)) << c.column;
        VexoDialogRoute *dialog = openComposer();
        auto *composer = dialog->findChild<CalendarEventComposer *>();
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->form().start(), c.start) << c.column;
        EXPECT_EQ(composer->form().end(), c.start.addSecs(3600)) << c.column;
        entryClick(composer->cancelButton());
        // The composer of this case has to be closed before the next double click, or openComposer
        // would find the old one and its start would be checked.
        ASSERT_TRUE(test::waitUntil([&] { return openComposer() == nullptr; }, 3000));
    }
}

// Turns a height in the day's timeline into the start of its half hour, at 60 pixels to the hour
// below a top margin of 12 pixels.
TEST(CalendarTimelineSlots, APointFallsInItsHalfHourWithinTheDay)
{
    const QDateTime day = entryAt(2026, 3, 5);
    // Points are rounded down to the half hour: 12 + 29.9 is still 00:00, 12 + 30 is 00:30, and 12
    // + 845, which is 14:05, gives 14:00. Points outside the day are held inside it: 0 lies in the
    // margin and gives 00:00, while 1452, the line of 24:00, and 2000 beyond it both give 23:30.
    const std::pair<double, QDateTime> cases[] = {
        {0, entryAt(2026, 3, 5, 0, 0)},
        {12, entryAt(2026, 3, 5, 0, 0)},
        {12 + 29.9, entryAt(2026, 3, 5, 0, 0)},
        {12 + 30, entryAt(2026, 3, 5, 0, 30)},
        {12 + 14 * 60 + 5, entryAt(2026, 3, 5, 14, 0)},
        {1452, entryAt(2026, 3, 5, 23, 30)},
        {2000, entryAt(2026, 3, 5, 23, 30)},
    };
    for (const auto &[y, start] : cases)
        EXPECT_EQ(CalendarTimeline::slotStartAt(day, y), start) << y;
}

namespace {

// Filters a list of requests down to the updates. The fixture's puts does the same by schedule id;
// this one takes a list that has already been fetched.
QList<gateway::GatewayRequest> putsIn(const QList<gateway::GatewayRequest> &requests)
{
    QList<gateway::GatewayRequest> sent;
    for (const gateway::GatewayRequest &r : requests)
        if (r.methodName() == QStringLiteral("PUT"))
            sent.append(r);
    return sent;
}

// Empties a field with a key press on the selected text, so the field sees an edit by the user and
// its form takes the empty value.
void clearField(QWidget *field)
{
    ASSERT_TRUE(field);
    auto *editor = field->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
}

} // namespace

// The inspector's edit action opens the full form in the real calendar: a regular schedule
// becomes a flight with its own fields, loses its attachment and gains a daily rule, and what was
// not touched (its 10-minute reminder, 45 minutes, its place) reaches the server unchanged.
TEST_F(CalendarEntryPageTest, TheEditFormTurnsAScheduleIntoAFlightWithItsFields)
{
    // The schedule carries values that the test does not touch, a reminder, a length of 45 minutes
    // and a place with coordinates, next to those it changes: the type, the attachment and the
    // rule.
    const QJsonObject wire = entryWire("f", {{"type", -1},
                                             {"icon", "![icon](General)"},
                                             {"endTime", double(entryAt(2026, 3, 5, 10, 45).toMSecsSinceEpoch())},
                                             {"isRemind", true},
                                             {"remindTime", 10},
                                             {"remindUnit", "MM"},
                                             {"locationInfo", QJsonObject{{"name", "T2"}, {"location", "PEK"},
                                                                          {"longitude", 116.6}, {"latitude", 40.1}}},
                                             {"fileList", QJsonArray{QJsonObject{{"uid", "f1"}, {"name", "ticket.pdf"},
                                                                                 {"size", 2048}, {"type", "application/pdf"},
                                                                                 {"url", "https://x/t.pdf"}}}}});
    setSchedules({wire});
    CalendarPage::Options options;
    options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
    auto *calendar = new CalendarPage(providers, std::move(options), window.get());
    window->layout()->addWidget(calendar);
    QCoro::waitFor(calendar->load());
    ASSERT_TRUE(test::waitUntil([&] {
        auto *entry = find<CalendarEntryPage>(QString());
        return entry && !entry->isLoading() && find("calendar-entry-edit");
    }, 5000));
    gateway().clearRequestLog();
    // Called directly, because in the calendar the page's edit action opens the composer instead
    // of this form.
    find<CalendarEntryPage>(QString())->startEditing();
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-form"); }, 3000));
    auto *entry = find<CalendarEntryPage>(QString());
    EXPECT_TRUE(entry->isEditing());
    EXPECT_FALSE(find("calendar-entry-edit")) << "no second edit while editing";
    const S s = S::of(messages);
    EXPECT_EQ(find<CalendarEntryOptionValue>("calendar-entry-reminder")->text(), s.calendarRemindMinutesBefore(10));

    auto *firstStrip = find<CalendarEntryKindTabStrip>("calendar-entry-type-tabs");
    ASSERT_TRUE(firstStrip);
    // The strip of tabs is rebuilt when the type changes, but its motion has to survive, or the
    // highlight would jump instead of gliding. The QPointer shows that the object is still alive,
    // and the comparison below that the new strip uses the same one.
    const QPointer<CalendarEntryKindTabsMotion> motion = firstStrip->motion();
    ASSERT_TRUE(motion) << "the edit's strips glide with the page's motion";
    EXPECT_EQ(motion->raised(0), 1.0) << "a regular schedule stands on its tab";
    entryClick(find("calendar-entry-kind-flight"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-flight-number"); }, 3000));
    EXPECT_EQ(find<CalendarEntryKindTabStrip>("calendar-entry-type-tabs")->motion(), motion.data())
        << "the rebuilt strip carries the same motion on";
    // Index 0 is the regular tab and index 3 the flight's. When the motion has come to rest the
    // flight's tab is fully raised and the regular one fully down.
    ASSERT_TRUE(test::waitUntil([&] { return motion && !motion->isMoving() && motion->raised(3) == 1.0; }, 3000));
    EXPECT_EQ(motion->raised(0), 0.0);
    // The drawer is narrower than the five tabs: the rebuilt row still shows the chosen one.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *scroller = find<QAbstractScrollArea>("calendar-entry-type-tabs-scroller");
        QWidget *flight = find("calendar-entry-kind-flight");
        if (!scroller || !flight)
            return false;
        const QRect shown(flight->mapTo(scroller->viewport(), QPoint(0, 0)), flight->size());
        // A maximum above zero means the row really is wider than its viewport, so the visible tab
        // is the result of scrolling and not of there being room for everything.
        return scroller->horizontalScrollBar()->maximum() > 0 && scroller->viewport()->rect().contains(shown);
    }, 3000));
    // Submitted before a flight number was typed: the form has to stop at its own check, with a
    // message and without a PUT.
    entryClick(find("calendar-entry-submit"));
    EXPECT_TRUE(toastWith(s.calendarFlightNumberRequired()));
    EXPECT_TRUE(putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "f")).isEmpty());

    // Typed in lower case with blanks around it; the form trims it and turns it to capitals, so
    // the request below carries CA981.
    typeInto(find("calendar-entry-flight-number"), QStringLiteral(" ca981 "));
    typeInto(find("calendar-entry-flight-seat"), QStringLiteral("14A"));
    typeInto(find("calendar-entry-flight-gate"), QStringLiteral("B7"));
    QWidget *remove = nullptr;
    // The button's name ends in a part that belongs to the attachment, so it is found by its
    // prefix. If there is none, remove stays null and entryClick reports it.
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->objectName().startsWith(QStringLiteral("calendar-entry-attachment-remove-")) && w->isVisibleTo(window.get()))
            remove = w;
    entryClick(remove);
    ASSERT_TRUE(test::waitUntil([&] { return entry->form().attachments().isEmpty(); }, 3000));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-repeat"); }, 3000));
    entryClick(find("calendar-entry-repeat"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-repeat-daily"); }, 3000));
    entryClick(find("calendar-entry-repeat-daily"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto *repeat = find<CalendarEntryOptionValue>("calendar-entry-repeat");
        return repeat && repeat->text() == s.calendarRepeatDaily();
    }, 3000));

    entryClick(find("calendar-entry-submit"));
    QList<gateway::GatewayRequest> updates;
    ASSERT_TRUE(test::waitUntil([&] {
        updates = putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "f"));
        return !updates.isEmpty();
    }, 8000));
    const QJsonObject body = updates.first().bodyObject();
    // No scope was asked for, although the schedule now repeats: what counts is that it did not
    // repeat before the edit. The request goes out for the whole schedule.
    EXPECT_EQ(updates.first().queryValue("modifyType"), "3");
    EXPECT_EQ(body.value("type").toInt(), 4);
    // The icon follows the chosen type; the wire had the general one.
    EXPECT_EQ(body.value("icon").toString(), "![icon](Flight)");
    const QJsonObject data = body.value("data").toObject();
    EXPECT_EQ(data.value("flightNo").toString(), "CA981");
    EXPECT_EQ(data.value("seatNo").toString(), "14A");
    EXPECT_EQ(data.value("boardingGate").toString(), "B7");
    EXPECT_TRUE(body.value("isRepeat").toBool());
    EXPECT_EQ(body.value("repeatUnit").toString(), "D");
    EXPECT_EQ(body.value("remindTime").toInt(), 10);
    EXPECT_EQ(body.value("remindUnit").toString(), "MM");
    EXPECT_EQ(body.value("endTime").toString(), "10:45:00");
    EXPECT_EQ(body.value("locationInfo").toObject().value("longitude").toDouble(), 116.6);
    EXPECT_TRUE(body.value("fileList").toArray().isEmpty()) << "the removed attachment is not sent";
    // The page reloads and the inspector closes on the saved schedule.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *shown = find<CalendarEntryPage>(QString());
        return !shown || !shown->isEditing();
    }, 5000));
    // The rule the edit set repeats it: the next days show the flight at its time, each an
    // occurrence of its own under the schedule's rule.
    for (const int day : {6, 7, 12}) {
        calendar->chooseDate(entryAt(2026, 3, day));
        std::optional<CalendarSchedule> occurrence;
        ASSERT_TRUE(test::waitUntil([&] {
            occurrence.reset();
            // The date is compared as well as the list, so an agenda still on screen for the
            // previous day is not searched by mistake.
            if (calendar->agenda() && calendar->selectedDate().date().day() == day)
                for (const CalendarSchedule &s : calendar->agenda()->scheduleList)
                    if (s.scheduleRuleId == QStringLiteral("rule-f"))
                        occurrence = s;
            return occurrence.has_value();
        }, 5000)) << "no occurrence on the " << day;
        // An occurrence shares the rule id with the edited schedule but has an id of its own, so
        // the lookup goes by rule and the timeline entry below by the occurrence's id.
        EXPECT_NE(occurrence->scheduleId, QStringLiteral("f"));
        EXPECT_EQ(occurrence->type, 4);
        EXPECT_EQ(occurrence->startTime, entryAt(2026, 3, day, 10));
        EXPECT_EQ(occurrence->endTime, entryAt(2026, 3, day, 10, 45));
        ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("calendar-timeline-entry-") + occurrence->scheduleId); }, 3000))
            << "the day's timeline shows it";
    }
}

// A saved flight's detail lists its own number, seat and gate under the form's labels, read
// from the stand-in's detail as the form stored them.
TEST_F(CalendarEntryPageTest, TheDetailOfAFlightListsItsNumberSeatAndGate)
{
    // In the schedule's data the gate stands under flightGate here, whereas the form's save sends
    // it as boardingGate; the detail shows it as the boarding gate.
    const QJsonObject wire = entryWire("fl", {{"type", 4},
                                              {"icon", "![icon](Flight)"},
                                              {"data", QJsonObject{{"flightNo", "CA981"}, {"seatNo", "14A"},
                                                                   {"flightGate", "B7"}}}});
    setSchedules({wire});
    open(entrySchedule(wire));
    ASSERT_TRUE(waitLoaded());
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-schedule-header"); }, 3000));
    const auto fact = [&](CalendarScheduleFact which) {
        auto *value = find<VexoText>(QStringLiteral("calendar-schedule-fact-%1").arg(int(which)));
        return value ? value->text() : QStringLiteral("<none>");
    };
    EXPECT_EQ(fact(CalendarScheduleFact::flightNumber), "CA981");
    EXPECT_EQ(fact(CalendarScheduleFact::seat), "14A");
    EXPECT_EQ(fact(CalendarScheduleFact::boardingGate), "B7");
    QStringList labels;
    for (VexoText *text : find("calendar-schedule-header")->findChildren<VexoText *>())
        labels << text->text();
    const S s = S::of(messages);
    EXPECT_TRUE(labels.contains(s.calendarFlightNumber()) && labels.contains(s.calendarBoardingGate()))
        << labels.join(u'|').toStdString();
}

// The form's place and times open on their own cards: a recent place (from another schedule)
// fills the place with its coordinates, and a start moved past the end on the time card pushes
// the end; both reach the server and the form's tiles show them.
TEST_F(CalendarEntryPageTest, TheEditFormTakesItsPlaceAndTimesFromTheirCards)
{
    // The edited schedule has no place, and the second one exists to supply a recent place for the
    // card to offer.
    const QJsonObject wire = entryWire("p", {{"type", -1}});
    const QJsonObject other = entryWire("q", {{"type", -1},
                                              {"locationInfo", QJsonObject{{"name", "Hall 3"}, {"location", "1 Long Rd"},
                                                                           {"longitude", 121.5}, {"latitude", 31.2}}}});
    setSchedules({wire, other});
    open(entrySchedule(wire));
    ASSERT_TRUE(waitLoaded());
    find<CalendarEntryPage>(QString())->startEditing();
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-form"); }, 3000));
    const S s = S::of(messages);
    EXPECT_EQ(find<CalendarEntryOptionValue>("calendar-entry-location")->text(), s.calendarLocationHint());
    EXPECT_FALSE(find("calendar-entry-location-name")) << "the place is edited on its card, not in the form";

    entryClick(find("calendar-entry-location"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-location-recent-0"); }, 5000));
    EXPECT_EQ(requestsTo(CalendarService::kRecentLocationsPath), 1);
    entryClick(find("calendar-entry-location-recent-0"));
    // Choosing a recent place only marks it on the card; confirming is what hands it to the form,
    // and the row shows the name afterwards.
    entryClick(find("calendar-entry-location-confirm"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto *row = find<CalendarEntryOptionValue>("calendar-entry-location");
        return row && row->text() == QStringLiteral("Hall 3");
    }, 3000));

    EXPECT_EQ(find<VexoText>("calendar-entry-start-time")->text(), "10:00");
    entryClick(find("calendar-entry-time"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-start-time-option"); }, 3000));
    entryClick(find("calendar-entry-start-time-option"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-time-picker-1130"); }, 3000));
    entryClick(find("calendar-entry-time-picker-1130"));
    entryClick(find("calendar-entry-time-confirm"));
    // The schedule ran from 10:00 to 11:00. A start at 11:30 lies past that end, so the end moves
    // along and keeps the length of one hour, giving 12:30.
    ASSERT_TRUE(test::waitUntil([&] {
        auto *start = find<VexoText>("calendar-entry-start-time");
        auto *end = find<VexoText>("calendar-entry-end-time");
        return start && end && start->text() == "11:30" && end->text() == "12:30";
    }, 3000));

    entryClick(find("calendar-entry-submit"));
    QList<gateway::GatewayRequest> updates;
    ASSERT_TRUE(test::waitUntil([&] {
        updates = putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "p"));
        return !updates.isEmpty();
    }, 8000));
    const QJsonObject body = updates.first().bodyObject();
    EXPECT_EQ(body.value("startTime").toString(), "11:30:00");
    EXPECT_EQ(body.value("endTime").toString(), "12:30:00");
    const QJsonObject place = body.value("locationInfo").toObject();
    EXPECT_EQ(place.value("name").toString(), "Hall 3");
    EXPECT_EQ(place.value("location").toString(), "1 Long Rd");
    EXPECT_EQ(place.value("longitude").toDouble(), 121.5);
    EXPECT_EQ(place.value("latitude").toDouble(), 31.2);
    // The save ends within this test: its tail must not tell the next test's page.
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }, 5000));
}

// A blank title is shown under the field without a request; a repeating schedule asks which
// occurrences change, a cancelled choice sends nothing, and its every-two-weeks rule is kept.
TEST_F(CalendarEntryPageTest, TheEditFormChecksFirstThenAsksTheScopeOfARepeatingSchedule)
{
    // The rule is two weeks, given as the number "2" with the unit "W". None of the form's options
    // stands for it, so it has to be carried through untouched.
    const QJsonObject wire = entryWire("r", {{"type", -1},
                                             {"title", "Standup"},
                                             {"isRepeat", true},
                                             {"repeatTime", QJsonArray{"2"}},
                                             {"repeatUnit", "W"}});
    setSchedules({wire});
    open(entrySchedule(wire));
    ASSERT_TRUE(waitLoaded());
    find<CalendarEntryPage>(QString())->startEditing();
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-form"); }, 3000));
    const S s = S::of(messages);
    EXPECT_EQ(find<CalendarEntryOptionValue>("calendar-entry-repeat")->text(), s.calendarRepeatGeneric())
        << "a rule no option shows is named as the schedule's own";

    // The title is emptied by typing, so the form itself holds the empty value when submit is
    // pressed.
    clearField(find("calendar-entry-title"));
    entryClick(find("calendar-entry-submit"));
    ASSERT_TRUE(test::waitUntil([&] {
        auto *title = find<VexoTextField>("calendar-entry-title");
        return title && title->options().errorText == s.calendarTitleRequired();
    }, 3000));
    EXPECT_EQ(page->validationMessage(), s.calendarTitleRequired());
    EXPECT_TRUE(putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "r")).isEmpty());

    typeInto(find("calendar-entry-title"), QStringLiteral("Standup 2"));
    entryClick(find("calendar-entry-submit"));
    VexoDialogRoute *scope = route("calendar-modify-scope-dialog");
    ASSERT_TRUE(scope);
    entryClick(scope->findChild<VexoButton *>(QStringLiteral("calendar-modify-cancel")));
    // A cancelled question ends the saving state but not the editing, so the typed title stays in
    // the form and the second submit can send it.
    ASSERT_TRUE(test::waitUntil([&] { return !page->isSaving(); }, 3000));
    EXPECT_TRUE(page->isEditing());
    EXPECT_TRUE(putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "r")).isEmpty());
    EXPECT_EQ(changed, 0);

    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-submit"); }, 3000));
    entryClick(find("calendar-entry-submit"));
    // As after the escaped question in the composer's test, the first question may still exist as
    // a closed route, so the open one is searched for.
    scope = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (VexoDialogRoute *r : window->findChildren<VexoDialogRoute *>(QStringLiteral("calendar-modify-scope-dialog")))
            if (!r->isClosed())
                scope = r;
        return scope != nullptr;
    }, 3000));
    entryClick(scope->findChild<VexoButton *>(QStringLiteral("calendar-modify-this-only")));
    QList<gateway::GatewayRequest> updates;
    ASSERT_TRUE(test::waitUntil([&] {
        updates = putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "r"));
        return !updates.isEmpty();
    }, 8000));
    // Changing just this occurrence is sent as modifyType 1, against the 3 for the whole series.
    EXPECT_EQ(updates.first().queryValue("modifyType"), "1");
    const QJsonObject body = updates.first().bodyObject();
    EXPECT_EQ(body.value("title").toString(), "Standup 2");
    EXPECT_EQ(body.value("repeatTime").toArray(), QJsonArray{"2"});
    EXPECT_EQ(body.value("repeatUnit").toString(), "W");
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }, 5000));
    EXPECT_EQ(changed, 1);
}

// Cancelling the form drops every change and shows the detail again.
TEST_F(CalendarEntryPageTest, CancellingTheEditFormRestoresTheSchedule)
{
    // Type 2 keeps its length in the data object, which the form shows as a field for the sport's
    // duration.
    const QJsonObject wire = entryWire("c", {{"type", 2}, {"title", "Run"}, {"data", QJsonObject{{"duration", 60}}}});
    setSchedules({wire});
    open(entrySchedule(wire));
    ASSERT_TRUE(waitLoaded());
    find<CalendarEntryPage>(QString())->startEditing();
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-sport-duration"); }, 3000));
    typeInto(find("calendar-entry-title"), QStringLiteral("Swim"));
    entryClick(find("calendar-entry-kind-train"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-train-number"); }, 3000));
    // Both the title and the type have been changed by now; train is type 5. Without this check
    // the restored values below could simply be values that had not changed.
    EXPECT_EQ(page->form().scheduleType(), 5);
    entryClick(find("calendar-entry-cancel-edit"));
    ASSERT_TRUE(test::waitUntil([&] { return !page->isEditing() && find("calendar-entry-edit"); }, 3000));
    EXPECT_EQ(page->form().title, "Run");
    EXPECT_EQ(page->form().scheduleType(), 2);
    // Switching to train replaced the fields of the sport, so its 60 minutes have to come back
    // from the loaded schedule and not from what the form still held.
    EXPECT_EQ(page->form().sportDurationMinutes(), 60);
    EXPECT_TRUE(putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "c")).isEmpty());
}

// A meeting's notes are picked from the user's meetings the stand-in lists: the picker starts
// from the schedule's links and the save sends the new list.
TEST_F(CalendarEntryPageTest, TheMeetingNotesPickerReplacesTheLinkedMeetings)
{
    // The meetings are stored through a control request, as setSchedules does for schedules. This
    // one is an ASSERT, since the picker would have nothing to list without them.
    HttpManager control([this] { return config(); }, {});
    const HttpResult stored = run(control.post(
        QStringLiteral("/__control/meeting/store"),
        {.data = QJsonValue(QJsonObject{{"userId", userId},
                                        {"meetings", QJsonArray{QJsonObject{{"meetingId", "m1"}, {"title", "Kickoff"},
                                                                            {"createdAt", "2026-03-01 10:00:00"}},
                                                                QJsonObject{{"meetingId", "m2"}, {"title", "Review"},
                                                                            {"createdAt", "2026-03-02 10:00:00"}}}}})}));
    ASSERT_TRUE(stored.ok());
    const QJsonObject wire = entryWire("m", {{"type", 1},
                                             {"icon", "![icon](Meeting)"},
                                             {"data", QJsonObject{{"meetingList", QJsonArray{QJsonObject{
                                                                      {"meetingId", "m1"}, {"meetingTitle", "Kickoff"}}}}}}});
    setSchedules({wire});
    open(entrySchedule(wire));
    ASSERT_TRUE(waitLoaded());
    find<CalendarEntryPage>(QString())->startEditing();
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-meeting-summary"); }, 3000));
    const S s = S::of(messages);
    EXPECT_EQ(find<CalendarEntryOptionValue>("calendar-entry-meeting-summary")->text(), s.calendarSelectedCount(1));
    entryClick(find("calendar-entry-meeting-summary"));
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-meeting-picker-m2"); }, 5000));
    if (const QByteArray folder = qgetenv("VEXO_CALENDAR_SNAPSHOT"); !folder.isEmpty())
        window->grab().save(QStringLiteral("%1/meeting-picker.png").arg(QString::fromLocal8Bit(folder)));
    // A click on a meeting switches its mark. Kickoff starts marked because the schedule links to
    // it, so marking Review and unmarking Kickoff leaves one, the number on the done button.
    entryClick(find("calendar-entry-meeting-picker-m2"));
    entryClick(find("calendar-entry-meeting-picker-m1"));
    auto *done = find<VexoButton>("calendar-entry-meeting-picker-done");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->label(), s.calendarDoneWithCount(1));
    entryClick(done);
    ASSERT_TRUE(test::waitUntil([&] {
        return page->form().meetingReferences.size() == 1 && page->form().meetingReferences.first().meetingId == "m2";
    }, 3000));
    // The title comes from the stored meeting, because the schedule itself had no link to Review.
    EXPECT_EQ(page->form().meetingReferences.first().meetingTitle, "Review");
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-submit"); }, 3000));
    entryClick(find("calendar-entry-submit"));
    QList<gateway::GatewayRequest> updates;
    ASSERT_TRUE(test::waitUntil([&] {
        updates = putsIn(gateway().requestsTo(CalendarService::kSchedulePath + "m"));
        return !updates.isEmpty();
    }, 8000));
    const QJsonArray sent = updates.first().bodyObject().value("data").toObject().value("meetingList").toArray();
    ASSERT_EQ(sent.size(), 1);
    // Compares the whole object, so an extra key in the request would fail too. The parentheses
    // keep the commas inside the braces from being read as separate arguments of the macro.
    EXPECT_EQ(sent.at(0).toObject(), (QJsonObject{{"meetingId", "m2"}, {"meetingTitle", "Review"}}));
}

// A schedule created on a day outside the period on screen takes the page there: the day view goes
// to that day with the new schedule open in its drawer, the month view to that month; one inside
// the period leaves the page where it is.
TEST_F(CalendarEntryPageTest, ASchedulesCreatedInAnotherPeriodTakesThePageThere)
{
    const struct
    {
        const char *name;
        CalendarRangeView view;
        const char *pick; // the start date chosen in the composer, a month on when set
        QDate shownDay;
    } cases[] = {
        {"day view, next month", CalendarRangeView::day, "2026-04-16", QDate(2026, 4, 16)},
        {"month view, next month", CalendarRangeView::month, "2026-04-16", QDate(2026, 4, 16)},
        {"day view, the same day", CalendarRangeView::day, nullptr, QDate(2026, 3, 5)},
    };
    // Numbers the titles over the rounds, so "Offsite 2" cannot be mistaken for the schedule an
    // earlier round created.
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round in a new window, which deletes the calendar of the round before, and
        // the empty list below removes the schedule it had created.
        makeWindow(QStringLiteral("en"), QStringLiteral("US"), VexoBrightness::light);
        setSchedules({});
        CalendarPage::Options options;
        options.now = [] { return entryAt(2026, 3, 5, 10, 10); };
        auto *calendar = new CalendarPage(providers, std::move(options), window.get());
        window->layout()->addWidget(calendar);
        calendar->changeView(c.view);
        QCoro::waitFor(calendar->load());
        entryClick(window->findChild<QWidget *>(QStringLiteral("calendar-create")));
        // The route goes once it has closed, so it is watched, not held.
        QPointer<VexoDialogRoute> dialog = composerRoute(window.get());
        ASSERT_TRUE(dialog);
        QPointer<CalendarEventComposer> composer = dialog->findChild<CalendarEventComposer *>();
        ASSERT_TRUE(composer);
        const QString title = QStringLiteral("Offsite %1").arg(++round);
        typeInto(dialog->findChild<QWidget *>(QStringLiteral("m03-create-event-title-field")), title);
        // Without a date to pick, the composer keeps the proposed day, 5 March, which is the day
        // already on screen.
        if (c.pick) {
            entryClick(dialog->findChild<QWidget *>(QStringLiteral("m03-composer-start-date")));
            QWidget *dates = nullptr;
            ASSERT_TRUE(test::waitUntil([&] {
                dates = find(QStringLiteral("m03-create-date-picker-next"));
                return dates != nullptr;
            }, 3000));
            // One step takes the picker from March to April; the cell of 16 April is then waited
            // for under its own date before it is clicked.
            entryClick(dates);
            QWidget *day = nullptr;
            ASSERT_TRUE(test::waitUntil([&] {
                day = find(QStringLiteral("m03-create-date-picker-") + QLatin1String(c.pick));
                return day != nullptr;
            }, 3000));
            entryClick(day);
            ASSERT_TRUE(test::waitUntil([&] { return composer->form().start().date() == c.shownDay; }, 3000));
        }
        entryClick(composer->saveButton());
        // The dialog counts as gone both when it is closed and when it has been deleted, and the
        // page must have moved to the expected day as well.
        ASSERT_TRUE(test::waitUntil([&] {
            return (!dialog || dialog->isClosed()) && calendar->selectedDate().date() == c.shownDay;
        }, 8000))
            << calendar->selectedDate().toString().toStdString();
        EXPECT_EQ(calendar->view(), c.view);
        EXPECT_EQ(calendar->displayedMonth(), QDate(c.shownDay.year(), c.shownDay.month(), 1));
        // The day view opens the new schedule in its drawer. The month view is checked
        // differently: a visible widget whose accessible name is the schedule's title has to be in
        // the month shown.
        if (c.view == CalendarRangeView::day) {
            ASSERT_TRUE(test::waitUntil([&] {
                return calendar->selectedSchedule() && calendar->selectedSchedule()->title == title;
            }, 8000)) << "the new schedule is found and opened";
            EXPECT_EQ(calendar->selectedSchedule()->startTime.date(), c.shownDay);
            EXPECT_TRUE(calendar->drawerOpen());
        } else {
            ASSERT_TRUE(test::waitUntil([&] {
                const QList<QWidget *> shown = calendar->monthView()->findChildren<QWidget *>();
                return std::ranges::any_of(shown, [&](QWidget *w) {
                    return w->accessibleName() == title && w->isVisibleTo(calendar);
                });
            }, 8000)) << "the month shown holds it";
        }
    }
}
