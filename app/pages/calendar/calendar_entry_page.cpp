/*
 * Shows one calendar schedule in an inspector and lets the user read, edit, save or delete it. The
 * screen is a function of a few state fields (loading, load error, editing, saving), and rebuild()
 * throws the old widgets away and makes new ones from them, so a state change shows once a rebuild
 * follows it. Typed values live in m_form, which the edit view changes through a pointer and which
 * therefore survives rebuilds. The service calls are coroutines that set a flag, rebuild, await,
 * check through a QPointer that the page still exists, then store the result and rebuild again.
 * Objects uploaded during an edit are tracked until a save takes them over; cancelling the edit or
 * destroying the page removes the rest.
 */
#include "pages/calendar/calendar_entry_page.h"

#include "models/chat_attachment.h"
#include "pages/calendar/calendar_entry_form_view.h"
#include "services/upload/upload_service.h"
#include "theme/vexo_theme_scope.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_confirmation_ask.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_composer_popovers.h"
#include "widgets/calendar/calendar_entry_field_popover.h"
#include "widgets/calendar/calendar_entry_kind_tabs.h"
#include "widgets/calendar/calendar_detail_frame.h"
#include "widgets/calendar/calendar_recurring_scope_dialog.h"
#include "widgets/calendar/calendar_schedule_detail_view.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Covers the body while a delete runs: a faint wash with a spinner that takes every click.
class CalendarEntrySavingScrim : public QWidget
{
public:
    explicit CalendarEntrySavingScrim(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("calendar-entry-saving-scrim"));
        auto *centre = new QVBoxLayout(this); // owned by this
        centre->addWidget(new VexoSpinner(this), 0, Qt::AlignCenter);
        // The wash colour is read from the theme at paint time, so a theme change needs nothing
        // more than a repaint.
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor wash = vexo(this).textPrimary.toQColor();
        wash.setAlphaF(0.12);
        QPainter(this).fillRect(rect(), wash);
    }
    // Accepting the event ends it here; an ignored mouse event would travel on to the parent
    // widget.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// The parameter has been moved from by the time m_schedule is set, so it reads m_inputs instead.
// This relies on m_inputs being declared before m_schedule in the class.
CalendarEntryPage::CalendarEntryPage(Inputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_schedule(m_inputs.schedule)
{
    setObjectName(QStringLiteral("calendar-entry-page"));
    // Shared ownership lets each running coroutine hold its own reference, so the actions object
    // outlives a page destroyed in the middle of a request. Without a bridge in the inputs, the
    // desktop's shared instance is used.
    m_actions = std::make_shared<CalendarEntryActions>(
        m_inputs.service, m_inputs.bridge ? *m_inputs.bridge : DesktopSystemCalendarBridge::instance());
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_form.initialize(toDraft(m_schedule));
    // The first build shows the schedule the caller handed in; loadDetail then replaces it with
    // the skeleton while the full record is read. An unavailable schedule skips the read and keeps
    // this first build.
    rebuild();
    followWindowTexts(this, [this] { rebuild(); });
    if (!scheduleUnavailable())
        loadDetail();
}

CalendarEntryPage::~CalendarEntryPage()
{
    // A page that goes away takes its unfinished uploads with it, and what it uploaded unsaved.
    for (const CancelTokenPtr &cancel : std::as_const(m_uploadCancels))
        cancel->cancel();
    // Uploads are cancelled first, then the finished but unsaved objects are removed. Whatever
    // submit() has already sent was taken out of the map and is left alone here.
    removeUnsavedObjects();
}

// Either condition is enough. It hides the edit button, skips the first load and makes buildBody()
// show the unavailable view.
bool CalendarEntryPage::scheduleUnavailable() const { return m_schedule.status == 3 || m_schedule.isDeleted; }

// This answers whether an edit may begin, not whether one is running: it is false while editing.
// Saving is not tested here, so rebuild() checks m_saving before asking.
bool CalendarEntryPage::canEdit() const
{
    return !m_schedule.isReadOnly && !m_editing && !m_loading && !m_loadError && !scheduleUnavailable();
}

// Replaces the header and body as a whole. It runs synchronously, so code called from inside the
// form's own widgets should go through rebuildLater() instead.
void CalendarEntryPage::rebuild()
{
    // The call may come from a button inside the old content, such as Save, whose handler is still
    // on the stack. deleteLater keeps that widget alive until control is back in the event loop,
    // and hiding it stops old and new content from showing together.
    if (m_content) {
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    // The detail view belongs to the content just dropped, so the pointer must not survive it;
    // buildBody() sets it again when it builds that view.
    m_detail = nullptr;
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content); // owned by content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const S s = windowTexts(this);
    CalendarInspectorChrome::Options chrome{.title = m_editing ? s.calendarEditEvent() : s.calendarEventDetail()};
    chrome.showSave = m_editing;
    chrome.saveLabel = m_saving ? s.calendarSaving() : s.calendarSave();
    // While a save or delete runs, the header gets no close, edit or save callback, so a second
    // action can't start from there.
    if (!m_saving) {
        chrome.onClose = [this] { finish(false); };
        if (canEdit()) {
            chrome.showEdit = true;
            // The button hands the edit over to the composer through the caller's callback; it
            // does not call startEditing().
            chrome.onEdit = [this] {
                if (m_inputs.onEditInComposer)
                    m_inputs.onEditInComposer();
            };
        }
        if (m_editing)
            chrome.onSave = [this] { submit(); };
    }
    column->addWidget(new CalendarInspectorChrome(std::move(chrome), content));
    auto *stack = new QGridLayout(); // owned by column
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(buildBody(content), 0, 0);
    // The scrim shares grid cell 0,0 with the body and is created after it, so it lies on top.
    // Both submit() and deleteSchedule() set m_saving and so bring it up.
    if (m_saving)
        stack->addWidget(new CalendarEntrySavingScrim(content), 0, 0);
    column->addLayout(stack, 1);
    m_content = content;
    layout()->addWidget(content);
    // A child created under a parent that is already visible starts hidden, so it is shown
    // explicitly.
    content->show();
}

// The order of the tests sets their priority. An unavailable schedule whose load also failed shows
// the unavailable view without a retry, and a load in progress hides everything else, the edit
// form included.
QWidget *CalendarEntryPage::buildBody(QWidget *parent)
{
    if (m_loading)
        return new CalendarScheduleDetailSkeleton(parent);
    if (scheduleUnavailable())
        return new CalendarScheduleDetailUnavailable([this] { finish(false); }, parent);
    if (m_loadError)
        return new CalendarScheduleDetailLoadFailed([this] { loadDetail(); }, parent);
    if (m_editing) {
        // The form view gets a pointer to m_form, while the scroll offset and validation message
        // are kept by the page and passed in anew, so a rebuild loses neither input nor position.
        // Row changes go through rebuildLater() because they are reported from widgets the rebuild
        // will delete.
        CalendarEntryFormView::Inputs form{.form = &m_form,
                                           .validationMessage = m_validationMessage,
                                           .onRebuild = [this] { rebuildLater(); },
                                           .kindTabsMotion = m_kindTabsMotion,
                                           .onCancel = [this] { cancelEditing(); },
                                           .onRemoveAttachment = [this](quint64 id) { removeAttachment(id); },
                                           .onSelectMeetingReferences = [this](QWidget *anchor) { selectMeetingReferences(anchor); },
                                           .onSelectLocation = [this](QWidget *anchor) { selectLocation(anchor); },
                                           .onTimesChosen = [this] { m_validationMessage.reset(); },
                                           .today = QDateTime::currentDateTime().date(),
                                           .scrollOffset = m_formScroll,
                                           .onScrolled = [this](int offset) { m_formScroll = offset; }};
        // Adding and retrying need both an uploader and a file picker; lacking either, the
        // callbacks stay empty and the form offers neither action.
        if (m_inputs.uploads && m_inputs.pickFiles) {
            form.onPickAttachments = [this] { pickAttachments(); };
            form.onRetryAttachment = [this](quint64 id) { uploadAttachment(id); };
        }
        m_formView = new CalendarEntryFormView(std::move(form), parent);
        return m_formView;
    }
    CalendarScheduleDetailView::Options options{.schedule = m_schedule,
                                                .focusDeep = m_focusDeep,
                                                .generatingAiSuggestion = m_generating,
                                                .isLoadingFocusDeep = m_isLoadingFocusDeep,
                                                .saving = m_saving,
                                                .onOpenRelatedMeeting = m_inputs.onOpenRelatedMeeting,
                                                .onGenerateAiSuggestion = [this] { triggerAiSuggestion(); },
                                                .onReloadFocusDeep = [this] { loadFocusDeep(); },
                                                .onDelete = [this] { deleteSchedule(); },
                                                .launcher = m_inputs.launcher};
    // The schedule is read when the button is pressed, so the recording gets the page's current
    // copy.
    if (m_inputs.onStartRecording)
        options.onStartRecording = [this] { m_inputs.onStartRecording(m_schedule); };
    m_detail = new CalendarScheduleDetailView(std::move(options), parent);
    return m_detail;
}

// Reads the full schedule and doubles as the retry action of the failed view. It asks by the id
// from the inputs, and without a service it returns before touching any state.
QCoro::Task<void> CalendarEntryPage::loadDetail()
{
    if (!m_inputs.service)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    m_loading = true;
    m_loadError.reset();
    rebuild();
    auto loading = actions->loadScheduleDetail(m_inputs.schedule.scheduleId);
    const CalendarEntryDetailResult result = co_await loading;
    if (!self)
        co_return;
    m_loading = false;
    m_loadError = result.errorMessage;
    // The form is refilled together with the schedule so that both describe the same record. On
    // failure the earlier schedule stays and m_loadError selects the failed view.
    if (result.schedule) {
        m_schedule = *result.schedule;
        m_form.initialize(toDraft(m_schedule));
    }
    rebuild();
    // A follow-up read starts only for type 1 with a brief in status 2. It is not awaited:
    // loadFocusDeep() runs on by itself and rebuilds when its result arrives.
    if (result.schedule && result.schedule->type == 1 && result.schedule->meetingBrief &&
        result.schedule->meetingBrief->meetingBriefStatus == 2)
        loadFocusDeep();
}

QCoro::Task<void> CalendarEntryPage::loadFocusDeep()
{
    if (!m_inputs.service)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    m_isLoadingFocusDeep = true;
    rebuild();
    auto loading = actions->fetchFocusDeep(m_schedule.scheduleId);
    const CalendarFocusDeepResult result = co_await loading;
    if (!self)
        co_return;
    m_isLoadingFocusDeep = false;
    // A failed reload leaves the content fetched earlier in place.
    if (result.focusDeep)
        m_focusDeep = result.focusDeep;
    rebuild();
}

QCoro::Task<void> CalendarEntryPage::triggerAiSuggestion()
{
    if (!m_inputs.service)
        co_return;
    // One request at a time: a second press while the first is pending does nothing.
    if (m_generating)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    m_generating = true;
    rebuild();
    auto asking = actions->triggerAiSuggestion(m_schedule.scheduleId);
    const CalendarScheduleResult result = co_await asking;
    if (!self)
        co_return;
    m_generating = false;
    // A result counts as success only with a schedule and no error message. Otherwise the current
    // schedule is kept and the toast falls back to a general text when the result carries none.
    if (!result.schedule || result.errorMessage) {
        rebuild();
        showMessage(result.errorMessage.value_or(windowTexts(this).calendarAiSuggestionFailed()));
        co_return;
    }
    m_schedule = *result.schedule;
    // During an edit the form holds the user's unsaved input, which a refill from the new schedule
    // would wipe out.
    if (!m_editing)
        m_form.initialize(toDraft(m_schedule));
    rebuild();
}

// Returns the scope to delete, or nullopt when the user backs out. A repeating schedule asks which
// occurrences are meant; a single one gets a yes/no question, and yes becomes kScopeAll.
QCoro::Task<std::optional<int>> CalendarEntryPage::askDeleteType()
{
    if (m_schedule.isRepeat) {
        auto asking = askCalendarRecurringDeleteScope(this);
        co_return co_await asking;
    }
    auto asking = askVexoConfirmation(
        this, QStringLiteral("calendar-delete-confirm-dialog"),
        [](const S &s) {
            return VexoConfirmationTexts{s.calendarDeleteEventConfirmTitle(), s.calendarDeleteConfirmMessage(),
                                         s.calendarDelete(), s.calendarCancel()};
        },
        {.confirmVariant = VexoButtonVariant::danger});
    const bool confirmed = co_await asking;
    co_return confirmed ? std::optional<int>(CalendarService::kScopeAll) : std::nullopt;
}

QCoro::Task<void> CalendarEntryPage::deleteSchedule()
{
    if (!m_inputs.service)
        co_return;
    if (m_saving)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    auto asking = askDeleteType();
    const std::optional<int> deleteType = co_await asking;
    // The dialog may have been open for a while, so the page's existence and m_saving are both
    // tested again before anything is sent.
    if (!self || !deleteType || m_saving)
        co_return;
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    // The agenda must lose the schedule even when the inspector closed while the request ran.
    const std::function<void()> onChanged = m_inputs.onChanged;
    // Copied before the request, because members can't be read once the page is gone, and the sync
    // below must describe the schedule that was deleted.
    const CalendarSchedule target = m_schedule;
    m_saving = true;
    rebuild();
    auto deleting = actions->deleteSchedule(*deleteType, target.scheduleId, target.scheduleRuleId);
    const CalendarActionResult result = co_await deleting;
    if (!self) {
        if (result.ok && onChanged)
            onChanged();
        co_return;
    }
    m_saving = false;
    if (!result.ok) {
        rebuild();
        showMessage(calendarActionLocalizedErrorMessage(result, windowTexts(this))
                        .value_or(windowTexts(this).calendarDeleteFailed()));
        co_return;
    }
    // Reached only after a successful delete. This path does not rebuild, so the scrim stays over
    // the body during the sync even though m_saving is already cleared.
    auto syncing = actions->syncSystemCalendarAfterMutation(target.isRepeat, target.isSysSync, false,
                                                            result.resContent, *deleteType);
    co_await syncing;
    if (!self) {
        if (onChanged)
            onChanged();
        co_return;
    }
    finish(true);
}

void CalendarEntryPage::startEditing()
{
    if (!canEdit())
        return;
    // Starts from the current schedule, so input left from an earlier edit can't reappear.
    m_form.initialize(toDraft(m_schedule));
    m_validationMessage.reset();
    m_formScroll = 0;
    // Each edit gets a fresh motion object. It is a child of the page, not of the content, so it
    // lasts through the rebuilds within that edit.
    delete m_kindTabsMotion;
    m_kindTabsMotion = new CalendarEntryKindTabsMotion(this);
    m_editing = true;
    rebuild();
}

void CalendarEntryPage::cancelEditing()
{
    // Cleared first, so that pickers and upload loops still waiting see the edit has ended and
    // drop their results when they resume.
    m_editing = false;
    m_validationMessage.reset();
    for (const CancelTokenPtr &cancel : std::as_const(m_uploadCancels))
        cancel->cancel();
    m_uploadCancels.clear();
    removeUnsavedObjects();
    m_form.initialize(toDraft(m_schedule));
    rebuildLater();
}

// Without ids, every unsaved object is removed. take() deletes the entry before the removal is
// requested, so no object is requested twice, and an id with no entry yields an empty name and is
// skipped.
void CalendarEntryPage::removeUnsavedObjects(std::optional<QList<quint64>> ids)
{
    const QList<quint64> dropped = ids.value_or(m_unsavedObjects.keys());
    for (const quint64 id : dropped) {
        const QString object = m_unsavedObjects.take(id);
        if (!object.isEmpty() && m_inputs.uploads)
            (void)m_inputs.uploads->removeStoredObject(object);
    }
}

// Queues the rebuild until the current event handler has returned. With this as the context
// object, Qt drops the queued call if the page is destroyed first.
void CalendarEntryPage::rebuildLater()
{
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void CalendarEntryPage::pickAttachments()
{
    if (!m_inputs.uploads || !m_inputs.pickFiles)
        return;
    if (m_form.attachments().size() >= CalendarEntryForm::kMaxAttachments) {
        showMessage(windowTexts(this).calendarMaxAttachments());
        return;
    }
    QPointer<CalendarEntryPage> self(this);
    // The answer may come after the page is gone or the edit was cancelled; either way, as with a
    // dismissed picker, the files are ignored.
    const auto done = [self](std::optional<QList<DesktopPickedFile>> files) {
        if (self && files && self->m_editing)
            self->uploadPicked(*files);
    };
    if (m_inputs.pickFiles)
        m_inputs.pickFiles(this, done);
}

// Uploads the files one after another. The list is taken by value because a coroutine keeps its
// parameters across suspensions, while a reference could dangle.
QCoro::Task<void> CalendarEntryPage::uploadPicked(QList<DesktopPickedFile> files)
{
    QPointer<CalendarEntryPage> self(this);
    const qsizetype room = CalendarEntryForm::kMaxAttachments - m_form.attachments().size();
    // With two places left and five files picked, the first two are used. The lower bound of 0
    // matters because mid() takes a negative length to mean everything up to the end.
    if (files.size() > room)
        files = files.mid(0, std::max<qsizetype>(room, 0));
    for (const DesktopPickedFile &file : files) {
        // Checked before each file, since the page or the edit may have ended during the previous
        // upload. Files not yet reached have no entry in the form.
        if (!self || !m_editing)
            co_return;
        const QString name = file.name.isEmpty() ? QFileInfo(file.path).fileName() : file.name;
        const quint64 id = m_form.addPickedAttachment(file.path, name, QFileInfo(file.path).size(),
                                                      Attachment::detectMime(name));
        auto uploading = uploadAttachment(id);
        co_await uploading;
    }
}

// Serves both first uploads and retries. startUpload() decides whether the item may start; when it
// refuses, nothing is changed here.
QCoro::Task<void> CalendarEntryPage::uploadAttachment(quint64 id)
{
    if (!m_inputs.uploads || !m_form.startUpload(id))
        co_return;
    QPointer<CalendarEntryPage> self(this);
    // A copy, because the user can remove the item from the form while the upload still needs its
    // name, path and size.
    const CalendarEntryAttachmentItem item = *m_form.attachment(id);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    const CancelTokenPtr cancel = CancelToken::create();
    m_uploadCancels.insert(id, cancel);
    rebuild();
    // Progress moves the bar directly instead of rebuilding, which would recreate the whole form
    // at each step. The QPointer covers a report that arrives after the page is gone.
    const auto progress = [self, id](double value) {
        if (self && self->m_form.setUploadProgress(id, value) && self->m_formView)
            self->m_formView->showUploadProgress(id, value);
    };
    auto uploading = actions->uploadScheduleAttachment(*m_inputs.uploads, item.mimeType, item.name, item.localPath,
                                                       item.size, progress, cancel);
    const CalendarAttachmentUploadResult result = co_await uploading;
    if (!self)
        co_return;
    // Removes the entry only if it still holds this run's token, so a newer upload under the same
    // id stays cancellable.
    if (m_uploadCancels.value(id) == cancel)
        m_uploadCancels.remove(id);
    // A cancelled upload, or one the form no longer accepts, ends silently without a toast or
    // rebuild.
    if (cancel->isCancelled() || !m_form.finishUpload(id, result.attachment, result.errorMessage))
        co_return;
    // From here the object counts as unsaved. For id 7, removing the attachment or cancelling the
    // edit deletes it, a save moves it to sent, and a failed save puts it back under 7.
    if (result.attachment && !result.storedObject.isEmpty())
        m_unsavedObjects.insert(id, result.storedObject);
    rebuild();
    if (!result.attachment)
        showMessage(result.errorMessage.value_or(windowTexts(this).calendarAttachmentUploadFailed()));
}

QCoro::Task<void> CalendarEntryPage::selectMeetingReferences(QWidget *anchor)
{
    if (!m_inputs.service)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    // A rebuild during the read can delete the row that was clicked; the popover is then anchored
    // to the page itself.
    QPointer<QWidget> from(anchor);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    auto reading = actions->fetchMeetingReferences();
    const CalendarMeetingReferencesResult offered = co_await reading;
    if (!self || !m_editing)
        co_return;
    if (offered.errorMessage) {
        showMessage(*offered.errorMessage);
        co_return;
    }
    auto picking = showCalendarMeetingReferencePopover(from ? from.data() : this, offered.meetings,
                                                       m_form.meetingReferences,
                                                       QStringLiteral("calendar-entry-meeting-picker"));
    const std::optional<QList<CalendarMeetingReference>> chosen = co_await picking;
    // Closing the picker without a choice leaves the form's references as they were.
    if (!self || !chosen || !m_editing)
        co_return;
    m_form.meetingReferences = *chosen;
    rebuildLater();
}

QCoro::Task<void> CalendarEntryPage::selectLocation(QWidget *anchor)
{
    if (!m_inputs.service)
        co_return;
    QPointer<CalendarEntryPage> self(this);
    QPointer<QWidget> from(anchor);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    auto reading = actions->fetchRecentLocations();
    // A failed read opens the card without recent places and says nothing.
    const CalendarLocationsResult recent = co_await reading;
    if (!self || !m_editing)
        co_return;
    const CalendarLocationInfo current{m_form.locationName, m_form.locationAddress, m_form.longitude, m_form.latitude};
    auto picking = showCalendarEntryLocationPopover(from ? from.data() : this, current,
                                                    recent.errorMessage ? QList<CalendarLocationInfo>() : recent.locations);
    const std::optional<CalendarLocationInfo> chosen = co_await picking;
    if (!self || !chosen || !m_editing)
        co_return;
    // All four values are replaced together, so the name, address and coordinates describe the
    // same place.
    m_form.locationName = chosen->name;
    m_form.locationAddress = chosen->location;
    m_form.longitude = chosen->longitude;
    m_form.latitude = chosen->latitude;
    rebuildLater();
}

void CalendarEntryPage::removeAttachment(quint64 id)
{
    // An id without a running upload gives a null token and skips the cancel. Cancelling comes
    // before the removal so that the upload, when it resumes, stops without touching the form.
    if (const CancelTokenPtr cancel = m_uploadCancels.take(id))
        cancel->cancel();
    m_form.removeAttachment(id);
    removeUnsavedObjects(QList<quint64>{id});
    rebuildLater();
}

// Checks run from cheap to costly: blocking form states raise a toast, draft errors appear inline,
// and only then is a scope asked for and the request sent. The form stays open on every failure.
QCoro::Task<void> CalendarEntryPage::submit()
{
    if (!m_inputs.service || !m_editing || m_saving)
        co_return;
    const S s = windowTexts(this);
    if (const std::optional<CalendarEntrySubmitBlock> block = m_form.submitBlock()) {
        switch (*block) {
        case CalendarEntrySubmitBlock::flightNumber: showMessage(s.calendarFlightNumberRequired()); break;
        case CalendarEntrySubmitBlock::trainNumber: showMessage(s.calendarTrainNumberRequired()); break;
        case CalendarEntrySubmitBlock::stations: showMessage(s.calendarStationsRequired()); break;
        case CalendarEntrySubmitBlock::attachmentUploading: showMessage(s.calendarAttachmentUploading()); break;
        case CalendarEntrySubmitBlock::attachmentFailed: showMessage(s.calendarAttachmentFailedRetry()); break;
        }
        co_return;
    }
    // The draft is fixed here, before the scope dialog, so what was validated is exactly what is
    // sent.
    const CalendarEntryDraft draft = m_form.draft();
    if (const std::optional<QString> message = calendarEntryValidationMessage(s, draft.validationError())) {
        m_validationMessage = message;
        rebuild();
        co_return;
    }
    m_validationMessage.reset();
    QPointer<CalendarEntryPage> self(this);
    const std::shared_ptr<CalendarEntryActions> actions = m_actions;
    const std::function<void()> onChanged = m_inputs.onChanged;
    const CalendarSchedule target = m_schedule;
    // Set before the scope dialog opens, so the header and body are already blocked while it
    // waits. Dismissing the dialog clears it again and sends nothing.
    m_saving = true;
    rebuild();
    // A schedule that doesn't repeat is saved with this scope without asking.
    int modifyType = CalendarService::kScopeAll;
    if (target.isRepeat) {
        auto asking = askCalendarRecurringModifyScope(this);
        const std::optional<int> scope = co_await asking;
        if (!self)
            co_return;
        if (!scope) {
            m_saving = false;
            rebuild();
            co_return;
        }
        modifyType = *scope;
    }
    // What the save sends is no longer this edit's to remove, also when the page goes meanwhile:
    // a failed save hands it back.
    QHash<quint64, QString> sent;
    for (const CalendarEntryAttachmentItem &item : m_form.attachments())
        if (item.attachment && m_unsavedObjects.contains(item.id))
            sent.insert(item.id, m_unsavedObjects.take(item.id));
    auto saving = actions->updateSchedule(draft, modifyType, target.scheduleId, target.scheduleRuleId);
    const CalendarActionResult result = co_await saving;
    if (!self) {
        // The agenda must show the change even when the inspector closed while the request ran.
        if (result.ok && onChanged)
            onChanged();
        co_return;
    }
    m_saving = false;
    if (!result.ok) {
        // Returned to the unsaved set, so a later cancel or removal can still delete these objects
        // and a second save can take them again.
        m_unsavedObjects.insert(sent);
        rebuild();
        showMessage(calendarActionLocalizedErrorMessage(result, windowTexts(this)).value_or(windowTexts(this).calendarSaveFailed()));
        co_return;
    }
    // The sync follows a successful save only. Its outcome decides just whether the toast appears;
    // the page finishes as changed in both cases.
    auto syncing = actions->syncSystemCalendarAfterMutation(target.isRepeat, target.isSysSync, true, result.resContent,
                                                            modifyType);
    const bool synced = co_await syncing;
    if (!self) {
        if (onChanged)
            onChanged();
        co_return;
    }
    if (synced)
        showMessage(windowTexts(this).calendarSyncedToSystemCalendar());
    finish(true);
}

// Reports the change before closing. onClose comes last because the caller may destroy the page in
// it, and no member is read afterwards.
void CalendarEntryPage::finish(bool changed)
{
    if (changed && m_inputs.onChanged)
        m_inputs.onChanged();
    if (m_inputs.onClose)
        m_inputs.onClose();
}

void CalendarEntryPage::showMessage(const QString &text) { showVexoToast(this, text); }

} // namespace vexo
