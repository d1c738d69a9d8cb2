#include "i18n/app_localization_delegate.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "pages/connector/connector_detail_pane.h"
#include "pages/connector/connector_page.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_endpoints.h"
#include "services/connector/connector_status_copy.h"
#include "tests/ui/connector/connector_flow_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/connector_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// The connector page in a themed window, on the stand-in's connector service through a real app
// list and sign-in on a manual clock; the browser only records its address.
class ConnectorPageTest : public ConnectorFlowFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, because signInWithConnectors() signs the user in and hands http()
        // to both the app list and the sign-in service.
        ConnectorFlowFixture::SetUp();
        signInWithConnectors(QStringLiteral("40031"));
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        // Built with the window as parent, the layout installs itself there and is deleted with
        // it; open() reaches it through window->layout().
        new QVBoxLayout(window.get());
    }

    void TearDown() override
    {
        // The window takes the page with it, and a page that goes ends its running authorisation.
        // That has to happen while the HTTP side of the base is still up.
        window.reset();
        HttpManagerFixture::TearDown();
    }

    // The window takes that language's texts and direction, as the window root gives them.
    void speak(const QString &language, const QString &region)
    {
        const InterfaceLocale locale = InterfaceLocale::fromSubtags(language, region);
        // Loads into the fixture's own facility, on which the scope below is built. A later load
        // into it followed by notifyChanged() therefore switches the language of a page that is
        // already open.
        AppLocalizationDelegate().load(facility, locale);
        new WindowTextsScope(window.get(), facility); // owned by the window
        window->setLayoutDirection(layoutDirectionOf(locale));
    }

    void open()
    {
        // The app list and the focus cell are handed over here, so a test that replaces apps has
        // to open a new page to see it. The sign-in service is fetched through the lambda instead.
        // The window is the parent and owns the page.
        page = new ConnectorPage({apps, [this] { return oauth; }, focus}, window.get());
        window->layout()->addWidget(page);
        page->show(); // the layout would show it only on a later turn
        window->resize(1000, 640);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Waits for the list view alone, so a load that fails or comes back empty times out here.
    // Tests of those outcomes call open() and wait for their own view.
    void openOnTheList()
    {
        open();
        ASSERT_TRUE(waitUntil([&] { return page->view() == ConnectorPage::View::list; }));
    }

    // The shown widget of that name: rebuilt rows leave hidden ones behind until deferred deletion.
    template<class T = QWidget>
    T *shown(const QString &name) const
    {
        // The type is part of the lookup. The name connector-page-row-end- plus a code belongs to
        // a button, a status text or a spinner, depending on the app's state, and asking for the
        // wrong one gives null.
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    // A connected app has a row in both groups, so the group is part of the name: "connected" and
    // gmail give connector-page-row-connected-gmail.
    QWidget *row(const char *group, const QString &code) const
    {
        return shown(QStringLiteral("connector-page-row-%1-%2").arg(QLatin1String(group), code));
    }
    // The codes of a group's rows, top to bottom.
    QStringList groupCodes(const char *group) const
    {
        // The prefix both selects the group and is cut off to get the code: with "all",
        // connector-page-row-all-notion yields notion.
        const QString prefix = QStringLiteral("connector-page-row-%1-").arg(QLatin1String(group));
        QList<QWidget *> rows;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(window.get()))
                rows.append(w);
        // findChildren() follows the order of the child objects, which need not be the order on
        // screen. y() is relative to the parent, so the comparison holds for rows that share one.
        std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
        QStringList codes;
        for (QWidget *w : rows)
            codes.append(w->objectName().mid(prefix.size()));
        return codes;
    }
    // A section that is not shown gives an empty string, so a comparison with the expected title
    // fails cleanly instead of dereferencing null.
    QString sectionTitle(const char *group) const
    {
        auto *label = shown<VexoText>(QStringLiteral("connector-page-section-") + QLatin1String(group));
        return label ? label->text() : QString();
    }
    // Null when the row ends in a status text or a spinner instead of a button.
    VexoButton *rowButton(const QString &code) const
    {
        return shown<VexoButton>(QStringLiteral("connector-page-row-end-") + code);
    }
    VexoButton *detailAction() const { return page->detail()->actionButton(); }
    // Empty when the detail shows no notice, which is how a test checks that a notice does not
    // follow the selection to another app.
    QString noticeTitle() const
    {
        auto *banner = shown<VexoBanner>(QStringLiteral("connector-detail-notice"));
        return banner ? banner->titleText()->text() : QString();
    }
    // Looks through the whole window by label, so it suits labels found only in a dialog.
    // ConnectorDisconnectTest searches inside its own route instead.
    VexoButton *dialogButton(const QString &label) const { return ConnectorFlowFixture::dialogButton(*window, label); }
    // Starts the detail's authorisation of that app and waits for the browser.
    void startConnecting(const QString &code)
    {
        page->select(code);
        ASSERT_NE(detailAction(), nullptr);
        QTest::mouseClick(detailAction(), Qt::LeftButton);
        // The session must exist before browserCompletes() can settle it, hence the wait for its
        // id. opened is not cleared here: on a second sign-in in the same test its half of the
        // condition already holds unless the test clears the list first.
        ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() && !oauth->sessionId().isEmpty(); }));
    }

    // Declared before the window and so destroyed after it, since the texts scope inside the
    // window is built on this facility.
    MessageFacility facility;
    std::unique_ptr<QWidget> window;
    // Owned by the window. Null until the first open(), so a loop may start with delete page on
    // its first pass too.
    ConnectorPage *page = nullptr;
};

TEST_F(ConnectorPageTest, GroupsTheConnectedAppsAboveAllAppsWithTheirCounts)
{
    openOnTheList();
    // The default texts are what the page shows as long as speak() was not called; tests that call
    // it compare with S::of(facility) instead.
    const S s;
    EXPECT_EQ(sectionTitle("connected"), s.connectorConnectedSection(1));
    EXPECT_EQ(sectionTitle("all"), s.connectorAllSection(6));
    // Only a full connection counts here: slack (partial) and notion (action required) stay under
    // all apps. Gmail is listed in both groups, so the counts are 1 and 6, not 1 and 5.
    EXPECT_EQ(groupCodes("connected"), QStringList{"gmail"});
    EXPECT_EQ(groupCodes("all"), (QStringList{"gmail", "google_calendar", "notion", "slack", "github", "jira"}));
    // The connected group comes first.
    EXPECT_LT(row("connected", "gmail")->y(), row("all", "gmail")->y());
}

TEST_F(ConnectorPageTest, EachAppShowsItsStatusInTheListAndItsActionInTheDetail)
{
    openOnTheList();
    const S s;
    // The row and the detail are checked separately because they can differ: slack, with partial
    // permissions, offers Connect in its row but finishing the authorisation in its detail.
    const struct
    {
        const char *code;
        std::optional<QString> rowButton; // none: the row shows the status text instead
        // The detail's status dot. In these cases it and the heading exclude each other: an app
        // that is not connected shows the connect heading, the others show the dot.
        std::optional<QString> status;
        std::optional<QString> heading;
        QString action;
    } cases[] = {
        {"gmail", std::nullopt, s.connectorStatusConnected(), std::nullopt, s.connectorReauthorize()},
        {"google_calendar", s.connectorStatusConnect(), std::nullopt, s.connectorConnectTitle("Google Calendar"),
         s.connectorAuthorizeCta()},
        {"notion", s.connectorReauthorize(), s.connectorStatusActionRequired(), std::nullopt, s.connectorReauthorize()},
        {"slack", s.connectorStatusConnect(), s.connectorStatusPartial(), std::nullopt, s.connectorSupplementAuthorize()},
        {"github", s.connectorStatusConnect(), std::nullopt, s.connectorConnectTitle("GitHub"), s.connectorAuthorizeCta()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        VexoButton *button = rowButton(code);
        auto *text = shown<VexoText>(QStringLiteral("connector-page-row-end-") + code);
        // A missing button becomes nullopt, so one comparison catches an absent button, an
        // unexpected one and a wrong label.
        EXPECT_EQ(button ? std::optional(button->label()) : std::nullopt, c.rowButton);
        if (!c.rowButton) {
            EXPECT_EQ(text ? text->text() : QString(), s.connectorStatusConnected());
        }

        // The click lands near the row's corner, away from the button at its end, which would take
        // the click itself. The "all" group is used because every app of the table has a row
        // there.
        QTest::mouseClick(row("all", code), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(page->selectedAppCode(), code);
        auto *status = shown<VexoStatusDot>(QStringLiteral("connector-detail-status"));
        EXPECT_EQ(status ? std::optional(status->labelText()->text()) : std::nullopt, c.status);
        auto *heading = shown<VexoText>(QStringLiteral("connector-detail-heading"));
        EXPECT_EQ(heading ? std::optional(heading->text()) : std::nullopt, c.heading);
        ASSERT_NE(detailAction(), nullptr);
        EXPECT_EQ(detailAction()->label(), c.action);
        EXPECT_FALSE(detailAction()->isDisabled());
    }
}

// The composer's panel writes the app into the focused-app cell and then opens the page; the page
// shows that app, whether the list is there already or still loading, and empties the cell.
TEST_F(ConnectorPageTest, OpensOnTheFocusedAppAndClearsTheRequest)
{
    const struct
    {
        const char *name;
        std::optional<QString> focused;
        bool listLoadedFirst;
        QString expected;
    } cases[] = {
        {"focused, list still loading", QStringLiteral("notion"), false, QStringLiteral("notion")},
        {"focused, list loaded", QStringLiteral("jira"), true, QStringLiteral("jira")},
        {"no focus", std::nullopt, true, QStringLiteral("gmail")},
        {"an app the list lacks", QStringLiteral("dropbox"), false, QStringLiteral("gmail")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An open page reacts to the focus cell and empties it, so the old page has to go before
        // the next request is written or it would take that request itself.
        delete page;
        apps = std::make_shared<ConnectorAppsNotifier>(http());
        // Runs the load to its end, so the page finds a finished list. In the other cases loading
        // is left to the opening of the page, and the request has to survive until the apps
        // arrive.
        if (c.listLoadedFirst)
            run(apps->build());
        // Written before the page exists, so the page must read the cell's present value when it
        // opens and cannot rely on a change signal alone.
        focus->setState(c.focused);
        openOnTheList();
        // Holds for dropbox as well: a request that matches no app is dropped, and the selection
        // falls to gmail just as it does without a request.
        EXPECT_EQ(focus->state(), std::nullopt);
        EXPECT_EQ(page->selectedAppCode(), c.expected);
        ASSERT_TRUE(page->detail()->app());
        EXPECT_EQ(page->detail()->app()->code, c.expected);
        auto *name = shown<VexoText>(QStringLiteral("connector-detail-name"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), apps->app(c.expected)->displayName);
    }
    // A request made while the page is open moves the selection too.
    focus->setState(QStringLiteral("slack"));
    // Checked without any waiting, so a page with a loaded list has to handle the request within
    // setState() itself.
    EXPECT_EQ(page->selectedAppCode(), QStringLiteral("slack"));
    EXPECT_EQ(focus->state(), std::nullopt);
}

TEST_F(ConnectorPageTest, ConnectingWaitsInTheBrowserThenShowsTheAppConnected)
{
    openOnTheList();
    const S s;
    startConnecting(QStringLiteral("google_calendar"));
    EXPECT_EQ(page->connectingAppCode(), QStringLiteral("google_calendar"));
    EXPECT_EQ(noticeTitle(), s.connectorWaitingTitle());
    EXPECT_EQ(detailAction()->label(), s.connectorWaitingCta());
    EXPECT_TRUE(detailAction()->isDisabled());
    ASSERT_NE(page->detail()->cancelButton(), nullptr);
    EXPECT_EQ(page->detail()->cancelButton()->label(), s.commonCancel());
    // While the app is being connected, a spinner under the same object name takes the place of
    // its row button.
    EXPECT_NE(shown<VexoSpinner>(QStringLiteral("connector-page-row-end-google_calendar")), nullptr);

    // One authorisation at a time: another app's buttons are off.
    ASSERT_NE(rowButton("slack"), nullptr);
    EXPECT_TRUE(rowButton("slack")->isDisabled());
    // Both ways in are tried. The direct connectApp() call passes no button, so a disabled button
    // alone would not stop it; the page has to refuse a second authorisation itself.
    QTest::mouseClick(rowButton("slack"), Qt::LeftButton);
    (void)page->connectApp(*apps->app("slack"));
    EXPECT_EQ(sessionsCreated("slack"), 0);
    page->select(QStringLiteral("slack"));
    EXPECT_TRUE(detailAction()->isDisabled());
    // Back to the app being connected, because noticeTitle() reads the notice of the selected app.
    page->select(QStringLiteral("google_calendar"));

    // Settles the session at the gateway only. The page hears of it at the next poll, which
    // nextCheck() brings about by advancing the manual clock.
    browserCompletes(QStringLiteral("success"));
    nextCheck();
    ASSERT_TRUE(waitUntil([&] { return noticeTitle() == s.connectorJustConnectedTitle(); }));
    EXPECT_FALSE(page->connectingAppCode());
    EXPECT_EQ(apps->app("google_calendar")->connectionStatus(), ConnectorConnectionStatus::connected);
    EXPECT_EQ(apps->app("google_calendar")->accountId, kBrowserAccount);
    // Gmail and the new app make two. The list is awaited apart from the notice, so the test does
    // not depend on both changing in the same turn.
    ASSERT_TRUE(waitUntil([&] { return sectionTitle("connected") == s.connectorConnectedSection(2); }));
    EXPECT_EQ(groupCodes("connected"), (QStringList{"gmail", "google_calendar"}));
    EXPECT_EQ(detailAction()->label(), s.connectorReauthorize());
    EXPECT_FALSE(rowButton("slack")->isDisabled());
}

TEST_F(ConnectorPageTest, HowTheAuthorisationEndsDecidesTheNotice)
{
    openOnTheList();
    const S s;
    const struct
    {
        const char *name;
        // Runs once the session is waiting. The two outcomes set at the gateway need a poll to
        // reach the page, while cancelling acts on the page directly and needs none.
        std::function<void()> end;
        QString notice;
    } cases[] = {
        {"the session failed", [&] { browserCompletes(QStringLiteral("failed")); nextCheck(); }, s.connectorAuthorizeFailed()},
        {"the session expired", [&] { browserCompletes(QStringLiteral("expired")); nextCheck(); }, s.connectorAuthorizeFailed()},
        {"the user cancelled", [&] { QTest::mouseClick(page->detail()->cancelButton(), Qt::LeftButton); },
         s.connectorCancelledTitle()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the address of the previous case would already satisfy startConnecting()'s
        // wait for the browser.
        opened.clear();
        startConnecting(QStringLiteral("notion"));
        c.end();
        ASSERT_TRUE(waitUntil([&] { return !page->connectingAppCode(); }));
        EXPECT_EQ(noticeTitle(), c.notice);
        EXPECT_FALSE(oauth->isRunning());
        // The app keeps its status and can be authorised again.
        EXPECT_EQ(apps->app("notion")->connectionStatus(), ConnectorConnectionStatus::actionRequired);
        EXPECT_EQ(detailAction()->label(), s.connectorReauthorize());
        EXPECT_FALSE(detailAction()->isDisabled());
        // The notice belongs to that app alone.
        page->select(QStringLiteral("jira"));
        EXPECT_EQ(noticeTitle(), QString());
        // The notice is kept per app and not cleared when the selection moves away, so it is back
        // once notion is selected again.
        page->select(QStringLiteral("notion"));
        EXPECT_EQ(noticeTitle(), c.notice);
    }
}

// No browser could be opened: the page says so (not "authorisation failed"), offers the address,
// and the session still finishes once the user signs in with a browser of their own.
TEST_F(ConnectorPageTest, WithoutABrowserItSaysSoOffersTheAddressAndStillConnects)
{
    openOnTheList();
    const S s;
    // The launcher reads this flag at each call, so setting it after the service was built is
    // enough. It records the address before returning false, which is why startConnecting() still
    // completes.
    browserOpens = false;
    startConnecting(QStringLiteral("google_calendar"));
    ASSERT_TRUE(waitUntil([&] { return noticeTitle() == s.connectorBrowserUnavailableTitle(); })) << noticeTitle().toStdString();
    EXPECT_NE(noticeTitle(), s.connectorAuthorizeFailed());
    // The failed launch does not end the authorisation; the app still counts as connecting and the
    // session goes on being polled.
    EXPECT_EQ(page->connectingAppCode(), QStringLiteral("google_calendar"));
    VexoButton *copy = page->detail()->copyAddressButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisibleTo(window.get()));
    EXPECT_EQ(copy->label(), s.connectorCopyAddress());
    // Emptied first, so that text left on the clipboard from before cannot pass for the result of
    // this click.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), opened.first().toString());
    ASSERT_NE(page->detail()->cancelButton(), nullptr);

    // Stands for the user signing in with the copied address: the session is still open, so the
    // next poll finds the success.
    browserCompletes(QStringLiteral("success"));
    nextCheck();
    ASSERT_TRUE(waitUntil([&] { return noticeTitle() == s.connectorJustConnectedTitle(); }));
    EXPECT_EQ(apps->app("google_calendar")->connectionStatus(), ConnectorConnectionStatus::connected);
    EXPECT_EQ(page->detail()->copyAddressButton(), nullptr);
}

TEST_F(ConnectorPageTest, AnAppWithoutAProviderFailsWithoutOpeningTheBrowser)
{
    openOnTheList();
    ConnectorApp broken = *apps->app("github");
    // The change is made to a copy, so the list's own github keeps its provider. Two blanks are
    // not an empty string, so the case holds only if a blank provider counts as missing.
    broken.provider = QStringLiteral("  ");
    // run() takes the call to its end, so the checks below need no waiting.
    run(page->connectApp(broken));
    EXPECT_EQ(noticeTitle(), S().connectorAuthorizeFailed());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(page->connectingAppCode());
}

TEST_F(ConnectorPageTest, IncompletePermissionsMarkTheAppPartialAndOfferToFinish)
{
    const S s;
    for (const bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "continue" : "later");
        delete page;
        openOnTheList();
        // Sessions are counted by provider, which for jira is atlassian, and the gateway's record
        // runs on through both passes. The first pass goes from 0 to 1; the second starts at 1,
        // reaches 2 with the first sign-in and 3 when the user continues.
        const qsizetype before = sessionsCreated("atlassian");
        startConnecting(QStringLiteral("jira"));
        browserCompletes(QStringLiteral("partial"));
        nextCheck();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(s.connectorIncompletePermissionsContinue()) != nullptr; }));
        // The partial link and its account are already in the app list while the question is still
        // open, so they do not depend on the answer.
        EXPECT_EQ(apps->app("jira")->connectionStatus(), ConnectorConnectionStatus::partial);
        EXPECT_EQ(apps->app("jira")->accountId, kBrowserAccount);

        QTest::mouseClick(dialogButton(finish ? s.connectorIncompletePermissionsContinue()
                                              : s.connectorIncompletePermissionsLater()),
                          Qt::LeftButton);
        if (finish) {
            ASSERT_TRUE(waitUntil([&] { return sessionsCreated("atlassian") == before + 2; }));
            EXPECT_EQ(page->connectingAppCode(), QStringLiteral("jira"));
            EXPECT_EQ(noticeTitle(), s.connectorWaitingTitle());
            // Continuing started a second session that nobody completes; cancelling ends it before
            // the test does.
            page->cancelConnect();
            ASSERT_TRUE(waitUntil([&] { return !page->connectingAppCode(); }));
        } else {
            // Putting it off shows the same notice as a cancelled sign-in, yet the app stays
            // partial: its action still offers to finish the permissions, and no further session
            // was created.
            ASSERT_TRUE(waitUntil([&] { return noticeTitle() == s.connectorCancelledTitle(); }));
            EXPECT_EQ(sessionsCreated("atlassian"), before + 1);
            EXPECT_EQ(detailAction()->label(), s.connectorSupplementAuthorize());
        }
    }
}

TEST_F(ConnectorPageTest, LeavingThePageAbandonsItsAuthorisation)
{
    openOnTheList();
    startConnecting(QStringLiteral("notion"));
    delete page;
    page = nullptr;
    // Read right after the delete, so the page's destruction itself has to stop the sign-in, not
    // some later turn of the event loop.
    EXPECT_FALSE(oauth->isRunning());
    // The session succeeds at the gateway after the page has gone. With no timer left to poll for
    // it, the app list must not change.
    browserCompletes(QStringLiteral("success"));
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // nextCheck() would wait for a timer that must not exist here, so the clock is advanced
    // directly. The real 100 ms after it give a stray reply time to arrive and show up in the
    // status.
    clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
    QTest::qWait(100);
    EXPECT_EQ(apps->app("notion")->connectionStatus(), ConnectorConnectionStatus::actionRequired);
}

TEST_F(ConnectorPageTest, AListThatFailsToLoadOffersARetry)
{
    const QString token = userToken;
    // Each change of userToken is followed by refreshHeaderCache(), so that the next request goes
    // out with the new token.
    userToken = QStringLiteral("revoked-token");
    http().refreshHeaderCache();
    // open() and not openOnTheList(), because this load is meant to fail and the list view would
    // not come.
    open();
    EXPECT_EQ(page->view(), ConnectorPage::View::loading);
    EXPECT_NE(shown(QStringLiteral("connector-page-loading")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->view() == ConnectorPage::View::failed; }));
    auto *retry = shown<VexoButton>(QStringLiteral("connector-page-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label(), S().commonRetry());

    userToken = token;
    http().refreshHeaderCache();
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->view() == ConnectorPage::View::list; }));
    // After the retry the default selection is made as on a first successful load.
    EXPECT_EQ(page->selectedAppCode(), QStringLiteral("gmail"));
}

// The window's language changes while the page is shown: the header, the groups, the rows and the
// detail speak the new one at once, and so does a failed list's retry.
TEST_F(ConnectorPageTest, FollowsALiveLanguageSwitch)
{
    speak(QStringLiteral("zh"), QStringLiteral("CN"));
    openOnTheList();
    page->select(QStringLiteral("github"));
    const QString zhAll = S::of(facility).connectorAllSection(6);
    EXPECT_EQ(sectionTitle("all"), zhAll);

    // Loading replaces the texts in the facility the window already uses, and notifyChanged()
    // tells the page to take them. The checks follow without waiting, so the switch has to be
    // complete when that call returns.
    AppLocalizationDelegate().load(facility, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
    WindowTextsScope::of(window.get())->notifyChanged();
    const S en = S::of(facility);
    // Guards the test itself: if both languages had the same text here, the section check below
    // would pass without any switch.
    ASSERT_NE(en.connectorAllSection(6), zhAll);
    EXPECT_EQ(sectionTitle("connected"), en.connectorConnectedSection(1));
    EXPECT_EQ(sectionTitle("all"), en.connectorAllSection(6));
    ASSERT_NE(rowButton(QStringLiteral("github")), nullptr);
    EXPECT_EQ(rowButton(QStringLiteral("github"))->label(), en.connectorStatusConnect());
    auto *status = shown<VexoText>(QStringLiteral("connector-page-row-end-gmail"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), en.connectorStatusConnected());
    ASSERT_NE(detailAction(), nullptr);
    EXPECT_EQ(detailAction()->label(),
              connectorDetailCopy(ConnectorConnectionStatus::disconnected, QStringLiteral("GitHub"), en).actionLabel);
    EXPECT_EQ(page->selectedAppCode(), QStringLiteral("github"));
    auto *title = shown<VexoText>(QStringLiteral("connector-page-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), en.navConnectors());

    // Found with findChild() and not shown(), because the failed view is hidden while the list is
    // up. Its texts must follow the switch all the same, or a later failure would show the old
    // language.
    auto *retry = window->findChild<VexoButton *>(QStringLiteral("connector-page-retry"));
    auto *failed = window->findChild<VexoEmptyState *>(QStringLiteral("connector-page-failed"));
    ASSERT_NE(retry, nullptr);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(retry->label(), en.commonRetry());
    EXPECT_EQ(failed->titleText()->text(), en.commonErrorGeneric());
}

TEST_F(ConnectorPageTest, AnEmptyListSaysSoAndDropsTheFocusRequest)
{
    // Replaces this user's apps at the gateway before the page loads them, so the request succeeds
    // with no entries and ends in the empty view, not the failed one.
    gateway().areaState<gateway::ConnectorState>().appsByUser.insert(userId, {});
    focus->setState(QStringLiteral("gmail"));
    open();
    ASSERT_TRUE(waitUntil([&] { return page->view() == ConnectorPage::View::empty; }));
    auto *empty = shown<VexoEmptyState>(QStringLiteral("connector-page-empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->titleText()->text(), S().composerConnectorsEmpty());
    EXPECT_FALSE(page->selectedAppCode());
    // Dropped although there was nothing to match it with. Left in the cell, the request would be
    // taken up by whichever page opens next.
    EXPECT_EQ(focus->state(), std::nullopt);
}

// The shell paints the window's background itself, in the theme's colour: the list must let it
// show through rather than fill in the default palette (light grey under the dark theme).
TEST_F(ConnectorPageTest, TheListLetsTheWindowsBackgroundShowThrough)
{
    class PaintedBackground : public QWidget
    {
    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(200, 0, 0)); }
    };
    auto *ground = new PaintedBackground;
    window->layout()->addWidget(ground);
    // Built by hand instead of through open(), because the page's parent has to be the painted
    // widget and not the window.
    page = new ConnectorPage({apps, [this] { return oauth; }, focus}, ground);
    auto *column = new QVBoxLayout(ground);
    // Without margins the page covers the whole painted widget, so red seen inside the list has
    // come through the list and not from a border around it.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    window->resize(1000, 640);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(waitUntil([&] { return page->view() == ConnectorPage::View::list; }));
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    auto *list = shown(QStringLiteral("connector-page-list"));
    ASSERT_NE(list, nullptr);
    const QImage drawn = window->grab().toImage();
    // Below the last row, at the bottom of the list.
    const QPoint free = list->mapTo(window.get(), QPoint(list->width() / 2, list->height() - 8));
    // Compared exactly: a fill by the list, or by anything between it and the painted widget,
    // would replace the red at this point.
    EXPECT_EQ(QColor(drawn.pixel(free)), QColor(200, 0, 0));
}

TEST_F(ConnectorPageTest, ArabicMirrorsTheListAndTheDetail)
{
    speak(QStringLiteral("ar"), QStringLiteral("AE"));
    openOnTheList();
    const S s = S::of(facility);
    EXPECT_EQ(sectionTitle("all"), s.connectorAllSection(6));
    // The list stands at the right edge, the detail to its left.
    auto *list = shown(QStringLiteral("connector-page-list"));
    ASSERT_NE(list, nullptr);
    // Both left edges are mapped to the window, as positions relative to different parents could
    // not be compared.
    EXPECT_GT(list->mapTo(window.get(), QPoint(0, 0)).x(), page->detail()->mapTo(window.get(), QPoint(0, 0)).x());
    // Saving a picture is optional: with the variable unset or empty nothing is written, and the
    // result of the test does not depend on it.
    const QByteArray dir = qgetenv("VEXO_CONNECTOR_SNAPSHOT");
    if (!dir.isEmpty())
        window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/connector-page-ar_AE.png"));
}


// The detail's status dot stands at the start of its label: at the right in Arabic, also when the
// window turns right to left with the page open, and at the left otherwise.
TEST_F(ConnectorPageTest, TheDetailsStatusDotStandsAtTheStartOfItsLabel)
{
    const struct
    {
        const char *language;
        const char *region;
        bool turnedArabicLater;
        bool dotAtTheRight;
    } cases[] = {
        { "ar", "AE", false, true },
        { "en", "US", true, true },
        { "en", "US", false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.turnedArabicLater ? " turned right to left" : ""));
        // Each case gets a window of its own, replacing the one from SetUp(), so no direction,
        // texts scope or page carries over from the case before.
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        speak(QString::fromLatin1(c.language), QString::fromLatin1(c.region));
        openOnTheList();
        page->select(QStringLiteral("gmail"));
        // Turns the direction alone and leaves the texts English, so a dot that changes sides does
        // so because of the direction and not because of a language switch.
        if (c.turnedArabicLater)
            window->setLayoutDirection(Qt::RightToLeft);
        // A change of direction is laid out through posted events; they have to run before the dot
        // is grabbed and the label measured.
        QCoreApplication::processEvents();
        auto *status = shown<VexoStatusDot>(QStringLiteral("connector-detail-status"));
        ASSERT_NE(status, nullptr);
        ASSERT_NE(status->labelText(), nullptr);
        // Where the dot's colour is drawn, against where the label stands.
        const QImage drawn = status->grab().toImage();
        const QColor dot = status->dotColor().toQColor();
        // The start values lie outside the image, so the first match sets both ends, and right
        // stays -1 if no pixel matches, which the check after the loops reports.
        int left = drawn.width();
        int right = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor p = drawn.pixelColor(x, y);
                // The differences of the three channels are added up, so slightly blended pixels
                // still count as the dot: 9 off in each channel gives 27 and matches, 10 off in
                // each gives 30 and does not.
                if (std::abs(p.red() - dot.red()) + std::abs(p.green() - dot.green()) + std::abs(p.blue() - dot.blue()) < 30) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        ASSERT_GE(right, 0) << "no dot drawn";
        // Relative to the label's parent. For a label placed directly in the status widget, these
        // are the coordinates of the grabbed image at one image pixel per logical pixel.
        const QRect label = status->labelText()->geometry();
        // QRect::right() is the last column inside the rectangle: a label at 0 with a width of 50
        // ends at 49, so a dot at its right may start at 50. Both comparisons are strict, so dot
        // and label may not share a column.
        if (c.dotAtTheRight)
            EXPECT_GT(left, label.right()) << "dot at " << left << ", label " << label.left() << ".." << label.right();
        else
            EXPECT_LT(right, label.left()) << "dot at " << right << ", label " << label.left() << ".." << label.right();
        EXPECT_TRUE(status->rect().contains(label)) << "the label runs out of its row";
        // The page is deleted with its window, so the pointer would otherwise be left dangling.
        page = nullptr;
        window.reset();
    }
}

// Disconnecting: the detail of a linked app offers it, a confirmation asks first, and the stand-in
// unlinks the account. The route is looked up by name: its confirm button reads like the detail's.
class ConnectorDisconnectTest : public ConnectorPageTest
{
protected:
    // A closed route may stay among the window's children until it is deleted, so the visible one
    // is taken as the question being asked. Null means that no question is open.
    VexoDialogRoute *confirmation() const
    {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>(QStringLiteral("connector-disconnect-dialog")))
            if (route->isVisible())
                return route;
        return nullptr;
    }
    // Null both when no question is open and when the open one has no such button, so tests go
    // through askToDisconnect() first, which waits for the question.
    VexoButton *confirmationButton(const QString &label) const
    {
        VexoDialogRoute *route = confirmation();
        return route ? ConnectorFlowFixture::dialogButton(*route, label) : nullptr;
    }
    // Lists only toasts on screen at this moment, so a message has to be awaited and is gone from
    // the list once its toast disappears.
    QStringList toasts() const
    {
        QStringList out;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            if (toast->isVisibleTo(window.get()))
                out.append(toast->messageLabel()->text());
        return out;
    }
    // Counts the requests the gateway received, whatever it answered: a call that meets a fault
    // counts as well.
    qsizetype disconnectCalls(const QString &code)
    {
        return gateway().requestsTo(QStringLiteral("/connector/v1/apps/%1/disconnect").arg(code)).size();
    }
    // Clicks the detail's disconnect button of that app and waits for the question.
    void askToDisconnect(const QString &code)
    {
        page->select(code);
        // Null for an app without a linked account, so this helper suits linked apps only.
        ASSERT_NE(page->detail()->disconnectButton(), nullptr);
        QTest::mouseClick(page->detail()->disconnectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    }
};

TEST_F(ConnectorDisconnectTest, ConfirmingUnlinksTheAppAndSaysSo)
{
    const S s;
    openOnTheList();
    struct Case
    {
        const char *code;
        const char *name;
    };
    // One fully connected app and one with partial permissions: both hold a link, so both can be
    // disconnected.
    for (const Case c : {Case{"gmail", "Gmail"}, Case{"slack", "Slack"}}) {
        SCOPED_TRACE(c.code);
        const QString code = QString::fromLatin1(c.code);
        askToDisconnect(code);
        // Cancel asks nothing of the server and keeps the app linked.
        QTest::mouseClick(confirmationButton(s.commonCancel()), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return confirmation() == nullptr; }));
        // Real time for a request sent by mistake to reach the gateway before the count is
        // checked.
        QTest::qWait(50);
        EXPECT_EQ(disconnectCalls(code), 0);
        EXPECT_NE(apps->app(code)->connectionStatus(), ConnectorConnectionStatus::disconnected);

        askToDisconnect(code);
        bool titled = false;
        for (VexoText *text : confirmation()->findChildren<VexoText *>())
            titled = titled || text->text() == s.connectorDisconnectTitle(QString::fromLatin1(c.name));
        EXPECT_TRUE(titled);
        QTest::mouseClick(confirmationButton(s.connectorDisconnectAction()), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return toasts().contains(s.connectorDisconnectedToast(QString::fromLatin1(c.name))); }));
        EXPECT_EQ(disconnectCalls(code), 1);
        EXPECT_FALSE(page->disconnectingAppCode());
        EXPECT_EQ(apps->app(code)->connectionStatus(), ConnectorConnectionStatus::disconnected);
        // The server agrees, so the quiet reload keeps it disconnected; nothing is left to unlink.
        ASSERT_TRUE(waitUntil([&] { return gateway().requestsTo(ConnectorEndpoints::kApps).size() >= 2; }));
        // The request count shows only that a reload was asked for; the pause gives its reply time
        // to reach the app list.
        QTest::qWait(50);
        EXPECT_EQ(apps->app(code)->connectionStatus(), ConnectorConnectionStatus::disconnected);
        EXPECT_EQ(page->detail()->disconnectButton(), nullptr);
        EXPECT_EQ(detailAction()->label(), connectorDetailCopy(ConnectorConnectionStatus::disconnected,
                                                               QString::fromLatin1(c.name), s)
                                               .actionLabel);
    }
}

TEST_F(ConnectorDisconnectTest, ASignedInAccountIsForgottenWithTheLink)
{
    openOnTheList();
    // notion has no linked account at the start, so it is connected first; the account forgotten
    // below is the one this sign-in stored.
    startConnecting(QStringLiteral("notion"));
    browserCompletes(QStringLiteral("success"));
    nextCheck();
    ASSERT_TRUE(waitUntil([&] { return !page->connectingAppCode(); }));
    ASSERT_EQ(apps->app("notion")->accountId, kBrowserAccount);
    askToDisconnect(QStringLiteral("notion"));
    QTest::mouseClick(confirmationButton(S().connectorDisconnectAction()), Qt::LeftButton);
    // Both halves are needed. The flag is also unset before the disconnect begins, and the gateway
    // records the request before the page has dealt with the reply.
    ASSERT_TRUE(waitUntil([&] { return disconnectCalls(QStringLiteral("notion")) == 1 && !page->disconnectingAppCode(); }));
    EXPECT_EQ(apps->app("notion")->connectionStatus(), ConnectorConnectionStatus::disconnected);
    EXPECT_EQ(apps->app("notion")->accountId, std::nullopt);
}

// The server refuses or fails: the detail says the disconnect failed, and the list reloaded
// afterwards shows what the server holds (still linked, or unlinked elsewhere).
TEST_F(ConnectorDisconnectTest, AFailedDisconnectKeepsTheAppLinkedAndSaysWhy)
{
    const S s;
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        ConnectorConnectionStatus after;
    };
    const QList<Case> cases{
        {"server error",
         [this] {
             gateway::GatewayFault fault;
             fault.path = QStringLiteral("/connector/v1/apps/gmail/disconnect");
             fault.status = 500;
             gateway().addFault(fault);
         },
         ConnectorConnectionStatus::connected},
        {"envelope error",
         [this] {
             gateway::GatewayFault fault;
             fault.path = QStringLiteral("/connector/v1/apps/gmail/disconnect");
             // Sets the code in the reply's envelope and no HTTP status, so this failure has to be
             // recognised from the body, unlike the 500 above.
             fault.resCode = QStringLiteral("INTERNAL_ERROR");
             gateway().addFault(fault);
         },
         ConnectorConnectionStatus::connected},
        // Unlinked on another device after the list was shown: the stand-in has nothing to unlink.
        {"already unlinked at the server",
         [this] {
             gateway().areaState<gateway::ConnectorState>().findApp(userId, QStringLiteral("gmail"))->status =
                 QStringLiteral("disconnected");
         },
         ConnectorConnectionStatus::disconnected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete page;
        // Toasts are looked up in the window and not in the page, so one left over could outlast
        // the deleted page and turn up in toasts().
        dismissAllVexoToasts(window.get());
        // Each case starts with gmail linked at the gateway, whatever the one before left there.
        gateway().areaState<gateway::ConnectorState>().findApp(userId, QStringLiteral("gmail"))->status =
            QStringLiteral("connected");
        openOnTheList();
        // The page's own quiet reload on opening ends before the server changes.
        ASSERT_TRUE(waitUntil([&] { return !apps->isRefreshing(); }));
        // The gateway's record runs on through the cases and each adds one call, so this is 0,
        // then 1, then 2.
        const qsizetype before = disconnectCalls(QStringLiteral("gmail"));
        c.arrange();
        askToDisconnect(QStringLiteral("gmail"));
        QTest::mouseClick(confirmationButton(s.connectorDisconnectAction()), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return noticeTitle() == s.connectorDisconnectErrorTitle(); }));
        EXPECT_FALSE(page->disconnectingAppCode());
        EXPECT_FALSE(toasts().contains(s.connectorDisconnectedToast(QStringLiteral("Gmail"))));
        EXPECT_EQ(disconnectCalls(QStringLiteral("gmail")), before + 1);
        // A failed disconnect is followed by a reload of the list; the status is compared only
        // once that is over, as it comes from the server and not from the attempt.
        ASSERT_TRUE(waitUntil([&] { return !apps->isRefreshing(); }));
        EXPECT_EQ(apps->app("gmail")->connectionStatus(), c.after);
        // The notice has to outlast the reload, even in the case where the reloaded list shows the
        // app as unlinked after all.
        EXPECT_EQ(page->noticeFor(QStringLiteral("gmail")), ConnectorAuthorizeNotice::disconnectFailed);
        EXPECT_EQ(noticeTitle(), s.connectorDisconnectErrorTitle());
        // The button follows the reloaded status and not the notice: still linked, it can be tried
        // again; unlinked, there is nothing left to offer.
        if (c.after == ConnectorConnectionStatus::connected) {
            ASSERT_NE(page->detail()->disconnectButton(), nullptr);
            EXPECT_EQ(page->detail()->disconnectButton()->label(), s.connectorDisconnectAction());
        } else {
            EXPECT_EQ(page->detail()->disconnectButton(), nullptr);
        }
    }
}

TEST_F(ConnectorDisconnectTest, AnAppWithNoLinkedAccountHasNothingToDisconnect)
{
    const S s;
    openOnTheList();
    // notion is among them although its status is action required and not disconnected: the button
    // depends on a linked account, not on that status alone. slack is left out because it has one.
    for (const char *code : {"google_calendar", "notion", "github", "jira"}) {
        SCOPED_TRACE(code);
        page->select(QString::fromLatin1(code));
        EXPECT_EQ(page->detail()->disconnectButton(), nullptr);
    }
    // Asked anyway (a stale app from another view): it says so and asks nothing.
    (void)page->disconnectApp(*apps->app("jira"));
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(s.connectorDisconnectMissingAccount()); }));
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_EQ(disconnectCalls(QStringLiteral("jira")), 0);
}

// While one app's authorisation waits in the browser, no app can be disconnected.
TEST_F(ConnectorDisconnectTest, NoDisconnectWhileAnAuthorisationRuns)
{
    openOnTheList();
    startConnecting(QStringLiteral("notion"));
    page->select(QStringLiteral("gmail"));
    // The button stays in place while another app is being authorised; what must not happen is
    // that a click on it opens the question.
    ASSERT_NE(page->detail()->disconnectButton(), nullptr);
    QTest::mouseClick(page->detail()->disconnectButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(confirmation(), nullptr);
    // Ends the authorisation that is still waiting, so that none is running when the fixture is
    // torn down.
    page->cancelConnect();
}

// The server takes its time: the detail says it is disconnecting and neither button takes a click.
TEST_F(ConnectorDisconnectTest, WhileTheServerUnlinksTheDetailWaits)
{
    const S s;
    gateway::GatewayFault slow;
    slow.path = QStringLiteral("/connector/v1/apps/gmail/disconnect");
    // Holds the reply back long enough for the state in between to be seen. The 50 ms pause
    // further down has to stay well below this, or the disconnect could be over before the checks.
    slow.delayMs = 400;
    gateway().addFault(slow);
    openOnTheList();
    askToDisconnect(QStringLiteral("gmail"));
    QTest::mouseClick(confirmationButton(s.connectorDisconnectAction()), Qt::LeftButton);
    // The code is set only while the request is under way, so this wait catches the start and the
    // one further down the end.
    ASSERT_TRUE(waitUntil([&] { return page->disconnectingAppCode().has_value(); }));
    EXPECT_EQ(noticeTitle(), s.connectorDisconnectingTitle());
    ASSERT_NE(page->detail()->disconnectButton(), nullptr);
    EXPECT_EQ(page->detail()->disconnectButton()->label(), s.connectorDisconnecting());
    // Both buttons are clicked during the request. The first must not ask again, and the second
    // must not start an authorisation, which would show as an address in opened.
    QTest::mouseClick(page->detail()->disconnectButton(), Qt::LeftButton);
    QTest::mouseClick(detailAction(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !page->disconnectingAppCode(); }));
    // Exactly one, so the click made while the request was running did not lead to a second call.
    EXPECT_EQ(disconnectCalls(QStringLiteral("gmail")), 1);
    EXPECT_EQ(apps->app("gmail")->connectionStatus(), ConnectorConnectionStatus::disconnected);
}

} // namespace
} // namespace vexo::test
