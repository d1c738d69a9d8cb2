/*
 * Places its parts by hand, without a QLayout: a main column with a corner widget and a footer,
 * and past a vertical divider a side column with a floating panel. The setters store a part
 * through adopt and call relayout only when something changed; relayout asks
 * MeetingDesktopGridLayout for the widths, sets the geometries and leaves two divider rectangles
 * for paintEvent. The arithmetic runs left to right in logical coordinates, and visual turns each
 * result into mirrored whole pixels at the last step. Resizing, showing, layout requests, theme
 * and direction changes all lead back to relayout.
 */
#include "widgets/record/meeting_record_desktop_grid.h"

#include "theme/vexo_theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace vexo {

MeetingRecordDesktopGrid::MeetingRecordDesktopGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingRecordGrid"));
    VexoThemeScope::follow(this, [this] {
        relayout();
        update(); // the dividers take the theme's border colour
    });
}

bool MeetingRecordDesktopGrid::adopt(QPointer<QWidget> &slot, QWidget *widget)
{
    if (slot == widget)
        return false;
    if (slot)
        slot->hide();
    slot = widget;
    if (widget) {
        // setParent hides the widget it moves, so show has to follow; it also brings back a part
        // hidden by an earlier swap.
        widget->setParent(this);
        widget->show();
    }
    return true;
}

void MeetingRecordDesktopGrid::setMain(QWidget *main)
{
    if (adopt(m_main, main))
        relayout();
}

void MeetingRecordDesktopGrid::setSide(QWidget *side, bool sideIsInterpret)
{
    const bool interpret = side && sideIsInterpret;
    const bool kindChanged = interpret != m_sideIsInterpret;
    m_sideIsInterpret = interpret;
    // adopt must stay the left operand: behind a true kindChanged it would be skipped and the new
    // side never stored.
    if (adopt(m_side, side) || kindChanged)
        relayout();
}

void MeetingRecordDesktopGrid::setFloating(QWidget *floating)
{
    // adopt has just shown the panel; relayout hides it again unless the side is the
    // interpretation column.
    if (adopt(m_floating, floating))
        relayout();
}

void MeetingRecordDesktopGrid::setMainCornerWidget(QWidget *corner)
{
    if (adopt(m_corner, corner))
        relayout();
}

void MeetingRecordDesktopGrid::setMainFooter(QWidget *footer)
{
    if (adopt(m_footer, footer))
        relayout();
}

double MeetingRecordDesktopGrid::endInset() const
{
    return vexoFoundation(this).spaceSectionDefault - m_layout.rightMarginBorrow;
}

QRect MeetingRecordDesktopGrid::visual(const QRectF &logical) const
{
    // toAlignedRect rounds outwards, so a fractional slot loses no pixel. In a right-to-left grid
    // 1000 wide, a slot at x 24 and 600 wide lands at x 376 (1000 - 24 - 600).
    return QStyle::visualRect(layoutDirection(), rect(), logical.toAlignedRect());
}

void MeetingRecordDesktopGrid::relayout()
{
    const VexoFoundation &tokens = vexoFoundation(this);
    const bool hasSide = bool(m_side);
    const double start = tokens.spaceSectionDefault;
    // Worked out ahead of resolve, which needs the width left between both margins; m_layout still
    // holds the previous result here.
    const double end = tokens.spaceSectionDefault - MeetingDesktopGridLayout::shellRightMarginBorrow(tokens, hasSide, m_sideIsInterpret);
    m_layout = MeetingDesktopGridLayout::resolve(tokens, hasSide, m_sideIsInterpret, width() - start - end);
    const double top = tokens.spaceStackRelated;
    const double height = std::max(0.0, this->height() - top);
    const QRectF dividerBefore = m_divider;
    const QRectF footerDividerBefore = m_footerDivider;
    QRectF mainSlot(start, top, m_layout.mainColumnWidth, height);
    m_footerDivider = {};
    if (m_footer) {
        // Below the column: a gap, a divider reaching into the start margin, the footer, and under
        // it the bottom inset the floating word panel keeps too, so both end on one line.
        const int footerWidth = int(m_layout.mainColumnWidth);
        const int footerHeight = m_footer->hasHeightForWidth() ? m_footer->heightForWidth(footerWidth) : m_footer->sizeHint().height();
        const double reserved = tokens.spaceStackRelated + 1 + footerHeight + tokens.spaceInsetControl;
        // With a gap of 8, a footer of 40 and an inset of 12, 61 is reserved: a height of 500
        // leaves the main part 439, the divider starts at 447 and the footer fills 448 to 488,
        // counted from top. When the space is too short the main part shrinks to 0 and the footer
        // keeps its height.
        mainSlot.setHeight(std::max(0.0, height - reserved));
        const double extendStart = tokens.spaceSectionDefault - tokens.spaceInsetCard;
        m_footerDivider = QRectF(start - extendStart, mainSlot.bottom() + tokens.spaceStackRelated,
                                 m_layout.mainColumnWidth + extendStart, 1);
        m_footer->setGeometry(visual(QRectF(start, m_footerDivider.bottom(), footerWidth, footerHeight)));
        m_footer->raise();
    }
    if (m_main) {
        m_main->setGeometry(visual(mainSlot.adjusted(-m_layout.mainOutsetStart, 0, m_layout.mainOutsetEnd, 0)));
        m_main->raise();
    }
    if (m_corner) {
        const QSize size = m_corner->sizeHint();
        const QRectF corner(mainSlot.right() - tokens.spacePageGutter - size.width(),
                            mainSlot.bottom() - (tokens.spacePageGutter - tokens.spaceStackRelated) - size.height(), size.width(),
                            size.height());
        m_corner->setGeometry(visual(corner));
        m_corner->raise();
    }
    m_divider = {};
    if (m_side) {
        m_divider = QRectF(mainSlot.right(), 0, 1, this->height());
        const QRectF sideSlot(m_divider.right() + tokens.spaceSectionDefault, top, MeetingDesktopGridLayout::interpretWidth(tokens),
                              height);
        m_side->setGeometry(visual(sideSlot.adjusted(0, 0, m_layout.sideOutsetEnd, 0)));
        if (m_floating && m_sideIsInterpret) {
            // Its contents cover the overlay; its margins (room for a shadow) lie around it.
            const QMargins around = m_floating->contentsMargins();
            // The margins are added after mirroring because QMargins names physical sides; added
            // before, a lopsided shadow margin would end up on the wrong side in right-to-left
            // text.
            m_floating->setGeometry(visual(sideSlot.adjusted(0, 0, 0, -tokens.spaceInsetControl)).marginsAdded(around));
            m_floating->show();
            m_floating->raise();
        } else if (m_floating) {
            m_floating->hide(); // it floats over the interpretation column only
        }
    } else if (m_floating) {
        m_floating->hide();
    }
    // The grid paints only the dividers; the parts repaint themselves when they move.
    if (m_divider != dividerBefore || m_footerDivider != footerDividerBefore)
        update();
}

bool MeetingRecordDesktopGrid::event(QEvent *event)
{
    // A part's wanted size changed (the footer grew a line, the corner button another label).
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void MeetingRecordDesktopGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void MeetingRecordDesktopGrid::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hidden, it heard of no part's new size.
    relayout();
}

void MeetingRecordDesktopGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        relayout();
}

void MeetingRecordDesktopGrid::paintEvent(QPaintEvent *)
{
    if (m_divider.isEmpty() && m_footerDivider.isEmpty())
        return;
    QPainter p(this);
    // Both rectangles are kept in logical coordinates, so they must pass through visual here to
    // meet the mirrored parts.
    for (const QRectF &line : {m_divider, m_footerDivider}) {
        if (!line.isEmpty())
            p.fillRect(visual(line), vexo(this).borderDefault.toQColor());
    }
}

} // namespace vexo
