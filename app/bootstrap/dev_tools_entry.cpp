/*
 * Lays a draggable badge with the current environment and market over a window's pages while the
 * developer tools are unlocked. The unlock signal shows or hides the badge; one event filter,
 * installed on the badge, the host and the application, turns mouse events into drags, taps and
 * outside presses. A tap toggles a panel, made on first use, from which the user switches
 * environment or opens the test and design pages. Those pages go onto the window's route stack
 * through push(), which remembers what each covered so that pop() can bring it back. The free
 * functions gather what the user-information page shows.
 */
#include "bootstrap/dev_tools_entry.h"

#include "app/app_constant.h"
#include "app/app_context.h"
#include "app/app_info.h"
#include "app/app_market.h"
#include "app/vexo_dev_tools_unlock.h"
#include "network/http_manager.h"
#include "pages/dev/design_system_page.h"
#include "pages/dev/dev_env_panel.h"
#include "pages/dev/feature_test_location_page.h"
#include "pages/dev/feature_test_page.h"
#include "pages/dev/feature_test_permissions_page.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "pages/dev/feature_test_wns_page.h"
#include "providers/app_providers.h"
#include "providers/auth_state.h"
#include "providers/desktop_service_providers.h"
#include "services/auth/auth_service.h"
#include "services/auth/auth_session_runtime.h"
#include "services/calendar/calendar_service.h"
#include "services/core/accept_language.h"
#include "services/core/desktop_log_session.h"
#include "services/core/timezone_service.h"
#include "services/core/window_core_services.h"
#include "services/push/windows_wns_push_strategy.h"
#include "theme/appearance_controller.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QPointer>
#include <QRect>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <type_traits>

namespace vexo {

namespace {

// Null when the context has no runtime, and whatever the runtime holds otherwise;
// currentPushToken() and gatherUserInfo() test the result before using it.
WindowsWnsPushStrategy *pushStrategyOf(AppContext &context)
{
    AuthSessionRuntime *runtime = AuthSessionRuntime::of(context);
    return runtime ? runtime->pushStrategy() : nullptr;
}

// The channel the window's push strategy holds, the token its sign-in binds; none before one came.
std::optional<QString> currentPushToken(AppContext &context)
{
    // Only reads what is already held and never requests a channel, so it can be called
    // synchronously. A token of nothing but white space counts as none.
    WindowsWnsPushStrategy *push = pushStrategyOf(context);
    if (!push || push->currentToken().trimmed().isEmpty())
        return std::nullopt;
    return push->currentToken().trimmed();
}

// The package's "1.3.0+9": the version, then the build number.
void readVersion(QString &version, QString &buildNumber)
{
    const QString product = AppInfo::version();
    version = product.section(QLatin1Char('+'), 0, 0);
    // Takes everything after the first plus sign, so "1.3.0+9" gives "9" and a version without one
    // leaves the build number empty.
    buildNumber = product.section(QLatin1Char('+'), 1);
}

// Everything is read at the moment of the call, without waiting. With no auth service, session and
// environment keep the snapshot's defaults while the rest is still filled in.
FeatureTestUserInfoSnapshot snapshotOf(AppContext &context)
{
    FeatureTestUserInfoSnapshot snapshot;
    if (const std::shared_ptr<AuthService> auth = context.providers().read(authServiceProvider)) {
        snapshot.session = auth->session();
        snapshot.environment = auth->environment();
    }
    WindowCoreServices &core = WindowCoreServices::ensure(context);
    snapshot.timezone = core.timezone().current();
    snapshot.acceptLanguage = core.language().current();
    readVersion(snapshot.appVersion, snapshot.buildNumber);
    snapshot.deviceToken = currentPushToken(context);
    snapshot.calendarDeviceId = DesktopCalendarDeviceId::resolve(&context.prefs());
    snapshot.headers = context.http().syncHeaders();
    return snapshot;
}

// The user-information page's reload: the push token is asked of the host's channel (which may
// request one and wait for it), so it may take a while; the rest is read after it, at that moment.
QCoro::Task<FeatureTestUserInfoGathered> gatherUserInfo(QPointer<AppContext> context)
{
    FeatureTestUserInfoGathered gathered;
    // Needs no context, so it comes before the first check: even a window that is already gone
    // gets its version reported.
    readVersion(gathered.appVersion, gathered.buildNumber);
    if (!context)
        co_return gathered;
    if (WindowsWnsPushStrategy *push = pushStrategyOf(*context)) {
        QCoro::Task<std::optional<QString>> asking = push->getDeviceToken();
        // The window can close during this wait. The QPointer is therefore tested again before the
        // context is used, and what was gathered up to then, version and token, is returned
        // without the calendar id and headers.
        gathered.deviceToken = co_await asking;
        if (!context)
            co_return gathered;
    }
    gathered.calendarDeviceId = DesktopCalendarDeviceId::resolve(&context->prefs());
    gathered.headers = context->http().syncHeaders();
    co_return gathered;
}

} // namespace

// The host owns both this object and the badge, so they go with the window; the context and the
// route stack are held by reference and must outlive their use here.
DevToolsEntry::DevToolsEntry(AppContext &context, QWidget *host, QStackedLayout &routes)
    : QObject(host)
    , m_context(context)
    , m_host(host)
    , m_routes(routes)
    , m_badge(new QWidget(host))
    , m_environmentLine(new VexoText(QString(), {.variant = VexoTextVariant::title, .tone = VexoTextTone::danger,
                                                 .weight = VexoTextWeight::bold},
                                     m_badge))
    , m_marketLine(new VexoText(QString(), {.variant = VexoTextVariant::micro, .tone = VexoTextTone::danger,
                                            .weight = VexoTextWeight::semibold},
                                m_badge))
{
    m_badge->setObjectName(QStringLiteral("devToolsBadge"));
    m_badge->setCursor(Qt::SizeAllCursor);
    auto *lines = new QVBoxLayout(m_badge); // owned by the badge
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(m_environmentLine);
    lines->addWidget(m_marketLine);
    // The labels let the mouse through, so presses and moves land on the badge itself and their
    // positions are in its coordinates, which the drag arithmetic in eventFilter() relies on.
    for (QWidget *line : {static_cast<QWidget *>(m_environmentLine), static_cast<QWidget *>(m_marketLine)})
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->move(20, 56);
    m_badge->installEventFilter(this);
    m_host->installEventFilter(this);
    // A press anywhere but on the panel or the badge closes the panel; the pages under it never see it.
    qApp->installEventFilter(this);
    connect(&m_context.devTools(), &VexoDevToolsUnlock::changed, this, &DevToolsEntry::follow);
    if (const auto state = m_context.providers().read(authStateProvider))
        connect(state.get(), &AuthStateNotifier::changed, this, &DevToolsEntry::refreshBadge);
    bindWindowTexts(m_badge, [this](const S &) { refreshBadge(); });
    VexoThemeScope::follow(m_badge, [this] { recolorBadge(); });
    // The signal reports later changes only; this applies the state the window starts with.
    follow(m_context.devTools().isUnlocked());
}

DevEnvPanel *DevToolsEntry::panel()
{
    if (m_panel)
        return m_panel;
    // Made on first use: a locked window, nearly every one, never shows it.
    m_panel = new DevEnvPanel(m_host); // owned by the host
    m_panel->hide();
    // The returned task is dropped on purpose of nothing waiting for it: a QCoro coroutine starts
    // at once and runs on without its task object.
    connect(m_panel, &DevEnvPanel::environmentChosen, this, [this](AppEnvironment environment) { select(environment); });
    connect(m_panel, &DevEnvPanel::featureTestsRequested, this, &DevToolsEntry::openFeatureTests);
    connect(m_panel, &DevEnvPanel::designSystemRequested, this, &DevToolsEntry::openDesignSystem);
    // refreshBadge() passes the environment only to a panel that exists, so a new one has to be
    // given it here.
    m_panel->setCurrent(badgeEnvironment());
    return m_panel;
}

void DevToolsEntry::hidePanel()
{
    if (m_panel)
        m_panel->hide();
}

bool DevToolsEntry::panelShown() const
{
    return m_panel && m_panel->isVisible();
}

// The auth service's environment wins because select() compares against it and switches it through
// the auth state; the constants' value serves only while no auth service is provided.
AppEnvironment DevToolsEntry::badgeEnvironment() const
{
    if (const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider))
        return auth->environment();
    return m_context.constants().currentEnvironment();
}

void DevToolsEntry::follow(bool unlocked)
{
    // Texts and size are settled before the badge shows. When locked, this call returns at once
    // and only the hiding below takes effect.
    refreshBadge();
    m_badge->setVisible(unlocked);
    if (unlocked)
        m_badge->raise();
    else
        hidePanel();
}

void DevToolsEntry::refreshBadge()
{
    // Hidden until unlocked: measuring its lines would load two fonts nothing else at start uses.
    if (!m_context.devTools().isUnlocked())
        return;
    const AppEnvironment environment = badgeEnvironment();
    m_environmentLine->setText(appEnvironmentName(environment).toUpper());
    const S s = windowTexts(m_badge);
    m_marketLine->setText(resolveAppMarket() == AppMarket::overseas ? s.devEnvMarketOverseas() : s.devEnvMarketDomestic());
    recolorBadge();
    // No layout sizes the badge within the host, so it has to be fitted to its new texts by hand,
    // after texts and options are set.
    m_badge->adjustSize();
    if (m_panel)
        m_panel->setCurrent(environment);
}

// Both lines in the danger colour, the market's at three quarters.
void DevToolsEntry::recolorBadge()
{
    const VexoColor danger = vexo(m_badge).statusDanger;
    // Starts from the line's present options, so its variant and weight survive and only the
    // colour changes. The market line scales the colour's own alpha: 0.8 would become 0.6.
    VexoText::Options environment = m_environmentLine->options();
    environment.color = danger;
    m_environmentLine->setOptions(environment);
    VexoText::Options market = m_marketLine->options();
    market.color = danger.withAlpha(danger.a * 0.75);
    m_marketLine->setOptions(market);
}

void DevToolsEntry::togglePanel()
{
    if (panelShown()) {
        m_panel->hide();
        return;
    }
    (void)panel();
    refreshBadge();
    placePanel();
    m_panel->show();
    // Once more as shown: only then do its texts measure with the fonts they are drawn in.
    placePanel();
    m_panel->raise();
    // The badge goes up last: in a low window the panel is pushed up and can overlap it, and the
    // badge must stay reachable to close the panel again.
    m_badge->raise();
}

void DevToolsEntry::placePanel()
{
    // Its width is fixed and its tiles' subtitles wrap: the height is the one its lines need at
    // that width (the size hint measures them at a wider guess, one line short in English).
    m_panel->adjustSize();
    const int height = m_panel->heightForWidth(m_panel->width());
    // heightForWidth() gives -1 when the height doesn't depend on the width; the adjusted size
    // then stands. Otherwise the panel may grow but never gets lower than adjustSize() made it.
    if (height > 0)
        m_panel->resize(m_panel->width(), std::max(height, m_panel->height()));
    const int gap = 8;
    const int x = std::clamp(m_badge->x(), 0, std::max(0, m_host->width() - m_panel->width()));
    // Just below the badge, moved up if the host is too low. A badge at y 56, 40 high, has its
    // bottom at 95, which gives 104; with a host of 800 and a panel of 720 the limit is 80, so the
    // panel sits at 80. The inner max keeps the upper bound from falling under 0, which std::clamp
    // doesn't allow.
    const int y = std::clamp(m_badge->geometry().bottom() + 1 + gap, 0, std::max(0, m_host->height() - m_panel->height()));
    m_panel->move(x, y);
}

QCoro::Task<> DevToolsEntry::select(AppEnvironment environment)
{
    const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider);
    const std::shared_ptr<AuthStateNotifier> state = m_context.providers().read(authStateProvider);
    // Choosing the environment already in use just closes the panel, without starting a switch.
    if (!auth || !state || auth->environment() == environment) {
        hidePanel();
        co_return;
    }
    // The host may be destroyed during the switch, and this object with it; no member is touched
    // after the wait until this pointer has been tested. The local shared pointers keep the
    // service and the notifier alive meanwhile.
    const QPointer<DevToolsEntry> self(this);
    auto switching = state->switchEnvironment(environment);
    const bool switched = co_await switching;
    if (!self)
        co_return;
    // On failure the panel stays open and its marked environment is left alone, so another choice
    // can be made straight away.
    if (!switched) {
        qWarning().noquote() << "VexoEnvOverlay switch env failed: to=" + appEnvironmentName(environment);
        VexoToastOptions danger;
        danger.tone = VexoTone::danger;
        showVexoToast(m_host, windowTexts(m_badge).devEnvSwitchFailed(), danger);
        co_return;
    }
    hidePanel();
    refreshBadge();
    m_badge->raise();
}

void DevToolsEntry::keepInside(QPoint topLeft)
{
    // With a host 1024 wide and a badge of 120, x stays within 0 to 904. A host smaller than the
    // badge pins it to 0.
    const int x = std::clamp(topLeft.x(), 0, std::max(0, m_host->width() - m_badge->width()));
    const int y = std::clamp(topLeft.y(), 0, std::max(0, m_host->height() - m_badge->height()));
    m_badge->move(x, y);
}

bool DevToolsEntry::pressedOutsidePanel(QObject *watched, QEvent *event) const
{
    // Runs for events of the whole application, so the cheap tests come first. The native window
    // object receives presses too and is no widget; it must be ruled out before the cast below.
    if (event->type() != QEvent::MouseButtonPress || !panelShown() || !watched->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(watched);
    // A press in another window of the application counts as outside, wherever it lies on the
    // screen.
    if (widget->window() != m_host->window())
        return true;
    // By place, not by widget: a press the panel's children ignore travels on up to the host.
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    const auto covers = [at](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(at); };
    // The badge is excepted because its tap toggles the panel: closing on the press would make the
    // release find it hidden and open it again.
    return !covers(m_panel) && !covers(m_badge);
}

bool DevToolsEntry::eventFilter(QObject *watched, QEvent *event)
{
    if (pressedOutsidePanel(watched, event))
        hidePanel();
    if (watched == m_host) {
        if (event->type() == QEvent::Resize) {
            // The badge is pulled back inside first, since placePanel() positions the panel from
            // where the badge is.
            keepInside(m_badge->pos());
            if (panelShown())
                placePanel();
        }
        return false;
    }
    if (watched != m_badge)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Kept in the badge's own coordinates; a set value means a left press is under way.
            m_grab = mouse->position().toPoint();
            m_dragging = false;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_grab || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // The badge moves along, so the distance is measured afresh from its present place.
        // Grabbed at (10, 5) with the mouse now at (25, 5), it moves by 15, which puts the grab
        // point under the mouse again.
        const QPoint delta = mouse->position().toPoint() - *m_grab;
        // Up to the platform's drag distance the press may still become a tap. Once dragging, even
        // the smallest move is followed.
        if (!m_dragging && delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        m_dragging = true;
        keepInside(m_badge->pos() + delta);
        if (panelShown())
            placePanel();
        // Ends the event here. The application's filter runs before the badge's own and both are
        // this object, so a move passed on would shift the badge by the same delta twice.
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Decided before the drag state is cleared below. A release outside the badge is no tap,
        // even without a drag.
        const bool tapped = m_grab && !m_dragging && mouse->button() == Qt::LeftButton
                            && m_badge->rect().contains(mouse->position().toPoint());
        m_grab.reset();
        m_dragging = false;
        // A drag is no tap.
        if (tapped)
            togglePanel();
        return true;
    }
    default: return false;
    }
}

void DevToolsEntry::openFeatureTests()
{
    hidePanel();
    // The page takes the log session by reference, so without one among the context's direct
    // children nothing opens. The unlock is tested again here, at the moment of opening.
    auto *logs = m_context.findChild<DesktopLogSession *>(QString(), Qt::FindDirectChildrenOnly);
    if (!logs || !m_context.devTools().isUnlocked())
        return;
    // The page gets functions rather than values, so each call reads the services as they are
    // then, for instance after an environment switch.
    auto *hub = new FeatureTestPage({*logs, [this] { return snapshotOf(m_context); }, {}, {},
                                     [this] { return m_context.providers().read(userLocationServiceProvider); },
                                     [this] { return m_context.providers().read(desktopPermissionsProvider); },
                                     [this] { return pushStrategyOf(m_context); },
                                     [this] { return gatherUserInfo(QPointer<AppContext>(&m_context)); }});
    connect(hub, &FeatureTestPage::pageRequested, this, [this](QWidget *page) {
        // Connects the back signal of whichever page type the cast matches; the casts that don't
        // match give null and are skipped. The signal belongs to the concrete class, hence the
        // type taken from the argument.
        const auto leavesByBack = [this, page](auto *typed) {
            if (typed)
                connect(typed, &std::remove_pointer_t<decltype(typed)>::backRequested, this, [this, page] { pop(page); });
        };
        leavesByBack(qobject_cast<FeatureTestUserInfoPage *>(page));
        leavesByBack(qobject_cast<FeatureTestLocationPage *>(page));
        leavesByBack(qobject_cast<FeatureTestPermissionsPage *>(page));
        leavesByBack(qobject_cast<FeatureTestWnsPage *>(page));
        push(page);
    });
    connect(hub, &FeatureTestPage::backRequested, this, [this, hub] { pop(hub); });
    push(hub);
}

void DevToolsEntry::openDesignSystem()
{
    hidePanel();
    if (!m_context.devTools().isUnlocked())
        return;
    const std::shared_ptr<VexoAppearanceController> appearance = m_context.providers().read(appearanceControllerProvider);
    // Without an appearance controller the gallery is built with a null catalogue.
    auto *gallery = new DesignSystemPage(appearance ? appearance->catalog() : nullptr);
    connect(gallery, &DesignSystemPage::backRequested, this, [this, gallery] { pop(gallery); });
    push(gallery);
}

void DevToolsEntry::push(QWidget *page)
{
    // The page it covers, shown again when it goes.
    m_under.insert(page, m_routes.currentWidget());
    m_routes.addWidget(page);
    m_routes.setCurrentWidget(page);
    // A widget newly given a parent lands on top of its siblings, so the badge is brought forward
    // again.
    m_badge->raise();
}

void DevToolsEntry::pop(QWidget *page)
{
    // Also forgets the page. From home to hub to a test page, the first pop returns to the hub and
    // the second to home.
    const QPointer<QWidget> under = m_under.take(page);
    m_routes.removeWidget(page);
    // The covered page may have left the stack in the meantime; the page the layout chose on
    // removal then stays.
    if (under && m_routes.indexOf(under) >= 0)
        m_routes.setCurrentWidget(under);
    // Deleted later, not now: pop() runs inside the page's own backRequested signal. Removing it
    // from the layout doesn't delete it.
    page->deleteLater();
}

} // namespace vexo
