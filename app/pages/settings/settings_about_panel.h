#pragma once

#include "pages/settings/settings_panels.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vexo {

class AppContext;
class S;
class VexoDialogRoute;
class VexoIcon;
class VexoText;

// One open-source component this build links, with its licence.
struct LinkedComponent
{
    QString name;
    QString licence;
};

// The tap run that unlocks the developer tools from the version line.
class DevToolsTapCounter
{
public:
    static constexpr int kUnlockTaps = 7;
    static constexpr qint64 kGapMs = 2000;

    // True on the tap that completes a run; a pause longer than the gap starts a new run.
    bool tap(const QDateTime &now);

private:
    int m_count = 0;
    std::optional<QDateTime> m_last;
};

// "Version 1.3.0 (Build 9)" from "1.3.0+9" in the window's language; "Version —" when the text holds no version.
[[nodiscard]] QString aboutVersionLine(const S &s, const QString &productVersion);
// The libraries and bundled scripts this build really links.
[[nodiscard]] QList<LinkedComponent> linkedComponents();

// The product's version, the update check, the licences sub-page and the hidden unlock gesture.
class SettingsAboutPanel : public QWidget
{
    Q_OBJECT

public:
    SettingsAboutPanel(AppContext &context, SettingsPanelHooks hooks, std::function<QDateTime()> clock = {},
                       QWidget *parent = nullptr);

    [[nodiscard]] QWidget *versionLine() const { return m_version; }
    [[nodiscard]] QWidget *checkRow() const { return m_checkRow; }
    [[nodiscard]] QWidget *licencesRow() const { return m_licencesRow; }
    [[nodiscard]] QWidget *logo() const { return m_logo; }
    [[nodiscard]] VexoText *credit() const { return m_credit; }
    // The optional-update dialog while it is open.
    [[nodiscard]] VexoDialogRoute *updateDialog() const;
    [[nodiscard]] bool licencesShown() const { return m_licencesShown; }
    [[nodiscard]] QString checkValue() const;
    void openLicences();
    void goHome();
    void registerUnlockTap();
    void checkForUpdate();

private:
    void render();

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    std::function<QDateTime()> m_clock;
    DevToolsTapCounter m_taps;
    QWidget *m_home = nullptr;
    QWidget *m_licences = nullptr;
    QWidget *m_version = nullptr;
    QWidget *m_checkRow = nullptr;
    QWidget *m_licencesRow = nullptr;
    VexoText *m_checkValue = nullptr;
    VexoIcon *m_checkChevron = nullptr;
    QWidget *m_logo = nullptr;
    VexoText *m_credit = nullptr;
    QPointer<VexoDialogRoute> m_updateDialog;
    bool m_licencesShown = false;
};

} // namespace vexo
