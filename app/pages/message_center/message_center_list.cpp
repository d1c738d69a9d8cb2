/*
 * Paints messages grouped under day headings as rows of a virtual list, with no widget per row.
 * setItems turns the messages into keyed rows, works out the edits that lead from the old rows to
 * the new ones and passes them to the base list, which gets heights from measureRow and drawing
 * from paintRow. The row vector and the key-to-index hash describe the same order and must be
 * replaced together. Hover, press and keyboard focus are row indices into that vector, with -1 for
 * none. Fonts, colours and texts are taken ahead of painting and taken again when the theme or the
 * language changes.
 */
#include "pages/message_center/message_center_list.h"

#include "i18n/message_facility.h"
#include "pages/message_center/message_center_item_row.h"
#include "theme/vexo_icon_cache.h"
#include "utils/text_direction.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/list_key_walk.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vexo {

namespace {

// The row's geometry, as the message rows of the panel have it in their full look.
constexpr int kCenterDotColumn = 14;
// These sizes are used by measureRow for the height and by the paint methods for the positions, so
// a change here reaches both.
constexpr int kCenterIconCircle = 32;
constexpr int kCenterIconSize = 16;
constexpr int kCenterPadTop = 14;
constexpr int kCenterPadBottom = 14;
constexpr int kCenterPadEnd = 16;
constexpr int kCenterGap = 12;
constexpr int kCenterTitleGap = 4;
constexpr int kCenterTimeGap = 8;
constexpr int kCenterRowSpacing = 2;
constexpr double kCenterFirstSectionTop = 4;
constexpr double kCenterSectionTop = 16;
constexpr int kCenterListTop = 12;
// The most single-row edits setItems replays before it falls back to replacing one block.
constexpr size_t kCenterMaxSteps = 64;

// A list out of time order may head the same day twice.
QString centerSectionKey(MessageCenterDayGroup group, int occurrence)
{
    // The occurrence keeps keys unique in the row hash: the second heading of the group numbered 2
    // becomes "s:2:1", the first "s:2:0".
    return QStringLiteral("s:%1:%2").arg(int(group)).arg(occurrence);
}

// One line at the role's line height, its glyphs centred in it, at the box's start edge (or end).
void drawCenterLine(QPainter &p, const QString &text, const QFont &font, const QColor &color, const QRectF &box,
              double lineHeight, Qt::Alignment edge)
{
    const QFontMetricsF fm(font);
    // A message reads in its own text's direction: a Chinese one keeps its quotes and stop in an
    // Arabic window.
    const Qt::LayoutDirection surrounding = p.layoutDirection();
    const Qt::LayoutDirection reading = textReadingDirection(text).value_or(surrounding);
    const QString shown = keepingEllipsisWithItsRun(fm.elidedText(text, Qt::ElideRight, box.width()), reading);
    const double advance = fm.horizontalAdvance(shown);
    // The edge is a physical side; callers have already turned start and end into left and right
    // for the window's direction.
    const double x = edge & Qt::AlignRight ? box.right() - advance : box.left();
    // drawText takes a baseline, not a top. With a line height of 22, ascent 14 and descent 4, the
    // spare 4 is split and the baseline falls 2 + 14 = 16 below the box's top.
    const double baseline = box.top() + (lineHeight - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    p.setFont(font);
    p.setPen(color);
    p.setLayoutDirection(reading);
    p.drawText(QPointF(x, baseline), shown);
    // The painter is used for further lines after this one, so the window's direction is put back.
    p.setLayoutDirection(surrounding);
}

} // namespace

MessageCenterList::MessageCenterList(QWidget *parent) : VexoVirtualList(parent)
{
    setObjectName(QStringLiteral("messageCenterList"));
    setFollowsEnd(false);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events arrive only while a button is held, and hover would not follow
    // the pointer.
    viewport()->setMouseTracking(true);
    setAccessibleDescription(QString());
    takeStyle();
    takeTexts();
    // A theme may bring other fonts and line heights, so measured heights are dropped along with
    // the colours.
    VexoThemeScope::follow(this, [this] {
        takeStyle();
        invalidateAllRows();
    });
    // A language change only needs a repaint: measureRow uses no translated text, so the heights
    // stand.
    followWindowTexts(this, [this] {
        takeTexts();
        viewport()->update();
    });
}

MessageCenterList::~MessageCenterList() = default;

void MessageCenterList::takeStyle()
{
    const auto &type = vexoType(this);
    const VexoColors &c = vexo(this);
    // Returns the font and writes its line height through the last argument, using the font's own
    // height where the style sets none.
    const auto font = [&](VexoTextVariant variant, VexoTextWeight weight, double &line) {
        VexoTextStyle style = type.forVariant(textVariantName(variant));
        style.fontWeight = textWeightValue(weight);
        const QFont f = style.toFont();
        line = style.lineHeightPx().value_or(QFontMetricsF(f).height());
        return f;
    };
    Style &s = m_style;
    // Both title fonts write the same line height and the second call's value stays, so marking a
    // message read does not change its row's height.
    s.titleUnread = font(VexoTextVariant::body, VexoTextWeight::semibold, s.titleLine);
    s.titleRead = font(VexoTextVariant::body, VexoTextWeight::medium, s.titleLine);
    s.time = font(VexoTextVariant::caption, VexoTextWeight::regular, s.timeLine);
    s.body = font(VexoTextVariant::caption, VexoTextWeight::regular, s.bodyLine);
    s.section = font(VexoTextVariant::label, VexoTextWeight::semibold, s.sectionLine);
    s.titleUnreadColor = textToneColor(c, VexoTextTone::primary).toQColor();
    s.titleReadColor = textToneColor(c, VexoTextTone::secondary).toQColor();
    s.timeColor = textToneColor(c, VexoTextTone::meta).toQColor();
    s.bodyColor = textToneColor(c, VexoTextTone::tertiary).toQColor();
    s.sectionColor = textToneColor(c, VexoTextTone::secondary).toQColor();
    s.hoverFill = c.backgroundInactive.toQColor();
    s.unreadDot = c.statusDanger.toQColor();
    s.markUnreadFill = c.actionAccentMist.toQColor();
    s.markReadFill = c.backgroundMark.toQColor();
    s.markUnreadIcon = c.borderFocus.toQColor();
    s.markReadIcon = c.textTertiary.toQColor();
    s.focusRing = c.borderFocus.toQColor();
    const VexoSpaceMetrics space = vexoSpace(this);
    s.sectionSide = space.inlineTight();
    s.sectionBottom = 6;
}

void MessageCenterList::takeTexts()
{
    m_texts = windowTexts(this);
    const WindowTextsScope *scope = WindowTextsScope::of(this);
    m_localeName = scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
    // Cached times were written in the previous language and have to be formatted again.
    m_times.clear();
}

QString MessageCenterList::sectionText(MessageCenterDayGroup group) const
{
    switch (group) {
    case MessageCenterDayGroup::today:
        return m_texts.shellToday();
    case MessageCenterDayGroup::yesterday:
        return m_texts.shellYesterday();
    case MessageCenterDayGroup::earlier:
        break;
    }
    return m_texts.messageCenterEarlier();
}

// Adds the creation time to the item row's comparison, because here the time is part of the
// painted row. For headings the group alone decides the text.
bool MessageCenterList::looksSame(const Row &a, const Row &b) const
{
    if (a.section || b.section)
        return a.section == b.section && a.group == b.group;
    return MessageCenterItemRow::looksSame(a.item, b.item) && a.item.createdAt == b.item.createdAt;
}

// Builds the wanted rows first, notes scroll place, focus and hover by key, then swaps the rows in
// and replays the difference to the base list. That order matters: the notes and the comparison
// need the old rows, and the base list's calls need the new ones.
void MessageCenterList::setItems(const QList<MessageCenterItem> &items, const QDateTime &now)
{
    // Cached times live for one whole minute of the clock: 120000 to 179999 ms all give minute 2.
    // The stored minute starts at -1, so the first call with a present-day time clears the cache.
    const qint64 minute = now.toMSecsSinceEpoch() / 60000;
    if (minute != m_timesMinute) {
        m_times.clear();
        m_timesMinute = minute;
    }
    m_now = now;

    // The rows wanted, the server times of kept rows read once.
    std::vector<Row> wanted;
    wanted.reserve(size_t(items.size()) + 4);
    // Maps each key to its index in the wanted rows. It filters duplicates here, guides the edit
    // walk below and finally becomes the row hash.
    QHash<QString, int> seen;
    seen.reserve(items.size() + 4);
    std::optional<MessageCenterDayGroup> group;
    int headings[3] = {0, 0, 0};
    for (const MessageCenterItem &item : items) {
        // Of messages with the same id the first one is kept, since a key can name only one row.
        if (seen.contains(item.messageId))
            continue;
        Row row;
        row.item = item;
        row.key = item.messageId;
        const int old = m_rowOfKey.value(item.messageId, -1);
        row.created = old >= 0 && m_rows[size_t(old)].item.createdAt == item.createdAt ? m_rows[size_t(old)].created
                                                                                        : item.createdDateTime();
        const MessageCenterDayGroup g = messageCenterDayGroup(row.created, now);
        // The group starts out unset, so the first message opens a heading too. Messages of today,
        // today and earlier give five rows: heading, message, message, heading, message.
        if (g != group) {
            group = g;
            Row heading;
            heading.section = true;
            heading.group = g;
            heading.key = centerSectionKey(g, headings[int(g)]++);
            seen.insert(heading.key, int(wanted.size()));
            wanted.push_back(std::move(heading));
        }
        seen.insert(row.key, int(wanted.size()));
        wanted.push_back(std::move(row));
    }

    // The reader's place: the row at the top of the view and how far into it.
    const int offset = verticalScrollBar()->value();
    // At the very top no anchor is taken, so a list scrolled to its start stays there and shows
    // new messages as they arrive.
    const int anchor = offset > 0 && !m_rows.empty() ? rowAtContentY(offset) : -1;
    const QString anchorKey = anchor >= 0 ? m_rows[size_t(anchor)].key : QString();
    const int intoAnchor = anchor >= 0 ? offset - rowTop(anchor) : 0;
    // Focus and hover are remembered by key because inserted or removed rows shift the indices.
    const QString focusKey = m_focusRow >= 0 && m_focusRow < rowCount() ? m_rows[size_t(m_focusRow)].key : QString();
    const QString hoverKey = m_hovered >= 0 && m_hovered < rowCount() ? m_rows[size_t(m_hovered)].key : QString();

    // Kept rows stay measured and in place: rows that went are taken out and new ones put in
    // between, as few steps as a greedy walk finds; past a handful, one replacement of the part
    // that differs is cheaper.
    const int oldCount = int(m_rows.size());
    const int newCount = int(wanted.size());
    std::vector<std::pair<int, bool>> steps; // (row, removed)
    {
        // A working copy of the old keys that each step is applied to, so a recorded index is
        // right at the moment its turn comes in the replay.
        std::vector<QString> current;
        current.reserve(size_t(oldCount));
        for (const Row &row : m_rows)
            current.push_back(row.key);
        int i = 0;
        // The walk also ends once it holds 65 steps, one over the limit, which marks the step list
        // as incomplete.
        while ((i < newCount || i < int(current.size())) && steps.size() <= kCenterMaxSteps) {
            bool remove = false;
            if (i >= newCount) {
                remove = true;
            } else if (i < int(current.size())) {
                if (current[size_t(i)] == wanted[size_t(i)].key) {
                    ++i;
                    continue;
                }
                const int target = seen.value(current[size_t(i)], -1);
                // A row is removed when it is gone (-1) or its wanted place is already behind the
                // walk; otherwise the wanted row is inserted before it. From A B C to B C D this
                // removes row 0 and inserts row 3. From A B to B A it inserts B at 0 and removes
                // the old B at 2.
                remove = target < i;
            }
            steps.emplace_back(i, remove);
            if (remove) {
                current.erase(current.begin() + i);
            } else {
                current.insert(current.begin() + i, wanted[size_t(i)].key);
                ++i;
            }
        }
    }
    const bool stepwise = steps.size() <= kCenterMaxSteps;
    int head = 0;
    int tail = 0;
    if (!stepwise) {
        while (head < oldCount && head < newCount && m_rows[size_t(head)].key == wanted[size_t(head)].key)
            ++head;
        // The tail stops where the head ended, so no row is counted in both. For A B C against A X
        // Y C, head and tail are 1 each, and one old row is replaced by two new ones.
        while (tail < oldCount - head && tail < newCount - head
               && m_rows[size_t(oldCount - 1 - tail)].key == wanted[size_t(newCount - 1 - tail)].key)
            ++tail;
    }
    // Kept rows whose look changed are measured and drawn again.
    std::vector<int> restyled;
    for (int i = 0; i < newCount; ++i) {
        // Rows in the block about to be replaced need no entry here, as replaceRows covers them.
        if (!stepwise && i >= head && i < newCount - tail)
            continue;
        // The members still hold the old rows at this point, so this comparison has to run before
        // they are overwritten.
        const int old = m_rowOfKey.value(wanted[size_t(i)].key, -1);
        if (old >= 0 && !looksSame(m_rows[size_t(old)], wanted[size_t(i)]))
            restyled.push_back(i);
    }
    const QString oldFirst = oldCount > 0 ? m_rows.front().key : QString();
    // measureRow, rowKey and rowOfKey answer from these two members, so both are in place before
    // the base list is told of any change.
    m_rows = std::move(wanted);
    m_rowOfKey = std::move(seen);
    if (stepwise) {
        // Replayed in the recorded order, because each index counts on the earlier steps having
        // been made.
        for (const auto &[row, removed] : steps)
            replaceRows(row, removed ? 1 : 0, removed ? 0 : 1);
    } else if (oldCount - head - tail != 0 || newCount - head - tail != 0) {
        replaceRows(head, oldCount - head - tail, newCount - head - tail);
    }
    // The first row carries the list's top padding.
    if (!m_rows.empty() && m_rows.front().key != oldFirst) {
        // The new first row gains the padding, and the old one, if it is still in the list further
        // down, loses it.
        restyled.push_back(0);
        if (const int moved = m_rowOfKey.value(oldFirst, -1); moved > 0)
            restyled.push_back(moved);
    }
    for (const int row : restyled) {
        // The creation time may be what changed, so the cached text is dropped and written again
        // when next asked for.
        m_times.remove(m_rows[size_t(row)].key);
        invalidateRow(row);
    }

    // Focus and hover follow their message to its new index and become -1 if it is gone.
    m_focusRow = focusKey.isEmpty() ? -1 : m_rowOfKey.value(focusKey, -1);
    m_hovered = hoverKey.isEmpty() ? -1 : m_rowOfKey.value(hoverKey, -1);
    if (!anchorKey.isEmpty()) {
        const int row = m_rowOfKey.value(anchorKey, -1);
        if (row >= 0) {
            // Suppose the view starts 20 into a row whose top was 300, and two rows of 74 arrive
            // above it. The top becomes 448, and scrolling to 468 keeps the same content under the
            // reader's eye. If the anchor row is gone, the scroll value is left alone.
            const int target = rowTop(row) + intoAnchor;
            if (target != offset)
                verticalScrollBar()->setValue(target);
        }
    }
}

QStringList MessageCenterList::messageIds() const
{
    QStringList ids;
    for (const Row &row : m_rows) {
        if (!row.section)
            ids << row.key;
    }
    return ids;
}

QStringList MessageCenterList::sectionTexts() const
{
    QStringList texts;
    for (const Row &row : m_rows) {
        if (row.section)
            texts << sectionText(row.group);
    }
    return texts;
}

// The pointer leads into the row vector, so it must not be kept across a call to setItems. A
// heading's key gives null, as an unknown id does.
const MessageCenterItem *MessageCenterList::item(const QString &messageId) const
{
    const int row = m_rowOfKey.value(messageId, -1);
    return row >= 0 && !m_rows[size_t(row)].section ? &m_rows[size_t(row)].item : nullptr;
}

QString MessageCenterList::timeText(const QString &messageId)
{
    const int row = m_rowOfKey.value(messageId, -1);
    return row >= 0 && !m_rows[size_t(row)].section ? timeTextOf(row) : QString();
}

std::optional<QRect> MessageCenterList::messageRect(const QString &messageId)
{
    const int row = m_rowOfKey.value(messageId, -1);
    if (row < 0 || m_rows[size_t(row)].section)
        return std::nullopt;
    // The spacing kept below a row counts towards its height but not towards the message's
    // rectangle.
    return rowRect(row).adjusted(0, 0, 0, -kCenterRowSpacing);
}

QString MessageCenterList::focusedMessage() const
{
    return m_focusRow >= 0 && m_focusRow < rowCount() ? m_rows[size_t(m_focusRow)].key : QString();
}

QString MessageCenterList::rowKey(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].key : QString();
}

int MessageCenterList::rowOfKey(const QString &key) const
{
    return m_rowOfKey.value(key, -1);
}

// Formats the time on first use and caches it by key. The reference points into the hash, so it is
// good only until the cache is next inserted into or cleared.
const QString &MessageCenterList::timeTextOf(int row)
{
    const Row &r = m_rows[size_t(row)];
    auto it = m_times.find(r.key);
    if (it == m_times.end())
        it = m_times.insert(r.key, messageCenterTimeText(m_texts, m_localeName, r.created, m_now));
    return *it;
}

// The width is ignored because a narrower view shortens lines but does not wrap them.
int MessageCenterList::measureRow(int row, int)
{
    // Every line is one line at its role's height (ellipsis past it): no text is laid out here.
    ++m_rowsMeasured;
    const Row &r = m_rows[size_t(row)];
    const Style &s = m_style;
    // With a section line of 18 and 6 below it, the first heading takes 12 + 4 + 18 + 6 = 40 and a
    // later one 16 + 18 + 6 = 40. paintSection starts its text at the same offsets.
    if (r.section)
        return int(std::lround((row == 0 ? kCenterListTop + kCenterFirstSectionTop : kCenterSectionTop) + s.sectionLine + s.sectionBottom));
    double column = std::max(s.titleLine, s.timeLine);
    if (!MessageCenterItemRow::bodyLine(r.item).isEmpty())
        column += kCenterTitleGap + s.bodyLine;
    const int top = row == 0 ? kCenterListTop : 0;
    // The text column and the icon circle share the height, and the taller one decides. A title
    // line of 22 with a body line of 18 gives 22 + 4 + 18 = 44 and a row of 74; without a body the
    // circle's 32 wins and the row is 62.
    return top + kCenterPadTop + int(std::ceil(std::max<double>(kCenterIconCircle, column))) + kCenterPadBottom + kCenterRowSpacing;
}

void MessageCenterList::paintRow(QPainter &p, int row, const QRect &rect)
{
    if (m_rows[size_t(row)].section)
        paintSection(p, row, rect);
    else
        paintMessage(p, row, rect);
}

void MessageCenterList::paintSection(QPainter &p, int row, const QRect &rect)
{
    const Style &s = m_style;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double top = rect.top() + (row == 0 ? kCenterListTop + kCenterFirstSectionTop : kCenterSectionTop);
    const QRectF box(rect.left() + s.sectionSide, top, rect.width() - 2 * s.sectionSide, s.sectionLine);
    drawCenterLine(p, sectionText(m_rows[size_t(row)].group), s.section, s.sectionColor, box, s.sectionLine,
             rtl ? Qt::AlignRight : Qt::AlignLeft);
}

void MessageCenterList::paintMessage(QPainter &p, int row, const QRect &full)
{
    const Style &s = m_style;
    const Row &r = m_rows[size_t(row)];
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool unread = !r.item.isRead();
    // Hover fill, ring and contents all stay within this rectangle, which leaves out the list's
    // top padding and the gap below the row.
    const QRect rect = full.adjusted(0, row == 0 ? kCenterListTop : 0, 0, -kCenterRowSpacing);
    // x measured from the start edge, mirrored in right-to-left.
    const auto at = [&](double x, double width) { return rtl ? rect.right() + 1 - x - width : rect.left() + x; };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The focused row is marked only while the list itself has focus; the ring further needs the
    // focus to have been moved by key.
    const bool focused = row == m_focusRow && hasFocus();
    if (row == m_hovered || focused) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.hoverFill);
        p.drawRoundedRect(QRectF(rect).adjusted(2, 1, -2, -1), 10, 10);
    }
    if (focused && m_focusShown) {
        p.setPen(QPen(s.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect).adjusted(3, 2, -3, -2), 9, 9);
    }
    const double markTop = rect.top() + kCenterPadTop;
    if (unread) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.unreadDot);
        p.drawEllipse(QPointF(at(kCenterDotColumn / 2.0 + 1, 0), markTop + kCenterIconCircle / 2.0), 3.5, 3.5);
    }
    // In a row 300 wide the mark starts at 14, or at 300 - 14 - 32 = 254 in right-to-left. The
    // mirroring adds 1 because QRect::right() is the last pixel inside, not the edge past it.
    const QRectF mark(at(kCenterDotColumn, kCenterIconCircle), markTop, kCenterIconCircle, kCenterIconCircle);
    p.setPen(Qt::NoPen);
    p.setBrush(unread ? s.markUnreadFill : s.markReadFill);
    p.drawEllipse(mark);
    VexoThemeScope *scope = VexoThemeScope::of(this);
    VexoIconCache local;
    // The theme scope's cache outlives this call, so rows can share its pixmaps; with no scope, a
    // cache made for this one row stands in.
    VexoIconCache &icons = scope ? scope->iconCache() : local;
    const QString asset = MessageCenterItemRow::iconFor(r.item.type);
    const QPixmap icon = icons.pixmap(asset, kCenterIconSize, unread ? s.markUnreadIcon : s.markReadIcon,
                                      p.device()->devicePixelRatioF(), rtl && VexoIcons::mirrorsInRtl(asset));
    p.drawPixmap(QPointF(mark.center().x() - kCenterIconSize / 2.0, mark.center().y() - kCenterIconSize / 2.0), icon);

    const double textStart = kCenterDotColumn + kCenterIconCircle + kCenterGap;
    // A row 300 wide leaves 300 - 58 - 16 = 226 for text. The lower bound keeps a very narrow view
    // from giving a negative width.
    const double textWidth = std::max(0.0, rect.width() - textStart - kCenterPadEnd);
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = rtl ? Qt::AlignLeft : Qt::AlignRight;
    const QString &time = timeTextOf(row);
    const double timeWidth = time.isEmpty() ? 0 : std::min(textWidth, QFontMetricsF(s.time).horizontalAdvance(time));
    const double headLine = std::max(s.titleLine, s.timeLine);
    // The time is given its width first and the title gets the rest: of 226, a time 40 wide and
    // the gap of 8 leave 178. With no time, the gap goes to the title as well.
    const double titleWidth = std::max(0.0, textWidth - timeWidth - (time.isEmpty() ? 0 : kCenterTimeGap));
    // Title and time are each centred in the taller of their two lines, so with lines of 22 and 18
    // the time sits 2 lower.
    drawCenterLine(p, r.item.title, unread ? s.titleUnread : s.titleRead, unread ? s.titleUnreadColor : s.titleReadColor,
             QRectF(at(textStart, titleWidth), markTop + (headLine - s.titleLine) / 2, titleWidth, s.titleLine),
             s.titleLine, start);
    if (!time.isEmpty())
        drawCenterLine(p, time, s.time, s.timeColor,
                 QRectF(at(textStart + textWidth - timeWidth, timeWidth), markTop + (headLine - s.timeLine) / 2, timeWidth,
                        s.timeLine),
                 s.timeLine, end);
    const QString body = MessageCenterItemRow::bodyLine(r.item);
    if (!body.isEmpty())
        drawCenterLine(p, body, s.body, s.bodyColor,
                 QRectF(at(textStart, textWidth), markTop + headLine + kCenterTitleGap, textWidth, s.bodyLine), s.bodyLine,
                 start);
    p.restore();
}

// Gives the message row under a point, or -1 over a heading, the gap between rows, the top padding
// or anywhere outside the viewport, which a drag can reach.
int MessageCenterList::messageRowAt(QPoint viewportPos)
{
    if (!viewport()->rect().contains(viewportPos))
        return -1;
    const int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    if (row < 0 || row >= rowCount() || m_rows[size_t(row)].section)
        return -1;
    const QRect rect = rowRect(row).adjusted(0, row == 0 ? kCenterListTop : 0, 0, -kCenterRowSpacing);
    return rect.contains(viewportPos) ? row : -1;
}

// Accepts -1 and indices past the end, so callers can pass an unset or outdated row without
// checking it.
void MessageCenterList::updateRow(int row)
{
    if (row >= 0 && row < rowCount())
        viewport()->update(rowRect(row));
}

void MessageCenterList::setHovered(int row)
{
    if (row == m_hovered)
        return;
    // The old row is repainted to lose its fill and the new one to gain it.
    updateRow(std::exchange(m_hovered, row));
    updateRow(row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool MessageCenterList::viewportEvent(QEvent *event)
{
    // No move event arrives once the pointer has left, so the last hovered row is cleared here.
    if (event->type() == QEvent::Leave)
        setHovered(-1);
    return VexoVirtualList::viewportEvent(event);
}

void MessageCenterList::mousePressEvent(QMouseEvent *event)
{
    m_focusShown = false; // the ring is the keyboard's
    // Remembers where the press began for the release to compare; another button, or a press off
    // the messages, leaves -1.
    m_pressed = event->button() == Qt::LeftButton ? messageRowAt(event->position().toPoint()) : -1;
    if (m_pressed >= 0) {
        const int previous = std::exchange(m_focusRow, m_pressed);
        updateRow(previous);
        updateRow(m_focusRow);
    }
    VexoVirtualList::mousePressEvent(event);
}

void MessageCenterList::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(messageRowAt(event->position().toPoint()));
    VexoVirtualList::mouseMoveEvent(event);
}

void MessageCenterList::mouseReleaseEvent(QMouseEvent *event)
{
    // The press is used up whatever follows. A message opens only when the left button is released
    // over the row it was pressed on, so dragging away cancels it.
    const int pressed = std::exchange(m_pressed, -1);
    VexoVirtualList::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressed >= 0 && messageRowAt(event->position().toPoint()) == pressed)
        emit activated(m_rows[size_t(pressed)].key);
}

void MessageCenterList::focusRow(int row, int step)
{
    if (rowCount() == 0)
        return;
    row = std::clamp(row, 0, rowCount() - 1);
    // Headings are passed over; at an end the nearest message the other way is taken.
    while (row >= 0 && row < rowCount() && m_rows[size_t(row)].section)
        row += step;
    // Stepping ran off an end, so the search turns round. Going up from message 1 under heading 0
    // passes the heading to -1, is clamped to 0, then walks back to 1, and the focus stays where
    // it was.
    if (row < 0 || row >= rowCount()) {
        row = std::clamp(row, 0, rowCount() - 1);
        while (row >= 0 && row < rowCount() && m_rows[size_t(row)].section)
            row -= step;
        if (row < 0 || row >= rowCount())
            return;
    }
    // The previous row is repainted as well, since its fill and ring depend on being the focused
    // one.
    const int previous = std::exchange(m_focusRow, row);
    m_focusShown = true;
    updateRow(previous);
    // A message under the first heading brings that heading into view too.
    scrollSpanIntoView(row == 1 ? 0 : rowTop(row), rowTop(row) + rowHeight(row));
    updateRow(row);
    announce(row);
}

// The rows are not widgets, so the focused message is published as the list's own accessible name
// and description.
void MessageCenterList::announce(int row)
{
    const Row &r = m_rows[size_t(row)];
    setAccessibleName(r.item.title);
    const QString body = MessageCenterItemRow::bodyLine(r.item);
    const QString time = timeTextOf(row);
    // Body and time are joined only when both are there, so neither a leading nor a trailing comma
    // is read out.
    setAccessibleDescription(body.isEmpty() ? time : time.isEmpty() ? body : body + QStringLiteral(", ") + time);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void MessageCenterList::keyPressEvent(QKeyEvent *event)
{
    const std::optional<ListWalkKey> walk = listWalkKeyOf(*event);
    if (!walk || rowCount() == 0) {
        VexoVirtualList::keyPressEvent(event);
        return;
    }
    // Before any row has focus, the walk starts one above the row at the top of the view. If that
    // row is 5, current is 4, and both next and previous go to 5; with 5 focused they ask for 6
    // and 4.
    const int current = m_focusRow < 0 ? rowAtContentY(verticalScrollBar()->value()) - 1 : m_focusRow;
    switch (*walk) {
    case ListWalkKey::next: focusRow(current + 1, 1); return;
    case ListWalkKey::previous: focusRow(m_focusRow < 0 ? current + 1 : current - 1, m_focusRow < 0 ? 1 : -1); return;
    case ListWalkKey::first: focusRow(0, 1); return;
    case ListWalkKey::last: focusRow(rowCount() - 1, -1); return;
    case ListWalkKey::activate:
        // With no focused row the key is still consumed, but nothing is opened.
        if (m_focusRow >= 0 && m_focusRow < rowCount())
            emit activated(m_rows[size_t(m_focusRow)].key);
        return;
    case ListWalkKey::edit: break;
    }
    VexoVirtualList::keyPressEvent(event);
}

void MessageCenterList::focusOutEvent(QFocusEvent *event)
{
    VexoVirtualList::focusOutEvent(event);
    // The row's highlight depends on the list having focus, so it is repainted once the focus is
    // gone.
    updateRow(m_focusRow);
}

} // namespace vexo
