#pragma once

#include "services/media/audio_input_device.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class Clock;
class ClockTimer;

// What the follower needs of the record window.
struct MeetingMicInputFollowerDeps
{
    Clock *clock = nullptr;
    // The monitor's current list, and a fresh poll of it.
    std::function<AudioInputDeviceList()> devices;
    std::function<QCoro::Task<>()> refreshDevices;
    // The system default input id, none when it cannot be read.
    std::function<QCoro::Task<std::optional<QString>>()> defaultInputId;
    // The recorder's switch: true on success; on failure the recorder keeps its previous input.
    std::function<QCoro::Task<bool>(AudioInputDevice device, bool strict)> setPreferredInput;
    // The recorder's own current input, for when nothing is shown yet.
    std::function<std::optional<AudioInputDevice>()> recorderInput;
    // Recording or paused.
    std::function<bool()> isLive;
    // The last microphone went away while live: pause and show the failed-start panel.
    std::function<void()> noDeviceLeft;
    // A fresh microphone gets a few seconds before it may be called too quiet.
    std::function<void()> beginInputDetectGrace;
    // The picker: the list, the shown device and the default id; the chosen device or none.
    std::function<QCoro::Task<std::optional<AudioInputDevice>>(AudioInputDeviceList, std::optional<AudioInputDevice>,
                                                               std::optional<QString>)>
        pick;
    // The banner texts, from the window's catalogue.
    std::function<QString(const QString &name)> switchedText;
    std::function<QString(const QString &back, const QString &current)> reappearedText;
};

// Keeps a recording on a working microphone: the user's choice (pinned), a fallback when the shown
// microphone goes away (pinned by us), the system default followed while nothing is pinned, and a
// pinned microphone re-applied after the system default moved. Tells the window through changed()
// what to show: the microphone, a switch or return text for 6 s, or that the microphone is
// unavailable. Event-loop thread only; runs started by list changes are not serialised, each works
// on the state it finds.
class MeetingMicInputFollower : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kFollowDelayMs = 700;
    static constexpr qint64 kBannerMs = 6000;

    explicit MeetingMicInputFollower(MeetingMicInputFollowerDeps deps, QObject *parent = nullptr);
    ~MeetingMicInputFollower() override;

    // A new recording: both pins cleared, the default read afresh, the shown microphone resolved.
    QCoro::Task<> beginRecording();
    // The top bar's microphone select.
    QCoro::Task<> onSelectMicInput();
    // The monitor published a new list.
    QCoro::Task<> handleMicDevicesChanged(AudioInputDeviceList devices);
    // The first frame with sound after the unavailable banner.
    void clearMicUnavailable();

    [[nodiscard]] std::optional<AudioInputDevice> shownDevice() const;
    [[nodiscard]] const QString &switchText() const { return m_switchText; }
    [[nodiscard]] const QString &returnText() const { return m_returnText; }
    [[nodiscard]] bool micUnavailable() const { return m_micUnavailable; }
    [[nodiscard]] bool switching() const { return m_switching; }
    [[nodiscard]] bool userPinned() const { return m_userPinned; }
    [[nodiscard]] bool fallbackPinned() const { return m_fallbackPinned; }
    [[nodiscard]] const std::optional<QString> &missingMicId() const { return m_missingId; }

signals:
    void changed();

private:
    QCoro::Task<std::optional<QString>> readDefaultId();
    QCoro::Task<bool> setPreferred(AudioInputDevice device, bool strict);
    QCoro::Task<> followSystemDefault(std::optional<QString> newId, bool switched, std::optional<QString> previousId,
                                      bool isDeferredRetry);
    void schedulePinnedReassert(const AudioInputDeviceList &devices, const std::optional<QString> &newId, bool switched,
                                const std::optional<QString> &previousId);
    QCoro::Task<> reassertPinned(QString shownId);
    void scheduleBannerDismiss(bool switchBanner, bool reappearedBanner);
    void showMicUnavailable();
    void switchSucceeded(const AudioInputDevice &device);
    [[nodiscard]] bool live() const { return m_deps.isLive && m_deps.isLive(); }

    MeetingMicInputFollowerDeps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::optional<AudioInputDevice> m_display;
    std::optional<QString> m_defaultId;
    std::optional<QString> m_lastSeenDefaultId;
    AudioInputDeviceList m_known;
    std::optional<QString> m_missingId;
    std::optional<QString> m_missingLabel;
    bool m_userPinned = false;
    bool m_fallbackPinned = false;
    bool m_switching = false;
    bool m_micUnavailable = false;
    QString m_switchText;
    QString m_returnText;
    std::unique_ptr<ClockTimer> m_bannerTimer;
    std::unique_ptr<ClockTimer> m_reassertTimer;
    std::unique_ptr<ClockTimer> m_followTimer;
};

} // namespace vexo
