#pragma once

#include "generated/l10n.h"
#include "pages/settings/settings_panels.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class MemoryImportPanel;
class SettingsValueTile;
class VexoButton;
class VexoIconButton;
class VexoPopover;
class SettingsPaintedRows;
class SettingsRowTextShelf;
class VexoTextField;

// The name of a memory kind ("chatMemory", …) in the window's language; an unknown kind shows itself.
[[nodiscard]] QString memorySceneLabel(const S &s, const QString &key);

// The memory entry of the settings page: the memory switches, the list of what the assistant
// remembers (filtered by dimension) with each memory's detail, edit and delete, deleting all,
// exporting by e-mail and adding memories through the import page. One panel, six sub-pages; every
// sub-page but home puts its own title and back action into the settings page's header. Answers
// that arrive after the user moved on land nowhere.
class UserMemoryPanel : public QWidget
{
    Q_OBJECT

public:
    enum class Subpage { home, manage, detail, exportForm, exportDone, importMemory };

    UserMemoryPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent = nullptr);
    ~UserMemoryPanel() override;

    // The e-mail rule of the settings panels, after trimming.
    [[nodiscard]] static bool isExportEmail(const QString &text);

    [[nodiscard]] Subpage subpage() const { return m_subpage; }
    [[nodiscard]] const QString &dimension() const { return m_dimension; }
    [[nodiscard]] std::optional<bool> hasMemories() const { return m_hasMemories; }
    [[nodiscard]] bool loadingMemories() const { return m_loadingMemories; }
    [[nodiscard]] const std::optional<QList<QJsonObject>> &memories() const { return m_memories; }
    [[nodiscard]] const std::optional<QJsonObject> &detail() const { return m_detail; }
    [[nodiscard]] bool detailLoading() const { return m_detailLoading; }
    // The list of the manage page, one painted row per memory; none on other pages.
    [[nodiscard]] SettingsPaintedRows *memoryList() const { return m_list; }
    [[nodiscard]] SettingsValueTile *deleteAllRow() const { return m_deleteAllRow; }
    [[nodiscard]] VexoTextField *exportField() const { return m_exportField; }
    [[nodiscard]] VexoIconButton *filterButton() const { return m_filterButton; }
    [[nodiscard]] MemoryImportPanel *importPanel() const { return m_import; }
    [[nodiscard]] QWidget *body() const { return m_body; }

    void goHome();
    void openManage();
    void chooseDimension(QString dimension);
    void openDetail(QString id);
    void openExport();
    void openImport();
    void submitExport();
    void confirmDeleteItem();
    void confirmDeleteAll();
    void showEditDialog();
    void showMemoryInfo();
    void refreshHasMemories();
    // The know-you onboarding dialog; completing it closes the settings.
    void openKnowYou();
    [[nodiscard]] QWidget *guidanceCard() const { return m_guidance; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The list leaving the page hands its shaped texts to the next one and shows no rows.
    static void retireMemoryList(SettingsPaintedRows *list);
    void render();
    void syncHeader();
    void replaceBody(QWidget *body);
    QWidget *buildHome();
    QWidget *buildManage();
    QWidget *buildGuidanceCard(QWidget *parent);
    QWidget *buildDetail();
    QWidget *buildExport();
    QWidget *buildExportDone();
    QWidget *manageTrailing();
    void syncManageTrailing();
    void dropManageTrailing();
    QWidget *column(QWidget *parent, QWidget **content);
    void reloadMemories();
    void saveEdit(QString text);

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    Subpage m_subpage = Subpage::home;
    std::optional<QList<QJsonObject>> m_memories;
    bool m_loadingMemories = false;
    QString m_dimension;
    std::optional<QJsonObject> m_detail;
    bool m_detailLoading = false;
    QString m_detailId;
    QString m_exportText;
    bool m_exporting = false;
    bool m_deleting = false;
    bool m_saving = false;
    std::optional<bool> m_hasMemories;
    int m_listGeneration = 0;
    // The manage page waits for its list up to a frame before it shows the loading page, so a quick
    // answer is drawn once; the page on show meanwhile takes no taps.
    QTimer m_reveal;
    bool m_revealPending = false;

    QPointer<QWidget> m_body;
    QPointer<QWidget> m_trailing;
    SettingsPaintedRows *m_list = nullptr;
    // The memory rows' shaped texts, kept from one build of the list to the next.
    std::shared_ptr<SettingsRowTextShelf> m_rowTexts;
    SettingsValueTile *m_deleteAllRow = nullptr;
    VexoTextField *m_exportField = nullptr;
    VexoIconButton *m_filterButton = nullptr;
    VexoPopover *m_filterMenu = nullptr;
    MemoryImportPanel *m_import = nullptr;
    QPointer<QWidget> m_guidance;
    QList<QWidget *> m_columns;
};

} // namespace vexo
