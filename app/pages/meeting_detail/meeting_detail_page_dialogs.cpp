// The dialogs the detail page opens: the share link, the speaker, the insight identity, the
// minutes and template-note editors, the template chooser and delete confirmation, and the
// translation language.
#include "pages/meeting_detail/meeting_detail_page.h"

#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_service.h"
#include "services/minutes/meeting_minutes_editable_document.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"
#include "widgets/meeting_detail/meeting_insight_identity_dialog.h"
#include "widgets/meeting_detail/meeting_share_button.h"
#include "widgets/meeting_detail/meeting_speaker_dialog.h"
#include "widgets/meeting_detail/meeting_translation_language_dialog.h"
#include "widgets/minutes/meeting_minutes_editor_dialog.h"
#include "widgets/minutes/meeting_template_dialogs.h"
#include "widgets/minutes/meeting_template_note_editor_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

namespace vexo {

// Hands over to the picker of the share button; without a button, shareButton() gives null and the
// call does nothing.
void MeetingDetailPage::openShare()
{
    if (MeetingShareButton *share = shareButton())
        share->openPicker();
}

// Shows a link in the share dialog. Copying is answered while the dialog is open, through onCopy;
// mailing comes afterwards, through the result handed back when it closes. Both callbacks hold the
// page by QPointer, since it can be destroyed in between.
void MeetingDetailPage::showShareLink(const QString &link)
{
    const S s = windowTexts(this);
    QPointer<MeetingDetailPage> self(this);
    showVexoLinkShareDialog(
        this,
        { .title = s.meetingShareTitle(), .caption = s.shareSheetExpires(), .link = link,
          .onCopy = [self](const QString &text, std::function<void(bool)> done) {
              QClipboard *clipboard = QGuiApplication::clipboard();
              if (clipboard)
                  clipboard->setText(text);
              // The toast needs a living page to sit on, but the dialog doesn't: done() is called
              // whether or not the page is still there, so the dialog learns the outcome.
              if (!clipboard && self)
                  showVexoToast(self, windowTexts(self).meetingCopyLinkFailed());
              done(clipboard != nullptr);
          },
          .key = QStringLiteral("meeting-share-dialog") },
        [self](std::optional<VexoLinkShareResult> result) {
            // An empty result means that no mail draft was asked for.
            if (!result || !self)
                return;
            const S texts = windowTexts(self);
            // The detail is read now, not when the dialog opened, so a meeting renamed meanwhile
            // gives its current title. With no detail loaded the default subject stands in.
            const std::optional<MeetingDetail> &detail = self->m_state->detail();
            const QString subject = detail ? meetingDisplayTitle(texts, detail->title) : texts.meetingShareDefaultSubject();
            if (!openMailDraftOnDesktop(subject, result->link))
                showVexoToast(self, texts.meetingNoMailApp());
        });
}

// Opens the speaker dialog for one transcript segment. The dialog talks to the service through the
// three functions below and reports its result back here, where the page state takes the edit and
// the dialog closes.
void MeetingDetailPage::editSpeaker(const MeetingTranscriptSegment &segment)
{
    // The functions capture this shared pointer, not the page, so the service lives as long as a
    // closure holds it, even if the page goes first. Without a service all three functions stay
    // empty.
    std::shared_ptr<MeetingService> service = m_service;
    MeetingSpeakerDialog::Services services;
    if (service) {
        services.load = [service](QString id) { return service->fetchCandidateSpeakers(std::move(id)); };
        services.add = [service](QString id, QString name) { return service->addCandidateSpeaker(std::move(id), std::move(name)); };
        services.update = [service](QString id, QString segmentId, MeetingSpeakerCandidate speaker, bool all) {
            return service->updateMeetingSpeaker(std::move(id), std::move(segmentId), std::move(speaker), all);
        };
    }
    const S s = windowTexts(this);
    QPointer<MeetingDetailPage> self(this);
    showVexoDialog(this, [self, segment, services, s](VexoDialogRoute *route) -> QWidget * {
        // The route may already be gone when the dialog body reports a result or the close button
        // fires, so both check this guard before closing.
        QPointer<VexoDialogRoute> guard(route);
        auto *body = new MeetingSpeakerDialog(self ? self->m_state->meetingId() : QString(), segment, services,
                                              [self, guard, segment](const MeetingSpeakerEditResult &result) {
                                                  // The edit goes into the page state before the
                                                  // dialog closes. If the page is gone the edit is
                                                  // dropped here, and the dialog still closes.
                                                  if (self)
                                                      self->m_state->applySpeakerEdit(segment, result.selected, result.replaceAll);
                                                  if (guard)
                                                      guard->close();
                                              },
                                              route);
        return new VexoDesktopDialogPanel({ .title = s.meetingEditSpeakerTitle(), .message = s.meetingEditSpeakerDescription(),
                                            .onClose = [guard] { if (guard) guard->close(); },
                                            .closeLabel = s.meetingEditSpeakerClose(), .body = body,
                                            .width = VexoDesktopDialogWidth::compact }, route);
    }, { .dialogWidth = VexoDesktopDialogWidth::compact });
}


// Sending and settling are separate steps: the first callback submits the description and returns
// the outcome to the dialog, and the second tells the state about the change only once the dialog
// reports a save.
void MeetingDetailPage::editInsightIdentity()
{
    if (!m_state->hasService())
        return;
    QPointer<MeetingDetailPage> self(this);
    showMeetingInsightIdentityDialog(
        this,
        [self](QString description) -> QCoro::Task<MeetingActionResult> {
            if (!self)
                co_return MeetingActionResult::failure(QString());
            // The captures belong to the lambda object, not to the coroutine's frame, so self is
            // used only before the first suspension; after the await nothing here reads it. The
            // other save and load callbacks keep the same order.
            QCoro::Task<MeetingActionResult> sending = self->m_state->submitIdentity(std::move(description));
            co_return co_await sending;
        },
        [self](bool saved) {
            if (!saved || !self)
                return;
            // Nobody awaits this task. A QCoro task starts running when it is called, and goes on
            // after the local handle is dropped.
            QCoro::Task<> settling = self->m_state->identityChanged();
            Q_UNUSED(settling);
        });
}

// Opens the minutes editor at the given section. It needs a loaded detail and a service; otherwise
// nothing opens.
void MeetingDetailPage::editMinutesSection(MeetingMinutesSectionId section)
{
    const std::optional<MeetingDetail> &detail = m_state->detail();
    if (!detail || !m_state->hasService())
        return;
    const S s = windowTexts(this);
    const MeetingMinutesEditableDocument document
        = MeetingMinutesEditableDocument::fromMeetingMinutes(detail->minutes, detail->minutes.summaryTitle);
    // The editor hands back its own Markdown form: compared with the server's text as written, a
    // section nobody touched would count as changed and be sent.
    const MeetingMinutesEditableDocument baseline = document.throughEditor();
    // The two section titles are taken in the language shown when the editor opens, and travel
    // with the document to saveMinutes().
    const QString overviewTitle = s.meetingOverview();
    const QString topicsTitle = s.meetingMainTopics();
    QPointer<MeetingDetailPage> self(this);
    MeetingMinutesEditorDialog::Options options;
    options.document = document;
    options.initialSection = section;
    // A title of only spaces counts as none: "  " gives the generic edit title, " Weekly sync "
    // gives "Weekly sync".
    options.title = detail->title.trimmed().isEmpty() ? s.meetingMinutesEdit() : detail->title.trimmed();
    options.onSave = [self, baseline, overviewTitle, topicsTitle](MeetingMinutesEditableDocument edited) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<bool> saving = self->m_state->saveMinutes(std::move(edited), baseline, overviewTitle, topicsTitle);
        co_return co_await saving;
    };
    showMeetingMinutesEditorDialog(this, std::move(options), [self](bool saved) {
        // Rebuilds the body outright instead of going through applyState(), which would act only
        // on the differences it finds.
        if (saved && self)
            self->rebuild();
    });
}

// Only a note whose generation succeeded can be edited; for any other status the call does
// nothing.
void MeetingDetailPage::editTemplateNote(const MeetingTemplateNote &note)
{
    if (!m_state->hasService() || note.status != MeetingTemplateNoteStatus::succeeded)
        return;
    QPointer<MeetingDetailPage> self(this);
    // Copied by value because the save runs long after this call has returned, when the caller's
    // note may no longer exist.
    const qint64 noteId = note.noteId;
    MeetingTemplateNoteEditorDialog::Options options;
    options.markdown = note.markdownContent;
    options.title = note.templateName.trimmed().isEmpty() ? note.tabLabel() : note.templateName.trimmed();
    options.onSave = [self, noteId](QString markdown) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        QCoro::Task<bool> saving = self->m_state->saveTemplateNote(noteId, std::move(markdown));
        co_return co_await saving;
    };
    showMeetingTemplateNoteEditorDialog(this, std::move(options), [self](bool saved) {
        if (saved && self)
            self->rebuild();
    });
}

// Collects what the chooser needs into one request and passes it to the function given in the
// options. Nothing happens while a chooser is open, before the detail has loaded, or without a
// service or a chooser function.
void MeetingDetailPage::openTemplateChooser()
{
    const std::optional<MeetingDetail> &detail = m_state->detail();
    if (m_chooserOpen || !m_state->hasService() || !detail || !m_options.openTemplateChooser)
        return;
    // Checked before m_chooserOpen is set, so the limit dialog doesn't block a later attempt.
    if (m_state->templateNoteLimitReached()) {
        showMeetingTemplateLimitDialog(this);
        return;
    }
    // Only request.closed clears this flag. A chooser function must therefore call closed on every
    // way out, or this page will never open the chooser again.
    m_chooserOpen = true;
    QPointer<MeetingDetailPage> self(this);
    TemplateChooserRequest request;
    // A set, so a template used by several notes counts once: notes from "a", "b" and "a" give two
    // ids.
    for (const MeetingTemplateNote &note : detail->templateNotes)
        request.usedTemplateIds.insert(note.templateId);
    request.loadCatalog = [self]() -> QCoro::Task<MeetingTemplateCatalogResult> {
        if (!self)
            co_return MeetingTemplateCatalogResult {};
        QCoro::Task<MeetingTemplateCatalogResult> loading = self->m_state->loadTemplateCatalog();
        co_return co_await loading;
    };
    request.select = [self](MeetingTemplateDefinition definition) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        // The failure text is fetched up front, while the page is known to exist, and handed to
        // the state to use if the submission fails.
        const QString failure = windowTexts(self).meetingTemplateSubmitFailed();
        QCoro::Task<std::optional<QString>> submitting
            = self->m_state->submitTemplateNote(failure, definition.id, definition.displayName());
        co_return co_await submitting;
    };
    request.closed = [self] {
        if (self)
            self->m_chooserOpen = false;
    };
    m_options.openTemplateChooser(this, std::move(request));
}

// Asks for confirmation, deletes the note, then reloads and settles which tab is shown. The
// deletion runs while the dialog is open, so a failure can be shown there; the reload starts only
// after the dialog reports success.
void MeetingDetailPage::deleteTemplateNote(const MeetingTemplateNote &note)
{
    if (!m_state->hasService())
        return;
    const S s = windowTexts(this);
    // The tab selected when the dialog opens, used after the reload to decide where the reader
    // ends up.
    const QString remembered = m_selectedKey;
    const qint64 noteId = note.noteId;
    QPointer<MeetingDetailPage> self(this);
    MeetingTemplateDeleteDialogOptions dialog;
    dialog.title = s.meetingTemplateDeleteTitle(note.templateName.trimmed().isEmpty() ? note.tabLabel() : note.templateName.trimmed());
    dialog.message = s.meetingTemplateDeleteMessage();
    dialog.confirmLabel = s.meetingTemplateDeleteConfirm();
    dialog.onConfirm = [self, noteId]() -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return std::nullopt;
        // Read before the wait, because the page whose window supplies the texts may be gone after
        // it.
        const QString fallback = windowTexts(self).meetingProcessingDeleteFailed();
        QCoro::Task<std::optional<QString>> deleting = self->m_state->deleteTemplateNote(noteId);
        const std::optional<QString> failure = co_await deleting;
        // No value means the note was deleted, and a text means it was not. A blank text would
        // show the reader nothing, so "" or "  " is replaced by the general message.
        if (failure && failure->trimmed().isEmpty())
            co_return fallback;
        co_return failure;
    };
    showMeetingTemplateDeleteDialog(this, std::move(dialog), [self, remembered, noteId](bool deleted) {
        if (!self || !deleted)
            return;
        // This lambda captures nothing on purpose: it is a temporary, destroyed at the end of this
        // statement while the coroutine may still be suspended. Its parameters are copied into the
        // coroutine's frame and stay valid after the await.
        QCoro::Task<> settling = [](QPointer<MeetingDetailPage> page, QString key, qint64 id) -> QCoro::Task<> {
            QCoro::Task<> reloading = page->m_state->templateNoteDeleted(id);
            co_await reloading;
            // The page can be destroyed during the reload, so it is checked again before its state
            // is read.
            if (!page)
                co_return;
            // The minutes take the place of the deleted note; any other tab stays selected.
            const QList<MeetingDetailPageTab> tabs = page->m_state->pageTabs();
            // Deleting note 7 while "template-7" is selected leads to "standard-minutes". With
            // "template-9" selected, that tab stays if the reloaded tabs still contain it; if they
            // don't, the minutes are shown.
            QString target = QStringLiteral("standard-minutes");
            const QString deletedKey = QStringLiteral("template-") + QString::number(id);
            if (key != deletedKey
                && std::any_of(tabs.cbegin(), tabs.cend(), [&key](const MeetingDetailPageTab &t) { return t.selectionKey() == key; }))
                target = key;
            // The switch waits for the next turn of the event loop. The page is the timer's
            // context, so the call is dropped if the page dies first, and a tab that is already
            // selected is not selected again.
            QTimer::singleShot(0, page, [page, target] {
                if (page && page->m_selectedKey != target)
                    page->selectTabByKey(target);
            });
        }(self, remembered, noteId);
        Q_UNUSED(settling);
    });
}

// Opens only when the state has a translation controller and can name a target to start from. The
// controller is used just for this call and is not captured.
void MeetingDetailPage::openTranslationLanguageDialog()
{
    const MeetingDetailTranslationController *translation = m_state->translation();
    if (!translation)
        return;
    const std::optional<MeetingTranslationTarget> initial = m_state->translationDialogInitialTarget();
    if (!initial)
        return;
    QPointer<MeetingDetailPage> self(this);
    showMeetingTranslationLanguageDialog(this, *initial, translation->sourceTarget(),
                                         [self](std::optional<MeetingTranslationTarget> picked) {
                                             // Closing the dialog without a choice leaves the
                                             // translation target as it was.
                                             if (!picked || !self)
                                                 return;
                                             QCoro::Task<> confirming = self->m_state->confirmTranslationTarget(*picked);
                                             Q_UNUSED(confirming);
                                         });
}

} // namespace vexo
