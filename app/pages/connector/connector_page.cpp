/*
 * Shows connector apps as a list beside a detail pane and runs the connecting and unlinking of
 * their accounts. Data flows one way: rebuild() reads the notifier's state and the page's own
 * selection, notice and busy markers, picks one of four views, and makes the rows and the detail
 * anew. Clicks come back as calls that change those markers and rebuild. The two account actions
 * are coroutines that exclude each other through m_connecting and m_disconnecting, and after a
 * wait they check that the page still exists before touching it again. A generation count also
 * lets connectApp drop an outcome that has been overtaken.
 */
#include "pages/connector/connector_page.h"

#include "generated/l10n.h"
#include "pages/connector/connector_detail_pane.h"
#include "pages/shell/shell_geometry.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/connector/connector_status_copy.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_confirmation_ask.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/connector_brand_icon.h"
#include "widgets/chat/connector_incomplete_permissions_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kListWidth = 360;
constexpr double kPressedOpacity = 0.72;

// Falls back to the code, so a row without a display name still has a visible and spoken label.
QString appName(const ConnectorApp &app)
{
    return app.displayName.isEmpty() ? app.code : app.displayName;
}

// One app in a group: brand icon, name and description, then its status or its connect button.
// A click anywhere but the button selects it.
class ConnectorPageRow : public VexoPressable
{
public:
    // The theme sizes are looked up through the parent. Icon and texts let mouse events through,
    // so a press on them reaches the row and selects it, while the connect button keeps its own
    // clicks.
    ConnectorPageRow(const ConnectorApp &app, const QString &group, bool selected, bool isConnecting,
                     bool otherAuthorizing, std::function<void()> onSelect, std::function<void()> onConnect,
                     const S &s, QWidget *parent)
        : VexoPressable(parent)
    {
        // The group is part of the name because a connected app has a row in both groups: code
        // "mail" gives connector-page-row-connected-mail and connector-page-row-all-mail.
        setObjectName(QStringLiteral("connector-page-row-%1-%2").arg(group, app.code));
        setOnTap(std::move(onSelect));
        setCursor(Qt::PointingHandCursor);
        setSelectedState(selected);
        const ConnectorStatusCopy copy = conversationConnectorStatusCopy(app.connectionStatus(), s);
        setSemanticLabel(appName(app) + QStringLiteral(" · ") + copy.statusLabel);
        const auto space = vexoSpace(parent);
        auto *row = new QHBoxLayout(this); // owned by this
        const int pad = rounded(space.stackRelated());
        row->setContentsMargins(pad, pad, pad, pad);
        row->setSpacing(rounded(space.insetControl()));
        auto *icon = new ConnectorBrandIcon(app.iconUrl, vexoIconSize(parent).control(), app.brandIconAsset(), this);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout; // owned by row
        texts->setSpacing(0);
        auto *name = new VexoText(appName(app), {.weight = VexoTextWeight::medium, .ellipsis = true}, this);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(name);
        if (!app.description.trimmed().isEmpty()) {
            auto *description = new VexoText(
                app.description, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true}, this);
            description->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(description);
        }
        row->addLayout(texts, 1);

        QWidget *end = nullptr;
        // The order of the tests matters: a row with no action to offer keeps its status text even
        // while its authorisation runs. Otherwise a running one shows the spinner, and the rest
        // show the button.
        if (!copy.actionLabel) {
            auto *status = new VexoText(copy.statusLabel, {.variant = VexoTextVariant::caption,
                                                           .tone = copy.tone == ConnectorStatusTone::secondary
                                                                       ? VexoTextTone::secondary
                                                                       : VexoTextTone::accent,
                                                           .weight = VexoTextWeight::medium});
            status->setAttribute(Qt::WA_TransparentForMouseEvents);
            end = status;
        } else if (isConnecting) {
            auto *ring = new VexoSpinner;
            ring->setSize(vexoIconSize(parent).control());
            ring->setColor(vexo(parent).actionAccent);
            end = ring;
        } else {
            // Another app's authorisation keeps this button off: one runs at a time.
            auto *button = new VexoButton(*copy.actionLabel, otherAuthorizing ? std::function<void()>() : std::move(onConnect),
                                          {.variant = VexoButtonVariant::confirm, .size = VexoControlSize::xs});
            end = button;
        }
        // The end widget was made without a parent in whichever branch ran; name, parent and place
        // in the row are given here once for all three kinds.
        end->setObjectName(QStringLiteral("connector-page-row-end-") + app.code);
        end->setParent(this);
        row->addWidget(end, 0, Qt::AlignVCenter);
    }

protected:
    // The hover fill is drawn in paintEvent from hovered(), so a state change has to ask for a
    // repaint as well as set the pressed opacity.
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? kPressedOpacity : 1.0);
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        // Selection wins over hover when both hold. A row that is neither paints nothing, and the
        // page behind it shows.
        const VexoColors &c = vexo(this);
        const bool selected = selectedState().value_or(false);
        if (selected || hovered()) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            const double r = vexoShape(this).controlDefault();
            path.addRoundedRect(QRectF(rect()), r, r);
            p.fillPath(path, (selected ? c.actionAccentSoft : c.backgroundSubtle).toQColor());
        }
    }
};

QWidget *centredSpinner(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box); // owned by box
    layout->addStretch(1);
    layout->addWidget(new VexoSpinner(box), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

// Connected apps are listed twice on purpose, once in their own group and once among all, each in
// the order given. With A connected and B partial, connected is {A} and all is {A, B}.
ConnectorPageSections connectorPageSections(const QList<ConnectorApp> &apps)
{
    ConnectorPageSections sections;
    sections.all = apps;
    for (const ConnectorApp &app : apps) {
        if (app.connectionStatus() == ConnectorConnectionStatus::connected)
            sections.connected.append(app);
    }
    return sections;
}

// Builds the four views once, then wires up the signals, takes a waiting focus request, starts or
// refreshes the load, and fills the page. Later changes go through rebuild(), which replaces only
// the rows and the detail.
ConnectorPage::ConnectorPage(ComposerConnectorDeps deps, QWidget *parent) : QWidget(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("connectorPage"));
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(ShellGeometry::workspaceHeaderHeight);
    auto *headerRow = new QHBoxLayout(header); // owned by header
    headerRow->setContentsMargins(20, 0, 20, 0);
    // Made without text; bindWindowTexts below sets it, as it does for the retry button and the
    // two empty states.
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold},
                               header);
    title->setObjectName(QStringLiteral("connector-page-title"));
    headerRow->addWidget(title);
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, this));

    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    m_loading = centredSpinner(body);
    m_loading->setObjectName(QStringLiteral("connector-page-loading"));
    m_stack->addWidget(m_loading);

    auto *retry = new VexoButton(QString(), [this] { this->retry(); }, {.variant = VexoButtonVariant::secondary});
    retry->setObjectName(QStringLiteral("connector-page-retry"));
    auto *failed = new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/warning.svg")}, retry, body);
    m_failed = failed;
    m_failed->setObjectName(QStringLiteral("connector-page-failed"));
    m_stack->addWidget(m_failed);
    auto *empty = new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/connector.svg")}, nullptr, body);
    m_empty = empty;
    m_empty->setObjectName(QStringLiteral("connector-page-empty"));
    m_stack->addWidget(m_empty);

    m_content = new QWidget(body);
    auto *split = new QHBoxLayout(m_content); // owned by m_content
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    m_listScroll = new QScrollArea(m_content);
    m_listScroll->setObjectName(QStringLiteral("connector-page-list"));
    m_listScroll->setFrameShape(QFrame::NoFrame);
    m_listScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listScroll->setWidgetResizable(true);
    m_listScroll->setFixedWidth(kListWidth);
    m_listScroll->viewport()->setAutoFillBackground(false);
    split->addWidget(m_listScroll);
    split->addWidget(new VexoDivider(Qt::Vertical, std::nullopt, m_content));
    QPointer<ConnectorPage> self(this);
    // The calls to connectApp and disconnectApp drop the returned task. A QCoro task starts when
    // called and runs on without its handle, so the click does not wait for it.
    m_detail = new ConnectorDetailPane({[self](const ConnectorApp &app) {
                                            if (self)
                                                (void)self->connectApp(app);
                                        },
                                        [self] {
                                            if (self)
                                                self->cancelConnect();
                                        },
                                        [self] {
                                            if (self)
                                                self->copyAuthorizeAddress();
                                        },
                                        [self](const ConnectorApp &app) {
                                            if (self)
                                                (void)self->disconnectApp(app);
                                        }},
                                       m_content);
    split->addWidget(m_detail, 1);
    m_stack->addWidget(m_content);
    column->addWidget(body, 1);

    if (m_deps.apps)
        connect(m_deps.apps.get(), &CachedStateHolder::changed, this, [this] { rebuild(); });
    if (m_deps.focusAppCode)
        connect(m_deps.focusAppCode.get(), &StateHolderBase::changed, this, [this] {
            takeFocusRequest();
            rebuild();
        });
    // A request made before this page existed sent it no signal, so it is fetched here, ahead of
    // the first rebuild that uses it.
    takeFocusRequest();
    // A load that is already running, with no error and no list yet, matches neither branch and is
    // left to finish.
    if (m_deps.apps) {
        // Statuses change in the browser and on other devices: a list already shown is reloaded
        // quietly, a failed one loudly.
        if (!m_deps.apps->isBuilt() || m_deps.apps->state().status == ConnectorAppsNotifier::State::Status::error)
            (void)m_deps.apps->build();
        else if (m_deps.apps->apps())
            (void)m_deps.apps->refreshQuietly();
    }
    VexoThemeScope::follow(this, [this] { update(); });
    // The fixed texts follow the window's language; the rows and the detail are built again in it.
    bindWindowTexts(this, [title, retry, failed, empty](const S &s) {
        title->setText(s.navConnectors());
        retry->setLabel(s.commonRetry());
        failed->setTexts(s.commonErrorGeneric());
        empty->setTexts(s.composerConnectorsEmpty());
    });
    followWindowTexts(this, [this] { rebuild(); });
    // Fills the page from the state as it stands, without waiting for a change signal.
    rebuild();
}

ConnectorPage::~ConnectorPage()
{
    // Leaving the page abandons its authorisation: the browser wait ends and a late outcome is dropped.
    ++m_connectGeneration;
    // The count is raised before cancel(). If cancel() resumes connectApp right here, its QPointer
    // is not null yet, because the base class destructors have still to run; the generation
    // mismatch is what makes it return.
    if (m_oauth && m_connecting)
        m_oauth->cancel();
}

// Moves the request out of the shared holder into m_pendingFocus, where it waits until a list is
// there to apply it to.
void ConnectorPage::takeFocusRequest()
{
    if (!m_deps.focusAppCode)
        return;
    const std::optional<QString> requested = m_deps.focusAppCode->state();
    if (!requested)
        return;
    m_pendingFocus = requested;
    // Clearing the holder makes a request count once, so opening the page again does not jump back
    // to the same app. If this raises changed again, the nested call finds no request and leaves
    // m_pendingFocus as set above.
    m_deps.focusAppCode->setState(std::nullopt);
}

// Running work comes before stored results. The page keeps one stored notice, tied to m_noticeApp:
// after a failure on "mail", asking for "mail" gives failed and asking for "notes" gives none. An
// empty m_connecting or m_disconnecting equals no code.
ConnectorAuthorizeNotice ConnectorPage::noticeFor(const QString &appCode) const
{
    if (m_connecting == appCode) {
        // An address to copy means that the browser could not be used; without one the page is
        // simply waiting.
        return m_oauth && !m_oauth->addressToCopy().isEmpty() ? ConnectorAuthorizeNotice::browserUnavailable
                                                               : ConnectorAuthorizeNotice::waiting;
    }
    if (m_disconnecting == appCode)
        return ConnectorAuthorizeNotice::disconnecting;
    return m_noticeApp == appCode ? m_notice : ConnectorAuthorizeNotice::none;
}

// Also serves as the test of whether a code is in the list: no value means an unknown app or no
// notifier.
std::optional<ConnectorApp> ConnectorPage::shownApp(const QString &code) const
{
    return m_deps.apps ? m_deps.apps->app(code) : std::nullopt;
}

// A running authorisation goes on when another app is selected; its own row and pane show it again
// on return.
void ConnectorPage::select(const QString &appCode)
{
    if (m_selected == appCode || !shownApp(appCode))
        return;
    m_selected = appCode;
    rebuild();
}

// Nothing is redrawn here: the new state arrives through the notifier's changed signal, which
// calls rebuild().
void ConnectorPage::retry()
{
    if (m_deps.apps)
        (void)m_deps.apps->build();
}

void ConnectorPage::showView(View view)
{
    m_view = view;
    switch (view) {
    case View::loading:
        m_stack->setCurrentWidget(m_loading);
        return;
    case View::failed:
        m_stack->setCurrentWidget(m_failed);
        return;
    case View::empty:
        m_stack->setCurrentWidget(m_empty);
        return;
    case View::list:
        m_stack->setCurrentWidget(m_content);
        return;
    }
}

// Safe to call at any time and as often as needed, since it derives the whole view from the
// current state. Callers change the markers first and call it last.
void ConnectorPage::rebuild()
{
    if (!m_deps.apps) {
        showView(View::empty);
        return;
    }
    const ConnectorAppsNotifier::State &state = m_deps.apps->state();
    // A held list wins over the status, so a reload, or its failure, leaves the list on screen.
    // Without one, a pending focus request is kept for the first list that arrives.
    if (!state.value) {
        showView(state.status == ConnectorAppsNotifier::State::Status::loading ? View::loading : View::failed);
        return;
    }
    const QList<ConnectorApp> &apps = *state.value;
    if (apps.isEmpty()) {
        // The load is over and has no app to focus, so the request is dropped rather than applied
        // to some later list.
        m_pendingFocus.reset();
        showView(View::empty);
        return;
    }
    // A focus request names the app to show; one the list lacks leaves the selection alone.
    if (m_pendingFocus) {
        if (shownApp(*m_pendingFocus))
            m_selected = m_pendingFocus;
        m_pendingFocus.reset();
    }
    // Keeps the selection on an app that exists. If "mail" is selected and the new list holds
    // "notes" and "tasks", the selection moves to "notes". The list is not empty here, so first()
    // is valid and m_selected has a value from now on.
    if (!m_selected || !shownApp(*m_selected))
        m_selected = apps.first().code;
    rebuildList(apps);
    // With m_connecting "mail" and "notes" selected, the pane is told that another app is
    // authorising, not this one; with "mail" selected it is the other way round.
    m_detail->showApp(shownApp(*m_selected), noticeFor(*m_selected), m_connecting == m_selected,
                      m_connecting.has_value() && m_connecting != m_selected, m_disconnecting == m_selected);
    showView(View::list);
}

void ConnectorPage::rebuildList(const QList<ConnectorApp> &apps)
{
    const S s = windowTexts(this);
    const auto space = vexoSpace(this);
    // The old rows may hold the button whose click got us here: they go later.
    if (QWidget *old = m_listScroll->takeWidget()) {
        // takeWidget hands the old list over to this code, so without deleteLater each rebuild
        // would leave one behind.
        old->hide();
        old->deleteLater();
    }
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("connector-page-rows"));
    auto *rows = new QVBoxLayout(list); // owned by list
    const int pad = rounded(space.insetControl());
    rows->setContentsMargins(pad, pad, pad, pad);
    rows->setSpacing(2);
    const ConnectorPageSections sections = connectorPageSections(apps);
    QPointer<ConnectorPage> self(this);
    // Captures by reference, which is fine because it runs only inside this method. The row
    // callbacks outlive it and therefore capture by value.
    const auto addGroup = [&](const QString &group, const QString &title, const QList<ConnectorApp> &members) {
        auto *label = new VexoText(title, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                           .weight = VexoTextWeight::medium},
                                   list);
        label->setObjectName(QStringLiteral("connector-page-section-") + group);
        label->setContentsMargins(rounded(space.stackRelated()), rounded(space.stackRelated()), 0, rounded(space.inlineTight()));
        rows->addWidget(label);
        for (const ConnectorApp &app : members) {
            const QString code = app.code;
            rows->addWidget(new ConnectorPageRow(
                app, group, m_selected == code, m_connecting == code, m_connecting.has_value() && m_connecting != code,
                [self, code] {
                    if (self)
                        self->select(code);
                },
                [self, app] {
                    if (self)
                        (void)self->connectApp(app);
                },
                s, list));
        }
    };
    // The connected group is left out when empty, while the other is always added. With five apps,
    // two of them connected, the headings count 2 and 5 and there are seven rows.
    if (!sections.connected.isEmpty())
        addGroup(QStringLiteral("connected"), s.connectorConnectedSection(int(sections.connected.size())), sections.connected);
    addGroup(QStringLiteral("all"), s.connectorAllSection(int(sections.all.size())), sections.all);
    rows->addStretch(1);
    // QScrollArea needs the widget's layout in place before setWidget, so this comes after the
    // rows. The scroll area owns the list from here on.
    m_listScroll->setWidget(list);
    // setWidget turns on the widget's own fill, in the default palette: the page shows through.
    list->setAutoFillBackground(false);
    m_list = list;
}

// Replaces whatever notice another app had and draws nothing; callers follow it with rebuild().
void ConnectorPage::setNotice(const QString &appCode, ConnectorAuthorizeNotice notice)
{
    m_noticeApp = appCode;
    m_notice = notice;
}

// The attempt may have ended between the drawing of the button and the click, so the address is
// checked again.
void ConnectorPage::copyAuthorizeAddress()
{
    if (!m_oauth || m_oauth->addressToCopy().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(m_oauth->addressToCopy());
    showVexoToast(this, windowTexts(this).connectorAddressCopied());
}

// Only asks the service to stop. m_connecting stays set until authorize() returns in connectApp,
// which clears it and shows the outcome.
void ConnectorPage::cancelConnect()
{
    if (m_oauth && m_connecting)
        m_oauth->cancel();
}

// Confirms, unlinks and reports. The app is taken by value because the coroutine runs on after the
// caller's reference could have gone.
QCoro::Task<> ConnectorPage::disconnectApp(ConnectorApp app)
{
    if (m_connecting || m_disconnecting)
        co_return;
    QPointer<ConnectorPage> alive(this);
    const QString name = app.displayName.isEmpty() ? app.code : app.displayName;
    const ConnectorConnectionStatus status = app.connectionStatus();
    if (!m_deps.apps ||
        (status != ConnectorConnectionStatus::connected && status != ConnectorConnectionStatus::partial)) {
        // Reached when there is no notifier, or when the status has no account behind it to
        // unlink.
        showVexoToast(this, windowTexts(this).connectorDisconnectMissingAccount(), {.tone = VexoTone::warning});
        co_return;
    }
    VexoConfirmationOptions options;
    options.confirmVariant = VexoButtonVariant::danger;
    options.width = VexoDesktopDialogWidth::compact;
    QCoro::Task<bool> asking = askVexoConfirmation(
        this, QStringLiteral("connector-disconnect-dialog"),
        [name](const S &s) {
            return VexoConfirmationTexts{s.connectorDisconnectTitle(name), s.connectorDisconnectMessage(),
                                         s.connectorDisconnectAction(), std::nullopt};
        },
        options);
    const bool confirmed = co_await asking;
    // The page may have gone, or other work may have begun, while the dialog was open, so the
    // entry test is repeated. alive comes first, since the members can't be read once the page is
    // destroyed.
    if (!alive || !confirmed || m_connecting || m_disconnecting)
        co_return;

    // The coroutine's own shared pointer keeps the notifier alive through the wait, even if the
    // page is destroyed meanwhile.
    const std::shared_ptr<ConnectorAppsNotifier> apps = m_deps.apps;
    m_selected = app.code;
    m_disconnecting = app.code;
    // Drops an older result, so that it does not come back once m_disconnecting is cleared after a
    // success.
    setNotice(app.code, ConnectorAuthorizeNotice::none);
    rebuild();
    QCoro::Task<bool> unlinking = apps->disconnectApp(app.code);
    const bool done = co_await unlinking;
    if (!alive)
        co_return;
    // Cleared before the final rebuild(); otherwise noticeFor would still answer disconnecting and
    // hide the failure notice.
    m_disconnecting.reset();
    if (done)
        showVexoToast(this, windowTexts(this).connectorDisconnectedToast(name), {.tone = VexoTone::success});
    else
        setNotice(app.code, ConnectorAuthorizeNotice::disconnectFailed);
    rebuild();
}

// Runs one authorisation from click to outcome, and again if the user agrees to grant missing
// permissions. m_connecting marks the browser wait only; the generation covers the whole attempt,
// including the dialog.
QCoro::Task<> ConnectorPage::connectApp(ConnectorApp app)
{
    if (m_connecting || m_disconnecting)
        co_return;
    QPointer<ConnectorPage> alive(this);
    m_selected = app.code;
    const QString provider = app.provider.trimmed();
    std::shared_ptr<ConnectorOAuthService> service = m_deps.oauthService ? m_deps.oauthService() : nullptr;
    // Without a provider (blank ones are trimmed to empty) or a service there is nothing to start,
    // so the failure is shown before m_connecting is ever set.
    if (provider.isEmpty() || !service) {
        setNotice(app.code, ConnectorAuthorizeNotice::failed);
        rebuild();
        co_return;
    }
    const quint64 generation = ++m_connectGeneration;
    m_oauth = service;
    // Ends the watch from the attempt before, so that repeated attempts do not pile up rebuilds
    // for one signal.
    disconnect(m_browserWatch);
    // The signal carries nothing the page needs to store: the rebuild asks noticeFor, which finds
    // the service's address and switches the pane from waiting to the copy offer.
    m_browserWatch = connect(service.get(), &ConnectorOAuthService::browserUnavailable, this, [this] { rebuild(); });
    m_connecting = app.code;
    setNotice(app.code, ConnectorAuthorizeNotice::none);
    rebuild();

    QCoro::Task<ConnectorOAuthOutcome> authorizing = service->authorize(app.code, provider);
    const ConnectorOAuthOutcome outcome = co_await authorizing;
    // A mismatch means that the page is being destroyed or a newer attempt owns the markers, so
    // they must be left untouched.
    if (!alive || generation != m_connectGeneration)
        co_return;
    // Both markers go before any rebuild below, or noticeFor would still report a wait instead of
    // the stored outcome.
    m_oauth.reset();
    m_connecting.reset();
    const std::shared_ptr<ConnectorAppsNotifier> apps = m_deps.apps;
    switch (outcome.kind) {
    case ConnectorOAuthOutcomeKind::success:
        setNotice(app.code, ConnectorAuthorizeNotice::justConnected);
        rebuild();
        if (apps) {
            apps->applyAuthorized(app.code, outcome.accountId());
            (void)apps->refreshQuietly();
        }
        co_return;
    case ConnectorOAuthOutcomeKind::canceled:
        setNotice(app.code, ConnectorAuthorizeNotice::cancelled);
        rebuild();
        co_return;
    case ConnectorOAuthOutcomeKind::failure:
        setNotice(app.code, ConnectorAuthorizeNotice::failed);
        rebuild();
        co_return;
    // The one outcome that goes on past the switch; the others return.
    case ConnectorOAuthOutcomeKind::incompletePermissions:
        break;
    }
    // Marked partial at once (the list and the panel show it); then the offer to finish.
    rebuild();
    if (apps) {
        apps->applyPartial(app.code, outcome.accountId());
        (void)apps->refreshQuietly();
    }
    QCoro::Task<bool> asking = showConnectorIncompletePermissionsDialog(this);
    const bool again = co_await asking;
    // m_connecting is already empty during the dialog, so another attempt may start. If this one
    // is generation 1 and a new one raised the count to 2, the late answer is ignored.
    if (!alive || generation != m_connectGeneration)
        co_return;
    if (!again) {
        setNotice(app.code, ConnectorAuthorizeNotice::cancelled);
        rebuild();
        co_return;
    }
    // The refresh may have brought a newer record of the app; the copy from the first click serves
    // if the list no longer has it.
    const std::optional<ConnectorApp> current = apps && apps->apps() ? apps->app(app.code) : std::nullopt;
    // The retry is a full new attempt with its own generation and may end in the same dialog
    // again. No member is used after the wait, so no further check follows it.
    QCoro::Task<> retrying = connectApp(current.value_or(app));
    co_await retrying;
}

} // namespace vexo
