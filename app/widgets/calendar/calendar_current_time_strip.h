#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vexo {

// The mark of the current minute: an optional time label toward the line, a dot and a 1-pixel
// line to the strip's end, in status.danger, centred vertically; empty when it has no row.
// It never takes pointer input.
class CalendarCurrentTimeStrip : public QWidget
{
    Q_OBJECT

public:
    struct Row
    {
        QString label;          // empty: no label box
        double labelWidth = 0;  // used only with a label
        double labelGap = 0;
        double dotSize = 7;
    };

    explicit CalendarCurrentTimeStrip(QWidget *parent = nullptr);

    void setRow(std::optional<Row> row);
    [[nodiscard]] bool hasRow() const { return m_row.has_value(); }
    [[nodiscard]] const std::optional<Row> &row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<Row> m_row;
};

} // namespace vexo
