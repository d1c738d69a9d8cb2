/*
 * Draws and runs a scrolling list of labels, uploads, meeting cards and a paging footer without a
 * widget per row. setEntries compares new rows with old ones by identity, carries their cached
 * layouts over and tells the base class which rows changed; measureRow then fills a layout and
 * paintRow draws it into a kept picture. m_entries and m_layouts run in parallel by row index and
 * must change together. Mouse and keyboard both end in activate, which emits the signals, while
 * the parts of a row are named by keys built from ids, so a press outlives a change of row
 * numbers.
 */
#include "widgets/meetings/recording_list_view.h"

#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/list_key_walk.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_scroll_behavior.h"
#include "widgets/base/vexo_spinner.h"

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

constexpr int kSide = 8;
constexpr int kScrollbarRoom = 10; // the scrollbar runs in the end margin, so its showing never re-wraps a card
constexpr int kListTop = 4;        // above the first row
constexpr int kListBottom = 4;
constexpr int kSingleStep = 40;
constexpr int kRecordingPullMark = 24;
constexpr int kRecordingPullMarkTop = 8;
// A wheel pull has no release to end it, so a pull that stops short is dropped this long after the
// last wheel step.
constexpr int kRecordingPullSettleMs = 400;
// The floor of the picture budget, 8,388,608 bytes; keepRecentPictures takes the larger of this
// and kPictureScreens viewports' worth of pixels.
constexpr qint64 kPictureBudgetBytes = 8 << 20;
constexpr int kPictureScreens = 3;

} // namespace

RecordingListView::RecordingListView(QWidget *parent) : VexoVirtualList(parent), m_style(RecordingRowStyle::fromTypeScale())
{
    setObjectName(QStringLiteral("meeting-list"));
    setFollowsEnd(false);
    // The end side gets 8 + 10 = 18 pixels against 8 at the start, which leaves the scrollbar its
    // room beside the cards.
    setPadding(kSide, kSide + kScrollbarRoom, kListBottom);
    setPaintsCanvas(true);
    // Cards come into view laid out; those far away keep the heights they had meanwhile.
    setSettlesWhileIdle(false);
    setFocusPolicy(Qt::StrongFocus);
    // The list reads out the row the keyboard is on, with its selected and ticked states.
    VexoAccessibility::setRole(this, QAccessible::List);
    verticalScrollBar()->setSingleStep(kSingleStep);
    viewport()->setMouseTracking(true);
    VexoDesktopScrollBehavior::instance().applyTo(this);
    VexoThemeScope::follow(this, [this] { restyle(); });
    // The spinners are children of the viewport, so Qt deletes them with it and they are drawn
    // above the painted rows.
    m_refreshSpinner = new VexoSpinner(viewport());
    m_refreshSpinner->setObjectName(QStringLiteral("meeting-list-refreshing"));
    m_refreshSpinner->setSize(kRecordingPullMark);
    m_refreshSpinner->hide();
    m_footerSpinner = new VexoSpinner(viewport());
    m_footerSpinner->setObjectName(QStringLiteral("meeting-list-loading-more"));
    m_footerSpinner->setSize(RecordingPaginationFooter::kSpinner);
    // A click on this spinner goes through to the viewport, where partAt decides what was hit. The
    // action spinner below needs the same, as it stands on a card that may be tapped.
    m_footerSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_footerSpinner->hide();
    m_actionSpinner = new VexoSpinner(viewport());
    m_actionSpinner->setObjectName(QStringLiteral("meeting-processing-action-busy"));
    m_actionSpinner->setSize(RecordingMeetingListRow::kBusySpinner);
    m_actionSpinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_actionSpinner->hide();
    m_pullSettle.setSingleShot(true);
    m_pullSettle.setInterval(kRecordingPullSettleMs);
    connect(&m_pullSettle, &QTimer::timeout, this, [this] {
        m_pull.reset();
        viewport()->update();
    });
}

RecordingListView::~RecordingListView() = default;

// Rebuilds what depends on the theme. Layouts are marked out of date rather than thrown away,
// because estimateRow still wants their old heights for rows that are not in view.
void RecordingListView::restyle()
{
    m_style = RecordingRowStyle::fromTypeScale();
    for (VexoSpinner *spinner : {m_refreshSpinner, m_footerSpinner, m_actionSpinner})
        spinner->setColor(vexo(this).actionAccent);
    for (RowLayout &layout : m_layouts)
        layout.markOutOfDate();
    invalidateAllRows();
    placeSpinners();
}

// Takes new wording for all rows. Layouts hold text that was already broken into lines, so they go
// out of date too, and the focused row is read out again in the new words.
void RecordingListView::setTexts(RecordingRowTexts texts)
{
    m_texts = std::move(texts);
    for (RowLayout &layout : m_layouts)
        layout.markOutOfDate();
    invalidateAllRows();
    placeSpinners();
    if (m_focusRow >= 0)
        announce(m_focusRow);
}

// Tells whether two entries stand for the same row, not whether they look alike; looksSame answers
// that. A meeting whose title changed is still the same row and keeps its place, its layout slot
// and its focus. Two footers are always the same row. The answers must agree with identityOf,
// which gives the same identity as a string.
bool RecordingListView::sameRow(const RecordingListEntry &a, const RecordingListEntry &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case RecordingListEntry::Kind::label:
        return a.label == b.label;
    case RecordingListEntry::Kind::upload:
        return a.task.id == b.task.id;
    case RecordingListEntry::Kind::meeting:
        return a.item.meetingId == b.item.meetingId;
    case RecordingListEntry::Kind::footer:
        return true;
    }
    return false;
}

// The prefix keeps the kinds apart: a meeting and an upload that both have id 7 become m:7 and
// u:7. It also means an identity is never empty, so setEntries can use an empty string for no row.
QString RecordingListView::identityOf(const RecordingListEntry &entry)
{
    switch (entry.kind) {
    case RecordingListEntry::Kind::label:
        return QStringLiteral("l:") + entry.label;
    case RecordingListEntry::Kind::upload:
        return QStringLiteral("u:") + entry.task.id;
    case RecordingListEntry::Kind::meeting:
        return QStringLiteral("m:") + entry.item.meetingId;
    case RecordingListEntry::Kind::footer:
        break;
    }
    return QStringLiteral("f");
}

// Replaces the rows with as little new layout work as it can. With old rows A B C D and new rows A
// X C D, head is 1 and tail is 2, so one row at index 1 is replaced by one. Focus and hover are
// noted as identities before the swap and looked up again after it, since row numbers may shift.
void RecordingListView::setEntries(QList<RecordingListEntry> entries)
{
    const int oldCount = int(m_entries.size());
    const int newCount = int(entries.size());
    // The rows both lists begin and end with stay where they are; only the part between is replaced.
    int head = 0;
    while (head < oldCount && head < newCount && sameRow(m_entries.at(head), entries.at(head)))
        ++head;
    // The tail may not reach into the head, or one old layout would be moved twice. Going from A A
    // to A gives head 1 and leaves no new row for the tail, so tail stays 0 and the second A is
    // removed.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && sameRow(m_entries.at(oldCount - 1 - tail), entries.at(newCount - 1 - tail)))
        ++tail;

    std::vector<RowLayout> layouts(static_cast<size_t>(newCount));
    std::vector<int> redrawn; // kept rows that draw differently now
    // Moves the layout from the old row to the new one, leaving the old slot empty; each old row
    // may be handed over once only. A row that now draws differently keeps its place but is queued
    // for invalidateRow, because replaceRows below covers only the middle part.
    const auto keep = [&](int from, int to) {
        layouts[size_t(to)] = std::move(m_layouts[size_t(from)]);
        if (!m_entries.at(from).looksSame(entries.at(to))) {
            layouts[size_t(to)].markOutOfDate();
            redrawn.push_back(to);
        }
    };
    for (int i = 0; i < head; ++i)
        keep(i, i);
    for (int t = 0; t < tail; ++t)
        keep(oldCount - 1 - t, newCount - 1 - t);
    // Rows of the replaced part that were there before (moved to another section, say) keep their
    // layout when they draw the same, and otherwise the height they stood at until they are shown.
    if (newCount - head - tail > 0 && oldCount - head - tail > 0) {
        // Maps the identity of each row in the old middle part to its index. If a meeting stood
        // there twice, the later insert wins and the earlier layout is dropped.
        QHash<QString, int> before;
        before.reserve(oldCount - head - tail);
        for (int i = head; i < oldCount - tail; ++i)
            before.insert(identityOf(m_entries.at(i)), i);
        for (int i = head; i < newCount - tail; ++i) {
            // A meeting shown twice (in two sections) takes its old layout once.
            const auto found = before.find(identityOf(entries.at(i)));
            if (found == before.end())
                continue;
            const int old = found.value();
            before.erase(found);
            layouts[size_t(i)] = std::move(m_layouts[size_t(old)]);
            if (!m_entries.at(old).looksSame(entries.at(i)))
                layouts[size_t(i)].markOutOfDate();
        }
    }

    // Must be read before m_entries is moved into, as the indices belong to the old list.
    const QString focusIdentity = m_focusRow >= 0 && m_focusRow < oldCount ? identityOf(m_entries.at(m_focusRow)) : QString();
    const std::optional<RecordingListEntry> focused = focusIdentity.isEmpty() ? std::nullopt : std::optional(m_entries.at(m_focusRow));
    const QString hoverIdentity = m_hovered >= 0 && m_hovered < oldCount ? identityOf(m_entries.at(m_hovered)) : QString();
    const std::optional<RecordingListEntry> oldFirst = oldCount > 0 ? std::optional(m_entries.first()) : std::nullopt;
    m_entries = std::move(entries);
    m_layouts = std::move(layouts);
    // The same rows in the same order keep their look-ups.
    if (head != oldCount || head != newCount) {
        m_meetingRow.clear();
        m_uploadRow.clear();
        m_meetingRow.reserve(newCount);
        // Backwards: a meeting in two sections is found at its first row.
        for (int i = newCount - 1; i >= 0; --i) {
            const RecordingListEntry &entry = m_entries.at(i);
            if (entry.kind == RecordingListEntry::Kind::meeting)
                m_meetingRow.insert(entry.item.meetingId, i);
            else if (entry.kind == RecordingListEntry::Kind::upload)
                m_uploadRow.insert(entry.task.id, i);
        }
    }

    // By now m_entries and m_layouts both hold the new rows, so a height asked for from here on is
    // worked out from matching data.
    if (oldCount - head - tail != 0 || newCount - head - tail != 0)
        replaceRows(head, oldCount - head - tail, newCount - head - tail);
    // The first row carries the list's top margin.
    if (newCount > 0 && (!oldFirst || !sameRow(*oldFirst, m_entries.first()))) {
        redrawn.push_back(0);
        if (oldFirst) {
            for (int i = 1; i < newCount; ++i) {
                if (sameRow(*oldFirst, m_entries.at(i))) {
                    redrawn.push_back(i);
                    break;
                }
            }
        }
    }
    for (const int row : redrawn)
        invalidateRow(row);

    // A row that is gone gives -1. A meeting shown in two sections is found at its first row, even
    // if the keyboard was on the second.
    m_focusRow = focusIdentity.isEmpty() ? -1 : rowOfKey(focusIdentity);
    m_hovered = hoverIdentity.isEmpty() ? -1 : rowOfKey(hoverIdentity);
    // Only the pressed look is dropped. m_pressedKey stays, so letting go over the same part still
    // taps it after new entries came in mid-press.
    m_pressedRow = -1;
    // What is read out follows the card the keyboard is on (opened, ticked, renamed).
    if (m_focusRow >= 0 && !(focused && focused->looksSame(m_entries.at(m_focusRow))))
        announce(m_focusRow);
    placeSpinners();
    // Only new or gone rows can bring the end nearer without a scroll. A redraw that keeps the rows
    // (a failed next page turning the footer's spinner into its retry) asks for nothing: the page
    // would ask for the failed page again at once, over and over.
    if (newCount != oldCount)
        queueScrolled();
}

// Gives the full height of a row: the card, the gap under it and, for row 0, the top margin. A
// card is laid out only if its kept layout is out of date, was made for another width or belongs
// to the other kind of card; otherwise the stored height is used. Painting and reading out also
// call this to be sure a layout exists.
int RecordingListView::measureRow(int row, int width)
{
    const RecordingListEntry &entry = m_entries.at(row);
    RowLayout &layout = m_layouts[size_t(row)];
    int height = 0;
    switch (entry.kind) {
    case RecordingListEntry::Kind::label:
        height = RecordingSectionMicroLabel::kHeight;
        break;
    case RecordingListEntry::Kind::footer:
        height = RecordingPaginationFooter::kHeight;
        break;
    case RecordingListEntry::Kind::meeting:
        // The check on the held type makes the std::get below valid: a row that was never laid out
        // holds no meeting layout, and std::get would throw.
        if (!layout.current || layout.width != width || !std::holds_alternative<RecordingMeetingListRow::Layout>(layout.parts)) {
            layout.parts = RecordingMeetingListRow::layOut(entry, m_texts, m_style, width);
            layout.width = width;
            layout.current = true;
            ++m_rowsLaidOut;
        }
        height = std::get<RecordingMeetingListRow::Layout>(layout.parts).height + kRecordingCardGap;
        break;
    case RecordingListEntry::Kind::upload:
        if (!layout.current || layout.width != width || !std::holds_alternative<RecordingUploadListRow::Layout>(layout.parts)) {
            layout.parts = RecordingUploadListRow::layOut(entry, m_style, width);
            layout.width = width;
            layout.current = true;
            ++m_rowsLaidOut;
        }
        height = std::get<RecordingUploadListRow::Layout>(layout.parts).height + kRecordingCardGap;
        break;
    }
    // A first card 60 high therefore takes 60 + kRecordingCardGap + 4. estimateRow has to add up
    // the same parts, and cardOf has to take them off again.
    return height + (row == 0 ? kListTop : 0);
}

// The height without gap or margin, whether or not the layout is still current. -1 stands for
// never laid out as a card, which includes labels and footers.
int RecordingListView::cardHeight(const RowLayout &layout)
{
    if (const auto *meeting = std::get_if<RecordingMeetingListRow::Layout>(&layout.parts))
        return meeting->height;
    if (const auto *upload = std::get_if<RecordingUploadListRow::Layout>(&layout.parts))
        return upload->height;
    return -1;
}

int RecordingListView::estimateRow(int row, int width)
{
    // A card laid out before stands at the height it had until it comes into view: a language or
    // theme switch, or a new width, lays out what is shown rather than every row of a long list.
    const RowLayout &layout = m_layouts[size_t(row)];
    const int height = layout.current && layout.width == width ? -1 : cardHeight(layout);
    return height < 0 ? -1 : height + kRecordingCardGap + (row == 0 ? kListTop : 0);
}

// Undoes what measureRow added around the card. For row 0 with a card 60 high, the row rect starts
// at 0 and the card at 4, still 60 high once the gap is cut from the bottom. Hit tests, spinners
// and painting all go through here, so they agree on where the card is.
QRect RecordingListView::cardOf(int row, const QRect &rowRect) const
{
    QRect card = rowRect.adjusted(0, row == 0 ? kListTop : 0, 0, 0);
    if (row >= 0 && row < m_entries.size()
        && (m_entries.at(row).kind == RecordingListEntry::Kind::meeting || m_entries.at(row).kind == RecordingListEntry::Kind::upload))
        card.setBottom(card.bottom() - kRecordingCardGap);
    return card;
}

// Gathers what the row painters need. The fallback icon cache is made on the first call without a
// theme scope and then kept as a member, so later paints reuse it.
RecordingRowPaint RecordingListView::painting()
{
    VexoThemeScope *scope = VexoThemeScope::of(this);
    if (!scope && !m_unscopedIcons)
        m_unscopedIcons = std::make_unique<VexoIconCache>(); // a list outside any themed window
    return RecordingRowPaint{vexo(this), m_style, m_texts, scope ? scope->iconCache() : *m_unscopedIcons,
                             viewport()->devicePixelRatioF(), layoutDirection()};
}

// Works out how a row looks now from the shared hover, press and focus fields. The focus ring
// needs the row, the keyboard having been used last, and the widget itself holding focus.
RecordingRowState RecordingListView::rowState(int row)
{
    RecordingRowState state;
    state.hovered = row == m_hovered;
    state.pressed = row == m_pressedRow;
    state.focused = row == m_focusRow && m_focusShown && hasFocus();
    // After the pointer leaves, m_pointer is (-1, -1), which is outside the viewport, so no button
    // is lit. The card and the upload row are left out because they are the whole surface, not a
    // button on it.
    if (state.hovered && viewport()->rect().contains(m_pointer)) {
        for (const Part &part : partsOf(row)) {
            if (part.rect.contains(m_pointer) && part.kind != PartKind::meetingCard && part.kind != PartKind::uploadRow)
                state.hoveredButton = part.rect;
        }
    }
    return state;
}

// Draws a row in viewport coordinates. For a card, m_layouts must already hold the layout of its
// kind, since std::get throws otherwise; paintRow sees to this by measuring first.
void RecordingListView::drawRow(QPainter &p, int row, const QRect &rect, const RecordingRowState &state)
{
    p.setRenderHint(QPainter::Antialiasing);
    const RecordingListEntry &entry = m_entries.at(row);
    const QRect card = cardOf(row, rect);
    const RecordingRowPaint with = painting();
    switch (entry.kind) {
    case RecordingListEntry::Kind::label:
        RecordingSectionMicroLabel::paint(p, with, entry.label, card);
        break;
    case RecordingListEntry::Kind::footer:
        RecordingPaginationFooter::paint(p, with, entry, card, state);
        break;
    case RecordingListEntry::Kind::meeting:
        RecordingMeetingListRow::paint(p, with, entry, std::get<RecordingMeetingListRow::Layout>(m_layouts[size_t(row)].parts), card,
                                       state);
        break;
    case RecordingListEntry::Kind::upload:
        RecordingUploadListRow::paint(p, with, entry, std::get<RecordingUploadListRow::Layout>(m_layouts[size_t(row)].parts), card,
                                      state);
        break;
    }
}

// Paints a row from its kept picture and draws a new one only when something in the key has
// changed. Scrolling then costs one drawPixmap per row instead of text and icons.
void RecordingListView::paintRow(QPainter &p, int row, const QRect &rect)
{
    const RecordingListEntry::Kind kind = m_entries.at(row).kind;
    if (kind == RecordingListEntry::Kind::meeting || kind == RecordingListEntry::Kind::upload)
        measureRow(row, rowWidth()); // a row painted before the list measured it at this width
    const RecordingRowState state = rowState(row);
    // A picture is filled with this colour first, so it can be kept only when there is a plain
    // colour behind the row.
    const QColor canvas = canvasColor();
    if (!canvas.isValid()) {
        // Over a picture or a see-through window the row is drawn where it stands.
        p.save();
        drawRow(p, row, rect, state);
        p.restore();
        return;
    }
    RowLayout &layout = m_layouts[size_t(row)];
    const qreal ratio = viewport()->devicePixelRatioF();
    // The button rect is stored relative to the row, so scrolling alone does not make the picture
    // stale: a button at y 510 in a row at 500, and at 310 once the row is at 300, both give 10.
    const PictureKey key{rect.size(),      canvas.rgba(), ratio,         layoutDirection(),
                         state.hovered,    state.pressed, state.focused, state.hoveredButton.translated(-rect.topLeft())};
    if (layout.picture.isNull() || layout.pictureKey != key) {
        // Rounded up so that a broken device pixel is not cut off: a row 301 wide at ratio 1.5
        // needs 451.5 pixels and gets 452.
        QPixmap picture(QSize(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio)));
        picture.setDevicePixelRatio(ratio);
        picture.fill(canvas);
        QPainter into(&picture);
        // As the viewport's own painter would draw it: its direction and font.
        into.setLayoutDirection(p.layoutDirection());
        into.setFont(p.font());
        // drawRow works in viewport coordinates, so the row's corner is shifted to the corner of
        // the picture.
        into.translate(-rect.topLeft());
        drawRow(into, row, rect, state);
        into.end();
        layout.picture = std::move(picture);
        layout.pictureKey = key;
        ++m_picturesMade;
    }
    // Stamped on reuse as well as on creation, so a lower number always means painted longer ago.
    // keepRecentPictures drops pictures by this order.
    layout.pictureUse = ++m_pictureUses;
    p.drawPixmap(rect.topLeft(), layout.picture);
}

// Limits the memory of the kept pictures. A viewport of 800 by 600 at ratio 1 gives 3 * 800 * 600
// * 4 = 5,760,000 bytes, below the floor, so 8 MiB applies; at ratio 2 it is 23,040,000. Only
// pictures are dropped, not layouts, so a row that comes back is drawn again but not laid out
// again.
void RecordingListView::keepRecentPictures()
{
    // The total grows only when a picture is made, so a paint served wholly from kept pictures
    // skips the walk over all rows. The count starts again from zero for the next paint.
    if (std::exchange(m_picturesMade, 0) == 0)
        return;
    const qreal ratio = viewport()->devicePixelRatioF();
    const qint64 budget = std::max<qint64>(kPictureBudgetBytes,
                                           qint64(kPictureScreens * viewport()->width() * viewport()->height() * ratio * ratio * 4));
    qint64 bytes = 0;
    std::vector<quint64> uses;
    for (const RowLayout &layout : m_layouts) {
        if (layout.picture.isNull())
            continue;
        bytes += qint64(layout.picture.width()) * layout.picture.height() * 4;
        uses.push_back(layout.pictureUse);
    }
    if (bytes <= budget || uses.empty())
        return;
    // Turns the byte budget into a number of pictures by their average size. 100 pictures of
    // 20,000,000 bytes together average 200,000, so 8,388,608 bytes keep 41. The inner 1 prevents
    // a division by zero, the outer one keeps at least one picture.
    const int kept = int(std::max<qint64>(1, budget / std::max<qint64>(1, bytes / qint64(uses.size()))));
    const quint64 oldestKept = oldestKeptUse(std::move(uses), kept);
    for (RowLayout &layout : m_layouts) {
        if (!layout.picture.isNull() && layout.pictureUse < oldestKept)
            layout.picture = QPixmap();
    }
}

// Pictures are trimmed after the rows are painted, when the rows just shown carry the newest
// stamps and are the last to go. The pull mark comes after the rows so that it lies on top, and
// gives way to the spinner during a refresh.
void RecordingListView::paintEvent(QPaintEvent *event)
{
    VexoVirtualList::paintEvent(event);
    keepRecentPictures();
    if (m_refreshing || m_pull.distance() <= 0)
        return;
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    paintPull(p);
}

QString RecordingListView::rowKey(int row) const
{
    return row >= 0 && row < m_entries.size() ? identityOf(m_entries.at(row)) : QString();
}

// The way back from rowKey. Meetings and uploads are found through the hashes; labels and the
// footer have none and are searched for. An empty or unknown key gives -1, since no identity is
// empty.
int RecordingListView::rowOfKey(const QString &key) const
{
    if (key.startsWith(QLatin1String("m:")))
        return m_meetingRow.value(key.mid(2), -1);
    if (key.startsWith(QLatin1String("u:")))
        return m_uploadRow.value(key.mid(2), -1);
    for (int i = 0; i < m_entries.size(); ++i) {
        if (identityOf(m_entries.at(i)) == key)
            return i;
    }
    return -1;
}

// Lists the places in a row that can be hit, in viewport coordinates. The order matters: the card
// or upload row comes first and its buttons after it, because partAt takes the last match and
// focusedKey the first. A row outside the list, a label, or a footer without a retry gives an
// empty list.
std::vector<RecordingListView::Part> RecordingListView::partsOf(int row)
{
    std::vector<Part> parts;
    if (row < 0 || row >= m_entries.size())
        return parts;
    const RecordingListEntry &entry = m_entries.at(row);
    const QRect card = cardOf(row, rowRect(row));
    switch (entry.kind) {
    case RecordingListEntry::Kind::meeting:
        parts.push_back({PartKind::meetingCard, card});
        if (entry.showsAction())
            parts.push_back({PartKind::processingAction, RecordingMeetingListRow::actionRect(card)});
        break;
    case RecordingListEntry::Kind::upload:
        parts.push_back({PartKind::uploadRow, card});
        if (const auto retry = RecordingUploadListRow::retryRect(entry.task, card, layoutDirection()))
            parts.push_back({PartKind::uploadRetry, *retry});
        if (const auto cancel = RecordingUploadListRow::cancelRect(entry.task, card, layoutDirection()))
            parts.push_back({PartKind::uploadCancel, *cancel});
        break;
    case RecordingListEntry::Kind::footer:
        if (const QRect retry = RecordingPaginationFooter::retryRect(entry, painting(), card); !retry.isEmpty())
            parts.push_back({PartKind::loadMoreRetry, retry});
        break;
    case RecordingListEntry::Kind::label:
        break;
    }
    return parts;
}

// Finds the part under a point. The scroll value turns a viewport position into a content one: y
// 30 with the list scrolled by 200 looks up content y 230. A point in the gap between cards lies
// in no part and gives nothing.
std::optional<std::pair<int, RecordingListView::Part>> RecordingListView::partAt(const QPoint &viewportPos)
{
    if (!viewport()->rect().contains(viewportPos) || m_entries.isEmpty())
        return std::nullopt;
    const int row = rowAtContentY(viewportPos.y() + verticalScrollBar()->value());
    std::optional<std::pair<int, Part>> found;
    for (const Part &part : partsOf(row)) {
        // A card's buttons lie inside it and win.
        if (part.rect.contains(viewportPos))
            found = std::pair(row, part);
    }
    return found;
}

// Names a part by the id of its entry rather than by its row, so the name still fits after rows
// move. The row must be a valid one, as it is not checked here.
QString RecordingListView::keyOf(int row, PartKind kind) const
{
    const RecordingListEntry &entry = m_entries.at(row);
    switch (kind) {
    case PartKind::meetingCard:
        return QStringLiteral("meeting-card-") + entry.item.meetingId;
    case PartKind::processingAction:
        return QStringLiteral("meeting-processing-action-") + entry.item.meetingId;
    case PartKind::uploadRow:
        return QStringLiteral("meeting-upload-row-") + entry.task.id;
    case PartKind::uploadRetry:
        return QStringLiteral("meeting-upload-retry-") + entry.task.id;
    case PartKind::uploadCancel:
        return QStringLiteral("meeting-upload-cancel-") + entry.task.id;
    case PartKind::loadMoreRetry:
        return QStringLiteral("meeting-list-load-more-retry");
    }
    return {};
}

// The reverse of keyOf: finds the row from the id in the key, then compares whole keys over that
// row's parts. An unknown id gives row -1, which has no parts, and a button that is not shown now
// gives nothing either. For a meeting in two sections the first row answers.
std::optional<QRect> RecordingListView::keyRect(const QString &key)
{
    const auto find = [this, &key](int row) -> std::optional<QRect> {
        for (const Part &part : partsOf(row)) {
            if (keyOf(row, part.kind) == key)
                return part.rect;
        }
        return std::nullopt;
    };
    for (const QLatin1String prefix : {QLatin1String("meeting-card-"), QLatin1String("meeting-processing-action-")}) {
        if (key.startsWith(prefix))
            return find(m_meetingRow.value(key.mid(prefix.size()), -1));
    }
    for (const QLatin1String prefix :
         {QLatin1String("meeting-upload-row-"), QLatin1String("meeting-upload-retry-"), QLatin1String("meeting-upload-cancel-")}) {
        if (key.startsWith(prefix))
            return find(m_uploadRow.value(key.mid(prefix.size()), -1));
    }
    // Only the footer is left, and it can only match as the last row. find still compares the key,
    // so a foreign one gives nothing.
    if (!m_entries.isEmpty() && m_entries.last().kind == RecordingListEntry::Kind::footer)
        return find(int(m_entries.size()) - 1);
    return std::nullopt;
}

QStringList RecordingListView::keys()
{
    QStringList keys;
    for (int row = 0; row < m_entries.size(); ++row) {
        for (const Part &part : partsOf(row))
            keys << keyOf(row, part.kind);
    }
    return keys;
}

// Names the whole focused row by its first part, even when a button on it could be activated. For
// a retry footer that part is the button itself.
QString RecordingListView::focusedKey()
{
    if (m_focusRow < 0 || m_focusRow >= m_entries.size())
        return {};
    const std::vector<Part> parts = partsOf(m_focusRow);
    return parts.empty() ? QString() : keyOf(m_focusRow, parts.front().kind);
}

// The one place where a tap or key becomes a signal. What may be tapped is checked again here: a
// busy action and a card that does not open emit nothing, and neither does the body of an upload
// row.
void RecordingListView::activate(int row, PartKind kind)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // A copy: a slot may hand the list new entries.
    const RecordingListEntry entry = m_entries.at(row);
    switch (kind) {
    case PartKind::processingAction:
        if (entry.showsAction() && !entry.actionBusy)
            emit meetingActionTapped(entry.item.meetingId);
        break;
    case PartKind::meetingCard:
        if (entry.interactive())
            emit meetingTapped(entry.item);
        break;
    case PartKind::uploadRetry:
        emit uploadRetryTapped(entry.task.id);
        break;
    case PartKind::uploadCancel:
        emit uploadCancelTapped(entry.task.id);
        break;
    case PartKind::loadMoreRetry:
        emit loadMoreRetryTapped();
        break;
    case PartKind::uploadRow:
        break;
    }
}

void RecordingListView::activateRow(int row, bool other)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // This reference may go stale inside activate, whose slots can replace the entries, so nothing
    // may read it after that call. Each branch below activates once at most and then leaves.
    const RecordingListEntry &entry = m_entries.at(row);
    switch (entry.kind) {
    case RecordingListEntry::Kind::meeting:
        // A card that opens takes Enter; its retry, or the retry of a card that never opens, F2 / Enter.
        if (entry.interactive() && !other)
            activate(row, PartKind::meetingCard);
        else if (entry.showsAction() && (other || !entry.interactive()))
            activate(row, PartKind::processingAction);
        break;
    case RecordingListEntry::Kind::upload:
        // A failed upload has two actions: Enter retries and F2 cancels. One that is still going
        // and has actions offers only cancel, which Enter takes while F2 does nothing.
        if (entry.task.phase == RecordingUploadPhase::failed)
            activate(row, other ? PartKind::uploadCancel : PartKind::uploadRetry);
        else if (RecordingUploadListRow::hasActions(entry.task) && !other)
            activate(row, PartKind::uploadCancel);
        break;
    case RecordingListEntry::Kind::footer:
        if (!other && RecordingPaginationFooter::showsRetry(entry))
            activate(row, PartKind::loadMoreRetry);
        break;
    case RecordingListEntry::Kind::label:
        break;
    }
}

// Decides where the keyboard may stop. A meeting card counts even if it does not open, so that it
// can still be read out; a footer counts only while it has a retry to press.
bool RecordingListView::focusable(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return false;
    const RecordingListEntry &entry = m_entries.at(row);
    switch (entry.kind) {
    case RecordingListEntry::Kind::meeting:
    case RecordingListEntry::Kind::upload:
        return true;
    case RecordingListEntry::Kind::footer:
        return RecordingPaginationFooter::showsRetry(entry);
    case RecordingListEntry::Kind::label:
        break;
    }
    return false;
}

// Accepts -1 and other rows outside the list, so callers can pass on the result of std::exchange
// without checking it.
void RecordingListView::updateRow(int row)
{
    if (row >= 0 && row < m_entries.size())
        viewport()->update(rowRect(row));
}

void RecordingListView::setHovered(int row)
{
    if (row == m_hovered) {
        updateRow(row); // the pointer may have moved onto or off a button
        return;
    }
    updateRow(std::exchange(m_hovered, row));
    updateRow(row);
}

// Moves the keyboard to the nearest row that can take it, looking first in the direction of step,
// which must be 1 or -1. With rows label, A, label, B, down from A skips row 2 and lands on B. Up
// from A tries row 0, runs off the top, turns round and lands on A again. If no row can take
// focus, nothing changes.
void RecordingListView::focusRow(int row, int step)
{
    const int count = int(m_entries.size());
    if (count == 0)
        return;
    row = std::clamp(row, 0, count - 1);
    // Labels (and a footer without its button) are passed over; at an end the nearest row the
    // other way is taken.
    while (row >= 0 && row < count && !focusable(row))
        row += step;
    if (row < 0 || row >= count) {
        row = std::clamp(row, 0, count - 1);
        while (row >= 0 && row < count && !focusable(row))
            row -= step;
        if (row < 0 || row >= count)
            return;
    }
    const int previous = std::exchange(m_focusRow, row);
    m_focusShown = true;
    updateRow(previous);
    // The first card brings the label above it into view too.
    scrollSpanIntoView(row == 1 && !focusable(0) ? 0 : rowTop(row), rowTop(row) + rowHeight(row));
    updateRow(row);
    announce(row);
}

// Puts one row's name, details and states on the list widget itself, since the rows are not
// widgets that a screen reader could visit.
void RecordingListView::announce(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    const RecordingListEntry &entry = m_entries.at(row);
    QString name;
    QStringList description;
    switch (entry.kind) {
    case RecordingListEntry::Kind::meeting: {
        // The status line and details are read from the layout, so the row has to be laid out even
        // if it is not in view.
        measureRow(row, rowWidth());
        const auto &layout = std::get<RecordingMeetingListRow::Layout>(m_layouts[size_t(row)].parts);
        const QString trimmed = entry.item.title.trimmed();
        name = trimmed.isEmpty() ? m_texts.untitled : trimmed;
        if (!layout.statusLine.isEmpty())
            description << layout.statusLine;
        if (!layout.meta.isEmpty())
            description << layout.meta;
        if (entry.showsAction())
            description << entry.actionLabel;
        break;
    }
    case RecordingListEntry::Kind::upload: {
        name = entry.task.fileName;
        const bool failed = entry.task.phase == RecordingUploadPhase::failed;
        QString status = failed ? m_texts.uploadFailed : m_texts.uploading;
        // Only these two phases carry a percentage; with 40 from recordingUploadPercent, " 40%" is
        // added to the status. A failed upload is read without one.
        if (entry.task.phase == RecordingUploadPhase::uploading || entry.task.phase == RecordingUploadPhase::registering)
            status += QStringLiteral(" %1%").arg(recordingUploadPercent(entry.task.progress));
        description << status << m_texts.uploadSource;
        if (!entry.dateText.isEmpty())
            description << entry.dateText;
        break;
    }
    case RecordingListEntry::Kind::footer:
        // loadMoreFailed is tested before it is called, as it may not be set. Reading the error
        // through its pointer-like value relies on showsRetry having said yes.
        if (RecordingPaginationFooter::showsRetry(entry) && m_texts.loadMoreFailed)
            name = m_texts.loadMoreFailed(*entry.loadMoreError);
        break;
    case RecordingListEntry::Kind::label:
        name = entry.label;
        break;
    }
    setAccessibleName(name);
    setAccessibleDescription(description.join(QStringLiteral(", ")));
    // The open meeting is the selected one; in selection mode a card is ticked or not.
    VexoAccessibility::setSelected(this, entry.kind == RecordingListEntry::Kind::meeting && entry.active);
    // An empty value means the card cannot be ticked at all, which is different from false, a card
    // that is not ticked.
    VexoAccessibility::setChecked(this, entry.kind == RecordingListEntry::Kind::meeting && entry.selectionMode
                                            ? std::optional<bool>(entry.checked)
                                            : std::nullopt);
    // Sent last, so that a screen reader asking back at once gets the new name, description and
    // states.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// Puts the three shared spinners where they belong now. There is one footer spinner and one action
// spinner for the list, so if several actions are busy, the one lowest in the list gets it. Must
// run again after any change of entries, layout or size.
void RecordingListView::placeSpinners()
{
    int footer = -1;
    int busy = -1;
    for (int i = int(m_entries.size()) - 1; i >= 0 && (footer < 0 || busy < 0); --i) {
        const RecordingListEntry &entry = m_entries.at(i);
        if (footer < 0 && entry.kind == RecordingListEntry::Kind::footer && entry.loadingMore)
            footer = i;
        if (busy < 0 && entry.showsAction() && entry.actionBusy)
            busy = i;
    }
    // Moved before it is shown, so that it does not appear for a moment at its old place.
    if (footer >= 0)
        m_footerSpinner->setGeometry(RecordingPaginationFooter::spinnerRect(cardOf(footer, rowRect(footer))));
    m_footerSpinner->setVisible(footer >= 0);
    if (busy >= 0)
        m_actionSpinner->setGeometry(RecordingMeetingListRow::busySpinnerRect(painting(), m_entries.at(busy), cardOf(busy, rowRect(busy))));
    m_actionSpinner->setVisible(busy >= 0);
    m_refreshSpinner->move((viewport()->width() - m_refreshSpinner->width()) / 2, kRecordingPullMarkTop);
}

// Reports the distance to the end once per turn of the event loop, however many scrolls and
// resizes ask for it. With this as the context object, Qt drops the call if the list is destroyed
// first.
void RecordingListView::queueScrolled()
{
    // Told a turn later: the page answers with new entries, which must not arrive in the middle
    // of a layout or a paint.
    if (m_scrolledQueued)
        return;
    m_scrolledQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the signal, so that a slot which sets new entries can queue the next
        // report.
        m_scrolledQueued = false;
        const QScrollBar *bar = verticalScrollBar();
        (void)contentHeight(); // the range follows the rows
        // What is left below the view: with a maximum of 1000 and a value of 940 this reports 60,
        // and 0 at the very end.
        emit scrolled(double(bar->maximum() - bar->value()));
    }, Qt::QueuedConnection);
}

bool RecordingListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave) {
        // A point outside the viewport, which rowState and scrollContentsBy both check for before
        // they use it.
        m_pointer = QPoint(-1, -1);
        setHovered(-1);
        viewport()->unsetCursor();
    }
    return VexoVirtualList::viewportEvent(event);
}

void RecordingListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        VexoVirtualList::mousePressEvent(event);
        return;
    }
    m_focusShown = false; // the ring is the keyboard's
    // A pull can begin only at the top and not during a refresh; elsewhere the same drag has
    // nothing to pull.
    m_pull.pressed(event->position().y(), !m_refreshing && atTop());
    // A part is tapped on release: a press that turns into a drag (a pull) opens nothing.
    m_pressPos = event->position().toPoint();
    const auto part = partAt(m_pressPos);
    // Kept as a key rather than a row number, because new entries may shift the rows before the
    // button is let go.
    m_pressedKey = part ? keyOf(part->first, part->second.kind) : QString();
    if (part) {
        // The keyboard carries on from the row that was clicked, without a ring and without
        // reading it out. A click on a row that cannot take focus leaves it where it was.
        const int previous = std::exchange(m_focusRow, focusable(part->first) ? part->first : m_focusRow);
        if (previous != m_focusRow)
            updateRow(previous);
        // The pressed look belongs to a card that opens. A press on a button inside it finds the
        // button as the part, so the card is not shown as pressed.
        if (part->second.kind == PartKind::meetingCard && m_entries.at(part->first).interactive()) {
            m_pressedRow = part->first;
            updateRow(m_pressedRow);
        }
    }
}

void RecordingListView::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->position().toPoint();
    const auto part = partAt(m_pointer);
    // The hand is shown for buttons and for cards that open, not for an upload's body or a card
    // that stays shut.
    const bool pointing = part
                          && (part->second.kind != PartKind::uploadRow
                              && (part->second.kind != PartKind::meetingCard || m_entries.at(part->first).interactive()));
    viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setHovered(part ? part->first : -1);
    if (event->buttons() & Qt::LeftButton) {
        m_pull.moved(event->position().y());
        // Past the drag distance the tap is lost for good: the key is cleared, so coming back to
        // the starting point does not bring it back.
        if ((m_pointer - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressedKey.clear();
            updateRow(std::exchange(m_pressedRow, -1));
        }
        // Only the strip holding the mark is redrawn, 8 + 24 + 4 = 36 pixels high.
        if (m_pull.distance() > 0)
            viewport()->update(0, 0, viewport()->width(), kRecordingPullMarkTop + kRecordingPullMark + 4);
    }
}

void RecordingListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        VexoVirtualList::mouseReleaseEvent(event);
        return;
    }
    // Taken and cleared at once, so that no branch below leaves a key behind for the next release.
    const QString pressed = std::exchange(m_pressedKey, QString());
    updateRow(std::exchange(m_pressedRow, -1));
    // Read first, because startRefresh resets the pull; the viewport is then redrawn once more to
    // remove the mark.
    const bool pulling = m_pull.distance() > 0;
    if (m_pull.released()) {
        startRefresh();
    } else if (!pressed.isEmpty()) {
        const auto part = partAt(event->position().toPoint());
        // The tap counts only if the release is on the same part as the press. Comparing keys also
        // rules out another card that has moved under the pointer meanwhile.
        if (part && keyOf(part->first, part->second.kind) == pressed)
            activate(part->first, part->second.kind);
    }
    if (pulling)
        viewport()->update();
}

void RecordingListView::wheelEvent(QWheelEvent *event)
{
    // Wheels give eighths of a degree, 120 a notch; trackpads give pixels.
    const double pixels = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                        : event->angleDelta().y() / 120.0 * verticalScrollBar()->singleStep();
    // Only an upward turn at the very top pulls. Anything else ends a pull that was under way and
    // scrolls as usual.
    if (m_refreshing || pixels <= 0 || !atTop()) {
        m_pull.reset();
        VexoVirtualList::wheelEvent(event);
        return;
    }
    // Below the threshold the timer starts afresh with each step, so the pull lasts as long as the
    // steps keep coming.
    if (m_pull.wheel(pixels, true))
        startRefresh();
    else
        m_pullSettle.start();
    viewport()->update();
    event->accept();
}

void RecordingListView::keyPressEvent(QKeyEvent *event)
{
    const std::optional<ListWalkKey> walk = listWalkKeyOf(*event);
    if (!walk || m_entries.isEmpty()) {
        VexoVirtualList::keyPressEvent(event);
        return;
    }
    // With no row focused yet, this is the row before the first visible one. If row 12 is at the
    // top, current is 11, and both next and previous go to 12, so the walk begins where the user
    // is looking.
    const int current = m_focusRow < 0 ? rowAtContentY(verticalScrollBar()->value()) - 1 : m_focusRow;
    switch (*walk) {
    case ListWalkKey::next: focusRow(current + 1, 1); return;
    case ListWalkKey::previous: focusRow(m_focusRow < 0 ? current + 1 : current - 1, m_focusRow < 0 ? 1 : -1); return;
    case ListWalkKey::first: focusRow(0, 1); return;
    case ListWalkKey::last: focusRow(int(m_entries.size()) - 1, -1); return;
    case ListWalkKey::activate:
    case ListWalkKey::edit:
        // With no row focused there is nothing to activate, and the key does nothing.
        if (m_focusRow >= 0)
            activateRow(m_focusRow, *walk == ListWalkKey::edit);
        return;
    }
}

void RecordingListView::focusOutEvent(QFocusEvent *event)
{
    VexoVirtualList::focusOutEvent(event);
    // The row is redrawn without its ring, as rowState asks hasFocus. m_focusRow itself stays, so
    // the walk goes on from there when focus returns.
    updateRow(m_focusRow);
}

// Also true when all rows fit in the view, as the scrollbar then has no range.
bool RecordingListView::atTop() const
{
    return verticalScrollBar()->value() <= verticalScrollBar()->minimum();
}

// The refreshing state is set before the signal, so a slot that finishes at once and calls
// setRefreshing(false) has the last word.
void RecordingListView::startRefresh()
{
    m_pull.reset();
    setRefreshing(true);
    emit refreshRequested();
}

// While this is on, pulls are refused and the spinner stands in for the pull mark. startRefresh
// only turns it on; it takes a call with false to end it.
void RecordingListView::setRefreshing(bool refreshing)
{
    m_refreshing = refreshing;
    m_refreshSpinner->move((viewport()->width() - m_refreshSpinner->width()) / 2, kRecordingPullMarkTop);
    m_refreshSpinner->setVisible(refreshing);
    viewport()->update();
}

// The pull's progress: an arc that closes into a ring as the pull reaches the threshold.
void RecordingListView::paintPull(QPainter &p)
{
    const VexoColors &c = vexo(this);
    const QRectF ring((viewport()->width() - kRecordingPullMark) / 2.0, kRecordingPullMarkTop, kRecordingPullMark, kRecordingPullMark);
    p.setPen(QPen(c.actionAccent.toQColor(), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, from three o'clock and anticlockwise. The arc
    // starts at 90 degrees, the top, and the minus sign runs it clockwise: half progress gives
    // -2880, half a circle. The inset of 3 keeps the 2 pixel pen inside the ring's square.
    p.drawArc(ring.adjusted(3, 3, -3, -3), 90 * 16, -int(360 * 16 * m_pull.progress()));
}

// A new size changes both the middle that the refresh spinner is centred on and the distance to
// the end.
void RecordingListView::resizeEvent(QResizeEvent *event)
{
    VexoVirtualList::resizeEvent(event);
    placeSpinners();
    queueScrolled();
}

// Scrolling changes what lies under the pointer and how far the end is, so hover and the queued
// report are both brought up to date here.
void RecordingListView::scrollContentsBy(int dx, int dy)
{
    VexoVirtualList::scrollContentsBy(dx, dy); // moves the drawn rows and the spinners on them
    // The refresh spinner stands at the top of the view, not on a row.
    m_refreshSpinner->move((viewport()->width() - m_refreshSpinner->width()) / 2, kRecordingPullMarkTop);
    if (m_hovered >= 0 && viewport()->rect().contains(m_pointer)) {
        // The rows moved under a still pointer.
        const auto part = partAt(m_pointer);
        setHovered(part ? part->first : -1);
    }
    queueScrolled();
}

// Gives the wrapped title only from a layout that is current. It lays nothing out itself, so a row
// not yet measured, or out of date, gives an empty list, as do uploads and labels.
QStringList RecordingListView::titleLinesOf(int row) const
{
    if (row < 0 || row >= m_entries.size() || size_t(row) >= m_layouts.size())
        return {};
    const RowLayout &laidOut = m_layouts[size_t(row)];
    const auto *layout = laidOut.current ? std::get_if<RecordingMeetingListRow::Layout>(&laidOut.parts) : nullptr;
    return layout ? layout->titleLines : QStringList();
}

} // namespace vexo
