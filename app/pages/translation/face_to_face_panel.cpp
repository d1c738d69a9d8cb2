/*
 * Paints one of two facing transcript panels, the other reader's turned by 180 degrees. The rows
 * belong to the caller, who has to call rowsChanged after editing them. m_offset is how far the
 * view is scrolled up from the newest row, with 0 at the bottom; updateJump clamps it against the
 * measured height and shows or hides the jump button, and paintEvent places rows from the newest
 * upwards. Measuring and painting must keep to the same font, width and wrapping, or rows would
 * overlap or drift apart.
 */
#include "pages/translation/face_to_face_panel.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "utils/text_direction.h"
#include "widgets/base/window_texts.h"

#include <QPainter>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

namespace vexo {

namespace {

constexpr int kHeader = 40;
constexpr int kPad = 16;
constexpr int kRowGap = 14;
constexpr int kBadgeHeight = 18;

int textHeight(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // The bound of 100000 leaves the height free, so only the width wraps the text.
    return metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, text).height();
}

} // namespace

FaceToFacePanel::FaceToFacePanel(bool mine, QWidget *parent)
    : QWidget(parent)
    , m_mine(mine)
{
    setObjectName(mine ? QStringLiteral("face-to-face-panel-mine") : QStringLiteral("face-to-face-panel-theirs"));
    m_jump = new QToolButton(this); // owned by this
    m_jump->setObjectName(QStringLiteral("face-to-face-jump"));
    // Only the painting is turned, not this child, so in the upper panel an up arrow is what
    // points to the newest rows.
    m_jump->setArrowType(mine ? Qt::DownArrow : Qt::UpArrow);
    m_jump->setFixedSize(32, 32);
    m_jump->hide();
    connect(m_jump, &QToolButton::clicked, this, &FaceToFacePanel::jumpRequested);
    bindWindowTexts(this, [this](const S &) { update(); });
    // Set, not inherited: the page may be built before it sits under its window's theme.
    const auto applyType = [this] {
        setFont(vexoType(this).bodyDefault().toFont());
        update();
    };
    applyType();
    VexoThemeScope::follow(this, applyType);
}

void FaceToFacePanel::setLanguage(const TranslationLanguage &language)
{
    m_language = language;
    update();
}

// The list is kept by pointer, not copied, so it has to live as long as the panel uses it. Null
// shows the placeholder, like an empty list.
void FaceToFacePanel::setRows(const QList<AsrTextData> *rows)
{
    m_rows = rows;
    rowsChanged();
}

void FaceToFacePanel::rowsChanged()
{
    updateJump();
    update();
}

void FaceToFacePanel::scrollToBottom()
{
    m_offset = 0;
    updateJump();
    update();
}

bool FaceToFacePanel::jumpVisible() const
{
    return !m_jump->isHidden();
}

// The badge compares the language spoken with the panel's: in an English panel an English row gets
// the "me" badge, and another or unrecognised language gets "you". The text is asked for in the
// panel's language in both cases.
QPair<QString, QString> FaceToFacePanel::rowContent(const AsrTextData &row, const TranslationLanguage &language, const S &s)
{
    const std::optional<TranslationLanguage> spoken = TranslationLanguage::fromCode(row.currLang);
    const QString badge = spoken && *spoken == language ? language.localizedMe(s) : language.localizedYou(s);
    return { badge, row.textForRow(language.code()) };
}

int FaceToFacePanel::contentHeight(int width) const
{
    if (!m_rows)
        return 0;
    const S s = windowTexts(this);
    int total = 0;
    // A row whose text is 20 high adds 18 + 4 + 20 + 14 = 56, so ten add 560.
    for (const AsrTextData &row : *m_rows)
        total += kBadgeHeight + 4 + textHeight(rowContent(row, m_language, s).second, font(), width) + kRowGap;
    return total;
}

void FaceToFacePanel::updateJump()
{
    const int viewport = height() - kHeader - kPad;
    const int content = contentHeight(width() - 2 * kPad);
    // At height 400 the viewport is 344, so 560 of content allows offsets from 0 to 216; content
    // that fits pins it to 0. This covers a list that shrank and wheel steps past either end.
    m_offset = std::clamp(m_offset, 0, std::max(0, content - viewport));
    const bool show = content > viewport && !atBottom();
    m_jump->setVisible(show);
    m_jump->move(isRightToLeft() ? kPad : width() - kPad - m_jump->width(), height() - kPad - m_jump->height());
}

void FaceToFacePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateJump();
}

void FaceToFacePanel::wheelEvent(QWheelEvent *event)
{
    // The upper panel is turned over: its wheel runs the other way for its reader.
    const int step = event->angleDelta().y() / 2;
    // One wheel notch, usually 120, changes the offset by 60; the updateJump call brings an
    // overshoot back into range.
    m_offset += m_mine ? step : -step;
    updateJump();
    update();
}

void FaceToFacePanel::paintEvent(QPaintEvent *)
{
    const VexoColors &colors = vexo(this);
    const S s = windowTexts(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_mine) {
        // A point (x, y) now lands at (width - x, height - y), so everything below is written as
        // if the panel stood upright.
        painter.translate(width(), height());
        painter.rotate(180);
    }
    const bool rtl = isRightToLeft();
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), colors.backgroundSurface.toQColor());

    // Header: a dot and the panel's language, then a divider.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_mine ? colors.actionAccent.toQColor() : colors.textTertiary.toQColor());
    const int dotX = rtl ? w - kPad - 8 : kPad;
    painter.drawEllipse(QRect(dotX, kHeader / 2 - 4, 8, 8));
    const VexoTypeScale &type = vexoType(this);
    painter.setFont(type.uiLabel().toFont());
    painter.setPen(colors.textPrimary.toQColor());
    const QRect headerText = rtl ? QRect(kPad, 0, w - 2 * kPad - 16, kHeader) : QRect(kPad + 16, 0, w - 2 * kPad - 16, kHeader);
    painter.drawText(headerText, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_language.localizedLabel(s));
    painter.setPen(colors.borderDefault.toQColor());
    painter.drawLine(kPad, kHeader, w - kPad, kHeader);

    const QRect body(kPad, kHeader + 8, w - 2 * kPad, h - kHeader - 8 - kPad);
    // Keeps a row scrolled partly out from painting over the header.
    painter.setClipRect(body);
    if (!m_rows || m_rows->isEmpty()) {
        painter.setFont(font());
        painter.setPen(colors.textTertiary.toQColor());
        painter.drawText(body, Qt::AlignCenter | Qt::TextWordWrap,
            m_mine ? s.translationPlaceholderSource() : s.translationPlaceholderTarget());
        return;
    }
    // From the newest row upwards, so only rows on screen are laid out and painted.
    int bottom = body.bottom() + m_offset;
    // Absolute: the rectangles are already placed for the direction.
    const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QFont badgeFont = type.supportingMicro().toFont();
    // At height 400 body.bottom() is 383; with offset 0 and texts 20 high the newest row's top is
    // 383 - 20 - 18 - 4 = 341 and the next row ends at 327. The loop stops once a row would lie
    // wholly above the body.
    for (qsizetype i = m_rows->size() - 1; i >= 0 && bottom > body.top(); --i) {
        const auto [badge, text] = rowContent((*m_rows)[i], m_language, s);
        const int th = textHeight(text, font(), body.width());
        const int top = bottom - th - kBadgeHeight - 4;
        // Rows still below the body are measured, since their heights place the older ones, but
        // not painted.
        if (top < body.bottom()) {
            const bool last = i == m_rows->size() - 1;
            painter.setFont(badgeFont);
            const int bw = QFontMetrics(badgeFont).horizontalAdvance(badge) + 12;
            const QRect badgeRect(rtl ? body.right() - bw : body.left(), top, bw, kBadgeHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.backgroundSubtle.toQColor());
            painter.drawRoundedRect(badgeRect, 6, 6);
            painter.setPen(colors.textSecondary.toQColor());
            painter.drawText(badgeRect, Qt::AlignCenter, badge);
            painter.setFont(font());
            QColor ink = last ? colors.textPrimary.toQColor() : colors.textSecondary.toQColor();
            if (!last)
                ink.setAlphaF(0.55);
            painter.setPen(ink);
            // An utterance reads in its own letters' direction at the panel's start edge: an
            // English line in an Arabic window keeps its stop and brackets where they belong.
            const Qt::LayoutDirection surrounding = painter.layoutDirection();
            painter.setLayoutDirection(textReadingDirection(text).value_or(surrounding));
            painter.drawText(QRect(body.left(), top + kBadgeHeight + 4, body.width(), th), side | Qt::TextWordWrap, text);
            // Put back before the next row's badge is drawn.
            painter.setLayoutDirection(surrounding);
        }
        bottom = top - kRowGap;
    }
}

} // namespace vexo
