/*
 * Paints what the transcript area shows in place of lines: a microphone tile with two texts when
 * idle, a ring over a text while connecting, and a single centred text when recording or paused.
 * text() picks the words for the phase and paint() places them; the caller supplies the wording,
 * the status text and the ring's angle, so nothing is stored here.
 */
#include "widgets/record/meeting_record_transcript_placeholder.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QPainter>

namespace vexo {

MeetingRecordTranscriptPlaceholderTexts MeetingRecordTranscriptPlaceholderTexts::of(const QWidget *widget)
{
    const S s = windowTexts(widget);
    return {s.meetingRecordPreparing(), s.meetingRecordPreparingHint(), s.meetingRecordConnecting(), s.meetingRecordListening(),
            s.meetingRecordingPausedTitle()};
}

QString MeetingRecordTranscriptPlaceholder::text(MeetingRecordPhase phase, const MeetingRecordTranscriptPlaceholderTexts &texts,
                                                 const QString &statusText)
{
    switch (phase) {
    case MeetingRecordPhase::idle:
        return texts.preparing;
    case MeetingRecordPhase::connecting:
        // A status text replaces the standard words only in this phase, and only if it has more
        // than whitespace.
        return statusText.trimmed().isEmpty() ? texts.connecting : statusText;
    case MeetingRecordPhase::recording:
        return texts.listening;
    case MeetingRecordPhase::paused:
        return texts.paused;
    }
    return {};
}

void MeetingRecordTranscriptPlaceholder::paint(QPainter &p, const QWidget *widget, const QRect &rect, MeetingRecordPhase phase,
                                               const MeetingRecordTranscriptPlaceholderTexts &texts, const QString &statusText,
                                               int ringAngle)
{
    const VexoColors &c = vexo(widget);
    const VexoTypeScale &type = vexoType(widget);
    const QColor accent = c.actionAccent.toQColor();
    const QColor secondary = c.textSecondary.toQColor();
    const QString line = text(phase, texts, statusText);
    // Pen, brush, font and antialiasing change below; the matching restore hands the caller's
    // painter back as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect).center();
    if (phase == MeetingRecordPhase::idle) {
        // Set above the middle to leave room for both texts. In a 400 by 300 area at the origin
        // the tile spans 86 to 154 down, the main text 170 to 196 and the hint 198 to 218.
        const QRectF tile(centre.x() - 34, centre.y() - 64, 68, 68);
        QColor fill = accent;
        fill.setAlphaF(0.10f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(tile, 12, 12);
        meetingPaintIcon(p, widget, QStringLiteral("mic"), QRectF(tile.center() - QPointF(18, 18), QSizeF(36, 36)), accent);
        p.setFont(type.bodyLarge().toFont());
        p.setPen(secondary);
        p.drawText(QRectF(rect.left(), tile.bottom() + 16, rect.width(), 26), Qt::AlignCenter, line);
        QColor hint = secondary;
        // Scales the theme colour's own alpha instead of replacing it, so an already translucent
        // 0.5 becomes 0.3.
        hint.setAlphaF(hint.alphaF() * 0.6f);
        p.setFont(type.supportingCaption().toFont());
        p.setPen(hint);
        p.drawText(QRectF(rect.left(), tile.bottom() + 44, rect.width(), 20), Qt::AlignCenter, texts.preparingHint);
    } else if (phase == MeetingRecordPhase::connecting) {
        const QRectF ring(centre.x() - 12, centre.y() - 36, 24, 24);
        p.setPen(QPen(accent, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise. The minus sign makes a growing
        // angle turn the ring clockwise: 90 gives a start of -1440, and the span of 4320 leaves a
        // quarter open.
        p.drawArc(ring, -ringAngle * 16, 270 * 16);
        p.setFont(type.bodyDefault().toFont());
        p.setPen(secondary);
        p.drawText(QRectF(rect.left(), ring.bottom() + 12, rect.width(), 24), Qt::AlignCenter, line);
    } else {
        p.setFont(type.bodyDefault().toFont());
        p.setPen(secondary);
        p.drawText(rect, Qt::AlignCenter, line);
    }
    p.restore();
}

} // namespace vexo
