#pragma once

#include "pages/settings/settings_panel_frame.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vexo {

class AppContext;
class VexoButton;
class VexoDialogRoute;
class VexoText;
class VexoTextField;

// The deletion of the account (the typed phrase, the server's check, the progress dialog that
// ends signed out) and the data export reached from it, with its confirmation.
class SettingsAccountDeletion : public QWidget
{
    Q_OBJECT

public:
    enum class Page { deleteAccount, exportData, exportDone };
    // Where the server's check stands: a check that could not be made is never taken as allowed.
    enum class Check { none, running, allowed, refused, failed };

    struct Hooks
    {
        std::function<void(std::optional<SettingsSubpageHeader>)> onHeaderChanged;
        std::function<void()> goHome;
        std::function<void()> onAccountDeleted;
    };

    SettingsAccountDeletion(AppContext &context, Hooks hooks, QWidget *parent = nullptr);

    [[nodiscard]] Page page() const { return m_page; }
    [[nodiscard]] Check check() const { return m_check; }
    [[nodiscard]] bool isDeleting() const { return m_deleting; }
    [[nodiscard]] bool isExporting() const { return m_exporting; }
    [[nodiscard]] VexoTextField *phraseField() const { return m_phrase; }
    [[nodiscard]] VexoButton *deleteButton() const { return m_delete; }
    [[nodiscard]] QWidget *checkError() const { return m_checkError; }
    [[nodiscard]] VexoButton *retryButton() const { return m_retry; }
    // The lead sentence with the export link inline.
    [[nodiscard]] VexoText *exportLink() const { return m_exportLink; }
    [[nodiscard]] VexoTextField *emailField() const { return m_email; }
    [[nodiscard]] VexoButton *exportButton() const { return m_export; }
    [[nodiscard]] VexoButton *backToDeleteButton() const { return m_backToDelete; }
    // The phrase of the window's language the user must type.
    [[nodiscard]] QString deletePhrase() const;

    // Shows the deletion page with an empty phrase and asks the server again.
    void enter();
    // The panel went back to its home view: the header is no longer this page's.
    void leave();
    void openExport();
    void submitDelete();
    void submitExport();

private:
    void showPage(Page page);
    void setHeader();
    void refreshControls();
    QCoro::Task<std::optional<bool>> runCheck();
    void askToCancelSubscription(const std::optional<QString> &channel);
    void presentProgress(QString confirmation);

    AppContext &m_context;
    Hooks m_hooks;
    Page m_page = Page::deleteAccount;
    Check m_check = Check::none;
    quint64 m_checkGeneration = 0;
    bool m_entered = false;
    bool m_deleting = false;
    bool m_exporting = false;
    QWidget *m_deletePage = nullptr;
    QWidget *m_exportPage = nullptr;
    QWidget *m_donePage = nullptr;
    VexoText *m_instruction = nullptr;
    VexoTextField *m_phrase = nullptr;
    VexoButton *m_delete = nullptr;
    QWidget *m_checkError = nullptr;
    VexoText *m_checkErrorText = nullptr;
    VexoButton *m_retry = nullptr;
    VexoText *m_exportLink = nullptr;
    VexoTextField *m_email = nullptr;
    VexoButton *m_export = nullptr;
    VexoButton *m_backToDelete = nullptr;
    QPointer<VexoDialogRoute> m_cancelDialog;
};

} // namespace vexo
