#include "widgets/chat/chat_icon_button.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"

#include <QHBoxLayout>

namespace vexo {

ChatIconButton::ChatIconButton(const QString &asset, const QString &label, std::function<void()> onTap, QWidget *parent)
    : VexoPressable(parent)
{
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_icon = new VexoIcon(asset, this);
    m_icon->setSize(16);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    setOnTap(std::move(onTap));
    setLabel(label);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

void ChatIconButton::setAsset(const QString &asset)
{
    if (m_icon->asset() == asset)
        return;
    auto *icon = new VexoIcon(asset, this);
    icon->setSize(16);
    layout()->replaceWidget(m_icon, icon);
    delete m_icon;
    m_icon = icon;
    restyle();
}

QString ChatIconButton::asset() const
{
    return m_icon->asset();
}

void ChatIconButton::setLabel(const QString &label)
{
    setToolTip(label);
    setSemanticLabel(label);
}

void ChatIconButton::setActive(bool active)
{
    m_active = active;
    setSelectedState(active);
    restyle();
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
        m_spinner->setFixedSize(14, 14);
        m_icon->hide();
        static_cast<QHBoxLayout *>(layout())->addWidget(m_spinner, 0, Qt::AlignCenter);
    } else {
        delete std::exchange(m_spinner, nullptr);
        m_icon->show();
    }
}

void ChatIconButton::restyle()
{
    const VexoColors &colors = vexo(this);
    m_icon->setColor(m_active ? colors.actionAccent : colors.textTertiary);
}

} // namespace vexo
