/*
 * Lays a window's content, an offline banner and a toast host over each other without a layout, so
 * stacking and geometry are kept by hand. Changes of the monitor or the suppression holder lead to
 * sync(), which works out whether the banner should show and starts the slide and fade animations
 * only when that answer changes. The slide steps call placeBanner(), the fade steps set the slot's
 * opacity, and the slot is hidden once it has faded out. The banner widget is created on first
 * show and then kept inside its slot.
 */
#include "widgets/base/vexo_connectivity_overlay.h"

#include "common/guarded_call.h"
#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// An upper limit: placeBanner() makes the banner narrower in a window that cannot hold it with its
// insets.
constexpr int kBannerWidth = 600;
constexpr int kSlideMs = 220;
constexpr int kFadeMs = 180;

// A text or icon control of the banner, dimmed while pressed.
class BannerControl : public VexoPressable
{
public:
    // Takes over content, which may come without a parent. The banner passes an empty label here
    // and sets the real one through bindWindowTexts.
    BannerControl(QWidget *content, const QString &label, std::function<void()> onTap, QWidget *parent)
        : VexoPressable(parent)
    {
        setSemanticLabel(label);
        VexoAccessibility::setRole(this, QAccessible::Button);
        setOnTap(std::move(onTap));
        auto *l = new QHBoxLayout(this); // owned by this
        l->setContentsMargins(0, 0, 0, 0);
        content->setParent(this);
        l->addWidget(content);
    }

protected:
    void onPressableStateChanged() override
    {
        // The opacity covers the child text or icon too, so the content needs no pressed state of
        // its own.
        setDrawOpacity(pressed() ? kVexoOpacityPressed : 1.0);
        update();
    }
};

// The warning box with the message, the retry text and the close icon.
class OfflineBanner : public QWidget
{
public:
    // Builds the row without words or colours: bindWindowTexts supplies the texts and restyle()
    // the colours, sizes and spacing, so both can change while the banner exists.
    OfflineBanner(std::function<void()> onRetry, std::function<void()> onClose, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("connectivity_offline_banner"));
        VexoAccessibility::setRole(this, QAccessible::Notification);
        VexoAccessibility::setLiveRegion(this);
        auto *row = new QHBoxLayout(this); // owned by this
        m_icon = new VexoIcon(QStringLiteral("assets/icons/vexo/warning.svg"), this);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
        m_message = new VexoText(QString(), {VexoTextVariant::label, VexoTextTone::primary, VexoTextWeight::regular}, this);
        // An explicit minimum replaces the text's own minimum hint in the layout, so in a narrow
        // window the message gives way before the retry and close controls do.
        m_message->setMinimumWidth(1);
        row->addWidget(m_message, 1);
        // Created without a parent because the BannerControl below takes it over; the member
        // pointer stays for texts and colours.
        m_retryText = new VexoText(QString(), {VexoTextVariant::label, VexoTextTone::primary, VexoTextWeight::semibold,
                                               std::nullopt, std::nullopt, 1},
                                   nullptr);
        auto *retry = new BannerControl(m_retryText, QString(), std::move(onRetry), this);
        retry->setObjectName(QStringLiteral("connectivity_offline_retry"));
        row->addWidget(retry, 0, Qt::AlignVCenter);
        m_closeIcon = new VexoIcon(QStringLiteral("assets/icons/vexo/close.svg"), nullptr);
        auto *close = new BannerControl(m_closeIcon, QString(), std::move(onClose), this);
        close->setObjectName(QStringLiteral("connectivity_offline_close"));
        row->addWidget(close, 0, Qt::AlignVCenter);
        // In the window's language, also after it changes while the banner is up.
        bindWindowTexts(this, [this, retry, close](const S &s) {
            setAccessibleName(s.connectivityOfflineBanner());
            m_message->setText(s.connectivityOfflineBanner());
            m_retryText->setText(s.connectivityRetry());
            retry->setSemanticLabel(s.connectivityRetry());
            close->setSemanticLabel(s.commonClose());
        });
        VexoThemeScope::follow(this, [this] { restyle(); });
        restyle();
    }

    // Resolved again on each call instead of stored, so painting and restyle() both read the theme
    // in force.
    [[nodiscard]] VexoToneColors colors() const { return VexoToneColors::resolve(vexo(this), VexoTone::warning); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VexoToneColors tone = colors();
        // Capped at half the height: a banner 30 px high gets a radius of at most 15, which makes
        // its ends half circles.
        const double r = std::min(vexoShape(this).containerCard(), height() / 2.0);
        QPainterPath path;
        // A 1 px pen is centred on the path, so the half pixel inset keeps the whole border line
        // inside the widget instead of cutting off its outer half.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        p.fillPath(path, tone.background.toQColor());
        p.setPen(QPen(tone.border.toQColor(), 1.0));
        p.drawPath(path);
    }

private:
    // Reads every themed measure and colour afresh; it runs once from the constructor and again
    // through VexoThemeScope::follow.
    void restyle()
    {
        const VexoToneColors tone = colors();
        const int inset = rounded(vexoSpace(this).insetControl());
        const int detail = rounded(vexoShape(this).detail());
        // The cast relies on the constructor having installed a QHBoxLayout on this widget.
        auto *row = static_cast<QHBoxLayout *>(layout());
        row->setContentsMargins(inset, detail, inset, detail);
        row->setSpacing(detail);
        m_icon->setSize(14);
        m_icon->setColor(tone.foreground);
        m_closeIcon->setSize(vexoIconSize(this).inlineSize());
        m_closeIcon->setColor(tone.foreground);
        // The options are copied and put back with only the colour replaced, so each text keeps
        // its variant, weight and line settings.
        for (VexoText *t : {m_message, m_retryText}) {
            VexoText::Options o = t->options();
            o.color = tone.foreground;
            t->setOptions(o);
        }
        update();
    }

    VexoIcon *m_icon;
    VexoText *m_message;
    VexoText *m_retryText;
    VexoIcon *m_closeIcon;
};

} // namespace

// A static function of its four inputs, without widget state. Only offline shows the banner; an
// unknown status, as before a monitor is set, keeps it hidden.
bool VexoConnectivityOverlay::bannerVisibleFor(bool disabled, bool suppressed, NetworkConnectivityStatus status,
                                               bool dismissed)
{
    return !disabled && !suppressed && status == NetworkConnectivityStatus::offline && !dismissed;
}

VexoConnectivityOverlay::VexoConnectivityOverlay(Options options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    setObjectName(QStringLiteral("vexoConnectivityOverlay"));
    VexoOverlayRoot::mark(this);
    // With the banner disabled, the slot, the effect and both animations stay null. Code that
    // touches them has to check m_slot first, as animateBanner(), ensureBanner() and placeBanner()
    // do.
    if (!m_options.disableOfflineBanner) {
        m_slot = new QWidget(this);
        m_slot->setObjectName(QStringLiteral("connectivity_offline_banner_slot"));
        // The banner itself is made as it first shows: its texts would read the font database
        // before the window shows, for a banner most starts never show.
        auto *slotLayout = new QVBoxLayout(m_slot); // owned by the slot
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_fade = new QGraphicsOpacityEffect(m_slot); // owned by the slot through setGraphicsEffect
        m_fade->setOpacity(0);
        m_slot->setGraphicsEffect(m_fade);
        // The slot starts out hidden and lets the pointer through; animateBanner() switches both
        // when the banner shows.
        m_slot->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_slot->hide();

        m_slide = new QVariantAnimation(this); // owned by this
        m_slide->setDuration(kSlideMs);
        m_slide->setEasingCurve(QEasingCurve::OutCubic);
        // The progress is kept in a member because placeBanner() also runs outside the animation,
        // on a resize for example, and must then keep the current offset.
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_slideProgress = v.toDouble();
            placeBanner();
        });
        m_fadeAnimation = new QVariantAnimation(this); // owned by this
        m_fadeAnimation->setDuration(kFadeMs);
        m_fadeAnimation->setEasingCurve(QEasingCurve::Linear);
        connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &v) { m_fade->setOpacity(v.toDouble()); });
        connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
            // Fully transparent: out of the way of the pointer and of keyboard focus.
            if (!m_bannerVisible)
                m_slot->hide();
        });
    }
    m_toastHost = new VexoToastOverlayHost(this); // owned by this; its layer is the topmost child
    // The insets used to place the banner come from the theme, so a theme change moves it.
    VexoThemeScope::follow(this, [this] { placeBanner(); });
}

VexoConnectivityOverlay::~VexoConnectivityOverlay()
{
    // The links are cut here because QObject would drop them only in its own destructor, after the
    // members their callbacks use are gone.
    disconnect(m_monitorLink);
    disconnect(m_suppressionLink);
}

// Passing the current child again does nothing, which keeps it from being deleted. Null removes
// the content and leaves the overlay empty.
void VexoConnectivityOverlay::setChild(QWidget *child)
{
    if (m_child == child)
        return;
    // The QPointer is null if the old child was already destroyed elsewhere, and deleting null
    // does nothing.
    delete m_child.data();
    m_child = child;
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
        // A newly parented widget is stacked on top; lowering it puts the content back under the
        // banner slot and the toasts.
        child->lower();
    }
    // The overlay's size hints are those of the child, so layouts around it have to ask again.
    updateGeometry();
}

QSize VexoConnectivityOverlay::sizeHint() const { return m_child ? m_child->sizeHint() : QWidget::sizeHint(); }

QSize VexoConnectivityOverlay::minimumSizeHint() const
{
    return m_child ? m_child->minimumSizeHint() : QWidget::minimumSizeHint();
}

// The last status is taken from the new monitor, so swapping an offline monitor for an online one
// does not count as a restored network. Null detaches, and the status reads as unknown.
void VexoConnectivityOverlay::setMonitor(ConnectivityMonitor *monitor)
{
    disconnect(m_monitorLink);
    m_monitor = monitor;
    m_lastStatus = monitor ? monitor->status() : NetworkConnectivityStatus::unknown;
    if (monitor)
        m_monitorLink = connect(monitor, &ConnectivityMonitor::changed, this, [this] { onMonitorChanged(); });
    sync();
}

// The holder is shared, so it stays alive while the overlay listens to it. Null ends the
// suppression.
void VexoConnectivityOverlay::setSuppression(std::shared_ptr<StateHolder<bool>> suppression)
{
    disconnect(m_suppressionLink);
    m_suppression = std::move(suppression);
    if (m_suppression)
        m_suppressionLink = connect(m_suppression.get(), &StateHolderBase::changed, this, [this] { sync(); });
    sync();
}

void VexoConnectivityOverlay::setOnNetworkRestored(std::function<void()> onRestored)
{
    m_onRestored = std::move(onRestored);
}

// The previous status is saved and replaced before anything else runs. Only a direct step counts:
// offline to online calls the callback, while offline to unknown to online does not, because the
// previous status is then unknown.
void VexoConnectivityOverlay::onMonitorChanged()
{
    const NetworkConnectivityStatus status = m_monitor ? m_monitor->status() : NetworkConnectivityStatus::unknown;
    const NetworkConnectivityStatus previous = m_lastStatus;
    m_lastStatus = status;
    sync();
    // Only a recovery from offline counts; unknown to online is the normal start-up.
    if (!m_options.disableOfflineBanner && previous == NetworkConnectivityStatus::offline &&
        status == NetworkConnectivityStatus::online && m_onRestored) {
        runGuarded("[Connectivity]", "network restored", m_onRestored);
    }
}

// Repeated signals with the same outcome stop at the comparison, so a running animation is not
// restarted.
void VexoConnectivityOverlay::sync()
{
    const bool visible = bannerVisibleFor(m_options.disableOfflineBanner, m_suppression && m_suppression->state(),
                                          m_monitor ? m_monitor->status() : NetworkConnectivityStatus::unknown,
                                          m_monitor && m_monitor->offlineBannerDismissed());
    if (visible == m_bannerVisible)
        return;
    m_bannerVisible = visible;
    animateBanner(visible);
}

void VexoConnectivityOverlay::animateBanner(bool visible)
{
    if (!m_slot)
        return;
    // Set as the change begins, so a banner that is still fading out no longer catches clicks.
    m_slot->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (visible) {
        // The banner has to exist before the accessibility event below is sent for it.
        ensureBanner();
        m_slot->show();
        keepOverlaysOnTop();
        QAccessibleEvent shown(m_banner, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
    for (QVariantAnimation *a : {m_slide, m_fadeAnimation}) {
        // Starting from the present value lets a reversal continue without a jump: hidden at
        // progress 0.6, the banner slides from 0.6 to 0, still over the full duration.
        const double from = a == m_slide ? m_slideProgress : m_fade->opacity();
        a->stop();
        a->setStartValue(from);
        a->setEndValue(visible ? 1.0 : 0.0);
        a->start();
    }
}

// Does nothing once the banner exists, so later shows reuse the same widget.
void VexoConnectivityOverlay::ensureBanner()
{
    if (m_banner || !m_slot)
        return;
    // The buttons' callbacks hold a weak pointer and look up the monitor when clicked, so they
    // follow a later setMonitor() and do nothing when there is none.
    QPointer<VexoConnectivityOverlay> self(this);
    m_banner = new OfflineBanner(
        [self] {
            if (self && self->m_monitor)
                self->m_monitor->refresh();
        },
        [self] {
            if (self && self->m_monitor)
                self->m_monitor->dismissOfflineBanner();
        },
        m_slot); // owned by the slot
    m_slot->layout()->addWidget(m_banner);
}

// Works out the whole geometry from the window width, the theme and the slide progress. isHidden()
// is true only for a slot that is itself hidden, so one shown in a window not yet on screen is
// still placed.
void VexoConnectivityOverlay::placeBanner()
{
    // A hidden banner is placed as it shows: measuring its texts on every resize and language
    // switch of an online window loads fonts for nothing.
    if (!m_slot || m_slot->isHidden())
        return;
    const auto space = vexoSpace(this);
    const int inset = rounded(space.insetCard());
    const int top = rounded(space.insetControl());
    // With an inset of 16, a 1000 px window gives the full 600 px and a left edge at 384; a 500 px
    // window gives 468 px, starting at 16. The outer limit keeps a tiny window from giving a
    // negative width.
    const int w = std::max(0, std::min(kBannerWidth, width() - 2 * inset));
    const int h = m_slot->hasHeightForWidth() ? m_slot->heightForWidth(w) : m_slot->sizeHint().height();
    // For a height of 40 the banner starts 20 px too high, is 10 px off halfway and reaches its
    // place at progress 1.
    const int lift = rounded((1.0 - m_slideProgress) * h / 2.0);
    // In the top end corner: a right-to-left window has its sidebar on the right, which the
    // banner would cover.
    m_slot->setGeometry(isRightToLeft() ? inset : width() - inset - w, top - lift, w, h);
}

// The order matters: the toast layer is raised last and so ends up above the banner.
void VexoConnectivityOverlay::keepOverlaysOnTop()
{
    if (m_slot)
        m_slot->raise();
    if (m_toastHost && m_toastHost->layer())
        m_toastHost->layer()->raise();
}

bool VexoConnectivityOverlay::event(QEvent *event)
{
    // The base class handles the event first, so the placing and raising below work on the updated
    // widget state.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeBanner();
    // Dialogs and other overlays opened later still sit under the banner and the toasts.
    if (event->type() == QEvent::ChildPolished)
        keepOverlaysOnTop();
    // The banner asks for another height (its texts in another language): it is placed by hand.
    if (event->type() == QEvent::LayoutRequest)
        placeBanner();
    return handled;
}

void VexoConnectivityOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_child)
        m_child->setGeometry(rect()); // the content always fills the window
    placeBanner();
}

} // namespace vexo
