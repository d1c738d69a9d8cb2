#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vexo::engine {
class BinaryMessenger;
class StandardValue;
} // namespace vexo::engine

namespace vexo {

enum class DesktopPermissionKind { microphone, camera, photos, location, notifications, calendar };
enum class DesktopPermissionStatus { granted, denied, unavailable };
enum class DesktopPermissionTccStatus { granted, denied, unavailable, notDetermined, restricted, limited };
enum class ConsentReading { allow, deny, missing };
enum class MicPermissionState { granted, denied, permanentlyDenied };

struct DesktopPermissionRequestResult
{
    bool granted = false;
    bool permanentlyDenied = false;
};

struct MeetingRecordPermissionResult
{
    bool allowed = false;
    bool microphoneDenied = false; // the one denial there is
};

using DesktopPermissionStatuses = QMap<DesktopPermissionKind, DesktopPermissionStatus>;
// A source's per-kind answer: true, false or none.
using PermissionVotes = QMap<DesktopPermissionKind, std::optional<bool>>;

[[nodiscard]] const QList<DesktopPermissionKind> &allDesktopPermissionKinds();
[[nodiscard]] QString permissionKindName(DesktopPermissionKind kind);
[[nodiscard]] QString consentCapability(DesktopPermissionKind kind);
[[nodiscard]] QString systemSettingsPage(DesktopPermissionKind kind);
[[nodiscard]] DesktopPermissionTccStatus tccStatusFromRaw(const QString &word);
// The word tccStatusFromRaw reads back.
[[nodiscard]] QString tccStatusName(DesktopPermissionTccStatus status);

// A desktop's settings program and the arguments that open the page of a permission.
struct DesktopSettingsProgram
{
    QString name;
    QStringList arguments;
};
// The programs tried, in order, to open the settings of a kind: GNOME, KDE, Xfce, Cinnamon, MATE.
[[nodiscard]] QList<DesktopSettingsProgram> desktopSettingsPrograms(DesktopPermissionKind kind);

// Deny from either source wins; a grant from either follows; two silent sources are unavailable.
[[nodiscard]] DesktopPermissionStatus combinePermissionVotes(std::optional<bool> consent, std::optional<bool> host);
[[nodiscard]] DesktopPermissionStatuses combineAllPermissionVotes(const PermissionVotes &consent,
                                                                  const PermissionVotes &host);
// The host's "checkStatuses" answer: booleans as they are, status words by their meaning, the rest none.
[[nodiscard]] PermissionVotes readHostPermissionAnswer(const engine::StandardValue &answer);

// The consent store as the app reads it: three locations per capability (machine, user, user's
// non-packaged apps); any deny gives false, else any allow true, else none.
class WindowsConsentStore
{
public:
    // One reading of the "Value" of a key path under a root ("HKLM" or "HKCU").
    using Reader = std::function<ConsentReading(const QString &root, const QString &keyPath)>;

    explicit WindowsConsentStore(Reader reader = {});
    [[nodiscard]] PermissionVotes checkAll() const;
    // The reader over the per-user hive files that stand in for the registry.
    [[nodiscard]] static Reader hiveReader();
    [[nodiscard]] static QString keyPath(const QString &root, DesktopPermissionKind kind);

private:
    Reader m_reader;
};

// Permission status of one window engine: the consent store and the host channel, read afresh on
// every question. Callbacks run on the engine's event loop.
class DesktopPermissions
{
public:
    using StatusesCallback = std::function<void(DesktopPermissionStatuses)>;
    using TccCallback = std::function<void(DesktopPermissionTccStatus)>;

    struct Options
    {
        engine::BinaryMessenger *messenger = nullptr; // no host channel when null
        WindowsConsentStore consentStore;
        // Whether a microphone can be captured at all; an undecidable microphone counts as allowed
        // when one exists.
        std::function<bool()> hasCaptureSource;
    };

    explicit DesktopPermissions(Options options);

    void checkAllStatuses(StatusesCallback done) const;
    void checkStatus(DesktopPermissionKind kind, std::function<void(DesktopPermissionStatus)> done) const;
    void getTccStatus(DesktopPermissionKind kind, TccCallback done) const;
    void request(DesktopPermissionKind kind, TccCallback done) const { getTccStatus(kind, std::move(done)); }
    void checkAndRequestIfNeeded(DesktopPermissionKind kind,
                                 std::function<void(DesktopPermissionRequestResult)> done) const;
    // Starts the desktop's settings program at the kind's page, detached; false when this desktop
    // has none on the PATH.
    bool openSystemSettings(DesktopPermissionKind kind) const;

    // The microphone shortcuts of translation, voice input and the recorder.
    void microphoneStatus(std::function<void(MicPermissionState)> done) const;
    void requestMicrophone(std::function<void(MicPermissionState)> done) const;
    void checkMeetingRecord(std::function<void(MeetingRecordPermissionResult)> done) const;

private:
    [[nodiscard]] DesktopPermissionTccStatus effectiveTcc(DesktopPermissionKind kind,
                                                          DesktopPermissionStatus status) const;

    Options m_options;
};

} // namespace vexo
