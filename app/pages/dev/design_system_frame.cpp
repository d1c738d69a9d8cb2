/*
 * Builds the widget blocks of the gallery's category sections from taxonomy data.
 * productCategorySection is the top of the chain: it makes the header, the coverage badges, the
 * specimen card and the inventory card, and sectionBody stacks them. Both of those cards come out
 * of showcase, and the badges and inventory cards flow through wrapRow. Spacing is read from the
 * caller's parent while a block is built and then stays fixed, so a changed theme needs a rebuild.
 * Nothing is kept between calls.
 */
#include "design_system_frame.h"

#include "pages/dev/design_system_wrap_layout.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo::ds {

namespace {

// Installs a vertical layout without margins on w, which must not have a layout yet, since Qt
// refuses a second one. The gap loses its fraction: 12.8 becomes 12.
QVBoxLayout *stack(QWidget *w, double gap)
{
    auto *l = new QVBoxLayout(w); // owned by w
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(int(gap));
    return l;
}

VexoTone coverageTone(DsCoverage coverage)
{
    switch (coverage) {
    case DsCoverage::ready: return VexoTone::success;
    case DsCoverage::calibrating: return VexoTone::accent;
    case DsCoverage::planned: return VexoTone::warning;
    }
    // Reached only by a value outside the enumerators above, such as one made by a cast.
    return VexoTone::neutral;
}

} // namespace

// addWidget makes body the parent of each child, so callers may build the children under another
// widget and hand them over in display order.
QWidget *sectionBody(const QList<QWidget *> &children, QWidget *parent)
{
    auto *body = new QWidget(parent);
    QVBoxLayout *l = stack(body, vexoSpace(parent).sectionDefault());
    for (QWidget *child : children)
        l->addWidget(child);
    // Takes up spare height, so a short section stays at the top instead of spreading its children
    // apart.
    l->addStretch(1);
    return body;
}

QWidget *sectionHeader(const DsCategory &category, const S &s, QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("ds-section-header"));
    QVBoxLayout *l = stack(header, vexoSpace(parent).stackRelated());
    l->addWidget(new VexoMonoLabel(QString::fromLatin1(category.number), VexoTextTone::meta, VexoTextWeight::medium,
                                   std::nullopt, header));
    // subtitle and description are pointers to member functions of S, called on the s passed in,
    // so the wording comes from that text set and not from the category.
    auto *title = new VexoText((s.*category.subtitle)(),
                               {VexoTextVariant::display, VexoTextTone::primary, VexoTextWeight::semibold}, header);
    title->setWordWrap(true);
    l->addWidget(title);
    auto *description = new VexoText((s.*category.description)(),
                                     {VexoTextVariant::bodyLarge, VexoTextTone::secondary, VexoTextWeight::regular}, header);
    description->setWordWrap(true);
    l->addWidget(description);
    return header;
}

// The surface holds inner, and inner holds heading, caption and content in one column. content is
// dereferenced, so it must not be null.
QWidget *showcase(const QString &title, const QString &caption, QWidget *content, QWidget *parent)
{
    const VexoSpaceMetrics space = vexoSpace(parent);
    const int gutter = int(space.pageGutter());
    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins(gutter, gutter, gutter, gutter)},
                                    parent);
    surface->setObjectName(QStringLiteral("ds-showcase"));
    auto *inner = new QWidget(surface);
    // No common gap, because the distances differ: inlineTight before the caption and insetCard
    // before the content, each added by hand.
    QVBoxLayout *l = stack(inner, 0);
    auto *heading = new VexoText(title, {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold}, inner);
    heading->setWordWrap(true);
    l->addWidget(heading);
    // Without a caption its spacing is left out too, so only the insetCard gap separates heading
    // and content.
    if (!caption.isEmpty()) {
        l->addSpacing(int(space.inlineTight()));
        auto *line = new VexoText(caption, {VexoTextVariant::caption, VexoTextTone::tertiary, VexoTextWeight::regular}, inner);
        line->setWordWrap(true);
        l->addWidget(line);
    }
    l->addSpacing(int(space.insetCard()));
    content->setParent(inner);
    l->addWidget(content);
    surface->setChild(inner);
    return surface;
}

QWidget *wrapRow(const QList<QWidget *> &items, int horizontalGap, int verticalGap, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *l = new DsWrapLayout(horizontalGap, verticalGap, row); // owned by row
    for (QWidget *item : items) {
        // Items may arrive without a parent, as the coverage badges do, or under the page, as the
        // inventory cards do; from here on row owns them.
        item->setParent(row);
        l->addWidget(item);
    }
    return row;
}

QWidget *coverageBadges(const DsCategory &category, const S &s, QWidget *parent)
{
    const DsCoverageCounts counts = dsCoverageCounts(category);
    QList<QWidget *> badges;
    // Ready and planned are shown even at zero, calibrating only above it: counts of 3, 0 and 2
    // give two badges, counts of 0, 1 and 0 give three.
    badges << new VexoBadge(s.devDsCoverageCount(counts.ready, s.devDsReady()), VexoTone::success);
    if (counts.calibrating > 0)
        badges << new VexoBadge(s.devDsCoverageCount(counts.calibrating, s.devDsCalibrating()), VexoTone::accent);
    badges << new VexoBadge(s.devDsCoverageCount(counts.planned, s.devDsPlanned()), VexoTone::warning);
    const int gap = int(vexoSpace(parent).stackRelated());
    QWidget *row = wrapRow(badges, gap, gap, parent);
    row->setObjectName(QStringLiteral("ds-coverage"));
    return row;
}

QWidget *inventoryCard(const DsInventoryItem &item, const S &s, QWidget *parent)
{
    const VexoSpaceMetrics space = vexoSpace(parent);
    const int inset = int(space.insetControl());
    auto *card = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins(inset, inset, inset, inset)},
                                 parent);
    card->setObjectName(QStringLiteral("ds-inventory-card"));
    // One width for all cards lines them up in columns when the row wraps. The inset comes off
    // both sides: with an inset of 12, at most 216 is left for text.
    card->setFixedWidth(240);
    auto *inner = new QWidget(card);
    QVBoxLayout *l = stack(inner, space.stackRelated());
    auto *top = new QHBoxLayout;
    top->setSpacing(int(space.stackRelated()));
    auto *name = new VexoText(QString::fromUtf8(item.name),
                              {.variant = VexoTextVariant::label, .tone = VexoTextTone::primary,
                               .weight = VexoTextWeight::semibold, .maxLines = 2, .ellipsis = true},
                              inner);
    name->setWordWrap(true);
    // The name gets the spare width, while the badge keeps its own size and stays level with the
    // first line when the name wraps.
    top->addWidget(name, 1);
    top->addWidget(new VexoBadge(dsCoverageName(item.coverage, s), coverageTone(item.coverage), inner), 0, Qt::AlignTop);
    l->addLayout(top);
    l->addWidget(new VexoMonoLabel(QString::fromLatin1(item.kind).toUpper(), VexoTextTone::meta, VexoTextWeight::medium,
                                   std::nullopt, inner));
    auto *note = new VexoText(QString::fromUtf8(item.note),
                              {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                               .weight = VexoTextWeight::regular, .maxLines = 4, .ellipsis = true},
                              inner);
    note->setWordWrap(true);
    l->addWidget(note);
    card->setChild(inner);
    return card;
}

QWidget *inventoryShowcase(const DsCategory &category, const S &s, QWidget *parent)
{
    QWidget *content = nullptr;
    if (category.items.empty()) {
        content = new VexoText(s.devDsInventoryEmpty(), {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular},
                               parent);
    } else {
        QList<QWidget *> cards;
        for (const DsInventoryItem &item : category.items)
            cards << inventoryCard(item, s, parent);
        const int gap = int(vexoSpace(parent).insetControl());
        content = wrapRow(cards, gap, gap, parent);
    }
    QWidget *card = showcase(s.devDsInventoryTitle(), s.devDsInventoryCaption(), content, parent);
    // Replaces the name showcase has set, so the inventory can be found apart from the specimen
    // card.
    card->setObjectName(QStringLiteral("ds-inventory"));
    return card;
}

QWidget *productCategorySection(const DsCategory &category, const S &s, QWidget *parent)
{
    auto *line = new VexoText(s.devDsSpecimenBody((s.*category.title)()),
                              {VexoTextVariant::body, VexoTextTone::secondary, VexoTextWeight::regular}, parent);
    line->setWordWrap(true);
    // The order in this list is the order on screen. line starts under parent and moves into the
    // specimen card when showcase takes it.
    return sectionBody({sectionHeader(category, s, parent), coverageBadges(category, s, parent),
                        showcase(s.devDsSpecimenTitle(), s.devDsSpecimenCaption(), line, parent),
                        inventoryShowcase(category, s, parent)},
                       parent);
}

} // namespace vexo::ds
