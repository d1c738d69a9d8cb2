/*
 * Builds a vertical list of choices and keeps its highlighted row in step with a value the owner
 * holds. A tap runs the owner's callback with that row's option value and leaves the highlight
 * alone; it moves only when the owner calls setValue, which looks up the matching option and
 * restyles the rows. Rows are created once, in option order, so index i means the same choice in
 * m_options and m_rows.
 */
#include "widgets/base/vexo_single_select_list.h"

#include "common/guarded_call.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

// Empty parts are dropped before joining, so a separator appears only between two texts: "Small"
// with "10 items" gives both around the dot, while "Small" alone gives just "Small".
QString singleSelectSemanticLabel(const VexoSingleSelectOption &option)
{
    QStringList parts;
    if (!option.label.isEmpty())
        parts << option.label;
    if (option.description && !option.description->isEmpty())
        parts << *option.description;
    return parts.join(QStringLiteral(" \u00B7 "));
}

VexoSingleSelectRow::VexoSingleSelectRow(const VexoSingleSelectOption &option, bool selected, bool topBorder,
                                         VexoSingleSelectDensity, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent), m_selected(selected), m_topBorder(topBorder), m_disabled(option.disabled)
{
    const VexoSpaceMetrics space = vexoSpace(parent ? parent : this);
    auto *row = new QHBoxLayout(this); // owned by this
    const int border = topBorder ? 1 : 0;
    // The border pixel is added to the top margin and again to the minimum height, so a row with a
    // line on top keeps the same content area as one without.
    row->setContentsMargins(rounded(space.insetControl()), rounded(space.inlineTight()) + border,
                            rounded(space.insetControl()), rounded(space.inlineTight()));
    row->setSpacing(rounded(space.insetControl()));
    // Every density in use is compact.
    m_mark = new VexoSelectionMark(VexoSelectionMarkKind::single, selected, option.disabled,
                                   VexoSelectionMarkSize::compact, this);
    m_label = new VexoText(option.label,
                           {VexoTextVariant::body, option.disabled ? VexoTextTone::disabled : VexoTextTone::primary,
                            selected ? VexoTextWeight::medium : VexoTextWeight::regular},
                           this);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    setMinimumHeight(rounded(vexoGeometry(parent ? parent : this).minimumTarget()) + border);
    setSemanticLabel(singleSelectSemanticLabel(option));
    setSelectedState(selected);
    setAccessibleDescription(QStringLiteral("button"));
    // Stays enabled; a disabled option simply has no tap.
    if (!option.disabled)
        setOnTap(std::move(onTap));
    // Called by hand to set the starting opacity, so a disabled row is dimmed before any pointer
    // event.
    onPressableStateChanged();
}

void VexoSingleSelectRow::setSelected(bool selected)
{
    m_selected = selected;
    m_mark->setSelected(selected);
    VexoText::Options o = m_label->options();
    o.weight = selected ? VexoTextWeight::medium : VexoTextWeight::regular;
    m_label->setOptions(o);
    setSelectedState(selected);
    update();
}

// The first match wins. Disabled is tested first because such a row still receives hover and
// press, which would otherwise change its opacity.
double VexoSingleSelectRow::stateOpacity() const
{
    if (m_disabled)
        return kVexoOpacityInactive;
    if (pressed())
        return kVexoOpacityPressed;
    if (hovered())
        return kVexoOpacityHovered;
    return 1.0;
}

void VexoSingleSelectRow::onPressableStateChanged()
{
    setDrawOpacity(stateOpacity());
    update();
}

void VexoSingleSelectRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VexoColors &c = vexo(this);
    const int border = m_topBorder ? 1 : 0;
    // The selection fill starts below the border line, so the line keeps its own color on a
    // selected row.
    if (m_selected)
        p.fillRect(rect().adjusted(0, border, 0, 0), c.actionAccentSoft.toQColor());
    if (m_topBorder)
        p.fillRect(QRect(0, 0, width(), 1), c.borderDefault.toQColor());
}

VexoSingleSelectList::VexoSingleSelectList(QList<VexoSingleSelectOption> options, QVariant value,
                                           std::function<void(const QVariant &)> onChanged,
                                           const QString &semanticLabel, VexoSingleSelectDensity density,
                                           QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_value(std::move(value)), m_onChanged(std::move(onChanged)),
      m_density(density)
{
    setAccessibleName(semanticLabel);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const int selected = selectedIndex();
    for (int i = 0; i < m_options.size(); ++i) {
        // The closure keeps its own copy of the option value, while m_onChanged is read at tap
        // time and may be empty.
        auto onTap = [this, optionValue = m_options[i].value] {
            if (m_onChanged)
                runGuarded("[VexoSingleSelectList]", "onChanged", [&] { m_onChanged(optionValue); });
        };
        // The first row gets no top border, so three rows show two dividing lines.
        auto *row = new VexoSingleSelectRow(m_options[i], i == selected, i > 0, m_density, onTap, this);
        column->addWidget(row);
        m_rows << row;
    }
}

void VexoSingleSelectList::setValue(const QVariant &value)
{
    // Restyles the rows in place: the owner may call this from inside a row's tap.
    m_value = value;
    const int selected = selectedIndex();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(i == selected);
}

// With duplicate values the first option wins. An invalid value matches nothing, and the resulting
// -1 equals no row index, so every row is drawn unselected.
int VexoSingleSelectList::selectedIndex() const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_value.isValid() && m_options[i].value == m_value)
            return i;
    return -1;
}

} // namespace vexo
