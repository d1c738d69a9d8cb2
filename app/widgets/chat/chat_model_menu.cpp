/*
 * Opens a list of chat models as a layer over the anchor's whole window and takes it down again.
 * show() places the anchor in the overlay root's coordinates, asks for a placement, then stacks a
 * scrim of the root's size, a panel on it and, inside the panel, a heading, a scrolling column of
 * option rows and a footer. A press that reaches the scrim, Escape, a chosen row and the footer's
 * link end in remove(), which hides the layer at once but deletes it later, because it can be
 * called from a handler inside that layer. The selection, manage and closing callbacks are held
 * back when the mounted check says no; an empty check counts as mounted.
 */
#include "widgets/chat/chat_model_menu.h"

#include "generated/l10n.h"
#include "services/chat/chat_menu_placement.h"
#include "services/chat/chat_model_texts.h"
#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The menu's drop shadow: the primary text colour, stronger in the dark theme, cast well below.
VexoShadowList modelMenuShadow(const QWidget *themed)
{
    const VexoColors &colors = vexo(themed);
    VexoShadow shadow;
    shadow.color = colors.textPrimary.withAlpha(colors.brightness == VexoBrightness::dark ? 0.3 : 0.18);
    shadow.offset = QPointF(0, 14);
    shadow.blurRadius = 44;
    return {shadow};
}

// The transparent layer over the window that closes the menu on a tap outside its panel. It also
// casts the panel's shadow, which reaches far beyond the panel's own box.
class ModelMenuScrim : public QWidget
{
public:
    // An empty onDismiss is allowed: presses and Escape are then still taken, but nothing closes.
    ModelMenuScrim(std::function<void()> onDismiss, QWidget *parent)
        : QWidget(parent)
        , m_onDismiss(std::move(onDismiss))
    {
        setObjectName(QStringLiteral("home-model-menu-overlay"));
    }

    void setPanel(QWidget *panel) { m_panel = panel; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        (void)event;
        // The panel is set after construction and held by a guarded pointer, so a paint without
        // one draws nothing.
        if (!m_panel)
            return;
        QPainter painter(this);
        // The panel is a direct child, so its geometry is already in this widget's coordinates.
        // Children paint after their parent, which puts the panel over the part of the shadow
        // beneath it.
        m_shadows.paint(painter, QRectF(m_panel->geometry()), vexoShape(this).containerCard(), modelMenuShadow(this));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted whichever button was pressed, so the press does not travel on to the scrim's
        // parent.
        event->accept();
        dismiss();
    }

    // Installed on the application while the menu is open: Escape pressed anywhere in this window
    // closes the menu as a tap outside does. Judged on the application, since a widget between the
    // focus and the window may take the key before it reaches the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An application filter sees the events of objects that are not widgets too, so the type
        // is tested before the cast. The visibility test matters between remove() and the deferred
        // deletion: the hidden scrim is still installed then and must let Escape through.
        if (isVisible() && event->type() == QEvent::KeyPress && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == window()
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            dismiss();
            // The key is used up here, so the focused widget does not act on the same Escape.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void dismiss()
    {
        // Queued, so the press or key handler has returned before the menu is taken down. With the
        // scrim as context, the call is dropped if the scrim is destroyed first.
        if (m_onDismiss)
            QMetaObject::invokeMethod(this, m_onDismiss, Qt::QueuedConnection);
    }

    std::function<void()> m_onDismiss;
    QPointer<QWidget> m_panel;
    VexoShadowPainter m_shadows;
};

// Paints the menu's background, then the footer's band, then the outline, so that the border stays
// on top of both fills.
class ModelMenuPanel : public QWidget
{
public:
    using QWidget::QWidget;

    // The band painted in the subtle colour at the panel's foot, inside its rounded corners.
    void setFooter(QWidget *footer) { m_footer = footer; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        (void)event;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = vexoShape(this).containerCard();
        // Inset by half the 1-wide pen so the whole stroke falls inside the widget: at a width of
        // 300 the path runs from 0.5 to 299.5 and the stroke covers 0 to 300.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(box, radius, radius);
        painter.fillPath(outline, vexo(this).backgroundSurface.toQColor());
        if (m_footer && m_footer->isVisible()) {
            // The clip gives the band the panel's rounded lower corners. It is undone before the
            // outline is drawn, since it would cut away the outer half of that stroke.
            painter.save();
            painter.setClipPath(outline);
            painter.fillRect(m_footer->geometry(), vexo(this).backgroundSubtle.toQColor());
            painter.restore();
        }
        painter.strokePath(outline, QPen(vexo(this).borderDefault.toQColor(), 1));
    }

private:
    QPointer<QWidget> m_footer;
};

// The plan badge's tint: the top plan in the warning tone, the middle one in the accent tone.
VexoTone planBadgeTone(const QString &plan)
{
    // The match is exact, so the caller passes the plan trimmed and in upper case: optionRow()
    // turns " pro " into "PRO", which gives the accent tone. Other plans fall through to neutral.
    if (plan == u"MAX")
        return VexoTone::warning;
    if (plan == u"PRO")
        return VexoTone::accent;
    return VexoTone::neutral;
}

// Builds one row: an optional divider on top, then the check slot, the texts and, at the end, a
// plan badge. A locked option is disabled and gets neither a tap handler nor the hand cursor; its
// badge appears only when its plan has a label. An option without a label goes by its model id, on
// screen and for assistive technology.
QWidget *optionRow(const S &s, const ChatModelOption &option, bool selected, bool divider, std::function<void()> onTap,
    QWidget *parent)
{
    auto *row = new VexoPressable(parent);
    row->setObjectName(QStringLiteral("model-option-") + option.model);
    row->setSemanticLabel(option.label.isEmpty() ? option.model : option.label);
    row->setEnabledFlag(option.unlocked);
    row->setSelectedState(selected);
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (divider)
        stack->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, row));
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(12, 8, 12, 8);
    stack->addLayout(layout);
    auto *check = new VexoIcon(QStringLiteral("assets/icons/vexo/check.svg"), row);
    check->setSize(16);
    check->setColor(vexo(parent).actionAccent);
    check->setVisible(selected);
    // The check sits in a slot of fixed size, so the names of chosen and unchosen rows start at
    // the same place when the check is hidden.
    auto *slot = new QWidget(row);
    slot->setFixedSize(16, 16);
    auto *slotLayout = new QHBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    slotLayout->addWidget(check);
    layout->addWidget(slot);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const VexoTextTone tone = option.unlocked ? VexoTextTone::primary : VexoTextTone::disabled;
    texts->addWidget(new VexoText(option.label.isEmpty() ? option.model : option.label,
        { .variant = VexoTextVariant::body, .tone = tone, .ellipsis = true }, row));
    // A description made up of blanks adds no second line.
    if (!option.description.trimmed().isEmpty())
        texts->addWidget(new VexoText(option.description.trimmed(),
            { .variant = VexoTextVariant::caption, .tone = VexoTextTone::disabled, .ellipsis = true }, row));
    // The texts take the spare width, which pushes the badge to the row's end.
    layout->addLayout(texts, 1);
    if (!option.unlocked) {
        if (const std::optional<QString> badge = chatModelPlanBadgeLabel(s, option.minPlan)) {
            const QString plan = option.minPlan.trimmed().toUpper();
            auto *tag = new VexoBadge(*badge, planBadgeTone(plan), row);
            // Starts from the badge's own text options, so that only weight and line height change
            // and the rest of its look stays.
            VexoText::Options label = tag->labelText()->options();
            label.weight = VexoTextWeight::medium;
            label.lineHeight = 1.2;
            tag->labelText()->setOptions(label);
            tag->setObjectName(QStringLiteral("model-plan-badge-") + plan);
            layout->addWidget(tag, 0, Qt::AlignVCenter);
        }
    } else {
        row->setCursor(Qt::PointingHandCursor);
        row->setOnTap(std::move(onTap));
    }
    return row;
}

} // namespace

ChatModelMenuController::ChatModelMenuController(
    QWidget *anchor, std::function<bool()> isMounted, std::function<void(bool)> onOpenChanged)
    : m_anchor(anchor)
    , m_isMounted(std::move(isMounted))
    , m_onOpenChanged(std::move(onOpenChanged))
{ }

ChatModelMenuController::~ChatModelMenuController()
{
    // Closes without notice, so destruction runs neither the mounted check nor the open callback.
    remove(false);
}

void ChatModelMenuController::toggle(
    const QList<ChatModelOption> &options, const QString &selectedModelId, Actions actions)
{
    // Judged by the guarded pointer: it reads null if the overlay was destroyed along with its
    // window, and the next toggle then opens a new menu.
    if (m_overlay)
        remove(true);
    else
        show(options, selectedModelId, std::move(actions));
}

// Expects no open menu, as toggle() ensures, because m_overlay is overwritten without closing what
// it held. Returns without reporting anything when the anchor is gone or there is no overlay root
// with a size.
void ChatModelMenuController::show(
    const QList<ChatModelOption> &options, const QString &selectedModelId, Actions actions)
{
    if (!m_anchor)
        return;
    QWidget *root = VexoOverlayRoot::of(m_anchor);
    if (!root || root->size().isEmpty())
        return;
    // Left empty when the title is hidden or has no size, so the placement is not worked out from
    // a meaningless rectangle.
    std::optional<QRectF> anchor;
    if (m_anchor->isVisible() && !m_anchor->size().isEmpty())
        anchor = QRectF(m_anchor->mapTo(root, QPoint(0, 0)), m_anchor->size());
    const ChatModelMenuPlacement placement
        = chatModelMenuPlacement(root->size(), anchor, root->layoutDirection() == Qt::RightToLeft, 0, 56, 0);

    const S s = windowTexts(m_anchor);
    auto *scrim = new ModelMenuScrim([this] { remove(true); }, root);
    scrim->setGeometry(root->rect());
    auto *panel = new ModelMenuPanel(scrim);
    scrim->setPanel(panel);
    panel->setObjectName(QStringLiteral("home-model-menu-panel"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(6);
    auto *heading = new VexoText(
        s.chatModelMenuTitle(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, panel);
    heading->setContentsMargins(12, 0, 12, 0);
    column->addWidget(heading);
    auto *scroll = new QScrollArea(panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget(scroll);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < options.size(); ++i) {
        const ChatModelOption &option = options.at(i);
        // An empty selected id marks no row, even if an option's model is empty too.
        const bool selected = !selectedModelId.isEmpty() && selectedModelId == option.model;
        rows->addWidget(optionRow(
            s, option, selected, i > 0,
            [this, options, id = option.model, onSelect = actions.onSelect] {
                // The handler holds its own copies of the list and the id, since it runs long
                // after the loop's references and the caller's list may be gone.
                const auto it = std::find_if(
                    options.cbegin(), options.cend(), [&id](const ChatModelOption &o) { return o.model == id; });
                if (it == options.cend() || !it->unlocked)
                    return;
                // Closed silently: a choice is reported through onSelect, not through
                // onOpenChanged. remove() merely schedules the deletion, so this handler and its
                // captured id are still alive for the call below.
                remove(false);
                if ((!m_isMounted || m_isMounted()) && onSelect)
                    onSelect(id);
            },
            list));
    }
    scroll->setWidget(list);
    // The stretch gives the list the height that heading and footer leave; longer lists scroll
    // within it.
    column->addWidget(scroll, 1);
    // The list lies on the panel's surface, and the panel paints the footer's band within its
    // rounded corners: filled by themselves they covered the panel's sides and square-cut its foot.
    makeScrollAreaSeeThrough(scroll);
    auto *footer = new QWidget(panel);
    footer->setObjectName(QStringLiteral("model-menu-footer"));
    panel->setFooter(footer);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 8, 12, 8);
    footerRow->addWidget(
        new VexoText(s.chatModelMenuNote(),
            { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true }, footer),
        1);
    auto *manage = new VexoPressable(footer);
    manage->setObjectName(QStringLiteral("model-menu-manage"));
    manage->setCursor(Qt::PointingHandCursor);
    auto *manageLayout = new QHBoxLayout(manage);
    manageLayout->setContentsMargins(0, 0, 0, 0);
    manageLayout->addWidget(new VexoText(s.chatModelManage(),
        { .variant = VexoTextVariant::caption, .tone = VexoTextTone::accent, .weight = VexoTextWeight::medium },
        manage));
    manage->setOnTap([this, onManage = actions.onManage] {
        // Unlike a choice, this reports the closing first. The mounted check comes after it, so it
        // also sees what that callback changed.
        remove(true);
        if ((!m_isMounted || m_isMounted()) && onManage)
            onManage();
    });
    footerRow->addWidget(manage);
    column->addWidget(footer);

    // The panel is as tall as its content up to the placement's limit, with a floor of 120 applied
    // last: a hint of 620 under a limit of 480 gives 480, a hint of 90 gives 120, and the floor
    // also wins over a limit below 120.
    const int height = std::min(int(placement.maxHeight), panel->sizeHint().height());
    // The placement counts start from the leading edge. Right to left, a root 1000 wide with start
    // 20 and width 300 gives x = 680, which leaves 20 at the right.
    const int x = root->layoutDirection() == Qt::RightToLeft ? int(root->width() - placement.start - placement.width)
                                                             : int(placement.start);
    panel->setGeometry(x, int(placement.top), int(placement.width), std::max(height, 120));
    scrim->show();
    scrim->raise();
    qApp->installEventFilter(scrim); // dropped with the scrim
    m_overlay = scrim;
    m_open = true;
    // Reported last, so a listener that asks isOpen() or overlay() already finds the menu open.
    if (m_onOpenChanged)
        m_onOpenChanged(true);
}

void ChatModelMenuController::remove(bool notify)
{
    // The members are cleared before the callback below, so a listener that calls toggle() opens a
    // new menu. With notify set, the closing is reported even when no overlay was there.
    QPointer<QWidget> overlay = m_overlay;
    m_overlay = nullptr;
    m_open = false;
    if (overlay) {
        overlay->hide();
        overlay->deleteLater();
    }
    if (notify && (!m_isMounted || m_isMounted()) && m_onOpenChanged)
        m_onOpenChanged(false);
}

} // namespace vexo
