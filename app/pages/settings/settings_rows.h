#pragma once

#include "widgets/base/vexo_common.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoIcon;
class VexoSwitch;
class VexoText;

// A row with a title, an optional subtitle under it and a switch at the end.
class SettingsSwitchTile : public QWidget
{
    Q_OBJECT

public:
    SettingsSwitchTile(std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle);
    void setValue(bool value, bool enabled = true);
    [[nodiscard]] VexoSwitch *toggle() const { return m_switch; }

private:
    VexoText *m_title = nullptr;
    VexoText *m_subtitle = nullptr;
    VexoSwitch *m_switch = nullptr;
    QString m_titleText;
};

// A tappable row with a label, a description and a check mark while it is on.
class SettingsCheckableRow : public VexoPressable
{
    Q_OBJECT

public:
    SettingsCheckableRow(std::function<void()> onTap, QWidget *parent = nullptr);

    void setTexts(const QString &label, const QString &description);
    void setChecked(bool checked);
    [[nodiscard]] bool isChecked() const { return m_checked; }
    // Taken over; shown in the check mark's place (which then stays hidden).
    void setAccessory(QWidget *accessory);
    [[nodiscard]] QWidget *accessory() const { return m_accessory; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VexoText *m_label = nullptr;
    VexoText *m_description = nullptr;
    VexoIcon *m_check = nullptr;
    QWidget *m_accessory = nullptr;
    bool m_checked = false;
};

// A row with a title, an optional second line, a value at the end in the secondary tone and a
// chevron; tappable when it has an action. An accessory (a chip) can take the chevron's place.
class SettingsValueTile : public VexoPressable
{
    Q_OBJECT

public:
    explicit SettingsValueTile(std::function<void()> onTap, QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle, const QString &value);
    void setChevronShown(bool shown);
    // Taken over; replaces the previous accessory. Null removes it.
    void setAccessory(QWidget *accessory);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget *accessory() const { return m_accessory; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VexoText *m_title = nullptr;
    VexoText *m_subtitle = nullptr;
    VexoText *m_value = nullptr;
    VexoIcon *m_chevron = nullptr;
    QWidget *m_accessory = nullptr;
    bool m_tappable = false;
};

} // namespace vexo
