#pragma once

#include "widgets/base/vexo_common.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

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
    // Taken over; shown right after the title (an information button).
    void setTitleAccessory(QWidget *accessory);
    [[nodiscard]] VexoSwitch *toggle() const { return m_switch; }

private:
    QHBoxLayout *m_titleRow = nullptr;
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

// A row: an optional leading widget, the label (in the danger colour for a destructive action) with
// an optional subtitle under it, then the value in the secondary tone and a chevron at the end;
// tappable when it has an action. An accessory (a chip) sits before the chevron, which can be hidden.
class SettingsValueTile : public VexoPressable
{
    Q_OBJECT

public:
    SettingsValueTile(std::function<void()> onTap, bool danger, QWidget *parent = nullptr);

    void setTexts(const QString &label, const QString &value, const QString &subtitle = {});
    // Taken over by the row; the previous one goes. Null removes it.
    void setLeading(QWidget *leading);
    void setAccessory(QWidget *accessory);
    void setChevronShown(bool shown);
    [[nodiscard]] QString label() const;
    [[nodiscard]] QString value() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QWidget *accessory() const { return m_accessory; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_accessory;
    VexoText *m_label = nullptr;
    VexoText *m_subtitle = nullptr;
    VexoText *m_value = nullptr;
    VexoIcon *m_chevron = nullptr;
    bool m_tappable = false;
};

} // namespace vexo
