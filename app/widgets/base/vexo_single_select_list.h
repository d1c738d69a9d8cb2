#pragma once

#include "widgets/base/vexo_common.h"

#include <QList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoSelectionMark;
class VexoText;

enum class VexoSingleSelectDensity { compact };

struct VexoSingleSelectOption
{
    QVariant value;
    QString label;
    std::optional<QString> description;
    bool disabled = false;
};

// The accessible label of an option row: its label and description, the present ones joined
// with a middle dot.
[[nodiscard]] QString singleSelectSemanticLabel(const VexoSingleSelectOption &option);

// One option row of a single-select list: a single-choice mark and the label.
class VexoSingleSelectRow : public VexoPressable
{
    Q_OBJECT

public:
    VexoSingleSelectRow(const VexoSingleSelectOption &option, bool selected, bool topBorder,
                        VexoSingleSelectDensity density, std::function<void()> onTap, QWidget *parent = nullptr);

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] bool hasTopBorder() const { return m_topBorder; }
    [[nodiscard]] VexoSelectionMark *mark() const { return m_mark; }
    [[nodiscard]] VexoText *labelText() const { return m_label; }
    // Disabled, pressed, hovered or resting.
    [[nodiscard]] double stateOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    bool m_selected;
    bool m_topBorder;
    bool m_disabled;
    VexoSelectionMark *m_mark;
    VexoText *m_label;
};

// A vertical list of choices inside pickers and dialogs. Stateless: a tap reports the row's value
// (also for the selected row); the owner passes the new value back.
class VexoSingleSelectList : public QWidget
{
    Q_OBJECT

public:
    VexoSingleSelectList(QList<VexoSingleSelectOption> options, QVariant value,
                         std::function<void(const QVariant &)> onChanged, const QString &semanticLabel,
                         VexoSingleSelectDensity density = VexoSingleSelectDensity::compact,
                         QWidget *parent = nullptr);

    void setValue(const QVariant &value);
    [[nodiscard]] const QVariant &value() const { return m_value; }
    [[nodiscard]] QList<VexoSingleSelectRow *> rows() const { return m_rows; }
    // The row whose option holds the value, or -1.
    [[nodiscard]] int selectedIndex() const;

private:
    QList<VexoSingleSelectOption> m_options;
    QVariant m_value;
    std::function<void(const QVariant &)> m_onChanged;
    VexoSingleSelectDensity m_density;
    QList<VexoSingleSelectRow *> m_rows;
};

} // namespace vexo
