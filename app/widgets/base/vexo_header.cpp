/*
 * Builds two title bars from text and icon widgets, one with a subtitle below the title and one
 * with icons and a model label in a row. The constructors fix the structure and the order of the
 * items; restyle() then fills in theme-dependent spacing and sizes, once at construction and again
 * through the theme scope's callback. It reaches the layouts through casts and positions, so it
 * depends on the structure built before it.
 */
#include "widgets/base/vexo_header.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

VexoText::Options oneLine(VexoTextVariant variant, VexoTextTone tone, VexoTextWeight weight)
{
    VexoText::Options o{variant, tone, weight};
    o.maxLines = 1;
    o.ellipsis = true;
    return o;
}

} // namespace

VexoHeader::VexoHeader(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setAlignment(Qt::AlignVCenter);
    m_title = new VexoText(title, oneLine(VexoTextVariant::titleSmall, VexoTextTone::primary,
                                          VexoTextWeight::semibold),
                           this);
    VexoAccessibility::setRole(m_title, QAccessible::Heading);
    m_subtitle = new VexoText(subtitle, oneLine(VexoTextVariant::caption, VexoTextTone::secondary,
                                                VexoTextWeight::regular),
                              this);
    for (VexoText *t : {m_title, m_subtitle}) {
        // A minimum of one pixel lets the text shrink below its full length, so a narrow panel
        // shortens it with the ellipsis instead of being forced wider.
        t->setMinimumWidth(1);
        column->addWidget(t);
    }
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void VexoHeader::restyle()
{
    const auto space = vexoSpace(this);
    auto *column = static_cast<QVBoxLayout *>(layout());
    const int h = rounded(space.insetCard());
    const int v = rounded(space.stackRelated());
    column->setContentsMargins(h, v, h, v);
    column->setSpacing(rounded(space.inlineTight()));
    // This is only a lower bound, so the two lines can make the header taller; the page header
    // fixes its height instead.
    setMinimumHeight(rounded(vexoGeometry(this).minimumTarget()));
}

VexoPageHeader::VexoPageHeader(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    m_icon = new VexoIcon(m_options.icon, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *titleRow = new QHBoxLayout(); // owned by row
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = new VexoText(m_options.title, oneLine(VexoTextVariant::titleSmall, m_options.titleTone,
                                                    VexoTextWeight::semibold),
                           this);
    m_title->setMinimumWidth(1);
    VexoAccessibility::setRole(m_title, QAccessible::Heading);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    m_switcher = new VexoIcon(m_options.switcherIcon, this);
    titleRow->addWidget(m_switcher, 0, Qt::AlignVCenter);
    m_model = new VexoMonoLabel(m_options.modelLabel, VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt,
                                this);
    titleRow->addWidget(m_model, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, which keeps the title, switcher and model label together
    // at the leading edge.
    titleRow->addStretch(1);
    row->addLayout(titleRow, 1);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void VexoPageHeader::restyle()
{
    const auto space = vexoSpace(this);
    const VexoColors &c = vexo(this);
    const int gap = rounded(space.stackRelated());
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setSpacing(gap);
    // Item 1 is the title row, added right after the icon. Putting another item before it would
    // make layout() return null here or pick the wrong row.
    static_cast<QHBoxLayout *>(row->itemAt(1)->layout())->setSpacing(gap);
    m_icon->setSize(vexoIconSize(this).control());
    m_icon->setColor(c.textPrimary);
    // The switcher takes its size from a spacing value, while the leading icon uses the icon
    // scale.
    m_switcher->setSize(space.insetControl());
    m_switcher->setColor(c.textSecondary);
    setFixedHeight(rounded(vexoGeometry(this).minimumTarget()));
}

} // namespace vexo
