/*
 * Puts the transcript list in a column and floats a painted pill over it while a selection is
 * held. The controller's changed() and the column's own resize both run syncAnchor, which turns
 * the window anchor into column coordinates and then has placeToolbar choose the spot and show or
 * hide the pill. Releasing the left button on the pill calls the callback handed in at
 * construction. The pill's widget is larger than the pill by a shadow margin on each side, which
 * sizing, painting and placing all count in.
 */
#include "widgets/record/meeting_desktop_transcript_column.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"
#include "widgets/record/meeting_transcript_line_painter.h"
#include "widgets/record/meeting_transcript_list_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr int kToolbarIcon = 16;
constexpr int kToolbarPadX = 12;
constexpr int kToolbarHeight = 32;
constexpr int kToolbarShadow = 6;

} // namespace

MeetingDesktopSelectionToolbar::MeetingDesktopSelectionToolbar(std::function<void()> onInterpret, QWidget *parent)
    : QWidget(parent), m_onInterpret(std::move(onInterpret))
{
    setObjectName(QStringLiteral("meetingSelectionToolbar"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The width depends on the label, so new texts need a resize as well as a repaint.
    bindWindowTexts(this, [this](const S &s) {
        m_label = s.meetingWordInterpret();
        setAccessibleName(m_label);
        resize(sizeHint());
        update();
    });
}

QSize MeetingDesktopSelectionToolbar::sizeHint() const
{
    const QFont font = vexoType(this).bodyDefault().toFont();
    const int text = QFontMetrics(font).horizontalAdvance(m_label);
    // A label 60 px wide gives 12 + 24 + 16 + 6 + 60 = 118 by 12 + 32 = 44.
    return {2 * kToolbarShadow + 2 * kToolbarPadX + kToolbarIcon + 6 + text, 2 * kToolbarShadow + kToolbarHeight};
}

void MeetingDesktopSelectionToolbar::trigger()
{
    if (m_onInterpret)
        m_onInterpret();
}

void MeetingDesktopSelectionToolbar::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(kToolbarShadow, kToolbarShadow, -kToolbarShadow, -kToolbarShadow);
    QColor shadow = c.textPrimary.toQColor();
    // Three faint shapes, grown by 6, 4 and 2 px and set 2 px lower, overlap into a shadow that is
    // darkest next to the pill. The radius grows along, which keeps the outlines parallel.
    for (int i = kToolbarShadow; i > 0; i -= 2) {
        shadow.setAlphaF(0.025f);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(pill.adjusted(-i, -i + 2, i, i + 2), pill.height() / 2 + i, pill.height() / 2 + i);
    }
    p.setBrush(m_hovered ? c.backgroundSubtle.toQColor() : c.backgroundSurface.toQColor());
    p.setPen(QPen(c.borderSubtle.toQColor(), 1));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // Laid out left to right and mirrored in right-to-left text, where the icon leads at the right.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors around the widget's middle: at a width of 118, an icon spanning 18 to 34 lands on 84
    // to 100.
    const auto visual = [this, rtl](const QRectF &logical) {
        return rtl ? QRectF(width() - logical.right(), logical.top(), logical.width(), logical.height()) : logical;
    };
    const QRectF icon = visual(QRectF(pill.left() + kToolbarPadX, pill.center().y() - kToolbarIcon / 2.0, kToolbarIcon, kToolbarIcon));
    meetingPaintIcon(p, this, QStringLiteral("search"), icon, c.textPrimary.toQColor());
    p.setFont(vexoType(this).bodyDefault().toFont());
    p.setPen(c.textPrimary.toQColor());
    p.setLayoutDirection(layoutDirection());
    const double textLeft = pill.left() + kToolbarPadX + kToolbarIcon + 6;
    // The side is already chosen from rtl here; without AlignAbsolute Qt would swap left and right
    // once more.
    p.drawText(visual(QRectF(textLeft, pill.top(), pill.right() - textLeft, pill.height())),
               (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter, m_label);
}

void MeetingDesktopSelectionToolbar::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so dragging off the pill cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        trigger();
}

void MeetingDesktopSelectionToolbar::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void MeetingDesktopSelectionToolbar::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

MeetingDesktopTranscriptColumn::MeetingDesktopTranscriptColumn(MeetingTranscriptListView *list,
                                                               MeetingDesktopSelectionToolbarController *controller,
                                                               std::function<void()> onInterpret, QWidget *parent)
    : QWidget(parent), m_list(list), m_controller(controller),
      m_toolbar(new MeetingDesktopSelectionToolbar(std::move(onInterpret), this)) // owned by the column
{
    setObjectName(QStringLiteral("meetingTranscriptColumn"));
    auto *layout = new QVBoxLayout(this); // owned by the column
    layout->setContentsMargins(0, 0, 0, 0);
    list->setParent(this);
    layout->addWidget(list);
    m_toolbar->hide();
    // The list was reparented after the toolbar was made and would otherwise be stacked above it.
    m_toolbar->raise();
    if (controller)
        connect(controller, &MeetingDesktopSelectionToolbarController::changed, this, &MeetingDesktopTranscriptColumn::syncAnchor);
    // The controller may already hold a selection, for which no changed() will come.
    syncAnchor();
}

QPoint MeetingDesktopTranscriptColumn::toolbarPosition(QPointF localAnchor, QSize toolbar, int columnWidth, double insetCard,
                                                       double pageGutter)
{
    // The outer max keeps the upper limit from falling below the lower one, which std::clamp
    // requires. With an inset of 16 and a gutter of 24, a 600 px column allows a left of up to
    // 436, while a 150 px one would give -14 and is held at 16.
    const double maxLeft = std::max(insetCard, columnWidth - pageGutter - kToolbarRoom);
    const double left = std::clamp(localAnchor.x(), insetCard, maxLeft);
    return QPointF(left, localAnchor.y() - toolbar.height()).toPoint();
}

QPoint MeetingDesktopTranscriptColumn::toolbarPlacement(QPointF localAnchor, double selectionTop, bool endIsClear, QSize toolbar,
                                                        int columnWidth, double insetCard, double pageGutter)
{
    const QPoint atEnd = toolbarPosition(localAnchor, toolbar, columnWidth, insetCard, pageGutter);
    // Pulled in from the right edge, the toolbar would lie over the selection's own end.
    const bool pulledIn = atEnd.x() < localAnchor.x() - 0.5;
    if (endIsClear && !pulledIn)
        return atEnd;
    const QPoint above = toolbarPosition({localAnchor.x(), selectionTop}, toolbar, columnWidth, insetCard, pageGutter);
    // A first line at y 20 leaves no room for a 32 px pill, whose top would be at -12, so it goes
    // back to the end.
    return above.y() >= 0 ? above : atEnd;
}

void MeetingDesktopTranscriptColumn::syncAnchor()
{
    std::optional<MeetingDesktopSelectionToolbarState> state;
    // A controller destroyed meanwhile reads as null here and is treated as no selection.
    if (m_controller)
        state = m_controller->state();
    if (!state) {
        m_localAnchor.reset();
    } else if (window()) {
        // The column and the list share the window, so the conversion always succeeds once shown.
        const QPoint toColumn = mapFrom(window(), QPoint(0, 0));
        // For a column at (200, 80) in the window the offset is (-200, -80), so a window anchor of
        // (500, 300) becomes (300, 220).
        m_localAnchor = state->globalAnchor + toColumn;
        m_localSelectionTop = state->selectionTop + toColumn.y();
        m_endIsClear = state->endIsClear;
    }
    placeToolbar();
}

void MeetingDesktopTranscriptColumn::placeToolbar()
{
    if (!m_localAnchor) {
        m_toolbar->hide();
        return;
    }
    const VexoSpaceMetrics space = vexoSpace(this);
    const QSize size = m_toolbar->sizeHint();
    m_toolbar->resize(size);
    // The painted pill sits inside the shadow margin: the margin is not counted as toolbar.
    const QPoint pill = toolbarPlacement(*m_localAnchor, m_localSelectionTop, m_endIsClear,
                                         size - QSize(2 * kToolbarShadow, 2 * kToolbarShadow), width(), space.insetCard(),
                                         space.pageGutter());
    // Moved back by the margin so that the pill, not the widget's corner, lands on the chosen
    // point.
    m_toolbar->move(pill - QPoint(kToolbarShadow, kToolbarShadow));
    m_toolbar->show();
    m_toolbar->raise();
}

void MeetingDesktopTranscriptColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The right limit for the toolbar depends on the column's width.
    syncAnchor();
}

} // namespace vexo
