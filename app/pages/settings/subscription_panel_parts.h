#pragma once

#include <QString>

class QWidget;

// Small pieces the views of the subscription panel share.
namespace vexo {

// The meta-tone caption above a group.
[[nodiscard]] QWidget *subscriptionSectionLabel(const QString &text, QWidget *parent);
// A card surface around child, named for tests.
[[nodiscard]] QWidget *subscriptionCard(QWidget *child, const QString &name, QWidget *parent);
// A see-through vertical scroll area around one view's column.
[[nodiscard]] QWidget *subscriptionScrollingColumn(QWidget *column, QWidget *parent);

} // namespace vexo
