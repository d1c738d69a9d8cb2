/*
 * Draws a rounded side panel whose width follows an animated progress between 0 and 1. The open
 * flag is the target and progress is what is on screen, so the two differ while the animation
 * runs. Animation steps and theme changes go through applyProgress(), which fixes the widget's
 * width and then masks the content to match. The close button and Escape only report to onClose;
 * the panel moves when the owner calls setOpen().
 */
#include "widgets/base/vexo_drawer.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kDurationMs = 220;

} // namespace

VexoDrawer::VexoDrawer(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_content(new QWidget(this))
{
    VexoAccessibility::setRole(this, QAccessible::Pane);
    setAccessibleName(m_options.title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    const auto space = vexoSpace(parent ? parent : this);

    auto *column = new QVBoxLayout(m_content); // owned by m_content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout(); // owned by column
    header->setContentsMargins(rounded(space.pageGutter()), rounded(space.insetCard()), rounded(space.insetControl()),
                               rounded(space.stackRelated()));
    VexoText::Options titleStyle{VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold};
    titleStyle.maxLines = 1;
    titleStyle.ellipsis = true;
    m_title = new VexoText(m_options.title, titleStyle, m_content);
    VexoIconButton::Options close;
    close.size = VexoControlSize::xs;
    m_close = new VexoIconButton(QStringLiteral("assets/icons/vexo/close.svg"), windowTexts(this).commonClose(), [this] {
        if (m_options.onClose)
            runGuarded("[VexoDrawer]", "close", m_options.onClose);
    }, close, m_content);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    column->addLayout(header);
    if (m_options.child) {
        auto *body = new QVBoxLayout(); // owned by column
        body->setContentsMargins(rounded(space.pageGutter()), 0, rounded(space.pageGutter()),
                                 rounded(space.pageGutter()));
        // Reparenting hands the body to the content widget, so it is hidden, masked and deleted
        // with the rest.
        m_options.child->setParent(m_content);
        body->addWidget(m_options.child);
        column->addLayout(body, 1);
    }

    m_animation.setDuration(kDurationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { applyProgress(v.toDouble()); });
    VexoThemeScope::follow(this, [this] {
        applyProgress(m_progress);
        update();
    });
    m_content->setVisible(m_options.open);
    // The starting state is applied directly, so a drawer created open shows at full width without
    // an animation.
    applyProgress(m_options.open ? 1.0 : 0.0);
}

void VexoDrawer::setOpen(bool open)
{
    if (m_options.open == open)
        return;
    m_options.open = open;
    // The content appears or goes at once; only the width moves.
    m_content->setVisible(open);
    m_animation.stop();
    // Starting from the drawn progress lets a reversal continue without a jump: closing at
    // progress 0.4 with a width of 220 shrinks from 88 pixels. The duration stays the same for the
    // shorter distance.
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(open ? 1.0 : 0.0);
    m_animation.start();
    if (open)
        layoutContent();
    update();
}

int VexoDrawer::boxWidth() const { return rounded(m_options.width * m_progress); }

int VexoDrawer::leftMargin() const { return rounded(vexoSpace(this).stackRelated() * m_progress); }

QSize VexoDrawer::sizeHint() const { return {leftMargin() + boxWidth(), 200}; }
QSize VexoDrawer::minimumSizeHint() const { return {leftMargin() + boxWidth(), 0}; }

void VexoDrawer::applyProgress(double progress)
{
    m_progress = progress;
    // Margin and box are rounded separately and both reach zero at progress 0, so a closed drawer
    // takes no width.
    setFixedWidth(leftMargin() + boxWidth());
    layoutContent();
    update();
}

void VexoDrawer::layoutContent()
{
    // Always laid out at the full width; the box clips what does not fit yet.
    m_content->setGeometry(leftMargin(), 0, rounded(m_options.width), height());
    const double r = vexoShape(this).controlDefault();
    QPainterPath path;
    // The mask is in the content's own coordinates, which already start after the left margin, so
    // the rectangle begins at 0. At progress 0.5 a 220 wide content stays 220 wide but shows only
    // its first 110 pixels.
    path.addRoundedRect(QRectF(0, 0, boxWidth(), height()), r, r);
    m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VexoDrawer::resizeEvent(QResizeEvent *) { layoutContent(); }

void VexoDrawer::keyPressEvent(QKeyEvent *event)
{
    // Escape is consumed only when the drawer is open and has a callback to tell; otherwise the
    // base class gets the key and can let it reach the parent.
    if (event->key() == Qt::Key_Escape && m_options.open && m_options.onClose) {
        runGuarded("[VexoDrawer]", "close", m_options.onClose);
        return;
    }
    QWidget::keyPressEvent(event);
}

void VexoDrawer::paintEvent(QPaintEvent *)
{
    if (boxWidth() <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VexoColors &c = vexo(this);
    const double r = vexoShape(this).controlDefault();
    const QRectF box(leftMargin(), 0, boxWidth(), height());
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, c.backgroundCanvas.toQColor());
    if (m_options.open) {
        p.setPen(QPen(c.borderDefault.toQColor(), 1.0));
        // Moving in by half a pixel keeps the one-pixel line inside the box.
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
}

} // namespace vexo
