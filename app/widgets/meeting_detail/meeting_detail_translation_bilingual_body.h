#pragma once

#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include <QColor>
#include <QFont>
#include <QStaticText>

#include <memory>

class QTextLayout;

namespace vexo {

// One turn of a finished meeting's bilingual transcript.
struct MeetingTranslationTurnRow
{
    QString segmentId;
    QString speaker;
    QString source;
    QString translation;
    QString label; // the translation's language
    bool translated = false; // drawn in the primary colour; a placeholder is drawn faint
};

// The translation tab's turns: the source with its speaker beside its translation in two equal
// columns over a line, painted rows measured once per width, so thousands of turns open as fast
// as a screenful. A streamed translation repaints its own row. A drag selects through the rows in
// the column where it began, with the speaker (or the language) above each text it runs over; Up and Down walk the turns, the one in focus named by its speaker and
// texts for assistive technology; an optional view stands after the last turn.
class MeetingDetailTranslationBilingualBody : public MeetingPaintedRowList
{
    Q_OBJECT

public:
    static constexpr int kSourceLane = 0;
    static constexpr int kTranslationLane = 1;

    explicit MeetingDetailTranslationBilingualBody(QList<MeetingTranslationTurnRow> rows, QWidget *parent = nullptr);
    ~MeetingDetailTranslationBilingualBody() override;

    [[nodiscard]] const QList<MeetingTranslationTurnRow> &rows() const { return m_rows; }
    // A row's translation changed: only that row is laid out again.
    void setTranslation(int row, const QString &text, bool translated);

protected:
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override;
    [[nodiscard]] int estimateUnlaid(int row, int width) override;
    [[nodiscard]] std::pair<const QTextLayout *, QPointF> laneLayout(int row, int lane) override;
    void styleTaken() override;
    [[nodiscard]] QString rowAccessibleName(int row) override;
    void activateRow(int, bool) override {}
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] QString selectableHeading(int row, int lane) override;

private:
    struct RowLayout : MeetingPaintedRow
    {
        QRectF avatar;
        QRectF speaker;
        QRectF label;
        QPointF sourceOrigin;
        QPointF translationOrigin;
        std::shared_ptr<QTextLayout> source;
        std::shared_ptr<QTextLayout> translation;
        QStaticText initialText;
        QStaticText speakerText;
        QStaticText labelText;
    };

    [[nodiscard]] RowLayout *layoutOf(int row) { return paintedRowAs<RowLayout>(row); }
    [[nodiscard]] double columnWidth(int width) const;
    [[nodiscard]] int heightFor(int lines) const;
    [[nodiscard]] const QString &laneString(int row, int lane) const;

    QList<MeetingTranslationTurnRow> m_rows;
    QFont m_nameFont;
    QFont m_initialFont;
    double m_columnGap = 16;
    double m_stack = 8;
    double m_tight = 4;
};

} // namespace vexo
