#pragma once

#include "pages/meetings/recording_page.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace vexo {

class AppContext;
class Clock;
class MeetingRecordExitBridge;

// The recording consent every screen of the main window asks before it opens the record window.
[[nodiscard]] RecordingPage::PageCheck meetingRecordingConsent(AppContext &context);

// The shell's "meeting" section: the recordings page of the signed-in user, built over the window's
// meeting services, first-page cache, silent-push bus, pending push meeting, the record window's
// saved meetings, connectivity and time zone. Hooks the shell
// fills: the detail page (detailFactory), the record window (recordLauncher) and the running imports
// (uploads). UI thread.
class MeetingSection : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        RecordingPage::DetailFactory detailFactory;
        RecordingPage::RecordLauncher recordLauncher;
        RecordingUploadTaskSource *uploads = nullptr;
        QString initialMeetingId;
        std::function<void()> onInitialMeetingIdConsumed;
        std::function<void()> onMeetingDetailOpened;
        std::function<void(bool)> onTranscribedMeetingsChanged;
    };

    MeetingSection(AppContext &context, Hooks hooks, QWidget *parent = nullptr);
    ~MeetingSection() override;

    [[nodiscard]] RecordingPage *page() const { return m_page; }

signals:
    void openMeetingDetail(const QString &meetingId);

private:
    std::unique_ptr<Clock> m_clock;
    RecordingPage *m_page = nullptr;
    QPointer<MeetingRecordExitBridge> m_recordExit;
    int m_savedListener = 0;
};

} // namespace vexo
