#pragma once

#include "pages/dev/design_system_taxonomy.h"

#include <QList>

class QWidget;

namespace vexo {

// The building blocks every gallery section is made of. Each reads its spacing from the theme of
// the parent it is built under, so build them under the gallery page.
namespace ds {

// The children top to bottom, full width, a section's gap apart.
[[nodiscard]] QWidget *sectionBody(const QList<QWidget *> &children, QWidget *parent);
// Number, headline and description of a category.
[[nodiscard]] QWidget *sectionHeader(const DsCategory &category, const S &s, QWidget *parent);
// An outlined card with a title, an optional caption and its content; takes the content.
[[nodiscard]] QWidget *showcase(const QString &title, const QString &caption, QWidget *content, QWidget *parent);
// READY, CALIBRATING (only when some are) and PLANNED counts of the category's items.
[[nodiscard]] QWidget *coverageBadges(const DsCategory &category, const S &s, QWidget *parent);
[[nodiscard]] QWidget *inventoryCard(const DsInventoryItem &item, const S &s, QWidget *parent);
// The category's inventory cards, or a line saying it has none.
[[nodiscard]] QWidget *inventoryShowcase(const DsCategory &category, const S &s, QWidget *parent);
// A wrapping row of the given widgets; takes them.
[[nodiscard]] QWidget *wrapRow(const QList<QWidget *> &items, int horizontalGap, int verticalGap, QWidget *parent);
// Header, coverage, the representative specimen line and the inventory of a category.
[[nodiscard]] QWidget *productCategorySection(const DsCategory &category, const S &s, QWidget *parent);

} // namespace ds
} // namespace vexo
