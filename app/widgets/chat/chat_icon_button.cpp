/*
 * Paints one themed glyph centred in a fixed-size pressable button, or leaves the space to a
 * spinner child. The asset and active setters store their state and ask for a repaint, and
 * paintEvent() reads both, with the theme's colours, anew each time. The spinner pointer is itself
 * the loading state.
 */
#include "widgets/chat/chat_icon_button.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"

#include <QEvent>

namespace vexo {

namespace {

constexpr double kGlyphSize = 16;

} // namespace

ChatIconButton::ChatIconButton(const QString &asset, const QString &label, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent)
    , m_asset(asset)
{
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setOnTap(std::move(onTap));
    setLabel(label);
    VexoThemeScope::follow(this, [this] { update(); });
}

void ChatIconButton::setAsset(const QString &asset)
{
    if (m_asset == asset)
        return;
    m_asset = asset;
    update();
}

void ChatIconButton::setLabel(const QString &label)
{
    setToolTip(label);
    setSemanticLabel(label);
}

void ChatIconButton::setActive(bool active)
{
    // Runs before the early return, so the base class is told the state even when m_active already
    // matches, as on a first setActive(false).
    setSelectedState(active);
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void ChatIconButton::setLoading(bool loading)
{
    if (loading == isLoading())
        return;
    if (loading) {
        m_spinner = new VexoSpinner(this);
        m_spinner->setObjectName(QStringLiteral("chat-icon-button-spinner"));
        m_spinner->setSize(14);
        m_spinner->setColor(vexo(this).actionAccent);
        // Centres the spinner: (32 - 14) / 2 leaves 9 px on each side.
        m_spinner->setGeometry((width() - 14) / 2, (height() - 14) / 2, 14, 14);
        m_spinner->show();
    } else {
        // The pointer is cleared before the spinner is destroyed, so isLoading() and paintEvent()
        // cannot meet a dangling one.
        delete std::exchange(m_spinner, nullptr);
    }
    update();
}

void ChatIconButton::paintEvent(QPaintEvent *)
{
    // The spinner stands in for the glyph while loading.
    if (m_spinner)
        return;
    const VexoColors &colors = vexo(this);
    const QColor tint = (m_active ? colors.actionAccent : colors.textTertiary).toQColor();
    const bool mirrored = VexoIcons::mirrorsInRtl(m_asset) && layoutDirection() == Qt::RightToLeft;
    paintVexoGlyphCentred(*this, vexoGlyphPixmap(*this, m_asset, kGlyphSize, tint, mirrored));
}

void ChatIconButton::changeEvent(QEvent *event)
{
    VexoPressable::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

} // namespace vexo
