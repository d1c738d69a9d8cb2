/*
 * Builds the rows of an action menu and moves keyboard focus through a list of them. The row
 * constructor turns one action into a horizontal layout of icon or spinner, elided label and tick
 * box, then passes those parts to a restyling lambda that runs at once and is also registered with
 * the theme. Hover and press changes arrive through a hook that sets the opacity and repaints,
 * while the background is worked out on request. The focus function does not depend on the row
 * class: it works on any widget whose descendants accept Tab focus.
 */
#include "widgets/base/vexo_popover_item.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/start_edge.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double kPlainRowLineHeight = 16;

// One line of text in a type role, cut with an ellipsis.
class ElidedLine : public QWidget
{
public:
    ElidedLine(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
    {
        // Presses and hover must land on the row, which owns the tap handling, not on its text.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setStyle(const VexoTextStyle &style, double lineHeight)
    {
        m_style = style;
        m_font = style.toFont();
        m_lineHeight = lineHeight;
        // The hinted size depends on the font and line height just stored, so the layout has to
        // ask again.
        updateGeometry();
        update();
    }
    [[nodiscard]] const VexoTextStyle &textStyle() const { return m_style; }
    QSize sizeHint() const override
    {
        return {QFontMetrics(m_font).horizontalAdvance(m_text) + 1, rounded(m_lineHeight)};
    }
    // Zero width lets the layout shrink the line below its text, and painting then cuts it with an
    // ellipsis.
    QSize minimumSizeHint() const override { return {0, rounded(m_lineHeight)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(m_style.color.value_or(VexoColor(0xFF000000)).toQColor());
        const QString shown = QFontMetrics(m_font).elidedText(m_text, Qt::ElideRight, width());
        // A painter keeps to the left unless told the row's direction.
        p.setLayoutDirection(layoutDirection());
        p.drawText(rect(), int(startEdgeAlignment(layoutDirection()) | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }

private:
    QString m_text;
    VexoTextStyle m_style;
    QFont m_font;
    double m_lineHeight = 16;
};

} // namespace

bool moveVexoListFocus(QWidget *list, int key)
{
    // Other keys are left to the caller, with focus untouched.
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Home && key != Qt::Key_End)
        return false;
    QList<QWidget *> rows;
    for (QWidget *w : list->findChildren<QWidget *>()) {
        // Visibility is judged relative to the list, so rows count even while the list itself is
        // not yet shown.
        if (w->isVisibleTo(list) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            rows.append(w);
    }
    // Top to bottom, whatever order the children were made in.
    std::stable_sort(rows.begin(), rows.end(), [list](QWidget *a, QWidget *b) {
        return a->mapTo(list, QPoint(0, 0)).y() < b->mapTo(list, QPoint(0, 0)).y();
    });
    // The key still counts as handled when there is nothing to focus.
    if (rows.isEmpty())
        return true;
    // This is -1 when focus is outside the collected rows; Down then enters at the first row and
    // Up at the last.
    const int current = int(rows.indexOf(QApplication::focusWidget()));
    // Adding the row count before the modulo keeps the value from going negative. With 4 rows, Up
    // from row 0 gives (0 - 1 + 4) % 4 = 3, and Down from row 3 gives (3 + 1 + 4) % 4 = 0.
    int next = 0;
    if (key == Qt::Key_Home)
        next = 0;
    else if (key == Qt::Key_End)
        next = int(rows.size()) - 1;
    else if (current < 0)
        next = key == Qt::Key_Down ? 0 : int(rows.size()) - 1;
    else
        next = (current + (key == Qt::Key_Down ? 1 : -1) + int(rows.size())) % int(rows.size());
    rows[next]->setFocus(Qt::TabFocusReason);
    return true;
}

VexoPopoverItem::VexoPopoverItem(const VexoPopoverAction &action, std::function<void()> onChoose, QWidget *parent)
    : VexoMenuRow(parent), m_action(action)
{
    // A selection value of false also makes a choice row; an icon rules it out, though such a row
    // still gets its tick box below.
    m_choice = action.selected.has_value() && !action.iconAsset;
    // A loading row takes no taps even when enabled, and its callback is then never attached.
    const bool tappable = action.enabled && !action.loading;
    if (tappable)
        setOnTap(std::move(onChoose));
    setEnabledFlag(tappable);
    setSemanticLabel(action.label);
    VexoAccessibility::setRole(this, QAccessible::MenuItem);
    VexoAccessibility::setChecked(this, action.selected);

    const auto space = vexoSpace(parent ? parent : this);
    const auto geometry = vexoGeometry(parent ? parent : this);
    auto *row = new QHBoxLayout(this); // owned by this
    const int h = rounded(m_choice ? space.insetControl() : space.stackRelated());
    const int v = rounded(m_choice ? space.inlineTight() : space.stackRelated());
    row->setContentsMargins(h, v, h, v);
    row->setSpacing(rounded(space.stackRelated()));
    setMinimumHeight(rounded(m_choice ? geometry.minimumTarget() : geometry.controlCompact()));

    VexoSpinner *spinner = nullptr;
    VexoIcon *icon = nullptr;
    VexoIcon *tick = nullptr;
    // The slot has the same width for spinner and icon, so labels line up across both. Without an
    // icon asset there is no slot, and so no spinner while loading.
    if (action.iconAsset) {
        auto *slot = new QWidget(this);
        slot->setAttribute(Qt::WA_TransparentForMouseEvents);
        slot->setFixedWidth(rounded(geometry.controlCompact()));
        auto *slotLayout = new QHBoxLayout(slot); // owned by slot
        slotLayout->setContentsMargins(0, 0, 0, 0);
        if (action.loading) {
            spinner = new VexoSpinner(slot);
            spinner->setSize(vexoIconSize(this).inlineSize());
            slotLayout->addWidget(spinner, 0, Qt::AlignCenter);
        } else {
            icon = new VexoIcon(*action.iconAsset, slot);
            icon->setSize(vexoIconSize(this).inlineSize());
            slotLayout->addWidget(icon, 0, Qt::AlignCenter);
        }
        row->addWidget(slot);
    }
    auto *label = new ElidedLine(action.label, this);
    m_label = label;
    row->addWidget(label, 1);
    // An unticked row reserves the same box as a ticked one, so the label's width does not depend
    // on the selection.
    if (action.selected) {
        const int box = rounded(vexoIconSize(this).inlineSize());
        m_tickBox = new QWidget(this);
        m_tickBox->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_tickBox->setFixedSize(box, box);
        if (*action.selected) {
            tick = new VexoIcon(QStringLiteral("assets/icons/vexo/check.svg"), m_tickBox);
            tick->setSize(box);
            tick->setGeometry(0, 0, box, box);
        }
        row->addWidget(m_tickBox);
    }
    // Colours and type follow the theme, also while the menu is open.
    const auto restyle = [this, spinner, icon, tick, label] {
        const VexoColors &c = vexo(this);
        const VexoColor iconColor = m_action.destructive ? c.statusDangerText : c.textTertiary;
        // Parts this row did not build stay null, hence the checks.
        if (spinner)
            spinner->setColor(iconColor);
        if (icon)
            icon->setColor(iconColor);
        if (tick)
            tick->setColor(c.actionAccent);
        const VexoTypeScale &type = vexoType(this);
        // Choice rows take the line height from their style, or 22 if it has none; other rows use
        // the fixed 16.
        VexoTextStyle style = m_choice ? type.bodyDefault() : type.controlLabel();
        style.color = textColor();
        label->setStyle(style, m_choice ? style.lineHeightPx().value_or(22) : kPlainRowLineHeight);
    };
    restyle();
    VexoThemeScope::follow(this, restyle);
    // Gives the row its starting opacity, so a disabled one looks inactive before any pointer
    // event.
    onPressableStateChanged();
}

VexoColor VexoPopoverItem::backgroundColor() const
{
    const VexoColors &c = vexo(this);
    return isInteractive() && (hovered() || pressed()) ? c.backgroundSubtle : c.backgroundTransparent;
}

VexoColor VexoPopoverItem::textColor() const
{
    const VexoColors &c = vexo(this);
    return m_action.destructive ? c.statusDangerText : c.textPrimary;
}

// A loading row skips the inactive opacity although it cannot be tapped, even if it is also
// disabled.
double VexoPopoverItem::stateOpacity() const
{
    if (!isInteractive() && !m_action.loading)
        return kVexoOpacityInactive;
    return pressed() ? kVexoOpacityPressed : 1.0;
}

void VexoPopoverItem::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    // Hovering changes the background but not the opacity, so the repaint is requested separately.
    update();
}

} // namespace vexo
