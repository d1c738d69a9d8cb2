/*
 * Draws a row of equal tabs that scrolls sideways when the tabs do not fit, and glides the raised
 * look from one chosen tab to the next. The strip aims the motion at its chosen tab while it is
 * built, and each button then asks the motion how raised it is whenever it paints. Every step of
 * the glide emits a signal that only repaints the buttons. Widths travel the other way: the
 * scroller reports its new width on resize, the strip sets the tab widths from it, and the chosen
 * tab is scrolled into view afterwards.
 */
#include "widgets/calendar/calendar_entry_kind_tabs.h"

#include "widgets/base/vexo_button.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

constexpr int kTrackHeight = 38;

// A tab of the strip: the chosen one is a raised surface with a primary, semibold label; the
// others are bare with a secondary, regular label. In between while the choice glides. No hover
// or press tint.
class KindTabButton : public VexoButton
{
public:
    // The button keeps no animation state: it calls raised again on every paint, so a plain
    // update() is enough to show a new step.
    KindTabButton(const QString &label, std::function<void()> onPressed, std::function<double()> raised, int height,
                  QWidget *parent)
        : VexoButton(label, std::move(onPressed),
                     {.variant = VexoButtonVariant::ghost,
                      .size = VexoControlSize::xs,
                      .textVariant = VexoTextVariant::caption,
                      .height = height},
                     parent),
          m_raised(std::move(raised))
    {
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override
    {
        const double raised = std::clamp(m_raised(), 0.0, 1.0);
        const VexoColors &colors = vexo::vexo(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = vexoShape(this).detail();
        // Leaves one pixel at each side and two at the bottom for the shadow, which is drawn
        // outside the box but cannot leave the widget.
        const QRectF box = QRectF(rect()).adjusted(1, 0, -1, -2);
        if (raised > 0) {
            // A soft shadow one pixel down, three across its blur, at 8 % of the primary text.
            QColor shade = colors.textPrimary.toQColor();
            painter.setPen(Qt::NoPen);
            // Three stacked rings, grown by 1.5, 1 and 0.5 px, stand in for a blur. Each carries a
            // third of the opacity, so the outer edge gets about 2.7 % and the area under all
            // three nearly 8 %.
            for (int ring = 3; ring >= 1; --ring) {
                shade.setAlphaF(0.08 / 3.0 * raised);
                painter.setBrush(shade);
                const double grow = ring / 2.0;
                painter.drawRoundedRect(box.translated(0, 1).adjusted(-grow, -grow, grow, grow), radius + grow,
                                        radius + grow);
            }
            QColor surface = colors.backgroundSurface.toQColor();
            // Scales the colour's own alpha instead of replacing it, so a translucent surface
            // stays translucent when fully raised.
            surface.setAlphaF(surface.alphaF() * raised);
            painter.setBrush(surface);
            painter.drawRoundedRect(box, radius, radius);
        }
        VexoTextStyle style = vexoType(this).forVariant(textVariantName(VexoTextVariant::caption));
        // Were regular 400 and semibold 600, a tab raised 0.3 would come to 460 and be drawn at
        // 500.
        const int regular = textWeightValue(VexoTextWeight::regular);
        const int semibold = textWeightValue(VexoTextWeight::semibold);
        // Weights step by hundreds, as a text style's weight does between two styles.
        style.fontWeight = int(std::lround((regular + (semibold - regular) * raised) / 100.0)) * 100;
        const QFont font = style.toFont();
        painter.setFont(font);
        painter.setPen(lerpColor(colors.textSecondary.toQColor(), colors.textPrimary.toQColor(), raised));
        painter.setLayoutDirection(layoutDirection());
        const QRect text = box.toRect().adjusted(2, 0, -2, 0);
        painter.drawText(text, Qt::AlignCenter, QFontMetrics(font).elidedText(label(), Qt::ElideRight, text.width()));
    }

private:
    static QColor lerpColor(const QColor &from, const QColor &to, double t)
    {
        return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                                float(from.greenF() + (to.greenF() - from.greenF()) * t),
                                float(from.blueF() + (to.blueF() - from.blueF()) * t),
                                float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
    }

    std::function<double()> m_raised;
};

} // namespace

HorizontalTabsScrollView::HorizontalTabsScrollView(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("calendar-entry-type-tabs-scroller"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // The width is ignored so that a long row never widens the layout around it; the height stays
    // at the hint, which is the row's own.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize HorizontalTabsScrollView::sizeHint() const { return {0, widget() ? widget()->sizeHint().height() : 0}; }

// Not ensureWidgetVisible: it counts the bar from the left, and right to left the bar starts at
// the row's right end, so it hid the tab.
void HorizontalTabsScrollView::reveal(const QWidget *tab)
{
    if (!tab || !widget())
        return;
    const int view = viewport()->width();
    const QRect shown(tab->mapTo(widget(), QPoint(0, 0)), tab->size());
    // The row's x is zero or negative once it is wider than the view, so its negation is the first
    // visible pixel, counted from the left in both text directions.
    int left = -widget()->x();
    // In a 200 px view, a tab covering 228 to 303 gives left = 303 - 200 + 1 = 104, so 104 to 303
    // is shown.
    if (shown.right() >= left + view)
        left = shown.right() - view + 1;
    // Checked last, so a tab wider than the view shows its left edge.
    if (shown.left() < left)
        left = shown.left();
    QScrollBar *bar = horizontalScrollBar();
    // Right to left, bar value 0 shows the row's right end. For a 456 px row in a 200 px view,
    // left = 104 becomes 456 - 200 - 104 = 152.
    bar->setValue(isRightToLeft() ? widget()->width() - view - left : left);
}

void HorizontalTabsScrollView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement wins, so a plain vertical wheel scrolls the row too.
    const int step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(std::clamp(bar->value() - step, bar->minimum(), bar->maximum()));
    // Accepted even at either end of the row, so the wheel does not go on to scroll whatever lies
    // around the strip.
    event->accept();
}

void HorizontalTabsScrollView::resizeEvent(QResizeEvent *event)
{
    // Runs before the base class, which sizes the row and the bar's range from the row's minimum
    // width; the callback may have just changed that.
    if (m_onWidthChanged)
        m_onWidthChanged(viewport()->width());
    QScrollArea::resizeEvent(event);
}

CalendarEntryKindTabsMotion::CalendarEntryKindTabsMotion(QObject *parent) : QObject(parent)
{
    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Moves each tab from where it stood at the start of the glide: halfway through the eased
        // value, one that began at 1 and is no longer chosen stands at 0.5. m_from and m_shown
        // must keep the same length, which aim() ensures.
        for (qsizetype index = 0; index < m_shown.size(); ++index) {
            const double target = index == m_chosen ? 1.0 : 0.0;
            m_shown[index] = m_from[index] + (target - m_from[index]) * t;
        }
        emit moved();
    });
}

void CalendarEntryKindTabsMotion::aim(qsizetype count, qsizetype chosen)
{
    if (m_aimed && m_shown.size() == count) {
        if (chosen == m_chosen)
            return;
        m_chosen = chosen;
        // Starting from the values now on screen keeps a choice made mid-glide from jumping.
        m_from = m_shown;
        // start() does nothing on an animation that is already running, so it has to be stopped
        // first to begin again at 0.
        m_animation.stop();
        m_animation.start();
        return;
    }
    m_aimed = true;
    // A glide still running would otherwise go on writing over the values set below.
    m_animation.stop();
    m_chosen = chosen;
    m_shown = QList<double>(count, 0.0);
    // With -1 or another index out of range, all tabs stay bare.
    if (chosen >= 0 && chosen < count)
        m_shown[chosen] = 1.0;
    m_from = m_shown;
    emit moved();
}

double CalendarEntryKindTabsMotion::raised(qsizetype index) const
{
    return index >= 0 && index < m_shown.size() ? m_shown[index] : 0.0;
}

int CalendarEntryKindTabStrip::tabWidth(int trackWidth, qsizetype count)
{
    if (count <= 0)
        return 0;
    // Six tabs need 456 px, so in a 400 px track each takes 76 and the row scrolls. Five need 380,
    // so each takes 400 / 5 = 80. Division rounds down, which can leave a few pixels over.
    if (kMinTabWidth * count > trackWidth)
        return kMinTabWidth;
    return int(trackWidth / count);
}

CalendarEntryKindTabStrip::CalendarEntryKindTabStrip(const QList<Tab> &tabs,
                                                     std::function<void(qsizetype index)> onPressed, QWidget *parent,
                                                     CalendarEntryKindTabsMotion *motion)
    : VexoSurface({.variant = VexoSurfaceVariant::subtle,
                   .padding = QMargins() + rounded(vexoSpace(parent ? parent : this).inlineTight()),
                   .radius = vexoShape(parent ? parent : this).detail()},
                  parent),
      m_motion(motion)
{
    setObjectName(QStringLiteral("calendar-entry-type-tabs"));
    setFixedHeight(kTrackHeight);
    const int tabHeight = kTrackHeight - 2 * rounded(vexoSpace(parent ? parent : this).inlineTight());
    m_scroller = new HorizontalTabsScrollView(this);
    m_row = new QWidget(m_scroller);
    m_row->setAutoFillBackground(false);
    auto *line = new QHBoxLayout(m_row); // owned by m_row
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // Stays -1 when no tab is selected; if several are, the last one counts, as it does for
    // m_selected below.
    qsizetype chosen = -1;
    for (qsizetype index = 0; index < tabs.size(); ++index)
        if (tabs[index].selected)
            chosen = index;
    // Aimed before the buttons exist, so their first paint already finds values for this number of
    // tabs.
    if (m_motion)
        m_motion->aim(tabs.size(), chosen);
    for (qsizetype index = 0; index < tabs.size(); ++index) {
        const Tab &tab = tabs[index];
        // chosen is captured as the fallback for a strip without a motion, or one whose motion has
        // been destroyed: m_motion is then null.
        auto raised = [this, index, chosen] { return m_motion ? m_motion->raised(index) : index == chosen ? 1.0 : 0.0; };
        auto *button = new KindTabButton(tab.label, [onPressed, index] {
            if (onPressed)
                onPressed(index);
        }, raised, tabHeight, m_row);
        button->setObjectName(QStringLiteral("calendar-entry-kind-") + tab.keySuffix);
        button->setAccessibleDescription(tab.selected ? QStringLiteral("selected") : QString());
        button->setMinimumWidth(kMinTabWidth);
        // The label's length has no say in the width; a label too long for its tab is elided when
        // painted.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->addWidget(button, 1);
        m_buttons.append(button);
        if (tab.selected)
            m_selected = button;
    }
    m_scroller->setWidget(m_row);
    makeScrollAreaSeeThrough(m_scroller);
    if (m_motion)
        connect(m_motion, &CalendarEntryKindTabsMotion::moved, this, [this] {
            for (VexoButton *button : std::as_const(m_buttons))
                button->update();
        });
    m_scroller->setOnWidthChanged([this](int width) { placeTabs(width); });
    setChild(m_scroller);
}

void CalendarEntryKindTabStrip::placeTabs(int trackWidth)
{
    const int width = tabWidth(trackWidth, m_buttons.size());
    for (VexoButton *button : std::as_const(m_buttons))
        button->setFixedWidth(width);
    // The scroll area fits the row to the view but not below this minimum, and that is what makes
    // it scroll when the tabs need more room.
    m_row->setMinimumWidth(width * int(m_buttons.size()));
    // The chosen tab stays in sight once the row has taken its new widths.
    QTimer::singleShot(0, m_scroller, [this] {
        // Null when no tab is chosen. The timer is bound to the scroller, so it does not fire once
        // that is gone.
        if (m_selected)
            m_scroller->reveal(m_selected);
    });
}

} // namespace vexo
