/*
 * Runs the dialogs and jobs by which pasted text, a picked file or a voice take becomes a preview
 * of memory items, which the user then ticks and confirms. Paste, file and progress dialogs follow
 * m_pasteOpen and m_phase, the voice sheet follows m_sheet, and publishOverlay turns that state
 * into the one overlay handed to the page. Paste and file jobs come back through finish, voice
 * jobs through uploadVoiceAndProcess, and both end in applyPreview. Jobs run as coroutines that
 * hold the panel by QPointer, since it may be gone when they resume, and an abandoned job's answer
 * is dropped.
 */
#include "pages/settings/memory_import_panel.h"

#include "app/app_context.h"
#include "pages/settings/memory_import_overlay_shell.h"
#include "pages/settings/settings_panel_frame.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/media/audio_recorder_service.h"
#include "services/settings/memory_item_fields.h"
#include "services/settings/memory_voice_take.h"
#include "services/settings/settings_extras_repository.h"
#include "services/upload/upload_names.h"
#include "services/upload/upload_service.h"
#include "services/upload/window_upload_services.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_area.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_file_picker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

// Passes the current overlay, or null for none, to the page's callback, which then decides how the
// previous one goes. Without a callback the panel does the swap itself on its window.
void MemoryImportPanel::handOverlay(QWidget *overlay)
{
    // Kept before the assignment below, as the fallback still has to remove the previous overlay.
    const QPointer<QWidget> old = m_overlay;
    m_overlay = overlay;
    if (m_onOverlay) {
        m_onOverlay(overlay);
        return;
    }
    // No page to lay it over (never in the app): the panel's window holds it.
    if (old && old != overlay) {
        // Hidden at once but deleted from the event loop, because the call may come from a button
        // inside this very overlay.
        old->hide();
        old->deleteLater();
    }
    if (QWidget *window = VexoOverlayRoot::of(this); window && overlay) {
        overlay->setParent(window);
        overlay->setGeometry(window->rect());
        overlay->show();
        overlay->raise();
    }
}

// Works out which overlay the state asks for and swaps it in if it differs from the one shown. The
// voice sheet wins over the paste dialog, and that over a phase dialog. With rebuild set, a paste
// or phase dialog is built anew even when nothing changed.
void MemoryImportPanel::publishOverlay(bool rebuild)
{
    OverlayKind kind = OverlayKind::none;
    if (m_sheet)
        kind = OverlayKind::voice;
    else if (m_pasteOpen)
        kind = OverlayKind::paste;
    else if (m_phase != Phase::none)
        kind = OverlayKind::phase;
    // Two phase dialogs count as the same only if the phase matches too: going from fileUploading
    // to fileProcessing keeps the kind but needs a new dialog with other texts.
    const bool same = kind == m_overlayKind && (kind != OverlayKind::phase || m_phase == m_overlayPhase);
    // If the overlay has gone while its kind is still wanted, this does not return, and a paste or
    // phase dialog is built again.
    if (same && !rebuild && (m_overlay || kind == OverlayKind::none))
        return;
    if (kind == OverlayKind::voice && same)
        return; // the sheet relabels itself
    // Saves what has been typed before the field is replaced; buildPasteOverlay fills the new
    // field from m_pasteText, so a rebuild would otherwise lose the user's edits.
    if (m_pasteArea)
        m_pasteText = m_pasteArea->text();
    // A dialog that follows another on the page keeps the scrim up; only the first fades it in.
    auto *before = qobject_cast<MemoryImportOverlayShell *>(m_overlay.data());
    const bool scrimUp = before && before->isVisible();
    QWidget *next = nullptr;
    switch (kind) {
    case OverlayKind::none: break;
    case OverlayKind::voice: next = m_sheet; break;
    case OverlayKind::paste: next = buildPasteOverlay(); break;
    case OverlayKind::phase: next = m_phase == Phase::fileReady ? buildFileOverlay() : buildProgressOverlay(); break;
    }
    if (auto *shell = qobject_cast<MemoryImportOverlayShell *>(next); shell && scrimUp)
        shell->keepScrimShown();
    // Recorded before the hand-over, so a call that comes back here from the page's callback
    // compares with the new overlay and not the old one.
    m_overlayKind = kind;
    m_overlayPhase = m_phase;
    handOverlay(next);
    // Focus is set after the hand-over, once the field is part of the page or window that shows
    // it.
    if (kind == OverlayKind::paste && m_pasteArea)
        m_pasteArea->editor()->setFocus(Qt::OtherFocusReason);
}

// Moves the paste and file flows from one dialog to the next. Phase::none takes the dialog down;
// it does not touch m_busy, which callers clear themselves.
void MemoryImportPanel::setPhase(Phase phase)
{
    m_phase = phase;
    // A job's dialog takes the place of the text input and of the voice sheet.
    if (phase != Phase::none)
        m_pasteOpen = false;
    publishOverlay();
}

// Ignored while a job runs or another dialog of this flow is up, so a second tap cannot stack
// dialogs.
void MemoryImportPanel::openPaste()
{
    if (busy() || m_pasteOpen || m_phase != Phase::none)
        return;
    m_pasteOpen = true;
    publishOverlay();
}

// Serves the dialog's close button and the shell's own ways of closing. The early return makes a
// second call harmless to the saved text.
void MemoryImportPanel::closePaste()
{
    if (!m_pasteOpen)
        return;
    // The text stays for the next opening, however the dialog closed.
    if (m_pasteArea)
        m_pasteText = m_pasteArea->text();
    m_pasteOpen = false;
    publishOverlay();
}

// Builds the paste dialog around a field holding the last saved text. The same close callback goes
// to the panel and the shell, and it checks the QPointer because the dialog may outlive this
// panel.
QWidget *MemoryImportPanel::buildPasteOverlay()
{
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    const auto close = [self] {
        if (self)
            self->closePaste();
    };
    auto *area = new VexoTextArea({.label = s.settingsMemoryImportPasteLabel(),
                                   .hintText = s.settingsMemoryImportPasteHint(), .rows = 8, .expands = true});
    area->setObjectName(QStringLiteral("memoryImportPasteField"));
    area->setText(m_pasteText);
    m_pasteArea = area;
    // The button reads the field when pressed, so it needs a pointer that turns null with the
    // field.
    QPointer<VexoTextArea> typed(area);
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsMemoryImportPasteTitle(),
         .onClose = close,
         .closeLabel = s.settingsMemoryImportPasteClose(),
         .body = area,
         .primaryAction = VexoDesktopDialogAction{.label = s.settingsMemoryImportRecognize(),
                                                  .onPressed =
                                                      [self, typed] {
                                                          if (self && typed)
                                                              self->recognizePaste(typed->text());
                                                      },
                                                  .buttonKey = QStringLiteral("memoryImportRecognize")},
         .width = VexoDesktopDialogWidth::standard});
    panel->setObjectName(QStringLiteral("memoryImportPasteDialog"));
    const QWidget *page = VexoOverlayRoot::of(this);
    // At least 480 high, or 90% of a lower page: a page of 500 gives 450, one of 800 gives 480
    // since 720 is larger.
    panel->setMinimumHeight(std::min(480, int((page ? page->height() : 480) * 0.9)));
    return buildMemoryImportOverlayShell(panel, this, close);
}

// Starts recognition of the pasted text and swaps the paste dialog for the progress dialog. Blank
// text, or a confirm under way, leaves the dialog as it is.
void MemoryImportPanel::recognizePaste(QString value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() || m_confirming)
        return;
    // The untrimmed text is kept, so a failed job leaves the user's input for the next opening;
    // the session gets the trimmed form.
    m_pasteText = value;
    m_busy = true;
    QCoro::Task<MemoryImportSession::Answer> job = m_session->processText(trimmed);
    setPhase(Phase::pasteProcessing);
    // The panel and the job are parameters, not captures: a coroutine copies its parameters into
    // its frame, while the captures would die with this temporary lambda at the first suspension.
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (self)
            self->finish(std::move(answer));
    }(QPointer<MemoryImportPanel>(this), std::move(job));
}

void MemoryImportPanel::openFileReady()
{
    if (busy() || m_pasteOpen || m_phase != Phase::none)
        return;
    setPhase(Phase::fileReady);
}

// Acts in the fileReady phase alone, so a late close cannot take down the progress dialog of an
// upload that has begun.
void MemoryImportPanel::closeFileReady()
{
    if (m_phase == Phase::fileReady)
        setPhase(Phase::none);
}

// Builds the dialog that leads to the file picker. Choosing "later" and closing do the same thing,
// and neither starts a job.
QWidget *MemoryImportPanel::buildFileOverlay()
{
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    const auto close = [self] {
        if (self)
            self->closeFileReady();
    };
    auto *icon = new VexoIcon(QStringLiteral("assets/icons/vexo/filetype-file.svg"));
    icon->setFixedSize(20, 20);
    auto *panel = new VexoDesktopDialogPanel(
        {.title = s.settingsMemoryImportFileReadyTitle(),
         .message = s.settingsMemoryImportFileDesc(),
         .onClose = close,
         .closeLabel = s.settingsMemoryImportProcessClose(),
         .icon = icon,
         .primaryAction =
             VexoDesktopDialogAction{.label = s.settingsMemoryImportFileSelect(),
                                     .onPressed =
                                         [self] {
                                             // A press that arrives after the phase has moved on
                                             // opens no picker.
                                             if (!self || self->m_phase != Phase::fileReady)
                                                 return;
                                             // The picker answers through a callback, by which
                                             // time the panel may be gone, hence the check of self
                                             // first. Of several files the first is taken, and a
                                             // file without a local path is ignored.
                                             DesktopFilePicker::pickFiles(
                                                 self->window(), self->m_context.sharedPrefs(),
                                                 {.allowedExtensions = QStringList{"md", "markdown", "pdf", "txt"},
                                                  .type = DesktopFileType::custom},
                                                 [self](std::optional<QList<DesktopPickedFile>> files) {
                                                     // A cancelled pick keeps the dialog open.
                                                     if (!self || !files || files->isEmpty() || files->front().path.isEmpty())
                                                         return;
                                                     self->importFile(files->front().path, files->front().name);
                                                 });
                                         },
                                     .buttonKey = QStringLiteral("memoryImportFileSelect")},
         .secondaryAction = VexoDesktopDialogAction{.label = s.settingsMemoryImportFileLater(),
                                                    .onPressed = close,
                                                    .variant = VexoButtonVariant::secondary},
         .width = VexoDesktopDialogWidth::compact});
    panel->setObjectName(QStringLiteral("memoryImportFileDialog"));
    return buildMemoryImportOverlayShell(panel, this, close);
}

// Uploads and sorts one file. The dialog goes through two phases, fileUploading and then
// fileProcessing, the second set from the session's callback while the job is still running.
void MemoryImportPanel::importFile(QString path, QString name)
{
    if (m_confirming)
        return;
    m_busy = true;
    QPointer<MemoryImportPanel> self(this);
    // This is the number the session is expected to carry once processFile has begun: at
    // generation 4 the callback waits for 5. If the session has moved on by then, the callback
    // belongs to an old job and must not change the dialog of a newer one.
    const int generation = m_session->generation() + 1;
    QCoro::Task<MemoryImportSession::Answer> job =
        m_session->processFile(std::move(path), std::move(name), [self, generation] {
            // The file is in: the server sorts it now.
            if (self && self->m_session->generation() == generation && self->m_phase == Phase::fileUploading)
                self->setPhase(Phase::fileProcessing);
        });
    setPhase(Phase::fileUploading);
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (self)
            self->finish(std::move(answer));
    }(self, std::move(job));
}

// Builds the waiting dialog for the current phase. A change of phase needs a new call, as the
// texts are fixed here.
QWidget *MemoryImportPanel::buildProgressOverlay()
{
    const S s = windowTexts(this);
    QString title;
    QString message;
    switch (m_phase) {
    case Phase::fileUploading:
        title = s.settingsMemoryImportFileUploadingTitle();
        message = s.settingsMemoryImportFileUploadingMessage();
        break;
    case Phase::fileProcessing:
        title = s.settingsMemoryImportFileProcessingTitle();
        message = s.settingsMemoryImportFileProcessingMessage();
        break;
    // Stands for pasteProcessing, since fileReady gets its own dialog in publishOverlay.
    default:
        title = s.settingsMemoryImportPasteProcessingTitle();
        message = s.settingsMemoryImportPasteProcessingMessage();
        break;
    }
    QPointer<MemoryImportPanel> self(this);
    auto *panel = new VexoDesktopDialogPanel({.title = title,
                                              .message = message,
                                              .onClose =
                                                  [self] {
                                                      // Closed while its job still runs: the job is left.
                                                      if (self && self->m_busy)
                                                          self->dismissProgress();
                                                  },
                                              .closeLabel = s.settingsMemoryImportProcessClose(),
                                              .icon = new VexoSpinner,
                                              .width = VexoDesktopDialogWidth::compact});
    panel->setObjectName(QStringLiteral("memoryImportProgress"));
    // Only its close button ends the wait: Escape, Enter and a tap beside it do nothing.
    MemoryImportOverlayShell *shell = buildMemoryImportOverlayShell(panel, this);
    shell->setHoldsFocus(true);
    return shell;
}

// Leaves the running job and frees the panel at once. m_busy has to be cleared here, because
// finish returns early for an abandoned answer and would leave the panel busy.
void MemoryImportPanel::dismissProgress()
{
    m_session->abandon();
    m_busy = false;
    setPhase(Phase::none);
    render();
}

// Ends a paste or file job: closes its dialog, then shows the preview or a tip that says why there
// is none.
void MemoryImportPanel::finish(MemoryImportSession::Answer answer)
{
    // Returns before touching any state, as m_busy and m_phase may already belong to a job started
    // after this one was left.
    if (answer.outcome == MemoryImportSession::Outcome::abandoned)
        return;
    m_busy = false;
    setPhase(Phase::none);
    const S s = windowTexts(this);
    switch (answer.outcome) {
    case MemoryImportSession::Outcome::done:
        // An answer with outcome done must carry a result, since it is dereferenced unchecked.
        // applyPreview renders by itself, so this case returns before the render below.
        applyPreview(std::move(*answer.result));
        if (m_result && m_result->items.isEmpty())
            showSettingsTip(this, s.settingsMemoryImportEmptyPreview());
        return;
    case MemoryImportSession::Outcome::fileTooLarge:
        // Bytes become whole mebibytes, rounded down: 20971520 gives 20.
        showSettingsTip(
            this, s.settingsMemoryImportFileTooLarge(int(m_session->options().maxFileBytes / (1024 * 1024))));
        break;
    case MemoryImportSession::Outcome::timedOut:
        showSettingsTip(this, s.settingsMemoryImportTimedOut());
        break;
    default:
        showSettingsTip(this, s.settingsMemoryImportFailedToast());
        break;
    }
    render();
}

// Replaces any earlier preview and opens it on its first visible filter. The filter and the
// selection are worked out before the move, which leaves result without its items.
void MemoryImportPanel::applyPreview(MemoryImportProcessResult result)
{
    const QList<MemoryImportFilter> filters = visibleFilters(result);
    m_filter = filters.isEmpty() ? MemoryImportFilter::added : filters.front();
    m_selected = initialSelection(result);
    m_result = std::move(result);
    render();
}

// The selection stays as it is, and confirm sends it whichever filter is chosen.
void MemoryImportPanel::chooseFilter(MemoryImportFilter filter)
{
    m_filter = filter;
    render();
}

// Ticks or unticks one item. Unknown ids and duplicates are ignored, so a duplicate cannot be
// added to the selection by hand.
void MemoryImportPanel::toggle(const QString &id)
{
    if (!m_result || busy())
        return;
    const auto item = std::find_if(m_result->items.cbegin(), m_result->items.cend(),
                                   [&id](const MemoryImportPreviewItem &i) { return i.id == id; });
    if (item == m_result->items.cend() || item->filter == MemoryImportFilter::duplicate)
        return;
    // removeOne tells whether the id was there: with a and b ticked, toggling b leaves a, and
    // toggling it again appends b.
    if (!m_selected.removeOne(id))
        m_selected.append(id);
    render();
}

// Drops the preview and its selection together, so no ids remain from a result that is gone.
// Refused while busy, because a running confirm still needs them if it fails.
void MemoryImportPanel::backToSources()
{
    if (busy())
        return;
    m_result.reset();
    m_selected.clear();
    m_filter = MemoryImportFilter::added;
    render();
}

// Sends the ticked items with the session id of the preview. On failure the preview and its ticks
// stay, so the user can confirm again.
void MemoryImportPanel::confirm()
{
    if (!m_result || busy() || m_selected.isEmpty())
        return;
    // Set before render, so that the panel is drawn with the confirm already under way.
    m_confirming = true;
    render();
    QCoro::Task<std::optional<MemoryImportConfirmResult>> confirming = m_session->confirm(m_selected, m_result->sessionId);
    [](QPointer<MemoryImportPanel> self, QCoro::Task<std::optional<MemoryImportConfirmResult>> confirming) -> QCoro::Task<> {
        const std::optional<MemoryImportConfirmResult> done = co_await std::move(confirming);
        if (!self)
            co_return;
        self->m_confirming = false;
        const S s = windowTexts(self);
        if (!done) {
            self->render();
            showSettingsTip(self, s.settingsMemoryImportFailedToast());
            co_return;
        }
        showSettingsTip(self, s.settingsMemoryImportImportedToast());
        // The memory page replaces this panel here.
        if (self->m_onImported)
            self->m_onImported();
    }(QPointer<MemoryImportPanel>(this), std::move(confirming));
}

// Sets the state and the error together, so an error from an earlier attempt does not linger
// beside a new state, then redraws the sheet.
void MemoryImportPanel::setVoiceState(VexoVoiceRecordingState state, std::optional<VexoVoiceRecordingErrorReason> error)
{
    m_voiceState = state;
    m_voiceError = error;
    syncSheet();
}

// Hands the sheet a full new set of options from the panel's state. Without a sheet it does
// nothing, so callers need not check.
void MemoryImportPanel::syncSheet()
{
    if (!m_sheet)
        return;
    const S s = windowTexts(this);
    QPointer<MemoryImportPanel> self(this);
    // Turns a method of the panel into a callback that does nothing once the panel is gone.
    const auto call = [self](void (MemoryImportPanel::*step)()) {
        return [self, step] {
            if (self)
                (self.data()->*step)();
        };
    };
    VexoVoiceRecordingSheet::Options options;
    options.state = m_voiceState;
    options.errorReason = m_voiceError;
    options.onDismiss = call(&MemoryImportPanel::closeVoice);
    options.onStart = call(&MemoryImportPanel::startVoice);
    options.onStop = call(&MemoryImportPanel::stopVoiceAndProcess);
    // Recording again is a plain start, which resets the clock; reorganising sends the kept take
    // once more.
    options.onRerecord = call(&MemoryImportPanel::startVoice);
    options.onReorganize = call(&MemoryImportPanel::uploadVoiceAndProcess);
    options.readyDescription = s.settingsMemoryImportVoicePrompt();
    // Minutes and seconds, each padded to two digits: 75 seconds give 01:15.
    options.elapsedLabel = QStringLiteral("%1:%2")
                               .arg(m_elapsedSeconds / 60, 2, 10, QLatin1Char('0'))
                               .arg(m_elapsedSeconds % 60, 2, 10, QLatin1Char('0'));
    m_sheet->setOptions(std::move(options));
}

// Opens the voice sheet in its ready state; recording waits for the user to start it.
void MemoryImportPanel::openVoice()
{
    if (busy() || m_sheet || m_pasteOpen || m_phase != Phase::none)
        return;
    m_elapsedSeconds = 0;
    m_voiceState = VexoVoiceRecordingState::ready;
    m_voiceError.reset();
    // Made at the first opening and kept after the sheet closes, so later openings reuse it. The
    // take shares ownership of the recorder.
    if (!m_take) {
        AudioRecorderService &recorder = AudioRecorderService::of(m_context);
        m_take = std::make_unique<MemoryVoiceTake>(recorder.shared_from_this());
    }
    // It fills the page's overlay with a scrim of its own; the page takes it over.
    m_sheet = new VexoVoiceRecordingSheet({}, this);
    // As a child of this panel it would otherwise show up inside it before the page takes it over.
    // Its options are set before that, too.
    m_sheet->hide();
    m_sheet->setObjectName(QStringLiteral("memoryImportVoiceSheet"));
    syncSheet();
    publishOverlay();
}

// Starts a new take from zero, for the first recording and for a repeat. A take that is still
// capturing is left alone.
void MemoryImportPanel::startVoice()
{
    if (!m_take || !m_sheet || m_take->isCapturing())
        return;
    m_tick.stop();
    m_elapsedSeconds = 0;
    QPointer<MemoryImportPanel> self(this);
    QCoro::Task<bool> starting = m_take->start([self] {
        // Five minutes is all a take holds: it is sent as it stands.
        if (self && self->m_voiceState == VexoVoiceRecordingState::recording)
            self->stopVoiceAndProcess();
    });
    [](QPointer<MemoryImportPanel> self, QCoro::Task<bool> starting) -> QCoro::Task<> {
        const bool started = co_await std::move(starting);
        // The sheet may have been closed while the recorder was starting; then there is nothing
        // left to update.
        if (!self || !self->m_sheet)
            co_return;
        if (!started) {
            self->setVoiceState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::interrupted);
            co_return;
        }
        self->setVoiceState(VexoVoiceRecordingState::recording);
        // The clock starts after capture has, so the time spent waiting for the recorder does not
        // count.
        self->m_tick.start();
    }(self, std::move(starting));
}

// Ends the take and sends it, whether the user or the time limit stopped it. The timer stops
// first, so the length checked below is that at the moment of the stop.
void MemoryImportPanel::stopVoiceAndProcess()
{
    m_tick.stop();
    if (!m_take)
        return;
    QCoro::Task<> stopping = m_take->stop();
    [](QPointer<MemoryImportPanel> self, QCoro::Task<> stopping) -> QCoro::Task<> {
        // Waits for the recorder to finish before the take's samples are read for the upload.
        co_await std::move(stopping);
        if (!self || !self->m_sheet)
            co_return;
        // Takes under three seconds are not sent: 2 shows the noSpeech error, 3 goes on to
        // processing.
        if (self->m_elapsedSeconds < 3) {
            self->setVoiceState(VexoVoiceRecordingState::captureError, VexoVoiceRecordingErrorReason::noSpeech);
            co_return;
        }
        self->setVoiceState(VexoVoiceRecordingState::processing);
        self->uploadVoiceAndProcess();
    }(QPointer<MemoryImportPanel>(this), std::move(stopping));
}

// Sends the recorded take, straight after a stop or again after a failure. Unlike the other jobs
// it sets neither m_busy nor a phase, as the sheet shows the progress itself.
void MemoryImportPanel::uploadVoiceAndProcess()
{
    if (!m_take || !m_sheet)
        return;
    // Already so after a stop; a retry comes from the error state and switches here.
    if (m_voiceState != VexoVoiceRecordingState::processing)
        setVoiceState(VexoVoiceRecordingState::processing);
    QCoro::Task<MemoryImportSession::Answer> job = m_session->processVoice(m_take->pcm());
    [](QPointer<MemoryImportPanel> self, QCoro::Task<MemoryImportSession::Answer> job) -> QCoro::Task<> {
        MemoryImportSession::Answer answer = co_await std::move(job);
        if (!self || answer.outcome == MemoryImportSession::Outcome::abandoned || !self->m_sheet)
            co_return;
        // Each failure, a timeout included, is shown with the network reason.
        if (answer.outcome != MemoryImportSession::Outcome::done) {
            // The take stays for "organise again".
            self->setVoiceState(VexoVoiceRecordingState::processingError, VexoVoiceRecordingErrorReason::network);
            co_return;
        }
        // closeVoice abandons the session's job, but the answer is already held here, so the
        // preview below still gets its result.
        self->closeVoice();
        self->applyPreview(std::move(*answer.result));
        if (self->m_result && self->m_result->items.isEmpty())
            showSettingsTip(self, windowTexts(self).settingsMemoryImportEmptyPreview());
    }(QPointer<MemoryImportPanel>(this), std::move(job));
}

// Closes the sheet and resets the voice flow, both when the user dismisses it and after a
// successful job. An upload still running is abandoned, so its answer is ignored.
void MemoryImportPanel::closeVoice()
{
    m_session->abandon();
    m_tick.stop();
    if (m_take && m_take->isCapturing()) {
        // Nobody waits for this stop: a QCoro task starts when called and runs on without its
        // handle. m_take stays a member, so it is still there meanwhile.
        QCoro::Task<> stopping = m_take->stop();
        Q_UNUSED(stopping);
    }
    m_voiceState = VexoVoiceRecordingState::ready;
    m_voiceError.reset();
    if (!m_sheet)
        return;
    // The page lets the sheet go when it is handed nothing.
    m_sheet = nullptr;
    publishOverlay();
}

} // namespace vexo
