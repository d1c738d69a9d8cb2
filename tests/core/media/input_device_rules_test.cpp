// Which microphones are offered, which one shows as selected, and in which order a meeting's
// microphone start tries them.

#include "services/media/audio_input_device.h"
#include "services/media/desktop_mic_capture.h"

#include <gtest/gtest.h>

using namespace vexo;

namespace {

AudioInputDevice dev(const char *id, const char *label)
{
    return {QString::fromUtf8(id), QString::fromUtf8(label)};
}

QStringList deviceIds(const AudioInputDeviceList &list)
{
    QStringList out;
    for (const auto &d : list)
        out.append(d.id);
    return out;
}

// Flattens candidates to ids so that a whole order can be compared at once. A candidate without a
// device stands for the system default and is written as "default".
QStringList deviceIds(const std::vector<MicCandidate> &list)
{
    QStringList out;
    for (const auto &c : list)
        out.append(c ? c->id : QStringLiteral("default"));
    return out;
}

} // namespace

TEST(InputDeviceSelection, AggregateDeviceIsNeverSelectable)
{
    // One entry carries the aggregate prefix in its id, the other in its label, both behind
    // leading spaces. Either match is enough to drop the device, and the remaining ones keep their
    // order.
    const AudioInputDeviceList list{dev("a", "Mic A"), dev(" CADefaultDeviceAggregate-1", "x"),
                                    dev("b", "  CADefaultDeviceAggregate"), dev("c", "Mic C")};
    EXPECT_EQ(deviceIds(filterUserSelectableInputDevices(list)), (QStringList{"a", "c"}));
}

TEST(InputDeviceSelection, PickByTrimmedId)
{
    // Only the wanted id is padded here. A blank id counts as no choice, the same as no value at
    // all, and an unknown id gives nothing instead of falling back to another device.
    const AudioInputDeviceList list{dev("a", "Mic A"), dev("b", "Mic B")};
    EXPECT_EQ(pickInputDevice(list, QStringLiteral(" b "))->label, QStringLiteral("Mic B"));
    EXPECT_FALSE(pickInputDevice(list, QStringLiteral("  ")));
    EXPECT_FALSE(pickInputDevice(list, std::nullopt));
    EXPECT_FALSE(pickInputDevice({}, QStringLiteral("a")));
    EXPECT_FALSE(pickInputDevice(list, QStringLiteral("z")));
}

TEST(InputDeviceSelection, DisplayedDevice)
{
    const AudioInputDeviceList list{dev("a", "Mic A"), dev("b", "Mic B"), dev("c", "Mic C")};
    struct Case
    {
        std::optional<AudioInputDevice> active;
        std::optional<QString> preferred;
        QString expected;
    };
    // The order of choice is the active device, then the preferred id, then the first listed
    // device. An active device counts only while its trimmed id is still listed: " c " resolves to
    // "c", but "gone" gives way to "b", or to "a" when nothing is preferred. A blank active id is
    // passed over as well.
    const Case cases[] = {
        {dev(" c ", "old label"), QStringLiteral("b"), QStringLiteral("c")},
        {dev("gone", "Gone"), QStringLiteral("b"), QStringLiteral("b")},
        {dev("gone", "Gone"), std::nullopt, QStringLiteral("a")},
        {std::nullopt, std::nullopt, QStringLiteral("a")},
        {dev("", "blank"), QStringLiteral("c"), QStringLiteral("c")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveDisplayInputDevice(list, c.active, c.preferred)->id, c.expected);
    // The result has to come from the list, so an empty list gives nothing even though the active
    // device and the preference agree.
    EXPECT_FALSE(resolveDisplayInputDevice({}, dev("a", "A"), QStringLiteral("a")));
}

TEST(InputDeviceSelection, BlankLabelShowsId)
{
    // A label made only of spaces counts as blank, so the user still sees something that
    // identifies the device.
    EXPECT_EQ(dev("src", "  ").displayLabel(), QStringLiteral("src"));
    EXPECT_EQ(dev("src", "Mic").displayLabel(), QStringLiteral("Mic"));
}

TEST(MicStartCandidates, DeviceClassification)
{
    // Hands-free inputs are recognised by label alone, anywhere in the text and in any case, with
    // either a hyphen or a space between the words.
    for (const char *label : {"Headset (Hands-Free AG Audio)", "BT hands free", "x Hand-Free", "Phone (HFP)", "Buds hfp"})
        EXPECT_TRUE(isBluetoothHandsFreeInput(dev("x", label))) << label;
    EXPECT_FALSE(isBluetoothHandsFreeInput(dev("x", "Realtek Mic")));
    for (const char *label : {"My IPhone Microphone", "iPad mic", "连续互通摄像头", "Continuity Mic"})
        EXPECT_TRUE(isHardPinnedInputDevice(dev("x", label))) << label;
    EXPECT_FALSE(isHardPinnedInputDevice(dev("x", "USB Mic")));
    EXPECT_FALSE(isHardPinnedInputDevice(std::nullopt));
}

TEST(MicStartCandidates, RankingKeepsListedOrderWithHandsFreeLast)
{
    // This is a stable split, not a sort by name: h1, r, h2, u becomes r, u, then h1, h2, with
    // each group in its listed order.
    const AudioInputDeviceList list{dev("h1", "Headset (Hands-Free AG Audio)"), dev("r", "Realtek Mic"),
                                    dev("h2", "Buds (HFP)"), dev("u", "USB Mic")};
    EXPECT_EQ(deviceIds(rankDesktopInputDevices(list)), (QStringList{"r", "u", "h1", "h2"}));
}

TEST(MicStartCandidates, Orders)
{
    const AudioInputDevice usbA = dev("A", "USB Mic");
    const AudioInputDevice iphone = dev("I", "Tom's iPhone Microphone");
    const AudioInputDeviceList listed{dev("B", "usb mic "), dev("R", "Realtek Mic")};
    struct Case
    {
        const char *name;
        AudioInputDeviceList devices;
        bool deviceOnly;
        std::optional<AudioInputDevice> preferred;
        QStringList expected;
    };
    // Without the strict flag the order is the preferred device, the default, then the ranked
    // list, with repeated ids left out. Strict mode with a preference never reaches unrelated
    // devices such as "R". It first tries a listed device whose label matches after trimming and
    // ignoring case, so "usb mic " puts B ahead of the remembered A. A hard-pinned device is tried
    // alone under its own id, even though I2 has a matching label.
    const Case cases[] = {
        {"no preference", {dev("h", "Headset (Hands-Free AG Audio)"), dev("r", "Realtek Mic")}, false, std::nullopt,
         {"default", "r", "h"}},
        {"no preference, strict flag alone", listed, true, std::nullopt, {"default", "B", "R"}},
        {"preferred, not strict", listed, false, usbA, {"A", "default", "B", "R"}},
        {"preferred listed again, not strict, no duplicates", {dev("A", "USB Mic"), dev("R", "Realtek")}, false, usbA,
         {"A", "default", "R"}},
        {"empty list", {}, false, usbA, {"A", "default"}},
        {"empty list, nothing preferred", {}, false, std::nullopt, {"default"}},
        {"strict, re-enumerated under another id", listed, true, usbA, {"B", "A", "default"}},
        {"strict, same id listed", {dev("A", "USB Mic")}, true, usbA, {"A", "default"}},
        {"strict, hard-pinned", {dev("I2", "tom's iphone microphone")}, true, iphone, {"I"}},
    };
    for (const auto &c : cases) {
        // Pinning applies only in strict mode, so the flag is worked out from both inputs before
        // the builder is called. With no preference it is false.
        const bool hardPinned = c.deviceOnly && isHardPinnedInputDevice(c.preferred);
        EXPECT_EQ(deviceIds(buildMicStartCandidates(c.devices, c.deviceOnly, hardPinned, c.preferred)), c.expected) << c.name;
    }
}
