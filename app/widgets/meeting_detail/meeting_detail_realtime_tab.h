#pragma once

#include "models/meeting_detail_parts.h"
#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include <QColor>
#include <QFont>

#include <functional>
#include <memory>

class QTextDocument;

namespace vexo {

// The real-time interpretation tab: each block's time over a card holding its Markdown, painted
// rows measured once per width, so thousands of blocks open as fast as a screenful. A time seeks
// and plays when the audio allows it, from the pointer or with Enter or Space on the block the
// keyboard is on; a drag selects the Markdown's text through the rows; an optional view stands
// after the last block.
class MeetingDetailRealtimeTab : public MeetingPaintedRowList
{
    Q_OBJECT

public:
    MeetingDetailRealtimeTab(QList<MeetingRealtimeInterpretationBlock> blocks, bool canSeek,
                             std::function<void(qint64)> onSeekAndPlay, QWidget *parent = nullptr);
    ~MeetingDetailRealtimeTab() override;

    [[nodiscard]] const QList<MeetingRealtimeInterpretationBlock> &blocks() const { return m_blocks; }
    // The row's time label and Markdown card, in viewport coordinates.
    [[nodiscard]] QRect timeRect(int row);
    [[nodiscard]] QRect cardRect(int row);
    [[nodiscard]] int documentsMade() const { return layoutsMade(); }
    // The vote after the last block (taken over); none removes it. The blocks stay as they are.
    void setFeedback(QWidget *feedback);

protected:
    [[nodiscard]] int rowCount() const override { return int(m_blocks.size()); }
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override;
    [[nodiscard]] int estimateUnlaid(int row, int width) override;
    void styleTaken() override;
    [[nodiscard]] QString rowAccessibleName(int row) override;
    void activateRow(int row, bool other) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct RowLayout : MeetingPaintedRow
    {
        QRectF time;
        QRectF card;
        QPointF textOrigin;
        std::unique_ptr<QTextDocument> document;
        QString plainText; // what a copy takes: the document's text without its trailing blanks
    };

    [[nodiscard]] RowLayout *layoutOf(int row) { return paintedRowAs<RowLayout>(row); }
    [[nodiscard]] int timeRowAt(QPoint viewportPos);

    QList<MeetingRealtimeInterpretationBlock> m_blocks;
    bool m_canSeek = false;
    std::function<void(qint64)> m_onSeekAndPlay;
    QColor m_cardFill;
    double m_cardRadius = 12;
    double m_inset = 16;
    double m_gap = 16;
};

} // namespace vexo
