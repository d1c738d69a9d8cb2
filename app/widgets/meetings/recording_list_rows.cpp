/*
 * Measures and paints the cards, section labels and footer of the recordings list. A caller first
 * asks layOut() for the wrapped lines and the height at a given width, then hands that result to
 * paint() with a card of the same size. Button rectangles come from static functions that paint()
 * calls too, and a button counts as hovered when its rectangle equals the one in the row state, so
 * hit testing has to use those same functions. The row classes keep nothing between calls.
 * Off-centre boxes are worked out from the left and mirrored at the end for right-to-left windows.
 */
#include "widgets/meetings/recording_list_rows.h"

#include "services/meeting/recording_list_time.h"
#include "theme/vexo_colors.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_type_scale.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace vexo {

namespace {

constexpr int kPad = 12;
constexpr int kMark = 24;
constexpr int kMarkIcon = 16;
constexpr int kGap = 10;
// The action area is the button plus an inset above and below it: 28 + 2 * 4 = 36. Change the
// three values together, or the button no longer sits centred under the divider.
constexpr int kActionHeight = 36;
constexpr int kButtonInset = 4;
constexpr int kButtonHeight = 28;
constexpr double kRadius = 10;
constexpr double kButtonRadius = 6;

// At most maxLines lines of text wrapped to width, the last one cut with an ellipsis when more follows.
QStringList recordingWrapLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    // Without text or room there are no lines, and the callers' heights then count no title line.
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int consumed = 0;
    int lastStart = 0;
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the line's start and length are read, since it decides
        // where the line breaks.
        line.setLineWidth(width);
        // A line's length takes in the space it broke at, so the ends are trimmed for drawing. The
        // untrimmed end goes into consumed, which is later compared with the full text size.
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        lastStart = line.textStart();
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // The last line runs on into the rest from where it starts, its break space kept ("Platform
    // Teams", not "PlatformTeams").
    if (consumed < text.size() && !lines.isEmpty())
        lines.last() = keepingEllipsisWithItsRun(QFontMetrics(font).elidedText(text.mid(lastStart).trimmed(), Qt::ElideRight, width),
                                                 text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    return lines;
}

// A title reads in its own text's direction, so a Latin title cut short keeps its ellipsis at its
// end in a right-to-left window; its lines still start at the window's reading edge.
Qt::LayoutDirection recordingReadingDirection(const QStringList &lines)
{
    // The lines are joined so that a title cut into two is judged as one text and both lines get
    // the same direction. No lines read as left to right.
    return lines.join(QString()).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

void recordingDrawTitleLine(QPainter &p, const QRect &box, const QString &line, Qt::LayoutDirection reading,
                            Qt::LayoutDirection window)
{
    // The window decides the side and the text decides the reading order. In a right-to-left
    // window visualAlignment() turns AlignLeft into AlignRight, and AlignAbsolute stops the text
    // option from flipping it once more for a right-to-left title.
    QTextOption option(QStyle::visualAlignment(window, Qt::AlignLeft | Qt::AlignVCenter) | Qt::AlignAbsolute);
    option.setTextDirection(reading);
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(QRectF(box), line, option);
}

// The text column of a card: beside the leading mark, at the reading end of the card.
int recordingTextWidth(int cardWidth)
{
    // A card 300 wide leaves 300 - 24 - 24 - 10 = 242 for text. Wrapping and painting both take
    // the width from here, so the lines fit the boxes they are drawn in.
    return cardWidth - 2 * kPad - kMark - kGap;
}

// A box laid out from the card's reading start, turned to the card's other side in right-to-left text.
QRect recordingMirrored(const QRect &box, const QRect &card, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return box;
    // QRect::right() is the last pixel inside the box. In a card from 0 to 299, a box at 12 with
    // width 24 ends at 35 and moves to 0 + 299 - 35 = 264, which leaves 12 pixels free on the
    // right.
    return QRect(card.left() + card.right() - box.right(), box.top(), box.width(), box.height());
}

QRectF recordingMirrored(const QRectF &box, const QRect &card, Qt::LayoutDirection direction)
{
    if (direction != Qt::RightToLeft)
        return box;
    // QRectF::right() is left plus width, one more than QRect's, hence the + 1. The same box ends
    // at 36 here and moves to 0 + 299 + 1 - 36 = 264, matching the integer version.
    return QRectF(card.left() + card.right() + 1 - box.right(), box.top(), box.width(), box.height());
}

void recordingPaintIcon(QPainter &p, const RecordingRowPaint &with, const QString &name, const QRectF &rect, const QColor &color)
{
    // The size is taken from the width alone, so callers pass square boxes.
    p.drawPixmap(rect.topLeft(), with.icons.pixmap(VexoIcons::assetPath(name), rect.width(), color, with.devicePixelRatio, false));
}

void recordingPaintCard(QPainter &p, const QRect &card, const QColor &fill, const QPen &border)
{
    p.setPen(border);
    p.setBrush(fill);
    // The half pixel inset puts the centre of a one pixel border in the middle of the edge pixels,
    // so the border stays inside the card.
    p.drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void recordingPaintFocusRing(QPainter &p, const RecordingRowPaint &with, const QRect &box)
{
    p.setPen(QPen(with.colors.borderFocus.toQColor(), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide and reaches 1 to either side of its path, so an inset of 1 keeps the ring
    // within the box.
    p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), kRadius, kRadius);
}

// A ghost button of the smallest size: the label in the accent colour, the soft accent under the pointer.
void recordingPaintGhostButton(QPainter &p, const RecordingRowPaint &with, const QRect &box, const QString &label,
                               bool hovered, bool disabled)
{
    p.save();
    // The opacity is multiplied, not replaced, so a disabled button on a pressed card is dimmed by
    // both.
    if (disabled)
        p.setOpacity(p.opacity() * kVexoOpacityInactive);
    if (hovered && !disabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(with.colors.actionAccentSoft.toQColor());
        p.drawRoundedRect(QRectF(box), kButtonRadius, kButtonRadius);
    }
    QFont font = with.style.caption;
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(with.colors.actionAccent.toQColor());
    // The label is cut to the box less an inset on both sides. busySpinnerRect() repeats this font
    // and this limit to find where the label starts, so change them together.
    p.drawText(box, Qt::AlignCenter, QFontMetrics(font).elidedText(label, Qt::ElideRight, box.width() - 2 * kButtonInset));
    p.restore();
}

QRect recordingActionStrip(const QRect &card)
{
    // The + 1 makes up for bottom() being the last pixel inside. In a card from 0 to 99 the strip
    // starts at 99 - 36 + 4 + 1 = 68 and covers 68 to 95, leaving 4 pixels below it.
    return QRect(card.left() + kButtonInset, card.bottom() - kActionHeight + kButtonInset + 1, card.width() - 2 * kButtonInset,
                 kButtonHeight);
}

void recordingPaintDivider(QPainter &p, const RecordingRowPaint &with, const QRect &card)
{
    // In a card from 0 to 99 the line falls on 63, just above the 36 pixels of the action area.
    const int y = card.bottom() - kActionHeight;
    p.setPen(QPen(with.colors.borderSubtle.toQColor(), 1));
    p.drawLine(card.left() + kPad, y, card.right() - kPad, y);
}

} // namespace

// Compares what the entry's kind uses and ignores the other fields. A field newly drawn by a paint
// method has to be added here as well, or a change in it will count as no change.
bool RecordingListEntry::looksSame(const RecordingListEntry &o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Kind::label:
        return label == o.label;
    case Kind::footer:
        return loadingMore == o.loadingMore && loadMoreError == o.loadMoreError;
    case Kind::upload:
        // Progress is compared as the percentage shown, so a step that leaves the number as it was
        // does not count as a difference.
        return dateText == o.dateText && task.id == o.task.id && task.fileName == o.task.fileName
               && task.phase == o.task.phase && recordingUploadPercent(task.progress) == recordingUploadPercent(o.task.progress);
    case Kind::meeting:
        break;
    }
    return item.meetingId == o.item.meetingId && item.title == o.item.title && item.status == o.item.status
           && item.totalDuration == o.item.totalDuration && item.recordingDeviceType == o.item.recordingDeviceType
           && dateText == o.dateText && active == o.active && selectionMode == o.selectionMode && checked == o.checked
           && opensDetail == o.opensDetail && actionLabel == o.actionLabel && actionBusy == o.actionBusy;
}

RecordingRowStyle RecordingRowStyle::fromTypeScale()
{
    RecordingRowStyle style;
    style.title = VexoTypography::label().toFont();
    // The weight is set before the height is measured below, so titleLine belongs to the font that
    // is drawn.
    style.title.setWeight(QFont::DemiBold);
    style.caption = VexoTypography::caption().toFont();
    style.micro = VexoTypography::micro().toFont();
    style.titleLine = QFontMetrics(style.title).height();
    style.captionLine = QFontMetrics(style.caption).height();
    return style;
}

void RecordingSectionMicroLabel::paint(QPainter &p, const RecordingRowPaint &with, const QString &text, const QRect &rect)
{
    p.setFont(with.style.micro);
    p.setPen(with.colors.textTertiary.toQColor());
    const QRect box = rect.adjusted(4, 0, -4, 0);
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(with.style.micro).elidedText(text, Qt::ElideRight, box.width()));
}

QColor RecordingMeetingListRow::statusColor(const VexoColors &c, const QString &status)
{
    // The words are matched exactly, case included. A word not listed here, the empty one too,
    // ends in the accent colour.
    if (status == QLatin1String("Completed"))
        return c.statusSuccess.toQColor();
    if (status == QLatin1String("Analyzing"))
        return c.statusWarning.toQColor();
    if (status == QLatin1String("UploadFailed") || status == QLatin1String("TranscriptFailed")
        || status == QLatin1String("MinutesFailed") || status == QLatin1String("Failed") || status == QLatin1String("Error"))
        return c.statusDanger.toQColor();
    if (status == QLatin1String("Unsorted"))
        return c.textTertiary.toQColor();
    return c.actionAccent.toQColor();
}

// Adds up the same gaps that paint() walks through, so a change to one needs the other. With a
// title line of 20 and a caption line of 16, a card with one title line, a status and a meta line
// is 24 + 20 + 2 + 16 + 4 + 16 = 82 high, and 118 with an action.
RecordingMeetingListRow::Layout RecordingMeetingListRow::layOut(const RecordingListEntry &entry, const RecordingRowTexts &texts,
                                                                const RecordingRowStyle &style, int width)
{
    Layout layout;
    const int textWidth = recordingTextWidth(width);
    const QString trimmed = entry.item.title.trimmed();
    layout.titleLines = recordingWrapLines(trimmed.isEmpty() ? texts.untitled : trimmed, style.title, textWidth, 2);
    // An empty std::function throws when called, so it is checked first and then means no status
    // line.
    layout.statusLine = texts.statusLine ? texts.statusLine(entry.item.status) : QString();
    QStringList meta;
    if (!entry.dateText.isEmpty())
        meta << entry.dateText;
    // The duration is shown for these two states alone; in other states the meta line is the date
    // or is left out.
    if (entry.item.status == QLatin1String("Analyzing") || entry.item.status == QLatin1String("Completed"))
        meta << formatRecordingListDurationMs(entry.item.totalDuration);
    layout.meta = meta.join(QStringLiteral(" | "));
    int height = 2 * kPad + int(layout.titleLines.size()) * style.titleLine;
    if (!layout.statusLine.isEmpty())
        height += 2 + style.captionLine;
    if (!layout.meta.isEmpty())
        height += 4 + style.captionLine;
    // The card must hold the mark: one title line of 20 alone gives 44, which is raised to 48.
    // This comes before the action area is added, so the area lies below the mark and never counts
    // towards its room.
    height = std::max(height, 2 * kPad + kMark);
    if (entry.showsAction())
        height += kActionHeight;
    layout.height = height;
    return layout;
}

QRect RecordingMeetingListRow::actionRect(const QRect &card)
{
    return recordingActionStrip(card);
}

QRect RecordingMeetingListRow::busySpinnerRect(const RecordingRowPaint &with, const RecordingListEntry &entry, const QRect &card)
{
    const QRect button = actionRect(card);
    QFont font = with.style.caption;
    font.setWeight(QFont::DemiBold);
    // Measures the label as recordingPaintGhostButton() draws it, centred and cut to the same
    // width. In a card 300 wide the button is 292 wide, so a label of 80 starts at 4 + 106 = 110
    // and the spinner at 110 - 4 - 14 = 92.
    const int label = std::min(button.width() - 2 * kButtonInset, QFontMetrics(font).horizontalAdvance(entry.actionLabel));
    const int labelStart = button.left() + (button.width() - label) / 2;
    const QRect box(labelStart - kButtonInset - kBusySpinner, button.top() + (button.height() - kBusySpinner) / 2, kBusySpinner,
                    kBusySpinner);
    // The label is centred in the card, so mirroring the box moves the spinner to the label's
    // other side at the same distance.
    return recordingMirrored(box, card, with.direction);
}

void RecordingMeetingListRow::paintLeadingMark(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry,
                                               const QRectF &box)
{
    const VexoColors &c = with.colors;
    // Takes (24 - 16) / 2 = 4 off every side to centre the icon in the mark.
    const QRectF icon = box.adjusted((kMark - kMarkIcon) / 2.0, (kMark - kMarkIcon) / 2.0, -(kMark - kMarkIcon) / 2.0,
                                     -(kMark - kMarkIcon) / 2.0);
    const QString source = entry.item.isDeviceRecordingDevice() ? QStringLiteral("recording-device") : QStringLiteral("nav-waveform");
    if (!entry.selectionMode) {
        recordingPaintIcon(p, with, source, icon, c.textTertiary.toQColor());
        return;
    }
    // In selection mode a ring is drawn around the mark. A checked row fills it and shows the
    // tick, an unchecked one keeps it clear with the source icon inside.
    p.setPen(QPen((entry.checked ? c.actionAccent : c.borderStrong).toQColor(), 1.5));
    p.setBrush(entry.checked ? c.actionAccent.toQColor() : QColor(Qt::transparent));
    p.drawEllipse(box.adjusted(1, 1, -1, -1));
    if (entry.checked)
        recordingPaintIcon(p, with, QStringLiteral("check"), icon, c.textInverse.toQColor());
    else
        recordingPaintIcon(p, with, source, icon, c.textTertiary.toQColor());
}

void RecordingMeetingListRow::paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry,
                                    const Layout &layout, const QRect &card, RecordingRowState state)
{
    const VexoColors &c = with.colors;
    const bool interactive = entry.interactive();
    // A card that does not answer a tap shows neither hover nor press, even when the row state
    // reports them.
    const bool hovered = interactive && state.hovered;
    p.save();
    // Set before anything is drawn, so the whole card fades together: fill, border, text and
    // button.
    if (interactive && state.pressed)
        p.setOpacity(kVexoOpacityPressed);
    // An active card keeps its accent border and soft fill, hovered or not.
    recordingPaintCard(p, card, ((entry.active || hovered) ? c.actionAccentSoft : c.backgroundSurface).toQColor(),
                       entry.active ? QPen(c.actionAccent.toQColor(), 1) : QPen(Qt::NoPen));
    const Qt::LayoutDirection dir = with.direction;
    paintLeadingMark(p, with, entry, recordingMirrored(QRectF(card.left() + kPad, card.top() + kPad, kMark, kMark), card, dir));
    const int left = card.left() + kPad + kMark + kGap;
    const int textWidth = recordingTextWidth(card.width());
    // From here y moves down by the same steps layOut() counted. The button is placed from the
    // card's bottom instead, so a card of another height would pull the two apart.
    int y = card.top() + kPad;
    p.setFont(with.style.title);
    p.setPen(c.textPrimary.toQColor());
    const Qt::LayoutDirection titleReading = recordingReadingDirection(layout.titleLines);
    for (const QString &line : layout.titleLines) {
        recordingDrawTitleLine(p, recordingMirrored(QRect(left, y, textWidth, with.style.titleLine), card, dir), line, titleReading, dir);
        y += with.style.titleLine;
    }
    p.setFont(with.style.caption);
    const QFontMetrics caption(with.style.caption);
    if (!layout.statusLine.isEmpty()) {
        y += 2;
        p.setPen(statusColor(c, entry.item.status));
        p.drawText(recordingMirrored(QRect(left, y, textWidth, with.style.captionLine), card, dir), Qt::AlignLeft | Qt::AlignVCenter,
                   caption.elidedText(layout.statusLine, Qt::ElideRight, textWidth));
        y += with.style.captionLine;
    }
    if (!layout.meta.isEmpty()) {
        y += 4;
        p.setPen(c.textTertiary.toQColor());
        p.drawText(recordingMirrored(QRect(left, y, textWidth, with.style.captionLine), card, dir), Qt::AlignLeft | Qt::AlignVCenter,
                   caption.elidedText(layout.meta, Qt::ElideRight, textWidth));
    }
    if (entry.showsAction()) {
        recordingPaintDivider(p, with, card);
        // Hover needs an exact match, so the state must hold the rectangle actionRect() gives for
        // this card, in the same coordinates. An empty rectangle matches no button.
        const QRect button = actionRect(card);
        // While the action runs the list's spinner turns at the label's start and the button is off.
        recordingPaintGhostButton(p, with, button, entry.actionLabel, state.hoveredButton == button, entry.actionBusy);
    }
    // Drawn last so that no fill covers the ring.
    if (state.focused)
        recordingPaintFocusRing(p, with, card);
    p.restore();
}

RecordingUploadListRow::Layout RecordingUploadListRow::layOut(const RecordingListEntry &entry, const RecordingRowStyle &style, int width)
{
    Layout layout;
    layout.nameLines = recordingWrapLines(entry.task.fileName, style.title, recordingTextWidth(width), 2);
    // The status line is always counted, with 4 above it; the date adds 2 and a line when there is
    // one. paint() uses the same steps.
    layout.height = 2 * kPad + int(layout.nameLines.size()) * style.titleLine + 4 + style.captionLine
                    + (entry.dateText.isEmpty() ? 0 : 2 + style.captionLine) + (hasActions(entry.task) ? kActionHeight : 0);
    layout.height = std::max(layout.height, 2 * kPad + kMark);
    return layout;
}

bool RecordingUploadListRow::hasActions(const RecordingUploadTask &task)
{
    // layOut(), cancelRect() and paint() all ask this, so the room for the buttons and the buttons
    // themselves come and go together.
    return task.phase != RecordingUploadPhase::done;
}

std::optional<QRect> RecordingUploadListRow::retryRect(const RecordingUploadTask &task, const QRect &card,
                                                      Qt::LayoutDirection direction)
{
    if (task.phase != RecordingUploadPhase::failed)
        return std::nullopt;
    const QRect strip = recordingActionStrip(card);
    // Retry gets the rounded-down half of the strip. In a card 300 wide the strip runs from 4 to
    // 295 and retry covers 4 to 149, or 150 to 295 when mirrored.
    return recordingMirrored(QRect(strip.left(), strip.top(), strip.width() / 2, strip.height()), card, direction);
}

std::optional<QRect> RecordingUploadListRow::cancelRect(const RecordingUploadTask &task, const QRect &card,
                                                       Qt::LayoutDirection direction)
{
    if (!hasActions(task))
        return std::nullopt;
    const QRect strip = recordingActionStrip(card);
    // A lone cancel fills the strip, which is centred in the card, so it needs no mirroring.
    if (task.phase != RecordingUploadPhase::failed)
        return strip;
    const int half = strip.width() / 2;
    // Cancel takes what retry leaves, so an odd width has no gap: 293 splits into 146 and 147.
    return recordingMirrored(QRect(strip.left() + half, strip.top(), strip.width() - half, strip.height()), card, direction);
}

void RecordingUploadListRow::paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry,
                                   const Layout &layout, const QRect &card, RecordingRowState state)
{
    const VexoColors &c = with.colors;
    const RecordingUploadTask &task = entry.task;
    const bool failed = task.phase == RecordingUploadPhase::failed;
    const bool inProgress = task.phase == RecordingUploadPhase::uploading || task.phase == RecordingUploadPhase::registering;
    const Qt::LayoutDirection dir = with.direction;
    p.save();
    recordingPaintCard(p, card, c.backgroundSurface.toQColor(), QPen(c.borderSubtle.toQColor(), 1));
    const QRectF mark(card.left() + kPad, card.top() + kPad, kMark, kMark);
    // The inset of 4 leaves a 16 pixel icon, the size used on meeting cards.
    recordingPaintIcon(p, with, QStringLiteral("nav-waveform"),
                       recordingMirrored(mark.adjusted(4, 4, -4, -4), card, dir), (failed ? c.statusDanger : c.textTertiary).toQColor());
    const int left = card.left() + kPad + kMark + kGap;
    const int textWidth = recordingTextWidth(card.width());
    int y = card.top() + kPad;
    p.setFont(with.style.title);
    p.setPen(c.textPrimary.toQColor());
    const Qt::LayoutDirection nameReading = recordingReadingDirection(layout.nameLines);
    for (const QString &line : layout.nameLines) {
        recordingDrawTitleLine(p, recordingMirrored(QRect(left, y, textWidth, with.style.titleLine), card, dir), line, nameReading, dir);
        y += with.style.titleLine;
    }
    y += 4;
    QString status = failed ? with.texts.uploadFailed : with.texts.uploading;
    // The percentage is added while the file is uploading or registering, so a failed import shows
    // its text alone.
    if (inProgress)
        status += QStringLiteral(" · %1%").arg(recordingUploadPercent(task.progress));
    p.setFont(with.style.caption);
    const QFontMetrics caption(with.style.caption);
    // The status is measured first and takes what it needs, and the source gets the rest. Of 242
    // pixels a status 90 wide leaves 152, starting 90 further on.
    const int statusWidth = std::min(textWidth, caption.horizontalAdvance(status));
    p.setPen((failed ? c.statusDanger : c.actionAccent).toQColor());
    p.drawText(recordingMirrored(QRect(left, y, statusWidth, with.style.captionLine), card, dir), Qt::AlignLeft | Qt::AlignVCenter,
               caption.elidedText(status, Qt::ElideRight, statusWidth));
    // The source follows the status in reading order.
    const int sourceWidth = std::max(0, textWidth - statusWidth);
    // This colour also serves the date line below, which sets no pen of its own.
    p.setPen(c.textTertiary.toQColor());
    p.drawText(recordingMirrored(QRect(left + statusWidth, y, sourceWidth, with.style.captionLine), card, dir),
               Qt::AlignLeft | Qt::AlignVCenter,
               caption.elidedText(QStringLiteral(" · ") + with.texts.uploadSource, Qt::ElideRight, sourceWidth));
    y += with.style.captionLine;
    if (!entry.dateText.isEmpty()) {
        y += 2;
        p.drawText(recordingMirrored(QRect(left, y, textWidth, with.style.captionLine), card, dir), Qt::AlignLeft | Qt::AlignVCenter,
                   caption.elidedText(entry.dateText, Qt::ElideRight, textWidth));
    }
    if (hasActions(task)) {
        recordingPaintDivider(p, with, card);
        // Retry then cancel in reading order.
        if (const auto retry = retryRect(task, card, dir))
            recordingPaintGhostButton(p, with, *retry, with.texts.retry, state.hoveredButton == *retry, false);
        if (const auto cancel = cancelRect(task, card, dir))
            recordingPaintGhostButton(p, with, *cancel, with.texts.cancel, state.hoveredButton == *cancel, false);
    }
    if (state.focused)
        recordingPaintFocusRing(p, with, card);
    p.restore();
}

QRect RecordingPaginationFooter::retryRect(const RecordingListEntry &entry, const RecordingRowPaint &with, const QRect &rect)
{
    // Both checks guard the call below: the error is dereferenced there, and an empty
    // std::function would throw. The empty rectangle returned here means there is no button.
    if (!showsRetry(entry) || !with.texts.loadMoreFailed)
        return {};
    QFont font = with.style.caption;
    font.setWeight(QFont::DemiBold);
    const int label = QFontMetrics(font).horizontalAdvance(with.texts.loadMoreFailed(*entry.loadMoreError));
    // The label gets 8 pixels on either side, more than the 4 the button keeps free, so it is cut
    // only when the row itself is too narrow. In a row 300 wide a label of 120 gives a button of
    // 136, starting at 82.
    const int width = std::min(rect.width(), label + 4 * kButtonInset);
    return QRect(rect.left() + (rect.width() - width) / 2, rect.top() + (kHeight - kButtonHeight) / 2, width, kButtonHeight);
}

QRect RecordingPaginationFooter::spinnerRect(const QRect &rect)
{
    // Centred in the footer's fixed height, not in the rectangle's own: (44 - 22) / 2 = 11 from
    // the top.
    return QRect(rect.left() + (rect.width() - kSpinner) / 2, rect.top() + (kHeight - kSpinner) / 2, kSpinner, kSpinner);
}

void RecordingPaginationFooter::paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry, const QRect &rect,
                                      RecordingRowState state)
{
    const QRect button = retryRect(entry, with, rect);
    // A button that is not empty also proves that the error and its text function are there, which
    // the next call relies on.
    if (button.isEmpty())
        return;
    recordingPaintGhostButton(p, with, button, with.texts.loadMoreFailed(*entry.loadMoreError), state.hoveredButton == button, false);
    // The ring goes round the button with its smaller radius, not round the row as on the cards.
    if (state.focused) {
        p.save();
        p.setPen(QPen(with.colors.borderFocus.toQColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(button).adjusted(1, 1, -1, -1), kButtonRadius, kButtonRadius);
        p.restore();
    }
}

} // namespace vexo
