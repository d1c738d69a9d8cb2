#pragma once

#include "pages/settings/settings_panels.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

class AppContext;
class S;
class SettingsAccountDeletion;
class SettingsValueTile;
class UploadService;

// The stored gender values in the order the picker lists them.
[[nodiscard]] QStringList settingsGenderValues();
// The label of a stored gender value: the option's label, else the value itself, else "not set".
[[nodiscard]] QString settingsGenderLabel(const S &s, const QString &value);

// Account and security: the profile (avatar, name, gender) with its three editors, the sign-out
// after a confirmation, and the way into the account's deletion and data export.
class SettingsAccountPanel : public QWidget
{
    Q_OBJECT

public:
    enum class View { home, deleteAccount, exportData, exportDone };

    SettingsAccountPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent = nullptr);
    ~SettingsAccountPanel() override;

    [[nodiscard]] View view() const;
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] SettingsValueTile *avatarRow() const { return m_avatarRow; }
    [[nodiscard]] SettingsValueTile *nameRow() const { return m_nameRow; }
    [[nodiscard]] SettingsValueTile *genderRow() const { return m_genderRow; }
    [[nodiscard]] SettingsValueTile *signOutRow() const { return m_signOutRow; }
    [[nodiscard]] SettingsValueTile *deleteRow() const { return m_deleteRow; }
    [[nodiscard]] SettingsAccountDeletion *deletion() const { return m_deletion; }

    void editName();
    void editGender();
    void editAvatar();
    void confirmSignOut();
    void goHome();
    // The avatar from a picture file (the file dialog's choice).
    QCoro::Task<bool> changeAvatarFromFile(QString path);

private:
    void render();
    void renderRecord();
    void pickAvatarFile();
    void takeAvatarPhoto();
    QCoro::Task<bool> updateField(QString field, QString value);

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    std::unique_ptr<UploadService> m_uploads;
    bool m_saving = false;
    int m_shownKind = -1;
    QWidget *m_home = nullptr;
    QPointer<QWidget> m_state;
    SettingsValueTile *m_avatarRow = nullptr;
    SettingsValueTile *m_nameRow = nullptr;
    SettingsValueTile *m_genderRow = nullptr;
    SettingsValueTile *m_signOutRow = nullptr;
    SettingsValueTile *m_deleteRow = nullptr;
    SettingsAccountDeletion *m_deletion = nullptr;
};

} // namespace vexo
