#pragma once

#include "models/meeting_segment.h"
#include "widgets/base/vexo_list_text_selection.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QStaticText>
#include <QTextLayout>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QWidget;

namespace vexo {

// The texts a transcript line shows besides the sentence, from the window's catalogue.
struct MeetingTranscriptLineTexts
{
    QString recognizing;
    QString unrecognized;
    QString marked;
};

// Fonts, colours and spacing of a transcript line, read once per theme change.
struct MeetingTranscriptLineStyle
{
    QFont speakerFont;
    QFont bodyFont;
    QFont timeFont;
    QFont badgeFont;
    double bodyLineHeight = 22;
    double speakerLineHeight = 22;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor accent;
    QColor accentSoft;
    QColor avatarSoftFill;
    QColor avatarNeutralFill;
    QColor border;
    QColor selection;
    QColor selectionText;
    double stackRelated = 8;
    double insetControl = 12;
    double inlineTight = 4;
    double avatarSize = 24;
    // The widget's direction: right to left, the avatar stands at the right and lines align right.
    Qt::LayoutDirection direction = Qt::LeftToRight;

    [[nodiscard]] static MeetingTranscriptLineStyle of(const QWidget *widget);
};

// One laid-out transcript line (avatar, wrapping header, body) at a given width.
struct MeetingTranscriptLineLayout
{
    int width = 0;
    double height = 0;
    double headerHeight = 0;
    QRectF avatar;
    QRectF speaker;
    std::optional<QRectF> dots;
    QRectF time;
    std::optional<QRectF> badge;
    QPointF bodyOrigin;
    std::shared_ptr<QTextLayout> body;
    QString speakerLabel;
    // Laid out once: a repaint only draws them.
    QStaticText speakerText;
    QStaticText timeText;
    QStaticText initialText;
    bool initialIsNeutral = false; // else the soft tone of a placeholder or unnamed speaker
    QStaticText badgeText;
};

// Lays out and paints the transcript line shared by the transcript, the live translation column
// and anything else that shows a sentence with its speaker. No widget state; only the avatar disc
// is kept, rasterised once.
class MeetingTranscriptLinePainter
{
public:
    MeetingTranscriptLinePainter(MeetingTranscriptLineStyle style, MeetingTranscriptLineTexts texts);
    // With the style and texts the widget sees now.
    [[nodiscard]] static std::unique_ptr<MeetingTranscriptLinePainter> forWidget(const QWidget *widget);

    [[nodiscard]] const MeetingTranscriptLineStyle &style() const { return m_style; }
    [[nodiscard]] const MeetingTranscriptLineTexts &texts() const { return m_texts; }

    [[nodiscard]] QString speakerLabel(const MeetingSegment &segment) const;
    // verticalPadding: insetControl above and below.
    [[nodiscard]] MeetingTranscriptLineLayout layout(const MeetingSegment &segment, int width, bool verticalPadding) const;
    // origin is the line's top left; dotsPhase in [0, 1) animates the recognising dots. A speaker
    // picture (made by roundPicture at the avatar's size) stands in for the letter disc.
    void paint(QPainter &p, const MeetingSegment &segment, const MeetingTranscriptLineLayout &layout, QPointF origin,
               bool isCurrentTurn, bool showDivider, const VexoTextSpan &selection, double dotsPhase,
               const QPixmap *speakerPicture = nullptr) const;
    // The picture scaled to cover a circle of the avatar's size, centred and clipped to it.
    [[nodiscard]] QPixmap roundPicture(const QImage &picture, qreal devicePixelRatio) const;

    // A body text laid out to width with the style's line height; positions are relative to (0, 0).
    [[nodiscard]] std::shared_ptr<QTextLayout> layoutText(const QString &text, const QFont &font, double width,
                                                          double lineHeight) const;
    // How many lines a text takes at a width, guessed from its characters without shaping it: for
    // a list's rows not laid out yet. narrow and wide are the advances of a Latin and a CJK letter.
    [[nodiscard]] static int estimatedLineCount(const QString &text, double width, double narrow, double wide);
    // A plain text prepared once for its font: a repaint only draws it.
    [[nodiscard]] static QStaticText preparedText(const QString &text, const QFont &font);
    // The boxes of a span of a laid-out text, relative to its origin.
    [[nodiscard]] static QList<QRectF> spanBoxes(const QTextLayout &layout, const VexoTextSpan &span);
    // The text position at a point relative to the text's origin, clamped into the text.
    [[nodiscard]] static int positionAt(const QTextLayout &layout, QPointF point);
    // The middle of the caret before a text position, relative to the text's origin; none outside the text.
    [[nodiscard]] static std::optional<QPointF> caretPoint(const QTextLayout &layout, int position);
    // The text's formats with a selected span on top.
    [[nodiscard]] static QList<QTextLayout::FormatRange> withSelection(QList<QTextLayout::FormatRange> formats,
                                                                      const VexoTextSpan &selection, int length,
                                                                      const QColor &background, const QColor &foreground);

    // Opacity of streaming dot i at cycle time t in [0, 1).
    [[nodiscard]] static double dotOpacity(int index, double t);

private:
    MeetingTranscriptLineStyle m_style;
    MeetingTranscriptLineTexts m_texts;
    // Made once: a font made per line is matched again on every paint.
    QFont m_initialFont;
    mutable QPixmap m_avatarDisc[2]; // soft, neutral
};

// The soft accent blended over the surface, opaque: the fill of cards and chips on the record page.
[[nodiscard]] QColor meetingSoftAccentOnSurface(const QWidget *widget);

// Paints an icon of the design system's icon folder through the widget's theme icon cache.
void meetingPaintIcon(QPainter &p, const QWidget *widget, const QString &name, const QRectF &rect, const QColor &color);

} // namespace vexo
