/*
 * Draws two floating pieces of the recording screen, which share one soft shadow routine and one
 * shadow margin. The host places its panel through a single function, run by both the entrance
 * animation and resizing, so position, opacity and shadow all follow one progress value. The flag
 * button's wrapper takes its state from outside, keeps the tap action itself, and paints a cached
 * shadow and disc behind the real button.
 */
#include "widgets/record/meeting_word_interpret_floating_host.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace vexo {

namespace {

constexpr int kFabShadow = 6;

// Three translucent layers, with i at 6, 4 and 2, lie on top of each other, so the shadow is
// densest near the shape. Each is shifted 2 px down: for i = 6 it reaches 4 px above the shape, 6
// px to the sides and 8 px below. The corner radius grows by i too, which keeps the layers'
// corners concentric.
void paintSoftShadow(QPainter &p, const QRectF &shape, double radius, const QColor &base)
{
    QColor shadow = base;
    for (int i = kFabShadow; i > 0; i -= 2) {
        shadow.setAlphaF(0.03f);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(shape.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
    }
}

} // namespace

MeetingWordInterpretFloatingHost::MeetingWordInterpretFloatingHost(MeetingWordInterpretPanel *panel, QWidget *parent)
    : QWidget(parent), m_panel(panel)
{
    setObjectName(QStringLiteral("meetingWordPanelHost"));
    // The card fills the contents; the margins around it are the shadow's, outside the overlay.
    setContentsMargins(kFabShadow, kFabShadow, kFabShadow, kFabShadow);
    panel->setParent(this);
    auto *opacity = new QGraphicsOpacityEffect; // the panel owns it from the next line on
    panel->setGraphicsEffect(opacity);
    // Starts fully transparent, so the panel does not flash at its final strength before the first
    // animation step.
    opacity->setOpacity(0);
}

void MeetingWordInterpretFloatingHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange sets the flag and returns its former value, so hiding and showing the host
    // again leaves the progress where it was.
    if (std::exchange(m_entered, true))
        return;
    auto *animation = new QVariantAnimation(this); // deletes itself when done
    m_animation = animation;
    animation->setDuration(kEntranceMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_t = value.toDouble();
        place();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MeetingWordInterpretFloatingHost::place()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = contentsRect();
    // The offset shrinks as progress grows: at 0.5 the panel sits 8 px sideways and 14 px below
    // its resting place, at 1 exactly in the contents rect. Right-to-left layouts flip the
    // sideways part, so it still comes from the end side.
    const int dx = int(16 * (1 - m_t)) * (rtl ? -1 : 1);
    const int dy = int(28 * (1 - m_t));
    m_panel->setGeometry(inner.translated(dx, dy));
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect()))
        effect->setOpacity(m_t);
    update();
}

void MeetingWordInterpretFloatingHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize during the entrance keeps the progress reached so far and only moves the panel into
    // the new contents rect.
    place();
}

void MeetingWordInterpretFloatingHost::paintEvent(QPaintEvent *)
{
    if (m_t <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow fades with the panel and uses its current geometry, so the two do not drift apart
    // while sliding.
    p.setOpacity(m_t);
    paintSoftShadow(p, m_panel->geometry(), vexoShape(this).containerCard(), vexo(this).textPrimary.toQColor());
}

MeetingMarkFab::MeetingMarkFab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("meetingMarkFab"));
    VexoIconButton::Options options;
    options.size = VexoControlSize::lg;
    auto *button = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("flag")), windowTexts(this).meetingMarkMoment(), {}, options,
                                      this); // owned by the fab
    button->setObjectName(QStringLiteral("meeting-record-mark"));
    m_button = button;
    // The cast relies on the constructor having stored a VexoIconButton in m_button; setState
    // depends on this as well.
    bindWindowTexts(this, [this](const S &s) { static_cast<VexoIconButton *>(m_button)->setSemanticLabel(s.meetingMarkMoment()); });
}

void MeetingMarkFab::setState(bool marked, std::function<void()> onTap)
{
    // The page hands its state on every rebuild: only a change repaints.
    const bool changed = marked != m_marked || bool(onTap) != bool(m_onTap);
    m_marked = marked;
    m_onTap = std::move(onTap);
    auto *button = static_cast<VexoIconButton *>(m_button);
    VexoIconButton::Options options;
    options.size = VexoControlSize::lg;
    options.selected = marked;
    button->setOptions(options);
    // The button gets a wrapper that reads m_onTap at press time, not the action itself. Without
    // an action it gets an empty function and is disabled below.
    button->setOnPressed(m_onTap ? std::function<void()>([this] {
        if (m_onTap)
            m_onTap();
    })
                                 : std::function<void()>());
    button->setEnabledFlag(bool(m_onTap));
    if (changed)
        update();
}

QSize MeetingMarkFab::sizeHint() const
{
    const QSize inner = m_button->sizeHint();
    // The disc is square around the button's longer side: a 40 by 36 button gives 48, and 60 once
    // the shadow margin is added on both sides.
    const int side = std::max(inner.width(), inner.height()) + 8;
    return {side + 2 * kFabShadow, side + 2 * kFabShadow};
}

void MeetingMarkFab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize inner = m_button->sizeHint();
    m_button->setGeometry(QRect(QPoint((width() - inner.width()) / 2, (height() - inner.height()) / 2), inner));
}

void MeetingMarkFab::paintEvent(QPaintEvent *)
{
    // The button floats over the transcript and is repainted with every frame of its scroll:
    // the shadow and the disc are drawn once per size, pixel ratio and colours.
    const qreal dpr = devicePixelRatioF();
    const QColor shadow = vexo(this).textPrimary.toQColor();
    const QColor surface = vexo(this).backgroundSurface.toQColor();
    const std::pair<QRgb, QRgb> colors{shadow.rgba(), surface.rgba()};
    // The face is redrawn when any input of the drawing differs: size, pixel ratio, or either
    // colour. The pixmap holds physical pixels, so a 60 px widget at ratio 1.5 gets 90 px, and its
    // device-independent size compares equal to 60 again.
    if (m_face.isNull() || m_face.deviceIndependentSize() != QSizeF(size()) || m_face.devicePixelRatio() != dpr
        || m_faceColors != colors) {
        m_face = QPixmap((QSizeF(size()) * dpr).toSize());
        m_face.setDevicePixelRatio(dpr);
        m_face.fill(Qt::transparent);
        QPainter face(&m_face);
        face.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(rect()).adjusted(kFabShadow, kFabShadow, -kFabShadow, -kFabShadow);
        paintSoftShadow(face, circle, circle.height() / 2, shadow);
        face.setPen(Qt::NoPen);
        face.setBrush(surface);
        face.drawEllipse(circle);
        m_faceColors = colors;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_face);
}

} // namespace vexo
