#pragma once

#include "widgets/base/vexo_virtual_list.h"

#include <QCache>
#include <QHash>
#include <QStringList>

#include <memory>
#include <utility>

class QTextLayout;

namespace vexo {

class MeetingTranscriptLinePainter;
struct MeetingTranscriptLineStyle;

// One row's laid-out parts, relative to the row's top left, at the width it was laid out for.
struct MeetingPaintedRow
{
    virtual ~MeetingPaintedRow() = default;
    int width = 0;
    int height = 0;
};

// What the detail page's painted lists share: rows laid out in the sentence painter's style, once
// per width, and kept while recently painted (a row measured outside a paint keeps only its
// height); quick estimates for rows not laid out yet; rows found by their keys for the selection;
// text lanes selected through their text layouts; a row the keyboard is on (Up, Down, Home and End
// move it, Enter or Space does the row's action, F2 its other one), which is what assistive
// technology reads. The style follows the window's theme.
class MeetingPaintedRowList : public VexoVirtualList
{
    Q_OBJECT

public:
    MeetingPaintedRowList(int keptRows, QWidget *parent);
    ~MeetingPaintedRowList() override;

    // Row layouts made since the list was built.
    [[nodiscard]] int layoutsMade() const { return m_layoutsMade; }
    // The row the keyboard is on; -1 before it moved.
    [[nodiscard]] int focusedRow() const { return m_focusRow; }

protected:
    [[nodiscard]] virtual std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) = 0;
    // A height for a row without its layout, from its characters.
    [[nodiscard]] virtual int estimateUnlaid(int row, int width) = 0;
    // The text layout of a row's lane and where it stands in the row; none where the lane has no
    // text lines. Selection offsets and carets go through it.
    [[nodiscard]] virtual std::pair<const QTextLayout *, QPointF> laneLayout(int row, int lane);
    // The window's style was taken again: fonts and sizes the subclass keeps.
    virtual void styleTaken() {}
    // What assistive technology reads for the row in focus.
    [[nodiscard]] virtual QString rowAccessibleName(int row) = 0;
    // Enter or Space (the row's action) or F2 (its other one) on the row in focus.
    virtual void activateRow(int row, bool other) = 0;

    // Moves the keyboard to a row (clamped), into view with the least scrolling.
    void focusRow(int row);
    // Whether the row is drawn with the keyboard's ring.
    [[nodiscard]] bool showsFocusRing(int row) const { return row == m_focusRow && m_focusShown && hasFocus(); }

    // The row's layout at the current width, laid out when it has none.
    [[nodiscard]] MeetingPaintedRow *paintedRow(int row);
    template <class Row>
    [[nodiscard]] Row *paintedRowAs(int row)
    {
        return static_cast<Row *>(paintedRow(row));
    }
    // Lays out a row about to be shown (it may not be counted yet) at the current width and keeps
    // it, so the paint that first shows it only draws it; its height.
    int layOutAhead(int row);
    // The row changed: it is laid out again.
    void forgetRow(int row);
    // Takes the window's style again and lays every row out anew; subclasses call it once built.
    void takeStyle();
    [[nodiscard]] const MeetingTranscriptLinePainter &linePainter() const { return *m_painter; }
    [[nodiscard]] const MeetingTranscriptLineStyle &lineStyle() const;
    // How many body lines a text takes at a width, from its characters.
    [[nodiscard]] int estimatedLines(const QString &text, double width) const;
    // The rows' keys, in order (segment ids); without them a row's key is its number.
    void setRowKeys(QStringList keys);

    [[nodiscard]] int measureRow(int row, int width) final;
    [[nodiscard]] int estimateRow(int row, int width) final;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    [[nodiscard]] MeetingPaintedRow *keptRow(int row, int width);
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> madeRow(int row, int width);

    std::unique_ptr<MeetingTranscriptLinePainter> m_painter;
    double m_narrowAdvance = 8;
    double m_wideAdvance = 14;
    QCache<int, MeetingPaintedRow> m_layouts;
    int m_layoutsMade = 0;
    bool m_painting = false;
    QStringList m_keys;
    QHash<QString, int> m_rowOfKey;
    int m_focusRow = -1;
    bool m_focusShown = false;
};

} // namespace vexo
