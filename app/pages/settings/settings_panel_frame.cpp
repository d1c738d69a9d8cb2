#include "pages/settings/settings_panel_frame.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A settings column's widest (padding included), its side, top and bottom padding.
constexpr int kSettingsColumnMaxWidth = 760;
constexpr int kSettingsColumnSide = 24;
constexpr int kSettingsColumnTop = 24;
constexpr int kSettingsColumnBottom = 32;

// Pads the watched widget's layout for its width on every resize.
class MemoryContentInsetsFollower : public QObject
{
public:
    explicit MemoryContentInsetsFollower(QWidget *column) : QObject(column), m_column(column)
    {
        column->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_column && event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    void apply()
    {
        if (QLayout *layout = m_column->layout(); layout && layout->contentsMargins() != settingsMemoryContentInsets(m_column->width()))
            layout->setContentsMargins(settingsMemoryContentInsets(m_column->width()));
    }

    QWidget *m_column;
};

} // namespace

QMargins settingsMemoryContentInsets(int width)
{
    const int side = kSettingsColumnSide + std::max(0, (width - kSettingsColumnMaxWidth) / 2);
    return {side, kSettingsColumnTop, side, kSettingsColumnBottom};
}

void followSettingsMemoryContentInsets(QWidget *column)
{
    new MemoryContentInsetsFollower(column); // owned by the column
}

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

void paintSettingsBox(QPainter &painter, const QRect &box, const QRect &exposed, int radius, const QColor &fill,
                      const QColor &border)
{
    const QRect area = exposed.intersected(box);
    if (area.isEmpty())
        return;
    // The part of a rounded box of this height, from this top, that falls in the band.
    const auto outlined = [&](const QRect &band, double top, double height) {
        const QRect clip = band.intersected(area);
        if (clip.isEmpty())
            return;
        painter.save();
        painter.setClipRect(clip, Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(box.left() + 0.5, top + 0.5, box.width() - 1, height - 1), radius, radius);
        painter.restore();
    };
    // A short box (its corners meet or nearly do) is outlined whole.
    const int cornerBox = 2 * radius + 4;
    if (box.height() < 2 * cornerBox) {
        outlined(box, box.top(), box.height());
        return;
    }
    // The corner bands: a short box with the same corners, its far edge outside the band.
    outlined(QRect(box.left(), box.top(), box.width(), radius + 1), box.top(), cornerBox);
    outlined(QRect(box.left(), box.bottom() - radius, box.width(), radius + 1), box.bottom() + 1 - cornerBox, cornerBox);
    // Between them, the straight sides as an antialiased outline would leave them: the border's
    // column over half the fill's coverage, the fill inside.
    const QRect middle = QRect(QPoint(box.left(), box.top() + radius + 1), QPoint(box.right(), box.bottom() - radius - 1))
                             .intersected(area);
    if (middle.isEmpty())
        return;
    QColor halfFill = fill;
    halfFill.setAlphaF(fill.alphaF() / 2);
    painter.fillRect(QRect(box.left() + 1, middle.top(), box.width() - 2, middle.height()).intersected(middle), fill);
    for (const int x : {box.left(), box.right()}) {
        const QRect side = QRect(x, middle.top(), 1, middle.height()).intersected(middle);
        if (side.isEmpty())
            continue;
        painter.fillRect(side, halfFill);
        painter.fillRect(side, border);
    }
}

void paintSettingsCard(QPainter &painter, const QWidget &card, const QRect &exposed)
{
    const VexoColors &colors = vexo(&card);
    paintSettingsBox(painter, card.rect(), exposed, 12, colors.backgroundElevated.toQColor(), colors.borderSubtle.toQColor());
}

void SettingsCard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintSettingsCard(p, *this, event->rect());
}

void SettingsSection::paintEvent(QPaintEvent *event)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    paintSettingsBox(p, rect(), event->rect(), 12, c.backgroundSurface.toQColor(), c.borderSubtle.toQColor());
    p.setPen(Qt::NoPen);
    p.setBrush(c.borderSubtle.toQColor());
    for (QWidget *line : m_dividers)
        if (line->isVisible())
            p.drawRect(line->geometry().adjusted(16, 0, -16, 0));
}

} // namespace vexo
