#pragma once

#include "widgets/base/vexo_virtual_list.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QStaticText>

#include <memory>

class QTextLayout;

namespace vexo {

class MeetingTranscriptLinePainter;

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
// the column where it began; an optional view stands after the last turn.
class MeetingTranslationTurnList : public VexoVirtualList
{
    Q_OBJECT

public:
    static constexpr int kSourceLane = 0;
    static constexpr int kTranslationLane = 1;

    explicit MeetingTranslationTurnList(QList<MeetingTranslationTurnRow> rows, QWidget *parent = nullptr);
    ~MeetingTranslationTurnList() override;

    [[nodiscard]] const QList<MeetingTranslationTurnRow> &rows() const { return m_rows; }
    // A row's translation changed: only that row is laid out again.
    void setTranslation(int row, const QString &text, bool translated);
    [[nodiscard]] int layoutsMade() const { return m_layoutsMade; }

protected:
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] int measureRow(int row, int width) override;
    [[nodiscard]] int estimateRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;

private:
    struct RowLayout
    {
        int width = 0;
        int height = 0;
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

    void restyle();
    [[nodiscard]] std::unique_ptr<RowLayout> makeLayout(int row, int width);
    [[nodiscard]] RowLayout *layoutOf(int row);
    [[nodiscard]] double columnWidth(int width) const;
    [[nodiscard]] int heightFor(int lines) const;
    [[nodiscard]] const QString &laneString(int row, int lane) const;
    [[nodiscard]] std::pair<QTextLayout *, QPointF> laneText(int row, int lane);

    QList<MeetingTranslationTurnRow> m_rows;
    QHash<QString, int> m_rowOfSegment;
    std::unique_ptr<MeetingTranscriptLinePainter> m_painter;
    QFont m_nameFont;
    QFont m_initialFont;
    double m_columnGap = 16;
    double m_stack = 8;
    double m_tight = 4;
    double m_narrowAdvance = 8;
    double m_wideAdvance = 14;
    QCache<int, RowLayout> m_layouts;
    int m_layoutsMade = 0;
};

} // namespace vexo
