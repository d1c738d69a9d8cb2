/*
 * Lets the user choose a translation language beside the turns to be translated. The body builds
 * both columns once in its constructor: a source list of painted rows, and a button for each
 * target that draws itself and passes its click to the callback in the inputs. The source list
 * measures a row in layRowOut, and painting and selection positions use that layout, while lengths
 * and copied text come from the items. The speaker is a heading of the source lane, not a lane of
 * its own, so a selection takes it whole or not at all.
 */
#include "widgets/meeting_detail/meeting_detail_translation_pick_target_body.h"

#include "services/meeting/meeting_translation_labels.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

// One lane: the source text, under its speaker as its heading.
constexpr int kPickSourceLane = 0;
constexpr int kPickSourceCacheRows = 200;
constexpr double kPickCircle = 16;
constexpr double kPickCircleLine = 1.5;
constexpr int kPickRowHeight = 36;

// The parent owns the returned heading; the caller just places it in a layout.
VexoText *pickColumnHeading(const QString &text, QWidget *parent)
{
    auto *heading = new VexoText(text, { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold }, parent);
    heading->setWordWrap(true);
    // The tab's selection runs through its headings and the transcript alike.
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return heading;
}

} // namespace

MeetingDetailTranslationPickTargetBody::MeetingDetailTranslationPickTargetBody(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-detail-translation-pick"));
    const S s = windowTexts(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    auto *source = new QVBoxLayout;
    source->setSpacing(8);
    source->addWidget(pickColumnHeading(s.meetingTranslationAsrSourceTitle(), this));
    if (m_inputs.detectedSource) {
        auto *detected = new VexoText(meetingTranslationDetectedSourceLabel(s, m_inputs.detectedSource),
                                      { .variant = VexoTextVariant::label, .tone = VexoTextTone::tertiary }, this);
        detected->setObjectName(QStringLiteral("meeting-detail-translation-detected"));
        detected->setTextInteractionFlags(Qt::TextSelectableByMouse);
        source->addWidget(detected);
    }
    auto *turns = new MeetingTranslationSourceList(m_inputs.items, this);
    // The list alone has a stretch in this column, so it takes the height the headings leave.
    source->addWidget(turns, 1);
    // The columns share the width 5 to 4: of 924, the spacing takes 24 and the rest splits into
    // 500 and 400 where the minimum sizes allow.
    row->addLayout(source, 5);

    auto *targets = new QVBoxLayout;
    targets->setSpacing(4);
    targets->addWidget(pickColumnHeading(s.meetingTranslationChooseTarget(), this));
    for (const MeetingTranslationTarget target : meetingTranslationTargets()) {
        const std::function<void(MeetingTranslationTarget)> &select = m_inputs.onSelectTarget;
        // The capture copies the function itself, although select is a reference, so a row's
        // callback does not depend on m_inputs. The target equal to the detected source is listed
        // as disabled.
        auto *pick = new MeetingTranslationTargetPickRow(meetingTranslationTargetLabel(s, target), [select, target] {
            if (select)
                select(target);
        }, target == m_inputs.detectedSource, this);
        pick->setObjectName(QStringLiteral("meeting-detail-translation-target-") + apiCode(target));
        m_rows.append(pick);
        targets->addWidget(pick);
    }
    // Takes up the spare height, so the choices stay packed under their heading.
    targets->addStretch(1);
    row->addLayout(targets, 4);
}

MeetingTranslationTargetPickRow::MeetingTranslationTargetPickRow(const QString &label, std::function<void()> onTap, bool disabled,
                                                                 QWidget *parent)
    : QAbstractButton(parent)
    , m_disabled(disabled)
{
    setText(label);
    setAccessibleName(label);
    // A choice that cannot be made is still listed, and still read out, but takes no press.
    setEnabled(!disabled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Clicks from the mouse and from the keyboard both arrive here. The check is needed because
    // calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // sizeHint measures with the style's font, so a theme change may need a new size as well as
    // new colours.
    VexoThemeScope::follow(this, [this] {
        updateGeometry();
        update();
    });
}

// The order decides: a pressed row is usually hovered too and must show 0.68, not 0.88, and a
// disabled row stays at 0.42 whatever the pointer does.
double MeetingTranslationTargetPickRow::drawnOpacity() const
{
    if (m_disabled)
        return 0.42;
    if (isDown())
        return 0.68;
    if (m_hovered)
        return 0.88;
    return 1.0;
}

// Circle, gap, label and a trailing 8: a label 100 wide asks for 132 by 36. The trailing room also
// absorbs the 1.5 by which paintEvent sets the circle in from the edge.
QSize MeetingTranslationTargetPickRow::sizeHint() const
{
    const QFontMetrics metrics(MeetingTranscriptLineStyle::of(this).bodyFont);
    return { int(kPickCircle) + 8 + metrics.horizontalAdvance(text()) + 8, kPickRowHeight };
}

// Leaves the label out, so a narrow column can shrink the row to its circle and paintEvent elides
// the text.
QSize MeetingTranslationTargetPickRow::minimumSizeHint() const
{
    return { int(kPickCircle) + 8, kPickRowHeight };
}

void MeetingTranslationTargetPickRow::enterEvent(QEnterEvent *event)
{
    // drawnOpacity reads this flag at the next paint, so a change has to ask for one.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MeetingTranslationTargetPickRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MeetingTranslationTargetPickRow::paintEvent(QPaintEvent *)
{
    const VexoColors &colors = vexoColors(this);
    const MeetingTranscriptLineStyle style = MeetingTranscriptLineStyle::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Set in by one line width from the start edge: in a row 200 wide the circle spans 1.5 to
    // 17.5, or 182.5 to 198.5 right to left.
    const double circleX = rtl ? width() - kPickCircle - kPickCircleLine : kPickCircleLine;
    const QRectF circle(circleX, (height() - kPickCircle) / 2, kPickCircle, kPickCircle);
    p.setPen(QPen((m_disabled ? colors.borderSubtle : colors.borderDefault).toQColor(), kPickCircleLine));
    p.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the path moves in by half the line, 0.75, to keep the
    // ring inside its 16 by 16 box.
    p.drawEllipse(circle.adjusted(kPickCircleLine / 2, kPickCircleLine / 2, -kPickCircleLine / 2, -kPickCircleLine / 2));
    p.setFont(style.bodyFont);
    p.setPen((m_disabled ? colors.textDisabled : colors.textPrimary).toQColor());
    const double gap = 8;
    const QRectF label = rtl ? QRectF(0, 0, circle.left() - gap, height())
                             : QRectF(circle.right() + gap, 0, width() - circle.right() - gap, height());
    // Only the drawn string is shortened; text() and the accessible name keep the whole label.
    const QString shown = QFontMetricsF(style.bodyFont).elidedText(text(), Qt::ElideRight, label.width());
    // Beside the circle in either direction: the painter mirrors a plain left or right alignment.
    p.drawText(label, int(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft)), shown);
    if (hasFocus()) {
        // Back to full opacity, or the focus ring would fade with the row's hover and press looks.
        // The rectangle is set in by 1 so that the outer half of the 2 wide pen stays within the
        // widget.
        p.setOpacity(1.0);
        p.setPen(QPen(colors.actionAccent.toQColor(), 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

MeetingTranslationSourceList::MeetingTranslationSourceList(QList<MeetingTranslationTurnItem> items, QWidget *parent)
    : MeetingPaintedRowList(kPickSourceCacheRows, parent)
    , m_items(std::move(items))
{
    setObjectName(QStringLiteral("meeting-detail-translation-source"));
    setFollowsEnd(false);
    setPadding(0, 8, 24);
    setSelectionReach(VexoListSelectionReach::acrossRows);
    setFocusPolicy(Qt::StrongFocus);
    QStringList keys;
    keys.reserve(m_items.size());
    // Read from m_items because the parameter is already moved from; key and item share the row
    // number.
    for (const MeetingTranslationTurnItem &item : std::as_const(m_items))
        keys.append(item.segmentId);
    setRowKeys(std::move(keys));
    takeStyle();
}

MeetingTranslationSourceList::~MeetingTranslationSourceList() = default;

void MeetingTranslationSourceList::styleTaken()
{
    // The speaker's font differs from the body's in weight alone, which is why layRowOut gives
    // both texts the body's line height.
    m_speakerFont = lineStyle().bodyFont;
    m_speakerFont.setWeight(QFont::Medium);
    const VexoSpaceMetrics space = vexoSpace(this);
    m_stack = space.stackRelated();
    m_tight = space.inlineTight();
}

// Stacks the speaker over the source, both wrapped to the full width. With spacings of 8 and 4 and
// lines of 20, one speaker line and three source lines put the speaker at 8 and the source at 8 +
// 20 + 4 = 32, and the height is 32 + 60 + 8 + 1 = 101.
std::unique_ptr<MeetingPaintedRow> MeetingTranslationSourceList::layRowOut(int row, int width)
{
    const MeetingTranslationTurnItem &item = m_items.at(row);
    const MeetingTranscriptLineStyle &style = lineStyle();
    auto l = std::make_unique<RowLayout>();
    l->width = width;
    // The floor applies to the text alone; the layout keeps the true width for the divider and the
    // focus ring.
    const double room = std::max(20, width);
    l->speaker = linePainter().layoutText(item.speakerLabel, m_speakerFont, room, style.bodyLineHeight);
    l->source = linePainter().layoutText(item.sourceText, style.bodyFont, room, style.bodyLineHeight);
    l->speakerOrigin = QPointF(0, m_stack);
    l->sourceOrigin = QPointF(0, m_stack + l->speaker->lineCount() * style.bodyLineHeight + m_tight);
    l->height = int(std::ceil(l->sourceOrigin.y() + std::max(1, l->source->lineCount()) * style.bodyLineHeight + m_stack + 1));
    return l;
}

// Adds up the same parts as layRowOut without laying text out: one and three estimated lines give
// 16 + 4 + 80 + 1 = 101, as the real layout does. Keep the two sums in step, or rows change height
// once they are measured.
int MeetingTranslationSourceList::estimateUnlaid(int row, int width)
{
    const MeetingTranslationTurnItem &item = m_items.at(row);
    const double line = lineStyle().bodyLineHeight;
    const int lines = std::max(1, estimatedLines(item.speakerLabel, width)) + std::max(1, estimatedLines(item.sourceText, width));
    return int(std::ceil(2 * m_stack + m_tight + lines * line + 1));
}

void MeetingTranslationSourceList::paintRow(QPainter &p, int row, const QRect &rect)
{
    RowLayout *l = layoutOf(row);
    if (!l)
        return;
    const MeetingTranscriptLineStyle &s = lineStyle();
    p.save();
    p.translate(rect.topLeft());
    const auto drawLane = [&](int lane, const QTextLayout &text, QPointF origin) {
        const int length = int(text.text().size());
        const QList<QTextLayout::FormatRange> formats = MeetingTranscriptLinePainter::withSelection(
            {}, selectedSpanIn(row, lane, length), length, s.selection, s.selectionText.alpha() == 0 ? s.textPrimary : s.selectionText);
        p.setPen(s.textPrimary);
        text.draw(&p, origin, formats.toVector());
    };
    // The heading is marked from its first character to its last or left unmarked. It goes through
    // text formats, not a filled box, because a long speaker label can wrap over several lines.
    const int speakerLength = int(l->speaker->text().size());
    const QList<QTextLayout::FormatRange> speakerFormats = MeetingTranscriptLinePainter::withSelection(
        {}, headingSelectedIn(row, kPickSourceLane) ? VexoTextSpan{0, speakerLength} : VexoTextSpan{}, speakerLength,
        s.selection, s.selectionText.alpha() == 0 ? s.textPrimary : s.selectionText);
    p.setPen(s.textPrimary);
    l->speaker->draw(&p, l->speakerOrigin, speakerFormats.toVector());
    drawLane(kPickSourceLane, *l->source, l->sourceOrigin);
    p.fillRect(QRectF(0, l->height - 1, l->width, 1), s.border);
    if (showsFocusRing(row)) {
        // Turned on for the ring's round corners alone; the restore below takes it back.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(s.accent, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-4, 2, l->width + 8, l->height - 4), 6, 6);
    }
    p.restore();
}

QString MeetingTranslationSourceList::rowAccessibleName(int row)
{
    const MeetingTranslationTurnItem &item = m_items.at(row);
    return item.speakerLabel + QLatin1Char(' ') + item.sourceText;
}

// Gives no layout for any lane but the source, so the speaker's text offers no position for a
// selection to start or end in.
std::pair<const QTextLayout *, QPointF> MeetingTranslationSourceList::laneLayout(int row, int lane)
{
    RowLayout *l = layoutOf(row);
    if (!l || lane != kPickSourceLane)
        return { nullptr, {} };
    return { l->source.get(), l->sourceOrigin };
}

// The point does not matter: with a single lane, a press on the speaker counts as one on the
// source text. A row without a layout gives -1.
int MeetingTranslationSourceList::selectableLaneAt(int row, QPointF)
{
    return layoutOf(row) ? kPickSourceLane : -1;
}

// Works from the item, so it needs no layout. Empty source text answers -1, like a missing row or
// lane.
int MeetingTranslationSourceList::selectableLength(int row, int lane)
{
    if (row < 0 || row >= m_items.size() || lane != kPickSourceLane)
        return -1;
    const QString &text = m_items.at(row).sourceText;
    return text.isEmpty() ? -1 : int(text.size());
}

// The row is not checked here, so it must be a valid one; selectableLength answers -1 for the
// others. The span's end is exclusive.
QString MeetingTranslationSourceList::selectableText(int row, int lane, VexoTextSpan span)
{
    return lane == kPickSourceLane ? m_items.at(row).sourceText.mid(span.start, span.end - span.start) : QString();
}

QString MeetingTranslationSourceList::selectableHeading(int row, int lane)
{
    return lane == kPickSourceLane && row >= 0 && row < m_items.size() ? m_items.at(row).speakerLabel : QString();
}

} // namespace vexo
