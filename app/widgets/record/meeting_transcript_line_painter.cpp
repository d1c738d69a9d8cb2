/*
 * Measures and draws one transcript line: avatar, wrapping header and body text. layout() turns a
 * segment and a width into boxes, prepared texts and a QTextLayout, all relative to the line's own
 * corner; paint() moves the painter to the origin and draws from that result, so one layout serves
 * many repaints. Fonts, colours and direction are copied from a widget when the style is made and
 * do not follow later theme changes. The static helpers translate between text positions and
 * points in a body layout, and two free functions blend a soft accent and draw a tinted icon.
 */
#include "widgets/record/meeting_transcript_line_painter.h"

#include "generated/l10n.h"
#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_speaker_avatar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr double kDotSize = 4;
constexpr double kDotGap = 4;
constexpr double kHeaderItemGap = 8;
constexpr double kHeaderRunGap = 4;
constexpr double kBadgePadX = 6;

double transcriptLineHeightOf(const VexoTextStyle &style)
{
    // Rounded up to whole pixels so that lines stack in whole steps. A style without a line height
    // gets 1.4 times its font size: 14 gives 19.6, hence 20.
    return std::ceil(style.lineHeightPx().value_or(style.fontSize.value_or(14) * 1.4));
}

} // namespace

MeetingTranscriptLineStyle MeetingTranscriptLineStyle::of(const QWidget *widget)
{
    const VexoTypeScale &type = vexoType(widget);
    const VexoColors &c = vexo(widget);
    const VexoSpaceMetrics space = vexoSpace(widget);
    MeetingTranscriptLineStyle s;
    s.bodyFont = type.bodyDefault().toFont();
    s.speakerFont = s.bodyFont;
    s.speakerFont.setWeight(QFont::DemiBold);
    VexoTextStyle time = type.supportingMicro();
    // Digits of a monospaced family share one advance, so times with the same number of digits
    // take the same width.
    time.fontFamily = type.monoFamily;
    time.fontFamilyFallback = VexoFontFallbacks::mono();
    s.timeFont = time.toFont();
    s.timeFont.setWeight(QFont::Medium);
    s.badgeFont = type.supportingMicro().toFont();
    s.badgeFont.setWeight(QFont::Medium);
    s.bodyLineHeight = transcriptLineHeightOf(type.bodyDefault());
    s.speakerLineHeight = s.bodyLineHeight;
    s.textPrimary = c.textPrimary.toQColor();
    s.textSecondary = c.textSecondary.toQColor();
    s.textTertiary = c.textTertiary.toQColor();
    s.accent = c.actionAccent.toQColor();
    s.accentSoft = c.actionAccentSoft.toQColor();
    // The tones of the design system's avatar.
    s.avatarSoftFill = c.actionAccentMist.toQColor();
    s.avatarNeutralFill = c.borderStrong.toQColor();
    s.border = c.borderDefault.toQColor();
    s.selection = c.backgroundSelection.toQColor();
    s.selectionText = c.textSelection.toQColor();
    s.stackRelated = space.stackRelated();
    s.insetControl = space.insetControl();
    s.inlineTight = space.inlineTight();
    // The widget is dereferenced here, so it must not be null.
    s.direction = widget->layoutDirection();
    return s;
}

// The initial's font is copied from m_style because the parameter has been moved from by then;
// m_style therefore has to be declared before m_initialFont.
MeetingTranscriptLinePainter::MeetingTranscriptLinePainter(MeetingTranscriptLineStyle style, MeetingTranscriptLineTexts texts)
    : m_style(std::move(style)), m_texts(std::move(texts)), m_initialFont(m_style.badgeFont)
{
    // A fixed pixel size replaces the badge font's own, so the initial does not grow with the type
    // scale.
    m_initialFont.setPixelSize(11);
}

std::unique_ptr<MeetingTranscriptLinePainter> MeetingTranscriptLinePainter::forWidget(const QWidget *widget)
{
    const S s = windowTexts(widget);
    return std::make_unique<MeetingTranscriptLinePainter>(
        MeetingTranscriptLineStyle::of(widget),
        MeetingTranscriptLineTexts{s.meetingSpeakerRecognizing(), s.meetingSpeakerUnrecognized(), s.meetingMarkedLabel()});
}

QString MeetingTranscriptLinePainter::speakerLabel(const MeetingSegment &segment) const
{
    if (segment.hasSpeakerDisplayName())
        return segment.speakerName->trimmed();
    return segment.speakerUnresolved ? m_texts.unrecognized : m_texts.recognizing;
}

std::shared_ptr<QTextLayout> MeetingTranscriptLinePainter::layoutText(const QString &text, const QFont &font, double width,
                                                                      double lineHeight) const
{
    auto layout = std::make_shared<QTextLayout>(text, font);
    QTextOption option;
    // A word is broken inside only when it does not fit a line by itself, so a long unbroken
    // string cannot run out of the column.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A sentence reads in its own language's direction (its full stop at its own end); the column
    // keeps the window's start edge.
    option.setTextDirection(textReadingDirection(text).value_or(m_style.direction));
    // Without AlignAbsolute, Qt swaps left and right for right-to-left text, and the edge would
    // follow the sentence instead of the window.
    option.setAlignment(Qt::AlignAbsolute | (m_style.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout, so repeated draws need not shape it again.
    layout->setCacheEnabled(true);
    // Centres the font's own height in the line step: an 18 px font in a 22 px line starts 2 px
    // down. The step is fixed, so the text's height is the line count times lineHeight, which
    // layout() relies on.
    const double ascentPad = (lineHeight - QFontMetricsF(font).height()) / 2;
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // At least 1 px, so a column of zero or negative width still gives valid lines.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y + ascentPad));
        y += lineHeight;
    }
    layout->endLayout();
    return layout;
}

MeetingTranscriptLineLayout MeetingTranscriptLinePainter::layout(const MeetingSegment &segment, int width,
                                                                 bool verticalPadding) const
{
    const MeetingTranscriptLineStyle &s = m_style;
    MeetingTranscriptLineLayout l;
    l.width = width;
    const double top = verticalPadding ? s.insetControl : 0;
    l.avatar = QRectF(0, top, s.avatarSize, s.avatarSize);
    const double x0 = s.avatarSize + s.stackRelated;
    // Never below 40 px, so in a very narrow line the text reaches past the width: with x0 at 40
    // and a width of 60, the column is 40 and not 20.
    const double columnWidth = std::max(40.0, width - x0);
    l.speakerLabel = speakerLabel(segment);

    // The header wraps: items 8 px apart, runs 4 px apart, each item centred in its run.
    struct Item
    {
        QSizeF size;
        QRectF *target = nullptr;
        std::optional<QRectF> *optionalTarget = nullptr;
    };
    const QFontMetricsF speakerMetrics(s.speakerFont);
    const QFontMetricsF timeMetrics(s.timeFont);
    const QFontMetricsF badgeMetrics(s.badgeFont);
    QList<Item> items;
    // Each item points at the box it will fill. The name and time boxes are always filled; dots
    // and badge are optional boxes that stay unset when their item is left out, and paint() tests
    // for that. A name longer than the column is capped here and elided below.
    items.append({QSizeF(std::min(columnWidth, speakerMetrics.horizontalAdvance(l.speakerLabel)), s.speakerLineHeight), &l.speaker});
    // Three dots of 4 px with two gaps of 4 px make 20 px.
    if (segment.isSpeakerRecognizing())
        items.append({QSizeF(3 * kDotSize + 2 * kDotGap, kDotSize), nullptr, &l.dots});
    items.append({QSizeF(timeMetrics.horizontalAdvance(segment.segmentStartTime), timeMetrics.height()), &l.time});
    if (segment.isMark)
        items.append({QSizeF(badgeMetrics.horizontalAdvance(m_texts.marked) + 2 * kBadgePadX, badgeMetrics.height() + 4), nullptr,
                      &l.badge});
    double y = top;
    int runStart = 0;
    while (runStart < items.size()) {
        double runWidth = items[runStart].size.width();
        double runHeight = items[runStart].size.height();
        int runEnd = runStart + 1;
        // The first item of a run is taken unchecked, so the outer loop always advances. In a 200
        // px column, a 90 px name and a 50 px time make 148; a 60 px badge would bring it to 216
        // and starts the next run.
        while (runEnd < items.size() && runWidth + kHeaderItemGap + items[runEnd].size.width() <= columnWidth) {
            runWidth += kHeaderItemGap + items[runEnd].size.width();
            runHeight = std::max(runHeight, items[runEnd].size.height());
            ++runEnd;
        }
        double x = x0;
        for (int i = runStart; i < runEnd; ++i) {
            const QRectF rect(QPointF(x, y + (runHeight - items[i].size.height()) / 2), items[i].size);
            if (items[i].target)
                *items[i].target = rect;
            else
                *items[i].optionalTarget = rect;
            x += items[i].size.width() + kHeaderItemGap;
        }
        y += runHeight;
        runStart = runEnd;
        // The gap goes between runs only, so headerHeight ends at the last run.
        if (runStart < items.size())
            y += kHeaderRunGap;
    }
    l.headerHeight = y - top;
    const auto prepared = &MeetingTranscriptLinePainter::preparedText;
    // The extra pixel keeps rounding from eliding a name that fits its box exactly.
    l.speakerText = prepared(speakerMetrics.elidedText(l.speakerLabel, Qt::ElideRight, l.speaker.width() + 1), s.speakerFont);
    l.timeText = prepared(segment.segmentStartTime, s.timeFont);
    if (l.badge)
        l.badgeText = prepared(m_texts.marked, s.badgeFont);
    const MeetingSpeakerAvatarLook look =
        meetingSpeakerAvatarLook(segment.speakerId.value_or(QString()), segment.speakerName.value_or(QString()));
    l.initialText = prepared(look.initial, m_initialFont);
    l.initialIsNeutral = look.tone == VexoAvatarTone::neutral;
    y += s.stackRelated;
    l.bodyOrigin = QPointF(x0, y);
    l.body = layoutText(segment.displayText(), s.bodyFont, columnWidth, s.bodyLineHeight);
    // Room for one body line is kept even if the layout holds none.
    y += std::max<double>(s.bodyLineHeight, l.body->lineCount() * s.bodyLineHeight);
    // A short line is still as tall as its avatar: with top at 0, text ending at 30 beside a 36 px
    // avatar gives 36 before the bottom padding.
    l.height = std::max(y, top + s.avatarSize) + (verticalPadding ? s.insetControl : 0);
    if (s.direction == Qt::RightToLeft) {
        // Laid out from the left edge above; mirrored, the line starts at the right edge.
        const auto mirrored = [width](QRectF &box) { box.moveLeft(width - box.right()); };
        // Each box keeps its size and its distance from the edge: in a 300 px line, a box from 0
        // to 30 moves to 270.
        for (QRectF *box : {&l.avatar, &l.speaker, &l.time})
            mirrored(*box);
        for (std::optional<QRectF> *box : {&l.dots, &l.badge}) {
            if (*box)
                mirrored(**box);
        }
        // The body moves as a whole column, as layoutText has already aligned its lines to the
        // right. With width 300, x0 40 and a 260 px column it starts at 0.
        l.bodyOrigin.setX(width - x0 - columnWidth);
    }
    return l;
}

QPixmap MeetingTranscriptLinePainter::roundPicture(const QImage &picture, qreal devicePixelRatio) const
{
    const QSizeF size(m_style.avatarSize, m_style.avatarSize);
    QPixmap round((size * devicePixelRatio).toSize());
    round.setDevicePixelRatio(devicePixelRatio);
    round.fill(Qt::transparent);
    // A null image gives a fully transparent picture of the usual size. It is not a null pixmap,
    // so paint() would draw it and leave out the initial.
    if (picture.isNull())
        return round;
    QPainter p(&round);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(QPointF(0, 0), size));
    p.setClipPath(circle);
    // Scaled to cover the disc and centred, with the overhang cut by the clip: in a 40 px disc, a
    // 200 x 100 image becomes 80 x 40 and loses 20 px on either side.
    const QSizeF cover = QSizeF(picture.size()).scaled(size, Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((size.width() - cover.width()) / 2, (size.height() - cover.height()) / 2, cover.width(),
                       cover.height()),
                picture);
    return round;
}

void MeetingTranscriptLinePainter::paint(QPainter &p, const MeetingSegment &segment, const MeetingTranscriptLineLayout &l,
                                         QPointF origin, bool isCurrentTurn, bool showDivider, const VexoTextSpan &selection,
                                         double dotsPhase, const QPixmap *speakerPicture) const
{
    // The layout must come from layout() for this same segment, since the colour ranges below are
    // counted from the segment's text lengths.
    const MeetingTranscriptLineStyle &s = m_style;
    p.save();
    p.translate(origin);
    p.setRenderHint(QPainter::Antialiasing);

    // Avatar: the speaker's picture, else the speaker's initial in the avatar's tone. The two
    // discs are the same on every line: rasterised once per pixel ratio.
    const bool pictured = speakerPicture && !speakerPicture->isNull();
    if (pictured) {
        p.drawPixmap(l.avatar.topLeft(), *speakerPicture);
    } else {
        const qreal dpr = p.device()->devicePixelRatioF();
        QPixmap &disc = m_avatarDisc[l.initialIsNeutral ? 1 : 0];
        // A change of pixel ratio or avatar size redraws the disc. The colour is not compared, so
        // this relies on m_style staying as it was when the disc was filled.
        if (disc.isNull() || disc.devicePixelRatio() != dpr || disc.deviceIndependentSize() != l.avatar.size()) {
            disc = QPixmap((l.avatar.size() * dpr).toSize());
            disc.setDevicePixelRatio(dpr);
            disc.fill(Qt::transparent);
            // This painter ends with the block, before the disc is drawn from.
            QPainter fill(&disc);
            fill.setRenderHint(QPainter::Antialiasing);
            fill.setPen(Qt::NoPen);
            fill.setBrush(l.initialIsNeutral ? s.avatarNeutralFill : s.avatarSoftFill);
            fill.drawEllipse(QRectF(QPointF(0, 0), l.avatar.size()));
        }
        p.drawPixmap(l.avatar.topLeft(), disc);
    }
    const auto centred = [](const QRectF &box, const QStaticText &text) {
        const QSizeF size = text.size();
        return QPointF(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2);
    };
    const auto leftCentred = [](const QRectF &box, const QStaticText &text) {
        return QPointF(box.left(), box.top() + (box.height() - text.size().height()) / 2);
    };
    if (!pictured) {
        // Each prepared text is drawn with the font it was prepared with; with another font Qt
        // would have to lay it out again.
        p.setFont(m_initialFont);
        p.setPen(l.initialIsNeutral ? s.textSecondary : s.accent);
        p.drawStaticText(centred(l.avatar, l.initialText), l.initialText);
    }

    const bool recognizing = segment.isSpeakerRecognizing();
    p.setFont(s.speakerFont);
    p.setPen(recognizing ? s.textSecondary : (isCurrentTurn ? s.accent : s.textPrimary));
    p.drawStaticText(leftCentred(l.speaker, l.speakerText), l.speakerText);
    if (l.dots) {
        for (int i = 0; i < 3; ++i) {
            QColor dot = s.textSecondary;
            // The pulse multiplies the colour's own alpha, so a translucent theme colour stays
            // proportionally fainter.
            dot.setAlphaF(float(dot.alphaF() * dotOpacity(i, dotsPhase)));
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            p.drawEllipse(QRectF(l.dots->left() + i * (kDotSize + kDotGap), l.dots->top(), kDotSize, kDotSize));
        }
    }
    p.setFont(s.timeFont);
    p.setPen(s.textTertiary);
    p.drawStaticText(leftCentred(l.time, l.timeText), l.timeText);
    if (l.badge) {
        QColor fill = s.accent;
        fill.setAlphaF(0.12f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(*l.badge, l.badge->height() / 2, l.badge->height() / 2);
        p.setPen(s.accent);
        p.setFont(s.badgeFont);
        p.drawStaticText(centred(*l.badge, l.badgeText), l.badgeText);
    }

    // Body: the settled text, then the streaming tail, each in its own colour; the selection on top.
    QList<QTextLayout::FormatRange> formats;
    // The body is taken to be fixedText directly followed by tmpText. With lengths 10 and 4, the
    // tail range starts at 10 and is 4 long.
    const int textLength = int(segment.fixedText.size());
    const int fullLength = textLength + int(segment.tmpText.size());
    const QColor textColor = isCurrentTurn ? s.textPrimary : s.textSecondary;
    // Once the segment is complete no tail range is made, and what is left in tmpText takes the
    // colour of the rest.
    if (!segment.isComplete && fullLength > textLength) {
        QColor tail = s.textSecondary;
        if (!isCurrentTurn)
            tail.setAlphaF(float(tail.alphaF() * 0.85));
        QTextLayout::FormatRange range;
        range.start = textLength;
        range.length = fullLength - textLength;
        range.format.setForeground(tail);
        formats.append(range);
    }
    // A selection text colour with zero alpha stands for none, and the selected text then keeps
    // the line's main colour.
    formats = withSelection(std::move(formats), selection, fullLength, s.selection,
                            s.selectionText.alpha() == 0 ? textColor : s.selectionText);
    p.setPen(textColor);
    l.body->draw(&p, l.bodyOrigin, formats.toVector());

    if (showDivider) {
        // The half-pixel rule as a filled band: stroking a thin pen costs far more, on every
        // frame of a scroll.
        p.fillRect(QRectF(0, l.height - 0.5, l.width, 0.5), s.border);
    }
    p.restore();
}

QStaticText MeetingTranscriptLinePainter::preparedText(const QString &text, const QFont &font)
{
    QStaticText staticText(text);
    // The default format guesses, and a name that looks like markup would be rendered as rich
    // text.
    staticText.setTextFormat(Qt::PlainText);
    staticText.prepare(QTransform(), font);
    return staticText;
}

int MeetingTranscriptLinePainter::estimatedLineCount(const QString &text, double width, double narrow, double wide)
{
    double advance = 0;
    // A rough count without any shaping: units from U+2E80 up count as wide, and a surrogate pair
    // counts as two wide ones. With 7 and 14 px, 20 narrow and 10 wide characters make 280 px,
    // which is 3 lines of 100 px. An empty text still gives 1.
    for (const QChar c : text)
        advance += c.unicode() >= 0x2E80 ? wide : narrow;
    return std::max(1, int(std::ceil(advance / std::max(1.0, width))));
}

QList<QRectF> MeetingTranscriptLinePainter::spanBoxes(const QTextLayout &layout, const VexoTextSpan &span)
{
    QList<QRectF> boxes;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // The span is cut to each line, its end exclusive: for a line holding 10 to 20, a span
        // from 5 to 15 leaves 10 to 15. Lines it does not touch add no box.
        const int from = std::max(span.start, lineStart);
        const int to = std::min(span.end, lineEnd);
        if (from >= to)
            continue;
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(to);
        // In right-to-left text the later position has the smaller x, so the two are put in order.
        // The boxes are in the layout's own coordinates, without bodyOrigin.
        boxes.append(QRectF(QPointF(std::min(x1, x2), line.y()), QPointF(std::max(x1, x2), line.y() + line.height())));
    }
    return boxes;
}

int MeetingTranscriptLinePainter::positionAt(const QTextLayout &layout, QPointF point)
{
    if (layout.lineCount() == 0)
        return 0;
    int index = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        // The last line whose top is not below the point wins, so a point in the space between two
        // lines belongs to the upper one.
        if (point.y() >= layout.lineAt(i).y())
            index = i;
    }
    const QTextLine first = layout.lineAt(0);
    if (point.y() < first.y())
        return 0;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    // Below the last line the position is the end of the text, just as it is 0 above the first, so
    // a drag past either end takes in everything up to it.
    if (point.y() > last.y() + last.height())
        return int(layout.text().size());
    return layout.lineAt(index).xToCursor(point.x());
}

std::optional<QPointF> MeetingTranscriptLinePainter::caretPoint(const QTextLayout &layout, int position)
{
    // Gives the vertical middle of the line at that x, or nothing when no line holds the position.
    const QTextLine line = layout.lineForTextPosition(position);
    if (!line.isValid())
        return std::nullopt;
    return QPointF(line.cursorToX(position), line.y() + line.height() / 2);
}

QList<QTextLayout::FormatRange> MeetingTranscriptLinePainter::withSelection(QList<QTextLayout::FormatRange> formats,
                                                                           const VexoTextSpan &selection, int length,
                                                                           const QColor &background, const QColor &foreground)
{
    QTextLayout::FormatRange range;
    range.start = std::clamp(selection.start, 0, length);
    // Both ends are clamped before the length is taken: from 5 to 20 in a text of 12 gives start 5
    // and length 7. An empty or reversed span comes out at zero or less and adds no range.
    range.length = std::clamp(selection.end, 0, length) - range.start;
    if (range.length <= 0)
        return formats;
    range.format.setBackground(background);
    range.format.setForeground(foreground);
    formats.append(range);
    return formats;
}

double MeetingTranscriptLinePainter::dotOpacity(int index, double t)
{
    // Each dot trails the one before by 0.33 of a cycle, and adding 1 keeps the argument positive
    // for t from 0 up. The triangle wave then runs the opacity from 0.3 to 1 and back: at t = 0
    // the first dot is at 0.3 and the second, at phase 0.67, at about 0.76; at t = 0.5 the first
    // is at 1.
    const double phase = std::fmod(t - 0.33 * index + 1.0, 1.0);
    const double wave = phase < 0.5 ? 2 * phase : 2 * (1 - phase);
    return 0.3 + 0.7 * wave;
}

QColor meetingSoftAccentOnSurface(const QWidget *widget)
{
    const VexoColors &c = vexo(widget);
    const QColor over = c.actionAccentSoft.toQColor();
    const QColor under = c.backgroundSurface.toQColor();
    const double a = over.alphaF();
    // Blends the soft accent over the surface into one opaque colour, taking the surface itself as
    // opaque. With alpha 0.2, a channel of 1.0 over 0.5 gives 0.6.
    return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)), float(over.greenF() * a + under.greenF() * (1 - a)),
                            float(over.blueF() * a + under.blueF() * (1 - a)), 1.0f);
}

void meetingPaintIcon(QPainter &p, const QWidget *widget, const QString &name, const QRectF &rect, const QColor &color)
{
    VexoThemeScope *scope = VexoThemeScope::of(widget);
    // Used only when the widget has no theme scope; it lasts for this one call, so nothing is kept
    // for the next paint.
    VexoIconCache local;
    VexoIconCache &cache = scope ? scope->iconCache() : local;
    // The icon's size comes from the width alone, so the rectangle is expected to be square.
    p.drawPixmap(rect.topLeft(),
                 cache.pixmap(VexoIcons::assetPath(name), rect.width(), color, p.device()->devicePixelRatioF(), false));
}

} // namespace vexo
