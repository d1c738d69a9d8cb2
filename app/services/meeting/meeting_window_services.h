#pragma once

#include "services/meeting/meeting_audio_player_backend.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class MeetingAudioPlayerController;
class MeetingDetailTranslationController;
class MeetingLiveTranslationController;
class MeetingPointsPrecheckService;
class MeetingRecordingEntryChecks;
class MeetingService;
class MeetingTranslateHttpService;
class MeetingTranslationLanguagePrefs;
class MeetingWordInterpretHttpService;
class RealtimeInterpretController;
class WordInterpretController;

// The meeting services of one window, for the recordings list, the detail page and the record
// window to reach: the REST calls, the translation and word-explanation streams, the points
// pre-check, the translation preferences, and makers of the per-screen controllers. A child of its
// AppContext that lives as long as it. UI thread.
class MeetingWindowServices : public QObject
{
    Q_OBJECT

public:
    using AudioBackendFactory = std::function<std::unique_ptr<MeetingAudioPlayerBackend>()>;

    static MeetingWindowServices &ensure(AppContext &context);
    ~MeetingWindowServices() override;

    // Null until a sign-in service exists.
    [[nodiscard]] std::shared_ptr<MeetingService> meetingService();
    [[nodiscard]] std::shared_ptr<MeetingTranslateHttpService> translateService();
    [[nodiscard]] std::shared_ptr<MeetingWordInterpretHttpService> wordInterpretService();
    [[nodiscard]] MeetingPointsPrecheckService &pointsPrecheck() { return *m_precheck; }
    [[nodiscard]] std::shared_ptr<MeetingTranslationLanguagePrefs> translationPrefs() { return m_translationPrefs; }

    // The media player of the app; playback controllers need one.
    void setAudioBackendFactory(AudioBackendFactory factory) { m_audioBackends = std::move(factory); }

    using FreeDiskBytes = std::function<QCoro::Task<std::optional<qint64>>()>;
    // Free bytes of the drive that keeps the recordings' offline audio (the support folder), none
    // when unknown. The entry checks and a recording's disk monitor read the same source.
    [[nodiscard]] FreeDiskBytes freeDiskBytes() const;
    // Another source of that figure (a drive that cannot be filled for real).
    void setFreeDiskBytes(FreeDiskBytes source) { m_freeDiskBytes = std::move(source); }

    // One per screen, owned by the caller. Null when a needed part is missing.
    [[nodiscard]] std::unique_ptr<MeetingDetailTranslationController> createDetailTranslationController();
    [[nodiscard]] std::unique_ptr<WordInterpretController> createWordInterpretController();
    [[nodiscard]] std::unique_ptr<MeetingLiveTranslationController> createLiveTranslationController();
    [[nodiscard]] std::unique_ptr<RealtimeInterpretController> createInterpretController();
    [[nodiscard]] std::unique_ptr<MeetingAudioPlayerController> createAudioPlayerController();
    // Session, points, microphone and disk, in that order, for a recording about to start.
    [[nodiscard]] std::unique_ptr<MeetingRecordingEntryChecks> createEntryChecks();

private:
    explicit MeetingWindowServices(AppContext &context);

    AppContext &m_context;
    std::shared_ptr<MeetingPointsPrecheckService> m_precheck;
    std::shared_ptr<MeetingTranslationLanguagePrefs> m_translationPrefs;
    std::shared_ptr<MeetingTranslateHttpService> m_translate;
    std::shared_ptr<MeetingWordInterpretHttpService> m_wordInterpret;
    AudioBackendFactory m_audioBackends;
    FreeDiskBytes m_freeDiskBytes;
};

} // namespace vexo
