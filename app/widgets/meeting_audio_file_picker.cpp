/*
 * Turns the callback-style file dialog into a coroutine that yields one picked audio file. The
 * returned picker opens the dialog, waits for a relay's finished signal and returns what the
 * dialog's callback left in the relay, so the callback has to store its result before it emits.
 */
#include "widgets/meeting_audio_file_picker.h"

#include "common/next_signal.h"
#include "widgets/desktop_file_picker.h"

#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace vexo {

namespace {

// Carries the dialog's answer to the awaiting coroutine.
class MeetingAudioPickRelay : public QObject
{
    Q_OBJECT

public:
    std::optional<MeetingAudioPickedFile> picked;

Q_SIGNALS:
    void finished();
};

} // namespace

MeetingAudioUploadController::Picker meetingAudioFilePicker(QWidget *parent, std::shared_ptr<PreferenceStore> prefs)
{
    // The picker can outlive the widget it was made for; the QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> owner(parent);
    return [owner, prefs]() -> QCoro::Task<std::optional<MeetingAudioPickedFile>> {
        // Shared by the dialog's callback and the coroutine, so it lives until both have let go of
        // it.
        auto relay = std::make_shared<MeetingAudioPickRelay>();
        DesktopFilePicker::pickFiles(owner, prefs,
                                     {.allowMultiple = false,
                                      .allowedExtensions = QStringList{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a")},
                                      .type = DesktopFileType::custom},
                                     [relay](std::optional<QList<DesktopPickedFile>> files) {
                                         if (files && !files->isEmpty()) {
                                             const DesktopPickedFile &file = files->constFirst();
                                             relay->picked = MeetingAudioPickedFile{file.path, file.name, 0};
                                         }
                                         // Emitted without a file too; otherwise closing the
                                         // dialog would leave the coroutine waiting.
                                         Q_EMIT relay->finished();
                                     });
        co_await nextSignal(relay.get(), &MeetingAudioPickRelay::finished);
        co_return relay->picked;
    };
}

} // namespace vexo

#include "meeting_audio_file_picker.moc"
