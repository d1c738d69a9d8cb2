/*
 * Checks two decisions about microphones as tables of inputs and expected results. The first
 * compares the device lists before and after a change and tells whether to fall back to another
 * microphone, report that none is left, offer a lost one again or do nothing. The second tells
 * whether a new system default calls for the pinned input to be set again. Both take plain values,
 * so no audio hardware is involved.
 */
#include "services/meeting/meeting_mic_device_change.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

AudioInputDevice micChangeDevice(const char *id, const char *label = "")
{
    return {QString::fromLatin1(id), QString::fromUtf8(label)};
}

TEST(MeetingMicDeviceChange, DecidesByWhatWentAwayAndWhatCameBack)
{
    const AudioInputDevice usb = micChangeDevice("usb", "USB Mic");
    const AudioInputDevice built = micChangeDevice("builtin", "Built-in");
    const AudioInputDevice headset = micChangeDevice("headset", "Headset");
    struct Case
    {
        const char *name;
        // Id of a microphone lost earlier, whose return is being awaited; empty when none is.
        std::optional<QString> missing;
        AudioInputDeviceList current;
        AudioInputDeviceList previous;
        std::optional<AudioInputDevice> shown;
        std::optional<QString> defaultId;
        MeetingMicDeviceChangeDecision expected;
    };
    const auto fallback = [](AudioInputDevice device, QString lost) {
        MeetingMicDeviceChangeDecision d;
        d.action = MeetingMicDeviceChangeAction::switchedToFallback;
        d.fallbackDevice = std::move(device);
        d.lostDeviceLabel = std::move(lost);
        return d;
    };
    // Carries the lost label but no fallback device, since the current list is empty.
    const auto nothingLeft = [](QString lost) {
        MeetingMicDeviceChangeDecision d;
        d.action = MeetingMicDeviceChangeAction::noDeviceAvailable;
        d.lostDeviceLabel = std::move(lost);
        return d;
    };
    const auto back = [](AudioInputDevice device) {
        MeetingMicDeviceChangeDecision d;
        d.action = MeetingMicDeviceChangeAction::previousDeviceReappeared;
        d.reappearedDevice = std::move(device);
        return d;
    };
    // A loss needs the shown device in the previous list and not in the current one. The fallback
    // is the system default if it is listed, compared without outer blanks, so " headset " finds
    // the headset. When the default is "usb", the device just unplugged, the first current device
    // is taken. A return needs the missing id to be absent before and present now.
    const Case cases[] = {
        {"shown unplugged, default listed", {}, {built, headset}, {usb, built, headset}, usb, QStringLiteral(" headset "),
         fallback(headset, QStringLiteral("USB Mic"))},
        {"shown unplugged, default not listed", {}, {built, headset}, {usb, built, headset}, usb, QStringLiteral("usb"),
         fallback(built, QStringLiteral("USB Mic"))},
        {"shown unplugged, no default", {}, {headset}, {usb, headset}, usb, std::nullopt,
         fallback(headset, QStringLiteral("USB Mic"))},
        {"last microphone unplugged", {}, {}, {usb}, usb, QStringLiteral("usb"), nothingLeft(QStringLiteral("USB Mic"))},
        {"shown was never listed", {}, {built}, {built}, usb, {}, MeetingMicDeviceChangeDecision::none()},
        {"shown still there", {}, {usb, built}, {usb}, usb, {}, MeetingMicDeviceChangeDecision::none()},
        {"lost microphone back", QStringLiteral(" usb "), {built, usb}, {built}, built, {}, back(usb)},
        {"lost microphone was already back", QStringLiteral("usb"), {built, usb}, {built, usb}, built, {},
         MeetingMicDeviceChangeDecision::none()},
        {"lost microphone still away", QStringLiteral("usb"), {built, headset}, {built}, built, {},
         MeetingMicDeviceChangeDecision::none()},
        {"blank missing id", QStringLiteral("  "), {built, usb}, {built}, built, {}, MeetingMicDeviceChangeDecision::none()},
        {"both: the shown one going away wins", QStringLiteral("usb"), {usb, headset}, {built, headset}, built,
         QStringLiteral("headset"), fallback(headset, QStringLiteral("Built-in"))},
        {"nothing shown", {}, {built}, {usb, built}, std::nullopt, {}, MeetingMicDeviceChangeDecision::none()},
    };
    // Whole decisions are compared, so a right action with a wrong device or label fails too.
    for (const Case &c : cases)
        EXPECT_EQ(decideMeetingMicDeviceChange(c.missing, c.current, c.previous, c.shown, c.defaultId), c.expected)
            << c.name;
}

TEST(MeetingMicDeviceChange, AReassertNeedsAChangedDefault)
{
    // True needs two ids that are not blank and differ once trimmed: "a" after "b" is a change, "
    // a " after "a" is not. An unknown id on either side proves no change.
    const struct
    {
        std::optional<QString> next;
        std::optional<QString> previous;
        bool reassert;
    } cases[] = {
        {QStringLiteral("a"), QStringLiteral("b"), true},   {QStringLiteral(" a "), QStringLiteral("a"), false},
        {QStringLiteral("a"), std::nullopt, false},         {std::nullopt, QStringLiteral("a"), false},
        {QStringLiteral(""), QStringLiteral("a"), false},   {QStringLiteral("a"), QStringLiteral("  "), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shouldReassertPinnedInputOnSystemDefaultChange(c.next, c.previous), c.reassert)
            << c.next.value_or("-").toStdString() << " " << c.previous.value_or("-").toStdString();
}

} // namespace
} // namespace vexo
