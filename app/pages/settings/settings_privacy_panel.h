#pragma once

#include "pages/settings/settings_panels.h"
#include "utils/settings_email.h"

#include <QWidget>

namespace vexo {

class AppContext;
class VexoButton;
class VexoTextField;

// The user's data rights: the export of the account's data to an address, and the agreements,
// which open in the browser (only as http or https links).
class SettingsPrivacyPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Subpage { home, exportForm, exportDone };

    SettingsPrivacyPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent = nullptr);

    [[nodiscard]] Subpage subpage() const { return m_subpage; }
    [[nodiscard]] VexoTextField *emailField() const { return m_email; }
    [[nodiscard]] QWidget *exportRow() const { return m_exportRow; }
    [[nodiscard]] QWidget *termsRow() const { return m_termsRow; }
    [[nodiscard]] QWidget *policyRow() const { return m_policyRow; }
    [[nodiscard]] VexoButton *submitButton() const { return m_submit; }
    void openExport();
    void submitExport();
    void goHome();

private:
    void show(Subpage page);
    void setHeader();
    void openAgreement(bool privacy);

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    Subpage m_subpage = Subpage::home;
    bool m_exporting = false;
    QWidget *m_home = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_done = nullptr;
    QWidget *m_exportRow = nullptr;
    QWidget *m_termsRow = nullptr;
    QWidget *m_policyRow = nullptr;
    VexoTextField *m_email = nullptr;
    VexoButton *m_submit = nullptr;
};

} // namespace vexo
