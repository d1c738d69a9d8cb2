/*
 * Keeps the microphone shown and used for a recording in step with device changes, the system
 * default and the user's pick. handleMicDevicesChanged() lets a decision function classify the
 * change, applies it, then either follows a new system default or, when a pin is set, schedules a
 * reassert of the shown device. All switches go through setPreferred(), and successful ones finish
 * in switchSucceeded(). The user and fallback pins decide between following and reasserting. Each
 * coroutine holds a weak reference to m_alive and stops touching members once it has expired.
 */
#include "services/recording/meeting_mic_input_follower.h"

#include "common/clock.h"
#include "services/meeting/meeting_mic_device_change.h"

#include <QDebug>

namespace vexo {

namespace {

QString followerDeviceName(const AudioInputDevice &device)
{
    const QString label = device.label.trimmed();
    return label.isEmpty() ? device.id : label;
}

} // namespace

// The timers are built from m_deps.clock, so m_deps has to be declared before them. The clock is
// required, while the other dependencies are tested before use and may be empty.
MeetingMicInputFollower::MeetingMicInputFollower(MeetingMicInputFollowerDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_bannerTimer(m_deps.clock->createTimer()),
      m_reassertTimer(m_deps.clock->createTimer()), m_followTimer(m_deps.clock->createTimer())
{
    if (m_deps.devices)
        m_known = m_deps.devices();
}

MeetingMicInputFollower::~MeetingMicInputFollower() = default;

// An explicit display choice hides the recorder's own input; the recorder is asked only while
// m_display is empty.
std::optional<AudioInputDevice> MeetingMicInputFollower::shownDevice() const
{
    if (m_display)
        return m_display;
    return m_deps.recorderInput ? m_deps.recorderInput() : std::nullopt;
}

QCoro::Task<> MeetingMicInputFollower::beginRecording()
{
    std::weak_ptr<bool> alive = m_alive;
    // Pins from an earlier recording must not stop this one from following the system default.
    m_userPinned = m_fallbackPinned = false;
    const std::optional<QString> defaultId = co_await readDefaultId();
    if (alive.expired())
        co_return;
    // The last seen id is the baseline that the next device change is compared with, so the
    // default at the start does not count as a change.
    m_defaultId = m_lastSeenDefaultId = defaultId;
    const AudioInputDeviceList devices = m_deps.devices ? m_deps.devices() : AudioInputDeviceList{};
    m_display = resolveDisplayInputDevice(devices, shownDevice(), m_defaultId);
    emit changed();
}

QCoro::Task<std::optional<QString>> MeetingMicInputFollower::readDefaultId()
{
    if (!m_deps.defaultInputId)
        co_return std::nullopt;
    std::optional<QString> id = co_await m_deps.defaultInputId();
    co_return id;
}

// Reports every failure as false, including an absent hook and an exception. m_switching is true
// for the length of the call, and changed() is emitted at both ends so the UI can show it.
QCoro::Task<bool> MeetingMicInputFollower::setPreferred(AudioInputDevice device, bool strict)
{
    std::weak_ptr<bool> alive = m_alive;
    m_switching = true;
    emit changed();
    bool ok = false;
    try {
        if (m_deps.setPreferredInput)
            ok = co_await m_deps.setPreferredInput(std::move(device), strict);
    } catch (...) {
        ok = false;
    }
    // After destruction only the local result may be used; clearing m_switching would write to
    // freed memory.
    if (alive.expired())
        co_return ok;
    m_switching = false;
    emit changed();
    co_return ok;
}

void MeetingMicInputFollower::switchSucceeded(const AudioInputDevice &device)
{
    // Must follow each successful switch. Callers emit changed() themselves, after any further
    // state of their own is set.
    if (m_deps.beginInputDetectGrace)
        m_deps.beginInputDetectGrace();
    // A pick the system default stood in for shows the device that really records.
    const std::optional<AudioInputDevice> input = m_deps.recorderInput ? m_deps.recorderInput() : std::nullopt;
    m_display = input ? *input : device;
    m_micUnavailable = false;
}

void MeetingMicInputFollower::showMicUnavailable()
{
    qInfo().noquote() << "[MEETING] microphone unavailable (device switch failed)";
    m_micUnavailable = true;
    // Both banners are cleared so that a "switched" text does not stand beside the failure.
    m_switchText.clear();
    m_returnText.clear();
    emit changed();
}

void MeetingMicInputFollower::clearMicUnavailable()
{
    if (!m_micUnavailable)
        return;
    m_micUnavailable = false;
    emit changed();
}

void MeetingMicInputFollower::scheduleBannerDismiss(bool switchBanner, bool reappearedBanner)
{
    if (!switchBanner && !reappearedBanner)
        return;
    // The flags are captured, so the timer clears only the banner it was started for.
    m_bannerTimer->start(kBannerMs, false, [this, switchBanner, reappearedBanner] {
        if (switchBanner)
            m_switchText.clear();
        if (reappearedBanner)
            m_returnText.clear();
        emit changed();
    });
}

// Lets the user pick a device, pins it and switches to it. Another switch in progress makes the
// call a no-op, and a dismissed picker leaves the pins and the display as they were.
QCoro::Task<> MeetingMicInputFollower::onSelectMicInput()
{
    if (m_switching)
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    // A reassert or follow still pending from an earlier change could otherwise switch the device
    // while the user is choosing.
    m_reassertTimer->stop();
    m_followTimer->stop();
    if (m_deps.refreshDevices)
        co_await m_deps.refreshDevices();
    if (alive.expired())
        co_return;
    const std::optional<QString> defaultId = co_await readDefaultId();
    if (alive.expired())
        co_return;
    // Only m_defaultId is updated. m_lastSeenDefaultId keeps the old baseline, so a default that
    // changed meanwhile is still noticed at the next device change.
    m_defaultId = defaultId;
    if (alive.expired() || !m_deps.pick)
        co_return;
    const AudioInputDeviceList devices = m_deps.devices ? m_deps.devices() : AudioInputDeviceList{};
    const std::optional<AudioInputDevice> choice = co_await m_deps.pick(devices, shownDevice(), m_defaultId);
    if (alive.expired() || !choice)
        co_return;
    m_fallbackPinned = false;
    m_userPinned = true;
    // The picker may have stayed open for a while, so the devices are refreshed again before the
    // switch.
    if (m_deps.refreshDevices)
        co_await m_deps.refreshDevices();
    if (alive.expired())
        co_return;
    const std::optional<AudioInputDevice> previous = shownDevice();
    // Shown before the switch so that the changed() inside setPreferred() already presents the
    // pick; a failure puts the previous device back.
    m_display = *choice;
    const bool ok = co_await setPreferred(*choice, true);
    if (alive.expired())
        co_return;
    if (!ok) {
        m_display = previous;
        showMicUnavailable();
        co_return;
    }
    switchSucceeded(*choice);
    const AudioInputDevice inUse = m_display.value_or(*choice);
    m_switchText.clear();
    m_returnText.clear();
    m_missingId.reset();
    m_missingLabel.reset();
    // Compares with the device really in use. If A was shown, B is picked and the recorder still
    // reports A, inUse is A and no banner appears.
    if (!previous || previous->id != inUse.id) {
        m_switchText = m_deps.switchedText ? m_deps.switchedText(followerDeviceName(inUse)) : QString();
        scheduleBannerDismiss(true, false);
    }
    emit changed();
}

QCoro::Task<> MeetingMicInputFollower::handleMicDevicesChanged(AudioInputDeviceList devices)
{
    std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> newDefault = co_await readDefaultId();
    if (alive.expired())
        co_return;
    const std::optional<QString> previousDefault = m_lastSeenDefaultId;
    m_defaultId = newDefault;
    const std::optional<AudioInputDevice> shown = shownDevice();
    // The decision needs the old device list and the device shown before the change, so m_known
    // and m_display are updated only afterwards.
    const MeetingMicDeviceChangeDecision decision
        = decideMeetingMicDeviceChange(m_missingId, devices, m_known, shown, newDefault);
    m_known = devices;
    bool switched = false;
    switch (decision.action) {
    case MeetingMicDeviceChangeAction::none:
        m_display = resolveDisplayInputDevice(devices, shown, newDefault);
        emit changed();
        break;
    case MeetingMicDeviceChangeAction::switchedToFallback: {
        switched = true;
        // This action relies on the decision carrying a fallback device and on a device having
        // been shown; both are dereferenced unchecked.
        const AudioInputDevice fallback = *decision.fallbackDevice;
        m_reassertTimer->stop();
        // The fallback pin replaces the user's pin, so a later default change reasserts the
        // fallback instead of following the default.
        m_fallbackPinned = true;
        m_userPinned = false;
        m_display = fallback;
        m_missingId = shown->id;
        m_missingLabel = decision.lostDeviceLabel;
        m_returnText.clear();
        m_switchText = m_deps.switchedText ? m_deps.switchedText(followerDeviceName(fallback)) : QString();
        m_micUnavailable = false;
        emit changed();
        scheduleBannerDismiss(true, false);
        const bool ok = co_await setPreferred(fallback, false);
        if (alive.expired())
            co_return;
        if (ok) {
            switchSucceeded(fallback);
            emit changed();
        } else {
            // The switch did not happen, so the lost device is shown again, now marked
            // unavailable.
            m_display = shown;
            m_fallbackPinned = false;
            showMicUnavailable();
        }
        break;
    }
    case MeetingMicDeviceChangeAction::noDeviceAvailable:
        m_display.reset();
        m_missingId = shown->id;
        m_missingLabel = decision.lostDeviceLabel;
        m_switchText.clear();
        emit changed();
        if (live() && m_deps.noDeviceLeft)
            m_deps.noDeviceLeft();
        break;
    // Only announces the return; the recorder stays on its current device.
    case MeetingMicDeviceChangeAction::previousDeviceReappeared: {
        QString back = decision.reappearedDevice ? decision.reappearedDevice->label.trimmed() : QString();
        // A returning device may lack a label; the one remembered from its loss is used then.
        if (back.isEmpty())
            back = m_missingLabel.value_or(QString()).trimmed();
        const QString current = shown ? followerDeviceName(*shown).trimmed() : QString();
        // The banner names both devices. If either name is empty it is left out and the device
        // stays recorded as missing.
        if (!back.isEmpty() && !current.isEmpty()) {
            m_switchText.clear();
            m_returnText = m_deps.reappearedText ? m_deps.reappearedText(back, current) : QString();
            m_missingId.reset();
            m_missingLabel.reset();
            emit changed();
            scheduleBannerDismiss(false, true);
        }
        break;
    }
    }
    // The baseline moves on before the next wait, so a device change handled meanwhile does not
    // see the same default change twice. The old value travels on in previousDefault.
    m_lastSeenDefaultId = newDefault;
    co_await followSystemDefault(newDefault, switched, previousDefault, false);
    if (alive.expired())
        co_return;
    schedulePinnedReassert(devices, newDefault, switched, previousDefault);
}

// Moves an unpinned recording to the new default. The ids are taken by value because the coroutine
// outlives the call that started it.
QCoro::Task<> MeetingMicInputFollower::followSystemDefault(std::optional<QString> newId, bool switched,
                                                           std::optional<QString> previousId, bool isDeferredRetry)
{
    if (!live() || switched || m_userPinned || m_fallbackPinned
        || !shouldReassertPinnedInputOnSystemDefaultChange(newId, previousId))
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    if (m_deps.refreshDevices)
        co_await m_deps.refreshDevices();
    if (alive.expired())
        co_return;
    const AudioInputDeviceList devices = m_deps.devices ? m_deps.devices() : AudioInputDeviceList{};
    const std::optional<AudioInputDevice> target = pickInputDevice(devices, newId);
    if (!target) {
        if (isDeferredRetry) {
            showMicUnavailable();
            co_return;
        }
        // The new default may not be listed yet, so there is one retry after kFollowDelayMs. The
        // retry passes true, and a second miss shows the microphone as unavailable instead of
        // rescheduling.
        m_followTimer->start(kFollowDelayMs, false, [this, newId, previousId] {
            QCoro::Task<> retry = followSystemDefault(newId, false, previousId, true);
            // QCoro tasks start at once and run on after their handle is dropped, so the retry
            // needs no owner.
            Q_UNUSED(retry);
        });
        co_return;
    }
    const std::optional<AudioInputDevice> shown = shownDevice();
    // Already on the target: only the shown details are renewed, and the recorder is not switched.
    if (shown && shown->id == target->id) {
        m_display = *target;
        emit changed();
        co_return;
    }
    m_followTimer->stop();
    m_reassertTimer->stop();
    const bool ok = co_await setPreferred(*target, false);
    if (alive.expired())
        co_return;
    if (!ok) {
        showMicUnavailable();
        co_return;
    }
    switchSucceeded(*target);
    emit changed();
}

// The counterpart of followSystemDefault() for pinned devices: a changed default leads to the
// pinned device being set again, provided it is still in the list.
void MeetingMicInputFollower::schedulePinnedReassert(const AudioInputDeviceList &devices,
                                                     const std::optional<QString> &newId, bool switched,
                                                     const std::optional<QString> &previousId)
{
    const std::optional<AudioInputDevice> shown = shownDevice();
    if (!live() || switched || !shown || !pickInputDevice(devices, shown->id)
        || !shouldReassertPinnedInputOnSystemDefaultChange(newId, previousId) || !(m_fallbackPinned || m_userPinned))
        return;
    m_reassertTimer->start(kFollowDelayMs, false, [this, id = shown->id] {
        QCoro::Task<> reasserting = reassertPinned(id);
        Q_UNUSED(reasserting);
    });
}

QCoro::Task<> MeetingMicInputFollower::reassertPinned(QString shownId)
{
    // The shown device may have changed during the delay; the reassert is dropped rather than
    // undoing the newer choice.
    const std::optional<AudioInputDevice> shown = shownDevice();
    if (!shown || shown->id != shownId)
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    const bool ok = co_await setPreferred(*shown, m_userPinned ? true : m_fallbackPinned);
    if (alive.expired())
        co_return;
    if (!ok) {
        showMicUnavailable();
        co_return;
    }
    switchSucceeded(*shown);
    emit changed();
}

} // namespace vexo
