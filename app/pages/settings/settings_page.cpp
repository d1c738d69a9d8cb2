/*
 * Builds the settings screen from a navigation column, a title row and a panel area, with an
 * optional overlay laid over the whole page. m_activeKey decides which panel exists: selectMenu()
 * refreshes the entry's data, clears the old header and overlay, and has showPanel() replace the
 * panel. Panels reach the page through the hooks given to them there, to set a header, sign out,
 * open a meeting, close, or show an overlay. The header feeds refreshTitle(), and placeTitle()
 * then aligns the title with the panel's content. The cloud storage flag follows the active entry
 * and is cleared when the page goes.
 */
#include "pages/settings/settings_page.h"

#include "app/app_context.h"
#include "pages/settings/memory_import_overlay_shell.h"
#include "pages/settings/settings_nav_item.h"
#include "pages/settings/settings_panels.h"
#include "providers/billing_providers.h"
#include "providers/cloud_storage_providers.h"
#include "providers/provider_container.h"
#include "providers/settings_providers.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_shaped_line.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

namespace vexo {

namespace {

constexpr int kSectionDefault = 24;
constexpr int kPageGutter = 24;
constexpr int kSectionSpacious = 32;
constexpr int kInsetCard = 16;
// Comes to 260, and is subtracted from the page's width wherever the room for the panel is
// computed.
constexpr int kNavWidth = kSectionDefault + 236;

// The back-to-home control: accent icon and label; pressed at 0.68.
class SettingsBackToHome : public VexoPressable
{
public:
    SettingsBackToHome(std::function<void()> onTap, QWidget *parent)
        : VexoPressable(parent), m_icon(new VexoIcon(QStringLiteral("assets/icons/vexo/back.svg"), this))
    {
        setObjectName(QStringLiteral("settingsBackToHome"));
        setFixedHeight(32);
        m_icon->setSize(16);
        // Lets a click on the icon count as a click on the control.
        m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        setOnTap(std::move(onTap));
        bindWindowTexts(this, [this](const S &s) {
            m_label = s.settingsNavBackToHome();
            setSemanticLabel(m_label);
            update();
        });
        VexoThemeScope::applyAndFollow(this, [this] {
            m_icon->setColor(vexo(this).actionAccent);
            update();
        });
    }

protected:
    void onPressableStateChanged() override
    {
        setDrawOpacity(pressed() ? 0.68 : 1.0);
        update();
    }
    void changeEvent(QEvent *event) override
    {
        VexoPressable::changeEvent(event);
        // The icon's place depends on the direction, but a change of direction brings no resize
        // event.
        if (event->type() == QEvent::LayoutDirectionChange)
            resizeEvent(nullptr);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // At the fixed height of 32 the icon sits 8 from the top, flush with the start edge. The
        // label begins at 24: 16 for the icon and a gap of 8.
        m_icon->setGeometry(QStyle::visualRect(layoutDirection(), rect(), QRect(0, (height() - 16) / 2, 16, 16)));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(drawOpacity());
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        p.setPen(vexo(this).actionAccent.toQColor());
        const QRect text = QStyle::visualRect(layoutDirection(), rect(), QRect(24, 0, width() - 24, height()));
        m_shaped.draw(p, m_label, f, text, layoutDirection());
    }

private:
    VexoIcon *m_icon;
    QString m_label;
    VexoElidedLine m_shaped;
};

// The navigation column's surface and its end-edge line.
class SettingsNavColumn : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter p(this);
        p.fillRect(rect(), c.backgroundSubtle.toQColor());
        // Picks the edge that faces the panel: the last pixel column normally, the first in right
        // to left.
        const int x = isRightToLeft() ? 0 : width() - 1;
        p.fillRect(QRect(x, 0, 1, height()), c.borderDefault.toQColor());
    }
};

} // namespace

// Builds the widgets first, since the title, the margins and the panel placed by showPanel()
// depend on them. The active entry is marked and the cloud flag written before the first panel is
// built, so the panel finds both in place.
SettingsPage::SettingsPage(AppContext &context, AccountMenuKey initialKey, SettingsPageCallbacks callbacks,
                           QWidget *parent)
    : QWidget(parent), m_context(context), m_callbacks(std::move(callbacks)), m_initialKey(initialKey),
      m_activeKey(initialKey)
{
    setObjectName(QStringLiteral("settingsPage"));
    setAutoFillBackground(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *nav = new SettingsNavColumn(this);
    nav->setObjectName(QStringLiteral("settingsNavigation"));
    nav->setFixedWidth(kNavWidth);
    auto *navLayout = new QVBoxLayout(nav);
    navLayout->setContentsMargins(kInsetCard, kInsetCard, kInsetCard, kInsetCard);
    navLayout->setSpacing(0);
    m_backToHome = new SettingsBackToHome(
        [this] {
            // The callback is optional, so it is checked when the control is used.
            if (m_callbacks.onClose)
                m_callbacks.onClose();
        },
        nav);
    navLayout->addWidget(m_backToHome);
    navLayout->addSpacing(kInsetCard);
    auto *navTitle = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold}, nav);
    bindWindowTexts(navTitle, [navTitle](const S &s) { navTitle->setText(s.shellSettings()); });
    navLayout->addWidget(navTitle);
    navLayout->addSpacing(kInsetCard);
    auto *scroll = new QScrollArea(nav);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolls by wheel when the window is short; the column's own surface shows through the list.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area, its viewport and the list each paint a background of their own; all three
    // need clearing for the column to show through.
    QPalette clear = scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(clear);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(clear);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget(scroll);
    list->setPalette(clear);
    list->setAutoFillBackground(false);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(4);
    // Walks the enum by number, so the entries from accountSecurity to about must stay contiguous.
    // Their order in the enum is the order on screen, and a key added between them gets a row here
    // without further work.
    for (int i = int(AccountMenuKey::accountSecurity); i <= int(AccountMenuKey::about); ++i) {
        const auto key = AccountMenuKey(i);
        auto *item = new SettingsNavItem(key, [this, key] { selectMenu(key); }, list);
        listLayout->addWidget(item);
        m_items << item;
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    navLayout->addWidget(scroll, 1);
    row->addWidget(nav);

    auto *main = new QWidget(this);
    auto *mainLayout = new QVBoxLayout(main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    m_titleRow = new QWidget(main);
    // 80 in all: the top margin takes 24, which leaves 56 for the title itself.
    m_titleRow->setFixedHeight(kPageGutter + 56);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setContentsMargins(kSectionDefault, kPageGutter, kSectionDefault, 0);
    titleLayout->setSpacing(8);
    // Created without a label or an action; refreshTitle() supplies both.
    m_headerBack = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), QString(), {}, {}, m_titleRow);
    m_headerBack->setObjectName(QStringLiteral("settingsHeaderBack"));
    titleLayout->addWidget(m_headerBack);
    m_title = new VexoText(QString(), {.variant = VexoTextVariant::title, .weight = VexoTextWeight::semibold,
                                       .ellipsis = true},
                           m_titleRow);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    // The back button is item 0 of this layout and the title item 1. refreshTitle() relies on that
    // when it looks for a header's trailing widget at item 2.
    titleLayout->addWidget(m_title, 1);
    mainLayout->addWidget(m_titleRow);
    m_panelArea = new QWidget(main);
    m_panelLayout = new QVBoxLayout(m_panelArea);
    m_panelLayout->setContentsMargins(kSectionDefault, kPageGutter, kSectionDefault, kSectionSpacious);
    mainLayout->addWidget(m_panelArea, 1);
    row->addWidget(main, 1);

    followWindowTexts(this, [this] { refreshTitle(); });
    // The page covers the window with its canvas: while that is opaque, nothing under it is
    // drawn again on each frame (the shell and the window's own backgrounds, at full size).
    const auto followCanvas = [this] {
        // The attribute promises Qt that paintEvent() covers the whole area, so it must go off
        // again for a canvas colour with any transparency.
        setAttribute(Qt::WA_OpaquePaintEvent, vexo(this).backgroundCanvas.toQColor().alpha() == 255);
        update();
    };
    VexoThemeScope::follow(this, followCanvas);
    // Sets the attribute for the current theme; the line above handles later changes.
    followCanvas();

    for (SettingsNavItem *item : m_items)
        item->setActive(item->key() == m_activeKey);
    writeCloudFlag(m_activeKey == AccountMenuKey::cloudStorage);
    // Opened straight at the subscription entry (the account menu, the link after a purchase):
    // the panel reads the billing state afresh, as choosing the entry does.
    if (m_activeKey == AccountMenuKey::subscriptionUsage)
        invalidateBillingCaches(m_context.providers());
    showPanel();

    // The profile record stays loaded while the page is shown; each new one reaches the menu's summary.
    if (auto profile = m_context.providers().read(profileSettingsProvider))
        connect(profile.get(), &CachedStateHolder::changed, this, [this] { forwardProfile(); });

    QPointer<SettingsPage> self(this);
    // Runs once control is back in the event loop, after the constructor and its caller are done.
    // The active entry may have changed by then, so the flag is computed again from m_activeKey.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        invalidateRemoteSettingsCaches(self->m_context.providers());
        self->writeCloudFlag(self->m_activeKey == AccountMenuKey::cloudStorage);
    });
}

SettingsPage::~SettingsPage()
{
    // The panel goes first, while the page it hands its overlay to still stands.
    m_closing = true;
    // Deleted explicitly because child widgets would otherwise go in the QWidget destructor, when
    // this class's members no longer exist. The hooks still reach the page here, and m_closing
    // makes it refuse a new overlay while accepting the removal of the old one.
    delete m_panel.data();
    delete m_overlay.data();
    writeCloudFlag(false);
}

// Shows the given widget over the page and takes ownership of it; nullptr removes the current one.
// Passing the overlay already shown changes nothing.
void SettingsPage::setMemoryImportOverlay(QWidget *overlay)
{
    if (overlay == m_overlay || (m_closing && overlay))
        return;
    // Must be read before m_overlay is replaced. The keyboard's place is remembered for the first
    // overlay only: if A is replaced by B, closing B returns to the control used before A, not to
    // a button inside A.
    const bool hadOverlay = !m_overlay.isNull();
    if (m_overlay) {
        // Often replaced from a button of the old one: it goes once that click has unwound.
        m_overlay->hide();
        m_overlay->deleteLater();
    }
    m_overlay = overlay;
    if (!overlay) {
        // The remembered control may have gone or been hidden with its panel in the meantime; then
        // focus is left where it is.
        if (!m_closing && m_focusBeforeOverlay && m_focusBeforeOverlay->isVisible())
            m_focusBeforeOverlay->setFocus(Qt::OtherFocusReason);
        m_focusBeforeOverlay = nullptr;
        return;
    }
    if (!hadOverlay)
        m_focusBeforeOverlay = QApplication::focusWidget();
    // Reparenting hides a widget in Qt, so show() has to come after it, and raise() puts it above
    // the columns.
    overlay->setParent(this);
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    // The first control of the overlay takes the keyboard; the layer itself where it has none or
    // where it keeps the keyboard off its buttons.
    QWidget *first = overlay;
    const auto *shell = qobject_cast<MemoryImportOverlayShell *>(overlay);
    const bool layerHolds = shell && shell->holdsFocus();
    // The focus chain is a ring through the whole window, so the walk stops on coming back to the
    // overlay, and widgets that are not inside it are passed over. A shell that holds the focus
    // itself skips the search altogether.
    for (QWidget *w = overlay->nextInFocusChain(); !layerHolds && w && w != overlay; w = w->nextInFocusChain()) {
        if (overlay->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(overlay)) {
            first = w;
            break;
        }
    }
    first->setFocus(Qt::TabFocusReason);
}

void SettingsPage::writeCloudFlag(bool active)
{
    if (auto flag = m_context.providers().read(cloudStoragePanelActiveProvider))
        flag->setState(active);
}

void SettingsPage::forwardProfile()
{
    // Nothing is forwarded until a profile has been loaded.
    const auto profile = m_context.providers().read(profileSettingsProvider);
    if (!profile || !profile->value())
        return;
    const QString nickname = profile->value()->nickname.trimmed();
    QString avatar = profile->value()->avatar.trimmed();
    if (!avatar.isEmpty()) {
        // Turns escaped ampersands back into plain ones so that the address's query parameters
        // separate properly.
        avatar.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The old scheme prefix is 7 characters long, hence mid(7) for the rest of the address.
        if (avatar.startsWith(QLatin1String("http://")))
            avatar = QStringLiteral("https://") + avatar.mid(7);
    }
    if (auto summary = m_context.providers().read(userProfileSummaryProvider))
        summary->applyLocalPatch(avatar.isEmpty() ? std::nullopt : std::optional<QString>(avatar),
                                 nickname.isEmpty() ? std::nullopt : std::optional<QString>(nickname));
}

// Compares with the last key requested from outside, not with the active one. If the page was
// opened at memory and the user moved on to about, asking for memory again leaves the user on
// about.
void SettingsPage::setInitialKey(AccountMenuKey key)
{
    if (key == m_initialKey)
        return;
    m_initialKey = key;
    selectMenu(key);
}

void SettingsPage::selectMenu(AccountMenuKey key)
{
    if (key == m_activeKey)
        return;
    // The entry's data is invalidated before its new panel is built. The header is dropped next,
    // since its title, back action and trailing widget belong to the outgoing panel, and the
    // overlay is closed while that panel still exists.
    invalidateSettingsPanel(m_context.providers(), key);
    m_activeKey = key;
    m_header.reset();
    setMemoryImportOverlay(nullptr);
    for (SettingsNavItem *item : m_items)
        item->setActive(item->key() == key);
    showPanel();
    writeCloudFlag(key == AccountMenuKey::cloudStorage);
}

// Called by panels through their hook when they enter or leave a subpage; nullopt brings back the
// menu entry's own label.
void SettingsPage::setHeader(std::optional<SettingsSubpageHeader> header)
{
    m_header = std::move(header);
    refreshTitle();
}

bool SettingsPage::hasHeaderBack() const
{
    return m_header && m_header->back;
}

// Signs out first and closes the page second; either callback may be unset.
void SettingsPage::signOut()
{
    if (m_callbacks.signOut)
        m_callbacks.signOut();
    if (m_callbacks.onClose)
        m_callbacks.onClose();
}

QString SettingsPage::title() const
{
    return m_header ? m_header->title : AccountMenuConfig::labelOf(windowTexts(this), m_activeKey);
}

SettingsNavItem *SettingsPage::navItem(AccountMenuKey key) const
{
    for (SettingsNavItem *item : m_items) {
        if (item->key() == key)
            return item;
    }
    return nullptr;
}

int SettingsPage::contentInset(int width)
{
    return settingsMemoryContentInsets(width).left();
}

void SettingsPage::showPanel()
{
    if (m_panel) {
        m_panelLayout->removeWidget(m_panel);
        // Deleted at once, so the old panel is gone before the new one is built.
        delete m_panel.data();
    }
    SettingsPanelHooks hooks;
    // The hooks are held outside the page and may be called late, so each checks that the page
    // still exists.
    QPointer<SettingsPage> self(this);
    hooks.onHeaderChanged = [self](std::optional<SettingsSubpageHeader> header) {
        if (self)
            self->setHeader(std::move(header));
    };
    hooks.onSignOut = [self] {
        if (self)
            self->signOut();
    };
    hooks.onOpenMeeting = [self](const QString &meetingId) {
        if (self && self->m_callbacks.onOpenMeeting)
            self->m_callbacks.onOpenMeeting(meetingId);
    };
    hooks.onClose = [self] {
        if (self && self->m_callbacks.onClose)
            self->m_callbacks.onClose();
    };
    // The overlay's ownership passes with the call. When the page is gone nobody else would take
    // it, so it is deleted here.
    hooks.onMemoryImportOverlay = [self](QWidget *overlay) {
        if (self)
            self->setMemoryImportOverlay(overlay);
        else
            delete overlay;
    };
    m_panel = buildSettingsPanel(m_context, m_activeKey, std::move(hooks), m_panelArea);
    m_panelLayout->addWidget(m_panel);
    const bool edgeToEdge = m_activeKey == AccountMenuKey::memory;
    // The memory panel gets the full area. resizeEvent() leaves these margins alone for it, and
    // sets them again for any other entry in the call just below.
    if (edgeToEdge)
        m_panelLayout->setContentsMargins(0, 0, 0, 0);
    resizeEvent(nullptr);
    m_panel->show();
    refreshTitle();
}

void SettingsPage::refreshTitle()
{
    const S s = windowTexts(this);
    m_title->setText(title());
    m_headerBack->setVisible(hasHeaderBack());
    m_headerBack->setSemanticLabel(s.settingsBack());
    // The action is looked up at the moment of the press, so it is the current header's and not
    // the one in force when the handler was set.
    m_headerBack->setOnPressed([this] {
        if (m_header && m_header->back)
            m_header->back();
    });
    QLayoutItem *trailing = m_titleRow->layout()->count() > 2 ? m_titleRow->layout()->itemAt(2) : nullptr;
    // Removes a trailing widget that the current header no longer names. It is hidden and taken
    // out of the layout but not deleted, as it belongs to the panel that supplied it.
    if (trailing && trailing->widget() && (!m_header || trailing->widget() != m_header->trailing)) {
        trailing->widget()->hide();
        m_titleRow->layout()->removeWidget(trailing->widget());
    }
    // The index check keeps repeated refreshes, for instance after a change of texts, from adding
    // the same widget twice.
    if (m_header && m_header->trailing && m_titleRow->layout()->indexOf(m_header->trailing) < 0) {
        static_cast<QHBoxLayout *>(m_titleRow->layout())->addWidget(m_header->trailing);
        m_header->trailing->show();
    }
    // The back button may have appeared or gone, which shifts where the title row starts.
    placeTitle();
}

// Also called directly with nullptr after a panel is built, so the event must stay unused.
void SettingsPage::resizeEvent(QResizeEvent *)
{
    if (m_overlay)
        m_overlay->setGeometry(rect());
    // Guards against a resize that arrives before the panel area has been created.
    if (!m_panelArea)
        return;
    // The centred column is at most 760 wide, padding included; the memory panel takes the whole
    // area and pads its own pages the same way.
    if (m_activeKey != AccountMenuKey::memory) {
        const QMargins insets = settingsMemoryContentInsets(width() - kNavWidth);
        m_panelLayout->setContentsMargins(insets.left(), kPageGutter, insets.right(), kSectionSpacious);
    }
    placeTitle();
}

void SettingsPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The margins computed in placeTitle() differ by direction; the check covers an event that
    // comes before the title row exists.
    if (event->type() == QEvent::LayoutDirectionChange && m_titleRow)
        placeTitle();
}

void SettingsPage::placeTitle()
{
    // The title starts where the panel's content does, the back button just before it.
    const int inset = contentInset(width() - kNavWidth);
    // The button takes 36 and the layout's spacing 8. With an inset of 100 the row then starts at
    // 56 and the title still at 100; with an inset of 24 the start is held at 0 and the title
    // moves to 44.
    const int backRoom = hasHeaderBack() ? 36 + 8 : 0;
    const int start = std::max(0, inset - backRoom);
    // A layout's margins are not mirrored: the start side is the right one in right to left.
    const QMargins margins = layoutDirection() == Qt::RightToLeft ? QMargins(inset, kPageGutter, start, 0)
                                                                 : QMargins(start, kPageGutter, inset, 0);
    // Unchanged margins are not set again, which spares the row a needless new layout.
    if (m_titleRow->layout()->contentsMargins() != margins)
        m_titleRow->layout()->setContentsMargins(margins);
}

void SettingsPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Has to fill the whole rectangle: with the opaque attribute set, Qt does not clear what was
    // there before.
    p.fillRect(rect(), vexo(this).backgroundCanvas.toQColor());
}

} // namespace vexo
