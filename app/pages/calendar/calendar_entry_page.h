#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_entry_form.h"
#include "models/calendar_models.h"
#include "services/calendar/calendar_entry_actions.h"
#include "utils/external_url.h"
#include "widgets/desktop_file_picker.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class CalendarEntryFormView;
class CalendarEntryKindTabsMotion;
class CalendarScheduleDetailView;
class UploadService;

// One schedule in the calendar's inspector: loads its detail, shows it, edits it in its form,
// deletes it (asking which occurrences of a repeating one), asks for AI advice and loads the deep
// preparation of a meeting. What it cannot do itself goes back to the host through the callbacks.
class CalendarEntryPage : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        CalendarSchedule schedule;
        std::shared_ptr<CalendarService> service;
        // A delete or a save went through: the host reloads. Called even when the page closed meanwhile.
        std::function<void()> onChanged;
        std::function<void()> onClose;
        // The edit action: the host edits the schedule in its composer and restarts this page.
        std::function<void()> onEditInComposer;
        std::function<void(const QString &meetingId, const QString &title)> onOpenRelatedMeeting;
        std::function<void(const CalendarSchedule &schedule)> onStartRecording;
        ExternalUrlLauncher launcher; // none: the desktop's handler
        // The device calendar the actions hand changes to; the platform's unless a test gives one.
        DesktopSystemCalendarBridge *bridge = nullptr;
        // Where the form's attachments go.
        UploadService *uploads = nullptr;
        // The system file dialog, any number of files of any type; done gets none when cancelled.
        // Either missing: the form takes no new attachments.
        std::function<void(QWidget *parent, std::function<void(std::optional<QList<DesktopPickedFile>>)> done)>
            pickFiles;
    };

    CalendarEntryPage(Inputs inputs, QWidget *parent = nullptr);
    ~CalendarEntryPage() override;

    [[nodiscard]] const CalendarSchedule &schedule() const { return m_schedule; }
    [[nodiscard]] const std::optional<CalendarFocusDeep> &focusDeep() const { return m_focusDeep; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] bool isGeneratingAiSuggestion() const { return m_generating; }
    [[nodiscard]] bool isLoadingFocusDeep() const { return m_isLoadingFocusDeep; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] bool scheduleUnavailable() const;
    [[nodiscard]] bool canEdit() const;
    [[nodiscard]] bool isEditing() const { return m_editing; }
    [[nodiscard]] CalendarEntryForm &form() { return m_form; }
    [[nodiscard]] const std::optional<QString> &validationMessage() const { return m_validationMessage; }
    [[nodiscard]] CalendarScheduleDetailView *detailView() const { return m_detail; }

    QCoro::Task<void> loadDetail();
    QCoro::Task<void> loadFocusDeep();
    QCoro::Task<void> triggerAiSuggestion();
    QCoro::Task<void> deleteSchedule();
    // The page's own form; the edit action hands editing to the host instead.
    void startEditing();
    void cancelEditing();
    QCoro::Task<void> submit();
    void pickAttachments();
    // One attachment, also a failed one's retry; the row must still be in the form at the end.
    QCoro::Task<void> uploadAttachment(quint64 id);
    // Takes the row out at once and stops its upload, so no stored object is left for it; a file
    // this edit uploaded leaves the store too, one the schedule had stays there.
    void removeAttachment(quint64 id);
    // Reads the meeting notes the schedule can link, then opens their picker at anchor.
    QCoro::Task<void> selectMeetingReferences(QWidget *anchor);
    QCoro::Task<void> selectLocation(QWidget *anchor);

private:
    void rebuild();
    QWidget *buildBody(QWidget *parent);
    void finish(bool changed);
    void showMessage(const QString &text);
    // The single-schedule confirmation (3) or the scope of a repeating one; none when declined.
    QCoro::Task<std::optional<int>> askDeleteType();
    QCoro::Task<void> uploadPicked(QList<DesktopPickedFile> files);
    void rebuildLater();
    // Removes from the store what this edit uploaded for the given attachments (all when none
    // are named) and nothing a saved schedule refers to.
    void removeUnsavedObjects(std::optional<QList<quint64>> ids = std::nullopt);

    Inputs m_inputs;
    std::shared_ptr<CalendarEntryActions> m_actions;
    CalendarSchedule m_schedule;
    std::optional<CalendarFocusDeep> m_focusDeep;
    bool m_loading = false;
    bool m_saving = false;
    bool m_isLoadingFocusDeep = false;
    bool m_generating = false;
    std::optional<QString> m_loadError;
    bool m_editing = false;
    CalendarEntryForm m_form;
    std::optional<QString> m_validationMessage;
    int m_formScroll = 0;
    QPointer<CalendarEntryFormView> m_formView;
    // The type tabs' glide, kept across the form's rebuilds; a new edit starts it afresh.
    QPointer<CalendarEntryKindTabsMotion> m_kindTabsMotion;
    QHash<quint64, CancelTokenPtr> m_uploadCancels;
    // Objects this edit uploaded that no saved schedule refers to yet, by attachment id.
    QHash<quint64, QString> m_unsavedObjects;
    QPointer<QWidget> m_content;
    CalendarScheduleDetailView *m_detail = nullptr;
};

} // namespace vexo
