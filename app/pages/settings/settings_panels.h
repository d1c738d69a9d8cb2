#pragma once

#include "models/account_menu_key.h"
#include "pages/settings/settings_panel_frame.h"

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace vexo {

class AppContext;

// What the page hands its panels.
struct SettingsPanelHooks
{
    std::function<void(std::optional<SettingsSubpageHeader>)> onHeaderChanged;
    std::function<void()> onSignOut;
    std::function<void(const QString &meetingId)> onOpenMeeting;
    std::function<void()> onClose; // closes the settings page
    // Lays a component over the whole settings page (the page takes it over), or none to take it
    // away; the memory import's dialogs stand there.
    std::function<void(QWidget *overlay)> onMemoryImportOverlay;
};

// The panel of one entry, built afresh on every entry change.
[[nodiscard]] QWidget *buildSettingsPanel(AppContext &context, AccountMenuKey key, SettingsPanelHooks hooks,
                                          QWidget *parent);

} // namespace vexo
