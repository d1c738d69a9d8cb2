/*
 * Builds a conversation row and its one-entry delete menu. The constructor creates the title, dot
 * and meta widgets once; after that refresh derives what is visible from m_inputs, the hover and
 * press state of VexoPressable and m_menuOpen. A right click goes to openMenuAt, which parents a
 * TileMenuLayer to the window's overlay root and not to the tile, so the tile has to take the
 * layer down itself through removeMenu, even when it is being destroyed.
 */
#include "widgets/chat/conversation_tile.h"

#include "generated/l10n.h"
#include "services/chat/chat_menu_placement.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace vexo {

namespace {

constexpr int kRowHeight = 36;
constexpr int kMenuPadding = 4;

const QString kMenuLayerName = QStringLiteral("conversation-tile-menu-layer");

// A transparent layer over the window that closes the menu on any tap outside its entry. The
// window's one open menu is found through it, so each window keeps its own.
class TileMenuLayer : public QWidget
{
public:
    TileMenuLayer(ConversationTile *owner, std::function<void()> onClose, QWidget *parent)
        : QWidget(parent)
        , owner(owner)
        , m_onClose(std::move(onClose))
    {
        setObjectName(kMenuLayerName);
    }

    // Guarded, because a closed layer lives on until its deferred deletion and its tile may be
    // gone by then.
    QPointer<ConversationTile> owner;

protected:
    // Presses on the panel's padding arrive here too, since a plain QWidget ignores them and Qt
    // passes them to the parent. The callback is queued so that it runs after this handler has
    // returned.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        QMetaObject::invokeMethod(this, m_onClose, Qt::QueuedConnection);
    }

private:
    std::function<void()> m_onClose;
};

// The unread dot: a circle 6 px wide, centred in its 18 px box by the offset (18 - 6) / 2 = 6.
class TileDot : public QWidget
{
public:
    explicit TileDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(this).statusDanger.toQColor());
        painter.drawEllipse(QRectF(6, 6, 6, 6));
    }
};

} // namespace

ConversationTile::ConversationTile(
    Inputs inputs, std::function<void()> onTap, std::function<void()> onDelete, QWidget *parent)
    : VexoPressable(parent)
    , m_inputs(std::move(inputs))
    , m_onTap(std::move(onTap))
    , m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("conversation-tile"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kRowHeight);
    setSemanticLabel(m_inputs.title);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(new VexoText(m_inputs.title, { .variant = VexoTextVariant::body, .ellipsis = true }, this), 1);
    m_dot = new TileDot(this);
    row->addWidget(m_dot);
    auto *meta = new VexoText(m_inputs.meta,
        { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary, .maxLines = 1, .ellipsis = true }, this);
    meta->setMaximumWidth(64);
    m_meta = meta;
    row->addWidget(m_meta);
    setOnTap([this] {
        if (m_menuOpen) {
            removeMenu();
            return;
        }
        if (m_onTap)
            m_onTap();
    });
    connect(this, &VexoPressable::stateChanged, this, &ConversationTile::refresh);
    // Must come after m_dot and m_meta are created, because refresh uses both without a null
    // check.
    refresh();
}

// The layer is a child of the overlay root, so it would outlive the tile and keep a callback that
// captures it. The immediate flag skips the refresh of a tile that is going away.
ConversationTile::~ConversationTile()
{
    removeMenu(true);
}

// Dot and meta are never shown together: an idle unread row has the dot, a hovered one swaps it
// for the meta text, and an idle read row shows neither.
bool ConversationTile::showsUnreadDot() const
{
    return m_inputs.unread && !hovered() && !m_menuOpen;
}

bool ConversationTile::showsMeta() const
{
    return !showsUnreadDot() && (hovered() || m_menuOpen) && !m_inputs.meta.isEmpty();
}

void ConversationTile::refresh()
{
    m_dot->setVisible(showsUnreadDot());
    m_meta->setVisible(showsMeta());
    setSelectedState(m_inputs.selected || m_menuOpen);
    setDrawOpacity(pressed() ? 0.68 : 1.0);
    update();
}

void ConversationTile::mousePressEvent(QMouseEvent *event)
{
    // The right button is not handed to VexoPressable, so it opens the menu without starting a
    // press on the row.
    if (event->button() == Qt::RightButton) {
        event->accept();
        openMenuAt(event->globalPosition().toPoint());
        return;
    }
    VexoPressable::mousePressEvent(event);
}

void ConversationTile::openMenuAt(QPoint globalPos)
{
    if (m_menuOpen)
        return;
    QWidget *root = VexoOverlayRoot::of(this);
    // TileMenuLayer has no Q_OBJECT, so it is found by object name and then checked with
    // dynamic_cast. Calling removeMenu inside the loop keeps the list valid, as it only hides the
    // layer and defers its deletion.
    for (QWidget *open : root->findChildren<QWidget *>(kMenuLayerName, Qt::FindDirectChildrenOnly)) {
        if (auto *layer = dynamic_cast<TileMenuLayer *>(open); layer && layer->owner && layer->owner != this)
            layer->owner->removeMenu();
    }
    // One entry plus padding above and below: 112 wide and 36 + 2 * 4 = 44 high.
    const QSizeF menuSize(kMenuWidth, kRowHeight + 2 * kMenuPadding);
    const QPointF at = conversationTileMenuPosition(root->mapFromGlobal(globalPos), root->size(), menuSize);

    auto *layer = new TileMenuLayer(
        this, [this] { removeMenu(); }, root);
    layer->setGeometry(root->rect());
    auto *panel = new QWidget(layer);
    panel->setObjectName(QStringLiteral("conversation-tile-menu"));
    panel->setAttribute(Qt::WA_StyledBackground);
    const VexoColors &colors = vexo(this);
    panel->setStyleSheet(
        QStringLiteral("#conversation-tile-menu{background:%1;border:1px solid %2;border-radius:8px;}")
            .arg(colors.backgroundElevated.toQColor().name(QColor::HexArgb), colors.borderDefault.toQColor().name(QColor::HexArgb)));
    panel->setGeometry(QRect(at.toPoint(), menuSize.toSize()));
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(kMenuPadding, kMenuPadding, kMenuPadding, kMenuPadding);
    auto *entry = new VexoPressable(panel);
    entry->setObjectName(QStringLiteral("conversation-tile-delete"));
    entry->setMinimumHeight(kRowHeight - 2);
    auto *entryRow = new QHBoxLayout(entry);
    entryRow->setContentsMargins(8, 0, 8, 0);
    auto *trash = new VexoIcon(QStringLiteral("assets/icons/vexo/trash.svg"), entry);
    trash->setSize(16);
    trash->setColor(colors.statusDangerText);
    entryRow->addWidget(trash);
    const S s = windowTexts(this);
    entryRow->addWidget(
        new VexoText(s.shellDeleteHistoryItem(),
            { .variant = VexoTextVariant::body, .color = colors.statusDangerText, .ellipsis = true }, entry),
        1);
    // The menu is closed before m_onDelete runs, so nothing here touches the tile after that
    // callback. The entry itself survives its own tap handler because the layer is deleted later.
    entry->setOnTap([this] {
        removeMenu();
        if (m_onDelete)
            m_onDelete();
    });
    layer->show();
    layer->raise();
    m_menu = layer;
    m_menuOpen = true;
    refresh();
}

// Can be called repeatedly: without an open menu it changes nothing and skips the refresh. The
// deletion is deferred even when immediate is set; that flag only suppresses the refresh.
void ConversationTile::removeMenu(bool immediate)
{
    if (m_menu) {
        // Hidden at once, so a second menu opened in the same turn finds no other open one.
        m_menu->setObjectName(QString());
        m_menu->hide();
        m_menu->deleteLater();
    }
    m_menu = nullptr;
    // Remembered before the flag is cleared, since refresh has to see m_menuOpen as false to drop
    // the selected look.
    const bool wasOpen = m_menuOpen;
    m_menuOpen = false;
    if (!immediate && wasOpen)
        refresh();
}

void ConversationTile::paintEvent(QPaintEvent *event)
{
    (void)event;
    if (!(m_inputs.selected || hovered() || pressed() || m_menuOpen))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(vexo(this).backgroundMark.toQColor());
    const double radius = vexoShape(this).controlDefault();
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace vexo
