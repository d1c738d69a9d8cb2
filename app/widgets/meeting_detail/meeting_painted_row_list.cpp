#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace vexo {

MeetingPaintedRowList::MeetingPaintedRowList(int keptRows, QWidget *parent)
    : VexoVirtualList(parent)
    , m_painter(MeetingTranscriptLinePainter::forWidget(this))
{
    m_layouts.setMaxCost(keptRows);
    VexoThemeScope::follow(this, [this] { takeStyle(); });
}

MeetingPaintedRowList::~MeetingPaintedRowList() = default;

void MeetingPaintedRowList::takeStyle()
{
    m_painter = MeetingTranscriptLinePainter::forWidget(this);
    const QFontMetricsF body(m_painter->style().bodyFont);
    m_narrowAdvance = body.averageCharWidth();
    m_wideAdvance = body.horizontalAdvance(QChar(0x4E00));
    styleTaken();
    m_layouts.clear();
    invalidateAllRows();
}

const MeetingTranscriptLineStyle &MeetingPaintedRowList::lineStyle() const
{
    return m_painter->style();
}

int MeetingPaintedRowList::estimatedLines(const QString &text, double width) const
{
    return MeetingTranscriptLinePainter::estimatedLineCount(text, width, m_narrowAdvance, m_wideAdvance);
}

std::unique_ptr<MeetingPaintedRow> MeetingPaintedRowList::madeRow(int row, int width)
{
    ++m_layoutsMade;
    std::unique_ptr<MeetingPaintedRow> made = layRowOut(row, width);
    made->width = width;
    return made;
}

MeetingPaintedRow *MeetingPaintedRowList::keptRow(int row, int width)
{
    MeetingPaintedRow *kept = m_layouts.object(row);
    return kept && kept->width == width ? kept : nullptr;
}

MeetingPaintedRow *MeetingPaintedRowList::paintedRow(int row)
{
    if (row < 0 || row >= rowCount())
        return nullptr;
    const int width = rowWidth();
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept;
    MeetingPaintedRow *made = madeRow(row, width).release();
    m_layouts.insert(row, made);
    return made;
}

void MeetingPaintedRowList::forgetRow(int row)
{
    m_layouts.remove(row);
    invalidateRow(row);
}

int MeetingPaintedRowList::measureRow(int row, int width)
{
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept->height;
    // Measuring keeps only the height: the rows kept laid out are the ones painted lately.
    return madeRow(row, width)->height;
}

int MeetingPaintedRowList::estimateRow(int row, int width)
{
    if (MeetingPaintedRow *kept = keptRow(row, width))
        return kept->height;
    return estimateUnlaid(row, width);
}

void MeetingPaintedRowList::setRowKeys(QStringList keys)
{
    m_keys = std::move(keys);
    m_rowOfKey.clear();
    for (int i = 0; i < m_keys.size(); ++i)
        m_rowOfKey.insert(m_keys.at(i), i);
}

QString MeetingPaintedRowList::rowKey(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return row < m_keys.size() ? m_keys.at(row) : QString::number(row);
}

int MeetingPaintedRowList::rowOfKey(const QString &key) const
{
    if (!m_keys.isEmpty())
        return m_rowOfKey.value(key, -1);
    bool ok = false;
    const int row = key.toInt(&ok);
    return ok && row >= 0 && row < rowCount() ? row : -1;
}

std::pair<const QTextLayout *, QPointF> MeetingPaintedRowList::laneLayout(int, int)
{
    return { nullptr, {} };
}

int MeetingPaintedRowList::selectableOffsetAt(int row, int lane, QPointF point)
{
    const auto [text, origin] = laneLayout(row, lane);
    return text ? MeetingTranscriptLinePainter::positionAt(*text, point - origin) : 0;
}

std::optional<QPointF> MeetingPaintedRowList::selectableCaretPoint(int row, int lane, int offset)
{
    const auto [text, origin] = laneLayout(row, lane);
    if (!text)
        return std::nullopt;
    const auto point = MeetingTranscriptLinePainter::caretPoint(*text, offset);
    return point ? std::optional<QPointF>(*point + origin) : std::nullopt;
}

} // namespace vexo
