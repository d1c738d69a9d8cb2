#include "pages/settings/settings_panel_frame.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

SettingsPanelLoading::SettingsPanelLoading(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPanelLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *spinner = new VexoSpinner(this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *text = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    bindWindowTexts(text, [text](const S &s) { text->setText(s.commonLoading()); });
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

SettingsPanelError::SettingsPanelError(std::function<QString()> message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPanelError"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *text = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                          .textAlign = Qt::AlignHCenter},
                              this);
    text->setObjectName(QStringLiteral("settingsPanelErrorMessage"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto *reload = new VexoTextLink(QString(), std::move(retry), {.variant = VexoTextVariant::body}, this);
    reload->setObjectName(QStringLiteral("settingsPanelReload"));
    layout->addWidget(reload, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    bindWindowTexts(this, [text, reload, message = std::move(message)](const S &s) {
        text->setText(message());
        reload->text()->setText(s.settingsReload());
        reload->setSemanticLabel(s.settingsReload());
    });
}

SettingsSection::SettingsSection(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    VexoThemeScope::follow(this, [this] { update(); });
}

void SettingsSection::addRow(QWidget *row, bool dividerBelow)
{
    layout()->addWidget(row);
    if (dividerBelow) {
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(line);
        m_dividers << line;
    }
}

void SettingsSection::clearRows()
{
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_dividers.clear();
}

void SettingsSection::setDividerShown(int index, bool shown)
{
    if (index >= 0 && index < m_dividers.size())
        m_dividers[index]->setVisible(shown);
    update();
}

void paintSettingsCard(QPainter &painter, const QWidget &card)
{
    const VexoColors &colors = vexo(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.borderSubtle.toQColor(), 1));
    painter.setBrush(colors.backgroundElevated.toQColor());
    painter.drawRoundedRect(QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

void SettingsCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintSettingsCard(p, *this);
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.borderSubtle.toQColor(), 1));
    p.setBrush(c.backgroundSurface.toQColor());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(c.borderSubtle.toQColor());
    for (QWidget *line : m_dividers)
        if (line->isVisible())
            p.drawRect(line->geometry().adjusted(16, 0, -16, 0));
}

} // namespace vexo
