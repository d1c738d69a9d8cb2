/*
 * Implements the rows that settings panels are made of: one with a switch, one with a check mark,
 * and one with a value and a chevron. The last two are pressables that take a tap anywhere on
 * them, so their children let mouse events through, while the switch row leaves input to its
 * switch. Texts start empty and arrive through setTexts(), which also hides an empty second line.
 * Icon colours are set again through VexoThemeScope when the theme changes. Widgets handed in as
 * accessories or leading parts become children of the row.
 */
#include "pages/settings/settings_rows.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

SettingsSwitchTile::SettingsSwitchTile(std::function<void(bool)> onChanged, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new VexoText(QString(), {.variant = VexoTextVariant::body, .weight = VexoTextWeight::medium}, this);
    m_subtitle = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    m_subtitle->setWordWrap(true);
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(4);
    m_titleRow->addWidget(m_title);
    m_titleRow->addStretch(1);
    texts->addLayout(m_titleRow);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_switch = new VexoSwitch({}, std::move(onChanged), this);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

// Call this before setValue(): the title is kept in m_titleText, and setValue() passes it on as
// the switch's label. Changing the title alone leaves the switch with the label it had.
void SettingsSwitchTile::setTexts(const QString &title, const QString &subtitle)
{
    m_titleText = title;
    m_title->setText(title);
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SettingsSwitchTile::setTitleAccessory(QWidget *accessory)
{
    accessory->setParent(this);
    // Index 1 lies between the title at 0 and the stretch, so the accessory sits right beside the
    // title and the free space stays behind it.
    m_titleRow->insertWidget(1, accessory, 0, Qt::AlignVCenter);
    accessory->show();
}

// Replaces the switch's options as a whole, which is why the label goes along with the value each
// time.
void SettingsSwitchTile::setValue(bool value, bool enabled)
{
    m_switch->setOptions({.value = value, .label = m_titleText, .enabled = enabled});
}

SettingsCheckableRow::SettingsCheckableRow(std::function<void()> onTap, QWidget *parent) : VexoPressable(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new VexoText(QString(), {.variant = VexoTextVariant::body}, this);
    m_description = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    m_description->setWordWrap(true);
    texts->addWidget(m_label);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    m_check = new VexoIcon(QStringLiteral("assets/icons/vexo/check.svg"), this);
    m_check->setSize(18);
    row->addWidget(m_check, 0, Qt::AlignVCenter);
    // Mouse events pass through the children to the row, so a press on a text or on the mark
    // counts as a press on the row.
    for (QWidget *child : {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_description),
                           static_cast<QWidget *>(m_check)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
    setCheckedState(false);
    VexoThemeScope::applyAndFollow(this, [this] {
        m_check->setColor(vexo(this).actionAccent);
        update();
    });
    setChecked(false);
}

void SettingsCheckableRow::setTexts(const QString &label, const QString &description)
{
    m_label->setText(label);
    m_description->setText(description);
    m_description->setVisible(!description.isEmpty());
    setSemanticLabel(label);
}

// Updates the stored state, the pressable's checked state and the mark together. An accessory
// keeps the mark hidden but leaves the state alone, so isChecked() still tells the truth.
void SettingsCheckableRow::setChecked(bool checked)
{
    m_checked = checked;
    setCheckedState(checked);
    // The slot keeps its room so the texts never jump.
    QSizePolicy policy = m_check->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_check->setSizePolicy(policy);
    m_check->setVisible(checked && !m_accessory);
}

// Deletes the previous accessory first, so pass a new widget or null, not the one already held.
void SettingsCheckableRow::setAccessory(QWidget *accessory)
{
    delete m_accessory;
    m_accessory = accessory;
    if (accessory) {
        accessory->setParent(this);
        accessory->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The mark is the layout's last item, so count() - 1 is the place just before it: with the
        // texts and the mark there are 2 items, and the accessory goes in at index 1.
        static_cast<QHBoxLayout *>(layout())->insertWidget(layout()->count() - 1, accessory, 0, Qt::AlignVCenter);
        accessory->show();
    }
    // Works out the mark's visibility again, as it depends on whether there is an accessory; after
    // a null, a checked row shows its mark again.
    setChecked(m_checked);
}

// Draws the rounded background under the children, and just while the pointer is over the row.
void SettingsCheckableRow::paintEvent(QPaintEvent *)
{
    if (!hovered())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(vexo(this).backgroundMark.toQColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// m_tappable is taken from onTap here, before the body moves onTap away; testing it after the move
// would not be reliable.
SettingsValueTile::SettingsValueTile(std::function<void()> onTap, bool danger, QWidget *parent)
    : VexoPressable(parent), m_tappable(static_cast<bool>(onTap))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 12, 16, 12);
    m_row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_label = new VexoText(QString(),
                           {.variant = VexoTextVariant::body, .tone = danger ? VexoTextTone::danger : VexoTextTone::primary,
                            .weight = VexoTextWeight::medium},
                           this);
    m_subtitle = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_label);
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
    m_value = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, this);
    m_row->addWidget(m_value, 0, Qt::AlignVCenter);
    m_chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-right.svg"), this);
    m_chevron->setSize(16);
    m_chevron->setMatchTextDirection(true);
    m_row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    for (QWidget *child : {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_subtitle),
                           static_cast<QWidget *>(m_value), static_cast<QWidget *>(m_chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setOnTap(std::move(onTap));
    // A row without an action is disabled, and paintEvent() gives it no hover background either.
    setEnabledFlag(m_tappable);
    VexoThemeScope::applyAndFollow(this, [this] {
        m_chevron->setColor(vexo(this).textTertiary);
        update();
    });
}

// Hides an empty value or subtitle so that it takes no room. The semantic label joins label and
// value: "Language" with "English" gives "Language English", and an empty value gives "Language"
// with no space after it.
void SettingsValueTile::setTexts(const QString &label, const QString &value, const QString &subtitle)
{
    m_label->setText(label);
    m_value->setText(value);
    m_value->setVisible(!value.isEmpty());
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    setSemanticLabel(value.isEmpty() ? label : label + QLatin1Char(' ') + value);
}

// The old widget is deleted before the new one is used, so the argument must not be the widget
// already held. Index 0 puts it in front of the texts.
void SettingsValueTile::setLeading(QWidget *leading)
{
    delete m_leading.data();
    m_leading = leading;
    if (!leading)
        return;
    leading->setParent(this);
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->insertWidget(0, leading, 0, Qt::AlignVCenter);
    leading->show();
}

void SettingsValueTile::setAccessory(QWidget *accessory)
{
    delete m_accessory.data();
    m_accessory = accessory;
    if (!accessory)
        return;
    accessory->setParent(this);
    accessory->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The place is looked up because a leading widget shifts it: the chevron is at index 2 without
    // one and at 3 with one. A hidden chevron is still in the layout, so the lookup works then
    // too.
    m_row->insertWidget(m_row->indexOf(m_chevron), accessory, 0, Qt::AlignVCenter);
    accessory->show();
}

void SettingsValueTile::setChevronShown(bool shown)
{
    m_chevron->setVisible(shown);
}

QString SettingsValueTile::label() const
{
    return m_label->text();
}

QString SettingsValueTile::value() const
{
    return m_value->text();
}

// Asks for visibility relative to the row, so the answer is right even while the row or its window
// is not on screen. A hidden subtitle reads as empty.
QString SettingsValueTile::subtitle() const
{
    return m_subtitle->isVisibleTo(this) ? m_subtitle->text() : QString();
}

void SettingsValueTile::paintEvent(QPaintEvent *)
{
    if (!m_tappable || !hovered())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(vexo(this).backgroundMark.toQColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace vexo
