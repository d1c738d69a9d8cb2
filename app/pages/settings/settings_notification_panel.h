#pragma once

#include <QPointer>
#include <QWidget>

namespace vexo {

class ProviderContainer;
class SettingsPanelSection;
class SettingsSwitchTile;
class VexoSwitch;

// The push-notification preferences: the master switch and, while it is on, the four kinds.
// Every change shows at once; the holder puts it back when the server refuses it.
class SettingsNotificationPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsNotificationPanel(ProviderContainer &providers, QWidget *parent = nullptr);

    [[nodiscard]] VexoSwitch *masterSwitch() const { return m_master; }
    // The kind rows on show, in their order (none while the master switch is off).
    [[nodiscard]] QList<QWidget *> kindRows() const { return m_kindRows; }

private:
    void render();
    void buildRows();
    void setMaster(bool value);

    ProviderContainer &m_providers;
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_state;
    SettingsPanelSection *m_card = nullptr;
    SettingsSwitchTile *m_tile = nullptr;
    VexoSwitch *m_master = nullptr;
    QWidget *m_kinds = nullptr;
    QList<QWidget *> m_kindRows;
    bool m_saving = false;
    int m_shownKind = -1; // loading 0, error 1, data 2
};

} // namespace vexo
