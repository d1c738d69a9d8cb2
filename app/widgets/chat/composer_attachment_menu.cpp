/*
 * Shows a popup above the composer's plus button, with a file entry and a connector entry that
 * opens a second card beside the menu. The popup's widgets live in the window's overlay root, not
 * under this widget, so they are placed, stacked and removed by hand. State changes go through
 * markNeedsBuild, which redraws the connector card and then moves the row back to the button.
 * Connecting an app is a coroutine that may outlast the popup, so a generation counter tells it
 * whether its result is still wanted. Full dismissal abandons that attempt, while taking down the
 * overlay alone leaves it running.
 */
#include "widgets/chat/composer_attachment_menu.h"

#include "generated/l10n.h"
#include "providers/provider_container.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_anchor_follower.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_floating_shadow.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/composer_menu_item.h"
#include "widgets/chat/composer_surface_panel.h"
#include "widgets/chat/connector_incomplete_permissions_dialog.h"
#include "widgets/chat/conversation_connector_panel.h"
#include "widgets/desktop_url_launcher.h"

#include "widgets/base/vexo_tap_barrier.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr double kMenuCardWidth = 216;
constexpr double kConnectorPanelWidth = 336;
constexpr double kEdgeInset = 4;
// Floors for low windows: half the window's height is used only while it stays above these.
constexpr double kMinPanelHeight = 120;
constexpr double kMinListHeight = 80;


} // namespace

// The gap counts only when the second card is there: with a gap of 8 the row is 216 wide alone and
// 216 + 8 + 336 = 560 with the connector card.
double composerMenuRowWidth(bool connectorPanelOpen, double gap)
{
    return kMenuCardWidth + (connectorPanelOpen ? gap + kConnectorPanelWidth : 0);
}

// Returns how far to move the row so that its far edge stays inside the overlay, 0 if it already
// fits. Left to right, a button at 300 with a 560 row ends at 860; in an 800 overlay without
// padding the limit is 796, so the shift is -64. Right to left the row grows leftwards from the
// button's right edge, so the left side is tested and the shift is positive.
double composerMenuHorizontalShift(double buttonLeft, double buttonWidth, double rowWidth, double overlayWidth,
                                   double paddingStart, double paddingEnd, bool rightToLeft)
{
    if (!rightToLeft) {
        const double right = buttonLeft + rowWidth;
        const double limit = overlayWidth - paddingEnd - kEdgeInset;
        return right > limit ? limit - right : 0;
    }
    const double left = buttonLeft + buttonWidth - rowWidth;
    const double limit = paddingStart + kEdgeInset;
    return left < limit ? limit - left : 0;
}

ComposerConnectorDeps windowComposerConnectors(ProviderContainer &providers)
{
    // An existing launcher is kept; the desktop one is put in only when the container has none,
    // and before the authorization service can be read through the callback below.
    if (!providers.exists(connectorOAuthLauncherProvider))
        providers.overrideWith(connectorOAuthLauncherProvider, std::make_shared<ExternalUrlLauncher>(desktopUrlLauncher()));
    ComposerConnectorDeps connectors;
    QString missing;
    connectors.apps = providers.read(connectorAppsProvider, &missing);
    connectors.focusAppCode = providers.read(connectorFocusAppCodeProvider, &missing);
    // Read on demand, at each connect attempt, not when the menu is made. The callback holds the
    // container by reference, so the container must outlive these deps.
    connectors.oauthService = [&providers] {
        QString absent;
        return providers.read(connectorOAuthServiceProvider, &absent);
    };
    return connectors;
}

// The list gets what the card leaves after its top and bottom padding. With padding 8, a window
// 800 high gives 400 and 384; one 200 high falls to the floor of 120 and gives 104.
ComposerPanelHeights composerPanelHeights(double windowHeight, double panelPadding)
{
    const double panelMax = std::max(kMinPanelHeight, windowHeight / 2);
    return {panelMax, std::max(kMinListHeight, panelMax - 2 * panelPadding)};
}

ComposerAttachmentMenu::ComposerAttachmentMenu(Actions actions, ComposerConnectorDeps connectors, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_connectors(std::move(connectors))
{
    auto *layout = new QHBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("plus")), QString(), [this] { toggle(); }, {}, this);
    m_button->setObjectName(QStringLiteral("chat-input-add-button"));
    // Its name and tip follow the window's language.
    bindWindowTexts(m_button, [button = m_button](const S &s) {
        button->setSemanticLabel(s.composerAddMenuTrigger());
        button->setToolTip(s.composerAddMenuTrigger());
    });
    layout->addWidget(m_button);
    m_follower = std::make_unique<VexoAnchorFollower>(m_button);
    connect(m_follower.get(), &VexoAnchorFollower::anchorMoved, this, [this] { reposition(); });
    // Losing the anchor only takes the overlay down: unlike dismiss, this keeps m_panel and a
    // running authorization, so reopening shows the same card.
    connect(m_follower.get(), &VexoAnchorFollower::anchorHidden, this, [this] { removeOverlay(); });
    // The open panel follows the app list (loading, patches, reloads).
    if (m_connectors.apps)
        connect(m_connectors.apps.get(), &ConnectorAppsNotifier::changed, this, [this] { markNeedsBuild(); });
    restyle();
}

// The overlay widgets belong to the overlay root and would outlive this menu, so they must be
// removed here. Abandoning first makes a pending attempt's result stale.
ComposerAttachmentMenu::~ComposerAttachmentMenu()
{
    abandonConnect();
    removeOverlay();
}

void ComposerAttachmentMenu::setHasAttachments(bool hasAttachments)
{
    m_hasAttachments = hasAttachments;
    restyle();
}

// The button looks selected for either of two reasons, so callers change m_hasAttachments or
// m_isOpen first and then call this.
void ComposerAttachmentMenu::restyle()
{
    m_button->setOptions({.selected = m_hasAttachments || m_isOpen});
}

double ComposerAttachmentMenu::cardPadding() const
{
    return vexoSpace(this).inlineTight();
}

void ComposerAttachmentMenu::toggle()
{
    if (m_isOpen)
        dismiss();
    else
        show();
}

void ComposerAttachmentMenu::show()
{
    QWidget *host = VexoOverlayRoot::of(this);
    if (m_isOpen || !host || host == this || !isVisible())
        return;
    const S s = windowTexts(this);
    m_isOpen = true;
    // The barrier belongs to the overlay root and is deleted late, so its callback checks that the
    // menu still exists.
    QPointer<ComposerAttachmentMenu> self(this);
    m_barrier = new VexoTapBarrier([self] { if (self) self->dismiss(); }, s.composerCloseAddMenu(),
                                        host); // owned by the overlay root, removed on close
    m_barrier->setObjectName(QStringLiteral("chat-input-add-menu-barrier"));
    m_barrier->setGeometry(host->rect());
    m_menuShadow = new VexoFloatingShadow(host);      // owned by the overlay root, removed on close
    m_connectorShadow = new VexoFloatingShadow(host); // owned by the overlay root, removed on close
    m_row = new QWidget(host);                        // owned by the overlay root, removed on close
    m_row->setObjectName(QStringLiteral("chat-input-add-menu-row"));
    auto *row = new QHBoxLayout(m_row); // owned by m_row
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(rounded(vexoSpace(this).inlineTight()));
    // Ties the row's size to its layout, so it grows and shrinks as the connector card comes and
    // goes.
    row->setSizeConstraint(QLayout::SetFixedSize);

    auto *items = new QWidget(m_row); // moves into the menu card below
    items->setObjectName(QStringLiteral("chat-input-add-menu"));
    auto *column = new QVBoxLayout(items); // owned by items
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *file = new ComposerMenuItem({.iconAsset = QStringLiteral("assets/icons/vexo/paperclip.svg"),
                                       .label = s.composerAttachmentFile(),
                                       .onTap = [this] { onSelect(ComposerAttachmentActionId::file); },
                                       .onHover = [this] { setPanel(std::nullopt); }},
                                      items);
    file->setObjectName(QStringLiteral("chat-input-add-file"));
    column->addWidget(file);
    // Hover and tap do the same; setPanel ignores the second one, so a tap after hovering does not
    // rebuild the card.
    const auto openPanel = [this] { setPanel(ComposerAttachmentPanelId::connector); };
    m_connectorItem = new ComposerMenuItem({.iconAsset = QStringLiteral("assets/icons/vexo/connector.svg"),
                                            .label = s.navConnectors(),
                                            .onTap = openPanel,
                                            .onHover = openPanel,
                                            .hasSubmenu = true,
                                            .isActive = m_panel == ComposerAttachmentPanelId::connector},
                                           items);
    m_connectorItem->setObjectName(QStringLiteral("chat-input-add-connectors"));
    column->addWidget(m_connectorItem);
    m_menuCard = new ComposerSurfacePanel(kMenuCardWidth, cardPadding(), items, std::nullopt, m_row);
    row->addWidget(m_menuCard, 0, Qt::AlignBottom);

    // The raise order sets the stacking: barrier lowest, then the shadows, then the row, so taps
    // on the cards do not land on the barrier. The connector shadow is raised but not shown,
    // because reposition shows it only when there is a card.
    m_barrier->show();
    m_barrier->raise();
    m_menuShadow->show();
    m_menuShadow->raise();
    m_connectorShadow->raise();
    m_row->show();
    m_row->raise();
    rebuildConnectorCard();
    m_follower->setActive(true);
    window()->installEventFilter(this);
    restyle();
}

// The full close: it cancels a pending authorization and forgets the panel, so the next opening
// starts with the menu card alone.
void ComposerAttachmentMenu::dismiss()
{
    abandonConnect();
    m_panel.reset();
    removeOverlay();
}

// Can be called on a closed menu, as the destructor may do: null widgets are skipped and the
// button is not restyled.
void ComposerAttachmentMenu::removeOverlay()
{
    const bool wasOpen = m_isOpen;
    m_isOpen = false;
    m_follower->setActive(false);
    if (QWidget *win = window(); win && win != this)
        win->removeEventFilter(this);
    for (QWidget *w : {static_cast<QWidget *>(m_row), static_cast<QWidget *>(m_menuShadow),
                       static_cast<QWidget *>(m_connectorShadow), static_cast<QWidget *>(m_barrier)}) {
        if (w) {
            w->hide();
            // Deletion is deferred because the call often comes from a tap handler of one of these
            // very widgets.
            w->deleteLater();
        }
    }
    m_row = nullptr;
    m_menuCard = nullptr;
    m_connectorCard = nullptr;
    m_menuShadow = nullptr;
    m_connectorShadow = nullptr;
    m_barrier = nullptr;
    m_connectorItem = nullptr;
    if (wasOpen)
        restyle();
}

// Rebuilds at once, despite the name. On a closed menu only the button is restyled; the rest is
// read again in show.
void ComposerAttachmentMenu::markNeedsBuild()
{
    restyle();
    if (!m_isOpen)
        return;
    if (m_connectorItem)
        m_connectorItem->setActive(m_panel == ComposerAttachmentPanelId::connector);
    rebuildConnectorCard();
}

void ComposerAttachmentMenu::setPanel(std::optional<ComposerAttachmentPanelId> panel)
{
    if (m_panel == panel)
        return;
    m_panel = panel;
    markNeedsBuild();
}

void ComposerAttachmentMenu::rebuildConnectorCard()
{
    if (!m_row)
        return;
    // The first load announces itself, and that change builds the card.
    if (m_panel == ComposerAttachmentPanelId::connector && m_connectors.apps && !m_connectors.apps->isBuilt()) {
        m_connectors.apps->ensureBuilt();
        return;
    }
    // Hiding takes the old card out of the row's size right away, while deletion waits, since a
    // tap inside that card may have led here.
    if (m_connectorCard) {
        m_connectorCard->hide();
        m_connectorCard->deleteLater();
        m_connectorCard = nullptr;
    }
    if (m_panel == ComposerAttachmentPanelId::connector) {
        const ComposerPanelHeights heights = composerPanelHeights(window()->height(), cardPadding());
        ConversationConnectorPanel::Options options;
        if (m_connectors.apps) {
            const auto &state = m_connectors.apps->state();
            // Loading shows only when there is no list yet; during a reload the previous list
            // stays up.
            options.isLoading = !state.value && state.status == ConnectorAppsNotifier::State::Status::loading;
            options.apps = state.value.value_or(QList<ConnectorApp>{});
        }
        options.connectingAppCode = m_connectingAppCode;
        options.maxListHeight = heights.maxListHeight;
        options.onOpenDetail = [this](const ConnectorApp &app) { openConnectorDetail(app); };
        options.onConnect = [this](const ConnectorApp &app) { (void)connectConnector(app); };
        options.onManage = [this] { manageConnectors(); };
        auto *panel = new ConversationConnectorPanel(std::move(options), m_row);
        m_connectorCard = new ComposerSurfacePanel(kConnectorPanelWidth, cardPadding(), panel, heights.panelMaxHeight, m_row);
        m_connectorCard->setObjectName(QStringLiteral("chat-input-connector-card"));
        static_cast<QHBoxLayout *>(m_row->layout())->addWidget(m_connectorCard, 0, Qt::AlignBottom);
        m_connectorCard->show();
    }
    // The row must have its new size before reposition, which reads its width and height.
    m_row->layout()->activate();
    m_row->adjustSize();
    reposition();
}

void ComposerAttachmentMenu::reposition()
{
    if (!m_row)
        return;
    QWidget *host = m_row->parentWidget();
    if (m_barrier)
        m_barrier->setGeometry(host->rect());
    const QRect button = m_follower->triggerRectIn(host);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double gap = vexoSpace(this).inlineTight();
    const double rowWidth = m_row->width();
    // The row's bottom-start corner sits on the button's top-start corner.
    const double start = rtl ? button.x() + button.width() - rowWidth : button.x();
    const double shift = button.isEmpty() || host->width() <= 0
                             ? 0
                             : composerMenuHorizontalShift(button.x(), button.width(), rowWidth, host->width(), 0, 0, rtl);
    // The row stands above the button, its bottom one gap away: a button at y 700, a gap of 8 and
    // a row 90 high put the top at 602. The shadows come after this move because they take the
    // cards' positions from it.
    m_row->move(rounded(start + shift), rounded(button.y() - gap - m_row->height()));
    const double radius = vexoShape(this).overlayDialog();
    if (m_menuShadow && m_menuCard) {
        m_menuShadow->follow(QRect(m_menuCard->mapTo(host, QPoint(0, 0)), m_menuCard->size()), radius);
        m_menuShadow->show();
    }
    if (m_connectorShadow) {
        m_connectorShadow->setVisible(bool(m_connectorCard));
        if (m_connectorCard)
            m_connectorShadow->follow(QRect(m_connectorCard->mapTo(host, QPoint(0, 0)), m_connectorCard->size()), radius);
    }
}

void ComposerAttachmentMenu::onSelect(ComposerAttachmentActionId action)
{
    dismiss();
    // The picker opens once the menu is gone.
    if (action == ComposerAttachmentActionId::file && m_actions.onPickFiles)
        QTimer::singleShot(0, this, m_actions.onPickFiles);
}

void ComposerAttachmentMenu::openConnectorDetail(const ConnectorApp &app)
{
    // The code is set before the page opens, so the page can find it there.
    if (m_connectors.focusAppCode)
        m_connectors.focusAppCode->setState(app.code);
    goToConnectorPage();
}

void ComposerAttachmentMenu::manageConnectors()
{
    // Clears a code left by an earlier detail request, so managing opens with no app in focus.
    if (m_connectors.focusAppCode)
        m_connectors.focusAppCode->setState(std::nullopt);
    goToConnectorPage();
}

void ComposerAttachmentMenu::goToConnectorPage()
{
    // The shell swaps its page at once and the composer, this menu with it, goes: close first and
    // touch nothing of this afterwards.
    const std::function<void()> open = m_actions.onManageConnectors;
    dismiss();
    if (open)
        open();
}

void ComposerAttachmentMenu::abandonConnect()
{
    // Raised before cancel, so that an attempt resuming during the call already finds itself
    // outdated.
    ++m_connectGeneration;
    if (m_oauthService)
        m_oauthService->cancel();
    m_oauthService.reset();
    m_connectingAppCode.reset();
}

// Runs one authorization and applies its outcome to the app list. The app is taken by value
// because the card that passed it is replaced while the coroutine waits.
QCoro::Task<> ComposerAttachmentMenu::connectConnector(ConnectorApp app)
{
    if (!app.needsAuthorization()) {
        openConnectorDetail(app);
        co_return;
    }
    // One attempt at a time: while a code is set, further connects are ignored.
    if (m_connectingAppCode)
        co_return;
    const QString provider = app.provider.trimmed();
    std::shared_ptr<ConnectorOAuthService> service = m_connectors.oauthService ? m_connectors.oauthService() : nullptr;
    if (provider.isEmpty() || !service) {
        showVexoToast(this, windowTexts(this).chatConnectorAuthorizeFailedToast());
        co_return;
    }
    // Each attempt remembers its own number. If it takes 5 and the menu is dismissed, the counter
    // becomes 6 and the late outcome is dropped below without a toast.
    const quint64 generation = ++m_connectGeneration;
    m_oauthService = service;
    m_connectingAppCode = app.code;
    m_panel = ComposerAttachmentPanelId::connector;
    markNeedsBuild();

    QPointer<ComposerAttachmentMenu> alive(this);
    QCoro::Task<ConnectorOAuthOutcome> authorizing = service->authorize(app.code, provider);
    const ConnectorOAuthOutcome outcome = co_await authorizing;
    // The pointer is tested first, since reading the counter needs a living menu.
    if (!alive || generation != m_connectGeneration)
        co_return;
    // Cleared before the rebuilds below, so the new card no longer marks the app as connecting.
    m_oauthService.reset();
    m_connectingAppCode.reset();
    const std::shared_ptr<ConnectorAppsNotifier> apps = m_connectors.apps;
    switch (outcome.kind) {
    case ConnectorOAuthOutcomeKind::success:
        // The list is patched before the rebuild so the card shows the result at once; the quiet
        // refresh then runs without being awaited.
        if (apps)
            apps->applyAuthorized(app.code, outcome.accountId());
        markNeedsBuild();
        showVexoToast(this, windowTexts(this).composerConnectSuccessToast());
        if (apps)
            (void)apps->refreshQuietly();
        co_return;
    case ConnectorOAuthOutcomeKind::canceled:
        markNeedsBuild();
        co_return;
    case ConnectorOAuthOutcomeKind::failure:
        markNeedsBuild();
        showVexoToast(this, windowTexts(this).chatConnectorAuthorizeFailedToast());
        co_return;
    case ConnectorOAuthOutcomeKind::incompletePermissions:
        break;
    }
    markNeedsBuild();
    if (apps) {
        apps->applyPartial(app.code, outcome.accountId());
        (void)apps->refreshQuietly();
    }
    // removeOverlay does not reset the panel, so it is done here.
    m_panel.reset();
    // The menu closes for the dialog; the flow itself goes on.
    removeOverlay();
    QCoro::Task<bool> asking = showConnectorIncompletePermissionsDialog(this);
    const bool again = co_await asking;
    if (!alive)
        co_return;
    if (!again) {
        showVexoToast(this, windowTexts(this).connectorCancelledTitle());
        co_return;
    }
    // Looks the app up again, as the partial grant or the refresh may have changed it, and falls
    // back to the earlier copy if it is not found. If it no longer needs authorization, the retry
    // opens its detail instead.
    const std::optional<ConnectorApp> current = apps && apps->apps() ? apps->app(app.code) : std::nullopt;
    QCoro::Task<> retrying = connectConnector(current.value_or(app));
    // A retry that again ends with incomplete permissions asks again, until the user declines or
    // another outcome comes.
    co_await retrying;
}

bool ComposerAttachmentMenu::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is consumed here, so the window does not also act on it.
    if (m_isOpen && watched == window() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    if (m_isOpen && watched == window() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { markNeedsBuild(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace vexo
