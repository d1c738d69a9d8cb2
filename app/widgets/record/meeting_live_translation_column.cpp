/*
 * Paints each sentence of a meeting beside its translation in a virtual list, with an optional
 * footer row after the last sentence. New data arrives through setInputs or update; update
 * compares it with m_inputs, drops the layouts of the rows that changed and invalidates or
 * replaces those rows in the base list. Measuring, painting and text selection share the layouts
 * kept in m_rowLayouts, so a selection matches what is drawn. Sentences and translations are
 * joined by segment id, and m_rowBySegment leads from an id back to its row.
 */
#include "widgets/record/meeting_live_translation_column.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "services/meeting/meeting_translation_labels.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vexo {

namespace {

// Decides whether a row handed over again may keep its layout. A difference in a field not
// compared here leaves the old layout standing, so a field the row newly draws has to be added.
bool translationSegmentLooksSame(const MeetingSegment &a, const MeetingSegment &b)
{
    return a.segmentId == b.segmentId && a.fixedText == b.fixedText && a.tmpText == b.tmpText && a.speakerName == b.speakerName
           && a.speakerUnresolved == b.speakerUnresolved && a.isMark == b.isMark && a.isComplete == b.isComplete
           && a.segmentStartTime == b.segmentStartTime;
}

} // namespace

MeetingLiveTranslationColumn::MeetingLiveTranslationColumn(QWidget *parent) : VexoVirtualList(parent)
{
    setObjectName(QStringLiteral("meetingLiveTranslationColumn"));
    setSelectionReach(VexoListSelectionReach::acrossRows);
    // layoutRow, paintRow and laneText use m_painter without a null check, so it is set before a
    // row can be asked for.
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    followWindowTexts(this, [this] { restyle(); });
}

MeetingLiveTranslationColumn::~MeetingLiveTranslationColumn() = default;

void MeetingLiveTranslationColumn::restyle()
{
    m_painter = MeetingTranscriptLinePainter::forWidget(this);
    m_placeholderTexts = MeetingRecordTranscriptPlaceholderTexts::of(this);
    m_labelFont = vexoType(this).bodyDefault().toFont();
    m_labelFont.setWeight(QFont::Medium);
    m_footerFont = vexoType(this).supportingCaption().toFont();
    m_gap = vexoSpace(this).sectionSpacious();
    // Kept layouts hold the old fonts, colours, labels and side positions, so none can be reused.
    m_rowLayouts.clear();
    invalidateAllRows();
}

void MeetingLiveTranslationColumn::changeEvent(QEvent *event)
{
    VexoVirtualList::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle(); // both sides swap, and the line painter lays out in the widget's direction
}

QHash<QString, MeetingTranslationTurnItem> MeetingLiveTranslationColumn::itemMap(const QList<MeetingTranslationTurnItem> &items)
{
    QHash<QString, MeetingTranslationTurnItem> map;
    for (const MeetingTranslationTurnItem &item : items) {
        // An item without an id belongs to no row. Of two items with the same id, the later one
        // wins.
        if (!item.segmentId.isEmpty())
            map.insert(item.segmentId, item);
    }
    return map;
}

QString MeetingLiveTranslationColumn::segmentSourceText(const MeetingSegment &segment)
{
    return segment.fixedText + segment.tmpText;
}

bool MeetingLiveTranslationColumn::isFailedTranslation(const MeetingSegment &segment,
                                                       const QHash<QString, MeetingTranslationTurnItem> &items)
{
    const auto it = items.constFind(segment.segmentId);
    return it != items.constEnd() && it->isError;
}

bool MeetingLiveTranslationColumn::isPlaceholderTranslation(const MeetingSegment &segment,
                                                            const QHash<QString, MeetingTranslationTurnItem> &items)
{
    // A failure has its own text and colour, so it is no placeholder even when its translated text
    // is empty.
    if (isFailedTranslation(segment, items))
        return false;
    const auto it = items.constFind(segment.segmentId);
    return it == items.constEnd() || it->translatedText.trimmed().isEmpty();
}

QString MeetingLiveTranslationColumn::translationDisplayText(const S &s, const MeetingSegment &segment,
                                                             const QHash<QString, MeetingTranslationTurnItem> &items, bool enabled)
{
    // A failure wins over any text the item still holds. After that, a text of nothing but spaces
    // counts as missing and gives the waiting text, or a dash while translation is off.
    if (isFailedTranslation(segment, items))
        return s.meetingTranslationFailed();
    const auto it = items.constFind(segment.segmentId);
    if (it != items.constEnd() && !it->translatedText.trimmed().isEmpty())
        return it->translatedText.trimmed();
    return enabled ? s.meetingTranslationLiveTranslating() : QStringLiteral("—");
}

QString MeetingLiveTranslationColumn::translationLabelForSegment(const S &s, const MeetingSegment &segment,
                                                                 const QHash<QString, MeetingTranslationTurnItem> &items,
                                                                 bool enabled, MeetingTranslationTarget target)
{
    // A row still waiting is labelled with the target chosen now. Otherwise the label comes from
    // the language code stored with the item, so finished rows can keep their own language after
    // the target changes.
    if (enabled && isPlaceholderTranslation(segment, items))
        return meetingTranslationLabeled(s, target);
    const auto it = items.constFind(segment.segmentId);
    return meetingTranslationLabeledFromApiCode(s, it != items.constEnd() ? it->targetLanguage : std::nullopt, target);
}

void MeetingLiveTranslationColumn::setInputs(MeetingLiveTranslationInputs inputs)
{
    MeetingLiveTranslationUpdate whole;
    // Moves only the shared state part; the segments and items lie outside it and are still there
    // to be moved below.
    static_cast<MeetingLiveTranslationState &>(whole) = std::move(inputs);
    whole.firstRow = 0;
    whole.rows = std::move(inputs.segments);
    whole.allItems = true;
    whole.items = std::move(inputs.items);
    update(std::move(whole));
}

// Applies a whole list or only its tail: rows from firstRow on replace the held ones, and without
// firstRow the held rows stay. With 10 rows held, a firstRow of 8 and 3 new rows, from is 8,
// newSegmentCount 11 and common 10: rows 8 and 9 are compared and row 10 is new.
void MeetingLiveTranslationColumn::update(MeetingLiveTranslationUpdate update)
{
    QList<MeetingSegment> &segments = m_inputs.segments;
    // Taken before m_inputs changes, because replaceRows below needs the count from before the
    // update.
    const int oldCount = rowCount();
    const bool footerBefore = hasFooter();
    const bool stateChanged = update.enabled != m_inputs.enabled || update.target != m_inputs.target;
    const int segmentCount = int(segments.size());
    const int from = std::clamp(update.firstRow.value_or(segmentCount), 0, segmentCount);
    const int newSegmentCount = update.firstRow ? from + int(update.rows.size()) : segmentCount;
    const int common = std::min(segmentCount, newSegmentCount);

    // The translations first, remembering whose changed; the rows they belong to are laid out again.
    QSet<QString> changedIds;
    if (update.allItems) {
        // An id counts as changed when its item is new or different here, or when the next loop
        // finds it gone from the new set.
        for (auto it = update.items.cbegin(); it != update.items.cend(); ++it) {
            const auto old = m_inputs.items.constFind(it.key());
            if (old == m_inputs.items.cend() || *old != *it)
                changedIds.insert(it.key());
        }
        for (auto it = m_inputs.items.cbegin(); it != m_inputs.items.cend(); ++it) {
            if (!update.items.contains(it.key()))
                changedIds.insert(it.key());
        }
        m_inputs.items = std::move(update.items);
    } else {
        for (auto it = update.changedItems.begin(); it != update.changedItems.end(); ++it) {
            const auto old = m_inputs.items.find(it.key());
            // An entry without a value removes the translation; removing one that is not held
            // changes nothing.
            if (!*it) {
                if (old != m_inputs.items.end()) {
                    m_inputs.items.erase(old);
                    changedIds.insert(it.key());
                }
            } else if (old == m_inputs.items.end() || *old != **it) {
                m_inputs.items.insert(it.key(), std::move(**it));
                changedIds.insert(it.key());
            }
        }
    }
    const auto relayOut = [this](int row) {
        m_rowLayouts.remove(row);
        invalidateRow(row);
    };
    // The labels and waiting texts depend on enabled and target, so every row that stays is laid
    // out again.
    if (stateChanged) {
        for (int i = 0; i < common; ++i)
            relayOut(i);
    } else {
        for (const QString &id : std::as_const(changedIds)) {
            const int row = m_rowBySegment.value(id, -1);
            // Rows from this point on are left to the loop below, which compares them with their
            // new sentences; the map still describes the old rows here.
            if (row >= 0 && row < from)
                relayOut(row);
        }
    }

    // The rows handed again: those that show another sentence or another translation are laid out again.
    int firstMoved = common; // the first row that shows another sentence than before
    for (int i = from; i < common; ++i) {
        const MeetingSegment &before = segments[i];
        const MeetingSegment &after = update.rows[i - from];
        if (firstMoved == common && before.segmentId != after.segmentId)
            firstMoved = i;
        // After a state change the common rows have already been handled above.
        if (!stateChanged
            && (!translationSegmentLooksSame(before, after) || changedIds.contains(before.segmentId)
                || changedIds.contains(after.segmentId)))
            relayOut(i);
    }
    // These comparisons need the old state in m_inputs and the new one in update, so they stand
    // before the move that overwrites the old one.
    const bool footerChanged = footerBefore != !update.footerText.trimmed().isEmpty() || update.footerText != m_inputs.footerText;
    const bool turnChanged = update.currentTurnId != m_inputs.currentTurnId;
    const bool placeholderChanged = update.phase != m_inputs.phase || update.statusText != m_inputs.statusText;
    // Old ids are removed before the new ones go in. In the reverse order, a sentence moving from
    // row 5 to row 4 would lose its fresh entry. Rows before firstMoved keep both id and position,
    // so their entries stay right.
    for (int i = firstMoved; i < segmentCount; ++i)
        m_rowBySegment.remove(segments[i].segmentId);
    if (update.firstRow) {
        segments.resize(from);
        segments.append(std::move(update.rows));
    }
    for (int i = firstMoved; i < segments.size(); ++i)
        m_rowBySegment.insert(segments[i].segmentId, i);
    static_cast<MeetingLiveTranslationState &>(m_inputs) = std::move(update);
    const int newCount = rowCount();
    if (newCount != oldCount || footerChanged) {
        // The segment rows past the common ones and the footer are laid out again.
        m_rowLayouts.erase(m_rowLayouts.lowerBound(common), m_rowLayouts.end());
        // Going from 10 sentences to 11 with a footer both times, common is 10, so 1 old row, the
        // footer, gives way to 2: the new sentence and the footer.
        replaceRows(common, oldCount - common, newCount - common);
    }
    // Neither enters into a row's layout, so a repaint is enough and no row is measured again.
    if (turnChanged || placeholderChanged)
        viewport()->update();
    // A selection whose sentence left the column goes with it.
    if (const auto &selection = textSelection();
        selection && (rowOfKey(selection->anchor.rowKey) < 0 || rowOfKey(selection->cursor.rowKey) < 0))
        clearTextSelection();
}

int MeetingLiveTranslationColumn::rowCount() const
{
    // The footer comes last, so a row index at or past the segment count means the footer
    // throughout this class.
    return int(m_inputs.segments.size()) + (hasFooter() ? 1 : 0);
}

MeetingLiveTranslationColumn::RowLayout MeetingLiveTranslationColumn::layoutRow(int row, int width) const
{
    const MeetingTranscriptLineStyle &style = m_painter->style();
    RowLayout l;
    const MeetingSegment &segment = m_inputs.segments[row];
    // Such a row keeps no height, which paintRow and laneText take as nothing to draw or select.
    if (segmentSourceText(segment).trimmed().isEmpty())
        return l; // an empty element
    const S s = windowTexts(this);
    // The source side gets five ninths of what the gap leaves. A width of 924 with a gap of 24
    // gives a source of 500 at x 0 and a translation of 400 at x 524; in right-to-left text the
    // source starts at 424 and the translation at 0. The minimum of 40 keeps a very narrow list
    // from laying text out at no width.
    l.sourceWidth = std::max(40.0, (width - m_gap) * 5 / 9);
    const double translationWidth = std::max(40.0, width - m_gap - l.sourceWidth);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    l.sourceX = rightToLeft ? width - l.sourceWidth : 0;
    l.translationX = rightToLeft ? 0 : l.sourceWidth + m_gap;
    l.translationWidth = translationWidth;
    l.source = m_painter->layout(segment, int(l.sourceWidth), false);
    l.label = translationLabelForSegment(s, segment, m_inputs.items, m_inputs.enabled, m_inputs.target);
    const QString text = translationDisplayText(s, segment, m_inputs.items, m_inputs.enabled);
    l.translation = m_painter->layoutText(text, style.bodyFont, translationWidth, style.bodyLineHeight);
    const VexoColors &c = vexo(this);
    l.color = isFailedTranslation(segment, m_inputs.items) ? c.statusDangerText.toQColor()
              : isPlaceholderTranslation(segment, m_inputs.items) ? c.textTertiary.toQColor()
                                                                   : c.textPrimary.toQColor();
    // The translation side is a label line, a small gap and the text's lines: with 24 px lines, a
    // gap of 4 and three lines of text, 24 + 4 + 72 = 100. The taller side sets the row's height,
    // rounded up so that no part of a line is cut.
    const double translationHeight = style.bodyLineHeight + style.stackRelated + l.translation->lineCount() * style.bodyLineHeight;
    l.height = std::ceil(2 * style.insetControl + std::max(l.source.height, translationHeight));
    return l;
}

int MeetingLiveTranslationColumn::measureRow(int row, int width)
{
    // The footer is one caption line below an inset. It has no entry in m_rowLayouts, so its
    // height is worked out each time.
    if (row >= m_inputs.segments.size()) {
        const double line = std::ceil(vexoType(this).supportingCaption().lineHeightPx().value_or(20));
        return int(vexoSpace(this).insetCard() + line);
    }
    // Measuring lays the row out afresh and keeps the result, so painting can reuse it at the same
    // width.
    return int(keepLayout(row, layoutRow(row, width))->height);
}

const MeetingLiveTranslationColumn::RowLayout *MeetingLiveTranslationColumn::keepLayout(int row, RowLayout layout)
{
    // The counter only rises, so a larger value means a more recent use and no two uses are equal.
    layout.used = ++m_layoutUses;
    const auto kept = m_rowLayouts.insert(row, std::move(layout));
    // Trimming waits for twice the limit and then goes down to the limit, so it runs once in many
    // inserts. With a limit of 50, the 101st layout sets it off and 50 remain.
    if (m_rowLayouts.size() > 2 * kLaidOutRows) {
        // The kLaidOutRows most recently used stay; erasing others leaves the kept one in place.
        std::vector<quint64> uses;
        uses.reserve(std::size_t(m_rowLayouts.size()));
        for (const RowLayout &l : std::as_const(m_rowLayouts))
            uses.push_back(l.used);
        const quint64 oldestKept = oldestKeptUse(std::move(uses), kLaidOutRows);
        for (auto it = m_rowLayouts.begin(); it != m_rowLayouts.end();)
            it = it->used < oldestKept ? m_rowLayouts.erase(it) : std::next(it);
    }
    // The pointer is good only while this row stays kept; a later layout, update or restyle can
    // end it.
    return &*kept;
}

void MeetingLiveTranslationColumn::paintRow(QPainter &p, int row, const QRect &rect)
{
    const MeetingTranscriptLineStyle &style = m_painter->style();
    const VexoColors &c = vexo(this);
    if (row >= m_inputs.segments.size()) {
        // The footer notice between two rules.
        const QString text = m_inputs.footerText.trimmed();
        const QRectF line(rect.left(), rect.top() + vexoSpace(this).insetCard(), rect.width(),
                          rect.height() - vexoSpace(this).insetCard());
        // The notice takes at most 80% of the width and is elided beyond that. On a 500 px line a
        // 100 px text starts at 200, and the rules run from 0 to 192 and from 308 to 500.
        const double textWidth = std::min<double>(line.width() * 0.8, QFontMetricsF(m_footerFont).horizontalAdvance(text));
        const double left = line.left() + (line.width() - textWidth) / 2;
        p.setPen(QPen(c.borderSubtle.toQColor(), 1));
        p.drawLine(QPointF(line.left(), line.center().y()), QPointF(left - 8, line.center().y()));
        p.drawLine(QPointF(left + textWidth + 8, line.center().y()), QPointF(line.right(), line.center().y()));
        p.setFont(m_footerFont);
        p.setPen(c.textTertiary.toQColor());
        p.drawText(QRectF(left, line.top(), textWidth, line.height()), Qt::AlignCenter,
                   QFontMetricsF(m_footerFont).elidedText(text, Qt::ElideRight, textWidth));
        return;
    }
    // A copy (its texts are shared): the selection below may lay other rows out, letting this one go.
    const RowLayout l = *laidOutRow(row);
    if (l.height <= 0)
        return;
    const MeetingSegment &segment = m_inputs.segments[row];
    const bool current = m_inputs.currentTurnId && *m_inputs.currentTurnId == segment.segmentId;
    const QPointF origin(rect.left() + l.sourceX, rect.top() + style.insetControl);
    m_painter->paint(p, segment, l.source, origin, current, false,
                     selectedSpanIn(row, kSourceLane, selectableLength(row, kSourceLane)), 0);
    const double x = rect.left() + l.translationX;
    p.setFont(m_labelFont);
    p.setPen(style.textPrimary);
    const Qt::Alignment labelAlignment = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    p.drawText(QRectF(x, origin.y(), l.translationWidth, style.bodyLineHeight), labelAlignment | Qt::AlignVCenter, l.label);
    p.setPen(l.color);
    const int length = int(l.translation->text().size());
    // A selection text colour with alpha 0 means none is set, so selected text keeps the row's own
    // colour, such as the danger colour of a failure.
    const auto formats = MeetingTranscriptLinePainter::withSelection(
        {}, selectedSpanIn(row, kTranslationLane, length), length, style.selection,
        style.selectionText.alpha() == 0 ? l.color : style.selectionText);
    l.translation->draw(&p, QPointF(x, origin.y() + style.bodyLineHeight + style.stackRelated), formats.toVector());
    p.setPen(QPen(style.border, 0.5));
    // QRect's bottom() is one less than top plus height: for a 100 px row at 0 it is 99, so the
    // half-pixel line centred on 99.75 fills exactly the row's last half pixel.
    p.drawLine(QPointF(rect.left(), rect.bottom() + 0.75), QPointF(rect.right(), rect.bottom() + 0.75));
}

void MeetingLiveTranslationColumn::paintEmpty(QPainter &p, const QRect &rect)
{
    MeetingRecordTranscriptPlaceholder::paint(p, this, rect, m_inputs.phase, m_placeholderTexts, m_inputs.statusText, 0);
}

// Returns the row's kept layout, laying it out again when it was let go or its width no longer
// fits, and null for the footer or a row out of range. Each call counts as a use, so rows being
// painted or selected are the last to be let go.
const MeetingLiveTranslationColumn::RowLayout *MeetingLiveTranslationColumn::laidOutRow(int row)
{
    if (row < 0 || row >= m_inputs.segments.size())
        return nullptr;
    const int width = rowWidth();
    const auto it = m_rowLayouts.find(row);
    // The source width is cut to whole pixels just as layoutRow does when handing it to the
    // painter; comparing the uncut value would rebuild the row at every call. An empty row does
    // not depend on the width, so it is always reused.
    if (it == m_rowLayouts.end() || (it->height > 0 && it->source.width != int(std::max(40.0, (width - m_gap) * 5 / 9))))
        return keepLayout(row, layoutRow(row, width));
    it->used = ++m_layoutUses;
    return &*it;
}

// Gives a lane's text and where it starts within the row. The selection methods all go through it,
// so a lane refused here cannot be selected. The positions have to equal those paintRow draws at,
// or the selection would drift from the text.
std::optional<std::pair<const QTextLayout *, QPointF>> MeetingLiveTranslationColumn::laneText(int row, int lane)
{
    const RowLayout *l = laidOutRow(row);
    if (!l || l->height <= 0)
        return std::nullopt; // the footer, or a sentence without text
    const MeetingTranscriptLineStyle &style = m_painter->style();
    if (lane == kSourceLane) {
        // A sentence still being transcribed is drawn, not selectable.
        if (!m_inputs.segments[row].isComplete)
            return std::nullopt;
        return std::make_pair(l->source.body.get(), QPointF(l->sourceX, style.insetControl) + l->source.bodyOrigin);
    }
    if (lane == kTranslationLane)
        return std::make_pair(l->translation.get(),
                              QPointF(l->translationX, style.insetControl + style.bodyLineHeight + style.stackRelated));
    return std::nullopt;
}

QString MeetingLiveTranslationColumn::rowKey(int row) const
{
    // The footer gets an empty key, since it has no sentence behind it.
    return row >= 0 && row < m_inputs.segments.size() ? m_inputs.segments[row].segmentId : QString();
}

int MeetingLiveTranslationColumn::rowOfKey(const QString &key) const
{
    return m_rowBySegment.value(key, -1);
}

int MeetingLiveTranslationColumn::selectableLaneAt(int row, QPointF point)
{
    const RowLayout *l = laidOutRow(row);
    if (!l)
        return -1;
    // The gap between the sides is split between them.
    const double boundary = layoutDirection() == Qt::RightToLeft ? l->sourceX - m_gap / 2 : l->sourceWidth + m_gap / 2;
    const bool pastBoundary = point.x() >= boundary;
    // The source lies before the boundary in left-to-right text and past it in right-to-left text,
    // so a single comparison covers both directions.
    const int lane = pastBoundary == (layoutDirection() == Qt::RightToLeft) ? kSourceLane : kTranslationLane;
    const auto text = laneText(row, lane);
    // The speaker line and the language label above the texts start no selection.
    return text && point.y() >= text->second.y() - 2 ? lane : -1;
}

int MeetingLiveTranslationColumn::selectableLength(int row, int lane)
{
    const auto text = laneText(row, lane);
    // -1 sets a lane without selectable text apart from a lane whose text is empty.
    return text ? int(text->first->text().size()) : -1;
}

int MeetingLiveTranslationColumn::selectableOffsetAt(int row, int lane, QPointF point)
{
    const auto text = laneText(row, lane);
    // The point is relative to the row while the layout counts from its own corner, so the text's
    // start is taken off here and added back in selectableCaretPoint.
    return text ? MeetingTranscriptLinePainter::positionAt(*text->first, point - text->second) : 0;
}

QString MeetingLiveTranslationColumn::selectableText(int row, int lane, VexoTextSpan span)
{
    const auto text = laneText(row, lane);
    return text ? text->first->text().mid(span.start, span.end - span.start) : QString();
}

std::optional<QPointF> MeetingLiveTranslationColumn::selectableCaretPoint(int row, int lane, int offset)
{
    const auto text = laneText(row, lane);
    if (!text)
        return std::nullopt;
    const auto point = MeetingTranscriptLinePainter::caretPoint(*text->first, offset);
    return point ? std::optional<QPointF>(*point + text->second) : std::nullopt;
}

} // namespace vexo
