#pragma once

#include "services/meeting/meeting_server_markdown_blocks.h"
#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include <QColor>
#include <QFutureWatcher>

#include <memory>

class QTextDocument;

namespace vexo {

// A template note on one card, cut into its top-level Markdown blocks: painted rows measured once
// per width, so a note of hundreds of kilobytes opens as fast as a screenful. A long note is
// parsed off the UI thread. Once parsed and the list stands at its size, the blocks of the first
// screen are laid out a few milliseconds a turn and the note shows whole. A drag selects the text
// through the blocks.
class MeetingTemplateNoteBlockList : public MeetingPaintedRowList
{
    Q_OBJECT

public:
    explicit MeetingTemplateNoteBlockList(const QString &markdown, QWidget *parent = nullptr);
    ~MeetingTemplateNoteBlockList() override;

    [[nodiscard]] const QList<MeetingServerMarkdownBlock> &blocks() const { return m_blocks; }
    // Whether a long note is still being parsed off the UI thread.
    [[nodiscard]] bool isParsing() const { return m_parse != nullptr; }
    // Whether the blocks show: once parsed and the blocks of the first screen are laid out (the
    // note shows none of them before).
    [[nodiscard]] bool blocksShown() const { return !m_parse && m_shownBlocks == m_blocks.size(); }

    // A note longer than this is parsed on a worker thread: its parse takes more than a frame's
    // share of the UI thread.
    static constexpr qsizetype kParsedAsideChars = 32 * 1024;
    // What laying out a parsed note's first screen may take of one turn (one block at least).
    static constexpr qint64 kLandingBudgetNs = 5'000'000;
    // The text a block shows (laid out when it was not); empty for no block.
    [[nodiscard]] QString shownText(int row);
    // Lays out the blocks at that place ahead instead of the first screen, while the note does not
    // show yet.
    void willLandAt(int row, int intoRow) override;

protected:
    [[nodiscard]] int rowCount() const override { return int(m_shownBlocks); }
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override;
    [[nodiscard]] int estimateUnlaid(int row, int width) override;
    void styleTaken() override;
    [[nodiscard]] QString rowAccessibleName(int row) override;
    void activateRow(int, bool) override {}
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;

private:
    struct RowLayout : MeetingPaintedRow
    {
        QPointF textOrigin;
        std::unique_ptr<QTextDocument> document;
        QString plainText;
    };

    [[nodiscard]] RowLayout *layoutOf(int row) { return paintedRowAs<RowLayout>(row); }
    // The card's inner padding above the first block's text,
    [[nodiscard]] double padAbove(int row) const { return row == 0 ? m_inset : 0; }
    // and below it: the card's padding after the last block, the gap between blocks before it
    // (none before the next piece of the same list or table).
    [[nodiscard]] double padBelow(int row) const
    {
        if (row == m_blocks.size() - 1)
            return m_inset;
        return m_blocks.at(row + 1).continues ? 0 : m_blockGap;
    }

    // Takes the blocks of the parse that finished off the UI thread and starts laying them out.
    void takeParse();
    // Lays out the next blocks of the first screen within the turn's budget; shows the note once
    // they fill the view, else goes on in the next turn.
    void landSome();
    void scheduleLanding();
    // The block laid out at the step-th landing step: from the landing block down, then, at the
    // note's end, up from it.
    [[nodiscard]] int landingRow(int step) const;

    QList<MeetingServerMarkdownBlock> m_blocks;
    qsizetype m_shownBlocks = 0; // the rows counted; all the blocks once the note shows
    // The block the view will stand at (and how far into it) once the note shows.
    int m_landingRow = 0;
    int m_landingInto = 0;
    // The screen at that place laid out so far, at the width it was laid out for.
    int m_landedRows = 0;
    int m_landedHeight = 0;
    int m_landingWidth = -1;
    bool m_landingScheduled = false;
    QFutureWatcher<QList<MeetingServerMarkdownBlock>> *m_parse = nullptr; // the parse under way, if any
    QColor m_cardFill;
    double m_cardRadius = 12;
    double m_inset = 16;
    double m_blockGap = 10;
};

} // namespace vexo
