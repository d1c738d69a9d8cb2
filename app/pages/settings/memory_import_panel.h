#pragma once

#include "services/settings/memory_import_models.h"
#include "services/settings/memory_import_session.h"
#include "widgets/base/vexo_voice_recording_sheet.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class MemoryVoiceTake;
class SettingsExtrasRepository;
class UploadService;
class VexoChip;
class VexoPressable;
class VexoTextArea;

// The memory page's "add memories" sub-page: a document or typed text goes to the server as an
// import job; the page follows the job, shows what was recognised (new, duplicate, sensitive) and
// writes the chosen items only when the user confirms. Closing a progress dialog, starting another
// job or leaving the page abandons the job in flight. Its dialogs (text input, file, progress, the
// voice sheet) are handed to the settings page, which lays them over the whole page.
class MemoryImportPanel : public QWidget
{
    Q_OBJECT

public:
    // What the page lays over itself: a component to show, or none to take it away.
    using OverlayHandler = std::function<void(QWidget *overlay)>;
    // The dialog that stands over the page.
    enum class Phase { none, fileReady, fileUploading, fileProcessing, pasteProcessing };

    MemoryImportPanel(AppContext &context, std::function<void()> onImported, OverlayHandler onMemoryImportOverlay,
                      QWidget *parent = nullptr, MemoryImportSession::Options options = {});
    ~MemoryImportPanel() override;

    // The filters with items to show, in order: new, duplicate, sensitive.
    [[nodiscard]] static QList<MemoryImportFilter> visibleFilters(const MemoryImportProcessResult &result);
    // What starts selected: the server's choice, never a duplicate.
    [[nodiscard]] static QStringList initialSelection(const MemoryImportProcessResult &result);

    [[nodiscard]] bool previewing() const { return m_result.has_value(); }
    [[nodiscard]] bool busy() const { return m_busy || m_confirming || !m_sheet.isNull(); }
    [[nodiscard]] MemoryImportFilter filter() const { return m_filter; }
    [[nodiscard]] const QStringList &selectedIds() const { return m_selected; }
    [[nodiscard]] const std::optional<MemoryImportProcessResult> &result() const { return m_result; }
    [[nodiscard]] QList<VexoPressable *> previewRows() const { return m_rows; }
    [[nodiscard]] VexoChip *filterChip(MemoryImportFilter filter) const;
    [[nodiscard]] QWidget *confirmButton() const { return m_confirm; }
    [[nodiscard]] MemoryImportSession &session() { return *m_session; }

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool pasteOpen() const { return m_pasteOpen; }
    // The component last handed to the page; none while no dialog stands.
    [[nodiscard]] QWidget *overlay() const { return m_overlay; }

    void openPaste();
    // Closes the text-input dialog; its text stays for the next opening.
    void closePaste();
    // The text-input dialog's action: an empty text does nothing.
    void recognizePaste(QString text);
    void openFileReady();
    // "Later" and the close button of the file dialog.
    void closeFileReady();
    // A file the user picked (or a test hands in).
    void importFile(QString path, QString name);
    void chooseFilter(MemoryImportFilter filter);
    void toggle(const QString &id);
    void confirm();
    void backToSources();
    // Closes the progress dialog; the job it showed is abandoned.
    void dismissProgress();

    // The voice sheet: open, start, stop (under 3 s nothing is sent), retry and close; closing
    // stops the microphone and abandons the job.
    void openVoice();
    void startVoice();
    void stopVoiceAndProcess();
    void uploadVoiceAndProcess();
    void closeVoice();
    [[nodiscard]] VexoVoiceRecordingSheet *voiceSheet() const { return m_sheet; }
    [[nodiscard]] VexoVoiceRecordingState voiceState() const { return m_voiceState; }
    [[nodiscard]] std::optional<VexoVoiceRecordingErrorReason> voiceError() const { return m_voiceError; }
    [[nodiscard]] int elapsedSeconds() const { return m_elapsedSeconds; }
    [[nodiscard]] MemoryVoiceTake *voiceTake() const { return m_take.get(); }

private:
    void render();
    void replaceBody(QWidget *body);
    QWidget *buildSources();
    QWidget *buildPreview();
    // Hands the page the dialog of the current state, or none. The same state hands nothing anew
    // unless its texts must be built again (a language switch).
    void publishOverlay(bool rebuild = false);
    void handOverlay(QWidget *overlay);
    [[nodiscard]] QWidget *buildPasteOverlay();
    [[nodiscard]] QWidget *buildFileOverlay();
    [[nodiscard]] QWidget *buildProgressOverlay();
    void setPhase(Phase phase);
    void finish(MemoryImportSession::Answer answer);
    void applyPreview(MemoryImportProcessResult result);
    void syncSheet();
    void setVoiceState(VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> error = std::nullopt);

    AppContext &m_context;
    std::function<void()> m_onImported;
    OverlayHandler m_onOverlay;
    std::shared_ptr<SettingsExtrasRepository> m_repository;
    std::unique_ptr<MemoryImportSession> m_session;
    std::unique_ptr<UploadService> m_uploads;
    std::optional<MemoryImportProcessResult> m_result;
    MemoryImportFilter m_filter = MemoryImportFilter::added;
    QStringList m_selected;
    QString m_pasteText;
    bool m_busy = false;
    bool m_confirming = false;
    Phase m_phase = Phase::none;
    bool m_pasteOpen = false;
    QPointer<QWidget> m_overlay;
    // What m_overlay shows: the phase, and whether it is the text input or the voice sheet.
    enum class OverlayKind { none, paste, phase, voice };
    OverlayKind m_overlayKind = OverlayKind::none;
    Phase m_overlayPhase = Phase::none;
    QPointer<VexoTextArea> m_pasteArea;
    std::unique_ptr<MemoryVoiceTake> m_take;
    QPointer<VexoVoiceRecordingSheet> m_sheet;
    VexoVoiceRecordingState m_voiceState = VexoVoiceRecordingState::ready;
    std::optional<VexoVoiceRecordingErrorReason> m_voiceError;
    int m_elapsedSeconds = 0;
    QTimer m_tick;
    QPointer<QWidget> m_body;
    QList<VexoPressable *> m_rows;
    QList<QPair<MemoryImportFilter, VexoChip *>> m_chips;
    QWidget *m_confirm = nullptr;
};

} // namespace vexo
