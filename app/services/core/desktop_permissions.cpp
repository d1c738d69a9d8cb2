/*
 * Works out whether the app may use the microphone, camera and similar resources by merging votes
 * from two sources. WindowsConsentStore reads three registry-style locations per kind, the host
 * answers "checkStatuses" on a method channel, and combineAllPermissionVotes turns both into one
 * status per kind. The other queries are layered on checkAllStatuses: checkStatus picks one kind,
 * getTccStatus adds a microphone fallback, and the request and recorder methods translate that
 * result for their callers. No result is kept here, so a repeated question consults the sources
 * again. Results arrive through callbacks, which run before the call returns when there is no
 * messenger.
 */
#include "services/core/desktop_permissions.h"

#include "platform/engine/method_channel.h"
#include "platform/os/registry_hive.h"

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace vexo {

namespace {

// Begins and ends with a backslash because keyPath puts it straight between the root and the
// capability name.
const QString kConsentStorePath =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\");

struct KindRow
{
    DesktopPermissionKind kind;
    const char *name;
    const char *capability;
    const char *settings;
};

// Rows stand in the order of DesktopPermissionKind, since rowOf uses the enum value as index:
// location is 3 and finds the fourth row. A new kind needs its row at the matching position and an
// entry in allDesktopPermissionKinds.
constexpr KindRow kRows[] = {
    {DesktopPermissionKind::microphone, "microphone", "microphone", "ms-settings:privacy-microphone"},
    {DesktopPermissionKind::camera, "camera", "webcam", "ms-settings:privacy-webcam"},
    {DesktopPermissionKind::photos, "photos", "picturesLibrary", "ms-settings:privacy-broadfilesystemaccess"},
    {DesktopPermissionKind::location, "location", "location", "ms-settings:privacy-location"},
    {DesktopPermissionKind::notifications, "notifications", "userNotificationListener", "ms-settings:notifications"},
    {DesktopPermissionKind::calendar, "calendar", "appointments", "ms-settings:privacy-calendar"},
};

const KindRow &rowOf(DesktopPermissionKind kind)
{
    return kRows[static_cast<int>(kind)];
}

} // namespace

const QList<DesktopPermissionKind> &allDesktopPermissionKinds()
{
    // A kind left out of this list gets no entry from checkAll or combineAllPermissionVotes, and
    // checkStatus then reports it as unavailable.
    static const QList<DesktopPermissionKind> kinds{
        DesktopPermissionKind::microphone, DesktopPermissionKind::camera,        DesktopPermissionKind::photos,
        DesktopPermissionKind::location,   DesktopPermissionKind::notifications, DesktopPermissionKind::calendar};
    return kinds;
}

QString permissionKindName(DesktopPermissionKind kind)
{
    return QString::fromLatin1(rowOf(kind).name);
}

QString consentCapability(DesktopPermissionKind kind)
{
    return QString::fromLatin1(rowOf(kind).capability);
}

QString systemSettingsPage(DesktopPermissionKind kind)
{
    return QString::fromLatin1(rowOf(kind).settings);
}

DesktopPermissionTccStatus tccStatusFromRaw(const QString &word)
{
    // Matching is exact and case-sensitive, so "Granted" or an empty word falls through to
    // unavailable.
    if (word == QLatin1String("granted"))
        return DesktopPermissionTccStatus::granted;
    if (word == QLatin1String("denied"))
        return DesktopPermissionTccStatus::denied;
    if (word == QLatin1String("restricted"))
        return DesktopPermissionTccStatus::restricted;
    if (word == QLatin1String("notDetermined"))
        return DesktopPermissionTccStatus::notDetermined;
    if (word == QLatin1String("limited"))
        return DesktopPermissionTccStatus::limited;
    return DesktopPermissionTccStatus::unavailable;
}

QString tccStatusName(DesktopPermissionTccStatus status)
{
    switch (status) {
    case DesktopPermissionTccStatus::granted: return QStringLiteral("granted");
    case DesktopPermissionTccStatus::denied: return QStringLiteral("denied");
    case DesktopPermissionTccStatus::restricted: return QStringLiteral("restricted");
    case DesktopPermissionTccStatus::notDetermined: return QStringLiteral("notDetermined");
    case DesktopPermissionTccStatus::limited: return QStringLiteral("limited");
    case DesktopPermissionTccStatus::unavailable: break;
    }
    return QStringLiteral("unavailable");
}

DesktopPermissionStatus combinePermissionVotes(std::optional<bool> consent, std::optional<bool> host)
{
    // An empty optional equals neither true nor false, so a silent source matches neither test.
    // Denials come first: consent true with host false gives denied, while consent true with host
    // empty gives granted.
    if (consent == false || host == false)
        return DesktopPermissionStatus::denied;
    if (consent == true || host == true)
        return DesktopPermissionStatus::granted;
    return DesktopPermissionStatus::unavailable;
}

DesktopPermissionStatuses combineAllPermissionVotes(const PermissionVotes &consent, const PermissionVotes &host)
{
    DesktopPermissionStatuses statuses;
    // A kind absent from a vote map yields an empty optional from value(), which counts as
    // silence, so the listed kinds get an entry even when both maps are empty.
    for (const DesktopPermissionKind kind : allDesktopPermissionKinds())
        statuses.insert(kind, combinePermissionVotes(consent.value(kind), host.value(kind)));
    return statuses;
}

PermissionVotes readHostPermissionAnswer(const engine::StandardValue &answer)
{
    PermissionVotes votes;
    const engine::ValueMap *map = answer.asMap();
    // An answer that is not a map gives no votes, leaving the decision to the consent store.
    if (!map)
        return votes;
    for (const auto &[key, value] : *map) {
        const QString *name = key.asString();
        if (!name)
            continue;
        std::optional<bool> vote;
        if (const bool *b = value.asBool()) {
            vote = *b;
        } else if (const QString *word = value.asString()) {
            switch (tccStatusFromRaw(*word)) {
            case DesktopPermissionTccStatus::granted:
            // Limited access still counts as a yes; the distinction ends here, since a vote holds
            // just true, false or none.
            case DesktopPermissionTccStatus::limited:
                vote = true;
                break;
            case DesktopPermissionTccStatus::denied:
            case DesktopPermissionTccStatus::restricted:
                vote = false;
                break;
            case DesktopPermissionTccStatus::notDetermined:
                // Nobody has been asked yet: that means "ask", never a refusal to remember.
            case DesktopPermissionTccStatus::unavailable:
                break;
            }
        }
        // Names matching no row are dropped, so the host may send extra entries. An empty vote is
        // stored too, which later combines the same as a missing entry.
        for (const KindRow &row : kRows) {
            if (*name == QLatin1String(row.name))
                votes.insert(row.kind, vote);
        }
    }
    return votes;
}

WindowsConsentStore::WindowsConsentStore(Reader reader) : m_reader(reader ? std::move(reader) : hiveReader()) {}

QString WindowsConsentStore::keyPath(const QString &root, DesktopPermissionKind kind)
{
    // For the camera under HKCU this ends in ConsentStore\webcam: the store's capability name is
    // used, not the kind's own name.
    return root + kConsentStorePath + consentCapability(kind);
}

PermissionVotes WindowsConsentStore::checkAll() const
{
    PermissionVotes votes;
    for (const DesktopPermissionKind kind : allDesktopPermissionKinds()) {
        const ConsentReading readings[] = {
            m_reader(QStringLiteral("HKLM"), keyPath(QStringLiteral("HKLM"), kind)),
            m_reader(QStringLiteral("HKCU"), keyPath(QStringLiteral("HKCU"), kind)),
            m_reader(QStringLiteral("HKCU"), keyPath(QStringLiteral("HKCU"), kind) + QStringLiteral("\\NonPackaged")),
        };
        std::optional<bool> vote;
        for (const ConsentReading reading : readings) {
            // A deny settles the kind, while an allow must keep looking because a later location
            // may still deny: allow, deny, missing gives false, and allow, missing, missing gives
            // true.
            if (reading == ConsentReading::deny) {
                vote = false;
                break;
            }
            if (reading == ConsentReading::allow)
                vote = true;
        }
        votes.insert(kind, vote);
    }
    return votes;
}

WindowsConsentStore::Reader WindowsConsentStore::hiveReader()
{
    // Expects keyPath to start with the root, as keyPath() builds it. The cut falls after the
    // first backslash, so HKCU\Software\Microsoft becomes Software\Microsoft.
    return [](const QString &root, const QString &keyPath) {
        const auto hive = os::RegistryHive::open(root == QLatin1String("HKLM") ? os::RegistryRoot::LocalMachine
                                                                               : os::RegistryRoot::CurrentUser);
        // The hive keys carry no root prefix.
        const QString key = keyPath.mid(keyPath.indexOf(QLatin1Char('\\')) + 1);
        const auto value = hive.value(key, QStringLiteral("Value"));
        // A value that is absent or of another type is silence, not a denial.
        if (!value || value->type != os::RegistryValue::Type::String)
            return ConsentReading::missing;
        // Trimming and lower-casing accept "Allow" as well as "allow"; a word other than allow or
        // deny reads as missing.
        const QString word = value->text.trimmed().toLower();
        if (word == QLatin1String("allow"))
            return ConsentReading::allow;
        if (word == QLatin1String("deny"))
            return ConsentReading::deny;
        return ConsentReading::missing;
    };
}

DesktopPermissions::DesktopPermissions(Options options) : m_options(std::move(options)) {}

void DesktopPermissions::checkAllStatuses(StatusesCallback done) const
{
    // Read before the host is asked. The reply handlers hold this copy, so the host's votes are
    // merged with the consent state at the time of the question, and a host error still yields a
    // result from consent alone.
    const PermissionVotes consent = m_options.consentStore.checkAll();
    if (!m_options.messenger) {
        done(combineAllPermissionVotes(consent, {}));
        return;
    }
    // The channel object only sends; the answer arrives through the messenger afterwards.
    auto channel = std::make_shared<engine::MethodChannel>(*m_options.messenger, QStringLiteral("vexo.desktop/permissions"));
    // Three reply handlers need the one callback, so it is shared instead of copied into each.
    // They also hold the channel, which keeps it alive until the handlers are released.
    auto finish = std::make_shared<StatusesCallback>(std::move(done));
    channel->invokeMethod(
        QStringLiteral("checkStatuses"), {},
        {[consent, finish, channel](const engine::StandardValue &value) {
             (*finish)(combineAllPermissionVotes(consent, readHostPermissionAnswer(value)));
         },
         [consent, finish, channel](const engine::MethodError &error) {
             qWarning().noquote() << "DesktopPermissions native check failed: " + error.code + QLatin1Char(' ')
                                         + error.message + QLatin1Char('\n');
             (*finish)(combineAllPermissionVotes(consent, {}));
         },
         [consent, finish, channel] { (*finish)(combineAllPermissionVotes(consent, {})); }});
}

void DesktopPermissions::checkStatus(DesktopPermissionKind kind, std::function<void(DesktopPermissionStatus)> done) const
{
    checkAllStatuses([kind, done = std::move(done)](const DesktopPermissionStatuses &all) {
        // The explicit fallback matters: granted is the enum's first value, so a plain value()
        // would report a missing kind as granted.
        done(all.value(kind, DesktopPermissionStatus::unavailable));
    });
}

DesktopPermissionTccStatus DesktopPermissions::effectiveTcc(DesktopPermissionKind kind,
                                                            DesktopPermissionStatus status) const
{
    // Only an undecided status gets past this switch, so the capture test below cannot overturn a
    // denial. Three results are possible: restricted and limited were already reduced to votes
    // when the host's answer was read.
    switch (status) {
    case DesktopPermissionStatus::granted:
        return DesktopPermissionTccStatus::granted;
    case DesktopPermissionStatus::denied:
        return DesktopPermissionTccStatus::denied;
    case DesktopPermissionStatus::unavailable:
        break;
    }
    // Nobody could tell: a microphone that can be captured is not blocked by the unknown.
    if (kind == DesktopPermissionKind::microphone && m_options.hasCaptureSource && m_options.hasCaptureSource())
        return DesktopPermissionTccStatus::granted;
    return DesktopPermissionTccStatus::unavailable;
}

void DesktopPermissions::getTccStatus(DesktopPermissionKind kind, TccCallback done) const
{
    // The callback uses this object, so it must still exist when the host answers.
    checkStatus(kind, [this, kind, done = std::move(done)](DesktopPermissionStatus status) {
        done(effectiveTcc(kind, status));
    });
}

void DesktopPermissions::checkAndRequestIfNeeded(DesktopPermissionKind kind,
                                                 std::function<void(DesktopPermissionRequestResult)> done) const
{
    // The pairs passed to done are granted, then permanentlyDenied. An undecided status sets
    // neither, so callers can tell it from a refusal.
    getTccStatus(kind, [done = std::move(done)](DesktopPermissionTccStatus status) {
        switch (status) {
        case DesktopPermissionTccStatus::granted:
        case DesktopPermissionTccStatus::limited:
            done({true, false});
            return;
        case DesktopPermissionTccStatus::denied:
        case DesktopPermissionTccStatus::restricted:
            done({false, true});
            return;
        case DesktopPermissionTccStatus::unavailable:
        case DesktopPermissionTccStatus::notDetermined:
            // An unknown is not a refusal the user made.
            done({false, false});
            return;
        }
    });
}

QList<DesktopSettingsProgram> desktopSettingsPrograms(DesktopPermissionKind kind)
{
    using K = DesktopPermissionKind;
    const auto gnomePanel = [kind]() -> QStringList {
        switch (kind) {
        case K::microphone:
            return {QStringLiteral("sound")};
        case K::notifications:
            return {QStringLiteral("notifications")};
        case K::camera:
        case K::location:
        case K::photos:
        case K::calendar:
            break;
        }
        return {QStringLiteral("privacy")};
    };
    // For a kind without a module the argument list is empty, and the program is started without a
    // chosen page.
    const auto kdeModule = [kind]() -> QStringList {
        if (kind == K::microphone)
            return {QStringLiteral("kcm_pulseaudio")};
        if (kind == K::notifications)
            return {QStringLiteral("kcm_notifications")};
        return {};
    };
    // The order is a preference, since openSystemSettings stops at the first program that starts;
    // on a system with several of these desktops installed, the earliest entry wins.
    return {{QStringLiteral("gnome-control-center"), gnomePanel()},
            {QStringLiteral("systemsettings"), kdeModule()},
            {QStringLiteral("systemsettings5"), kdeModule()},
            {QStringLiteral("xfce4-settings-manager"), {}},
            {QStringLiteral("cinnamon-settings"), {}},
            {QStringLiteral("mate-control-center"), {}}};
}

bool DesktopPermissions::openSystemSettings(DesktopPermissionKind kind) const
{
    // Fixed programs with fixed pages, found on the PATH and started detached: nothing the user or
    // a server typed reaches the command line.
    for (const DesktopSettingsProgram &program : desktopSettingsPrograms(kind)) {
        const QString path = QStandardPaths::findExecutable(program.name);
        if (path.isEmpty())
            continue;
        // A program that is found but fails to start does not end the search; the next one is
        // tried. True means the process was started, not that the page appeared.
        if (QProcess::startDetached(path, program.arguments)) {
            qInfo().noquote() << "[DesktopPermissions] opened" << program.name << program.arguments.join(QLatin1Char(' '))
                              << "for" << permissionKindName(kind);
            return true;
        }
    }
    qInfo().noquote() << "[DesktopPermissions] no settings program on this desktop for" << permissionKindName(kind);
    return false;
}

void DesktopPermissions::microphoneStatus(std::function<void(MicPermissionState)> done) const
{
    getTccStatus(DesktopPermissionKind::microphone, [done = std::move(done)](DesktopPermissionTccStatus status) {
        switch (status) {
        case DesktopPermissionTccStatus::granted:
        case DesktopPermissionTccStatus::limited:
            done(MicPermissionState::granted);
            return;
        case DesktopPermissionTccStatus::denied:
        case DesktopPermissionTccStatus::restricted:
            done(MicPermissionState::permanentlyDenied);
            return;
        // An undecided microphone lands here: plain denied keeps it apart from permanentlyDenied,
        // which stands for an actual refusal.
        default:
            done(MicPermissionState::denied);
            return;
        }
    });
}

void DesktopPermissions::requestMicrophone(std::function<void(MicPermissionState)> done) const
{
    checkAndRequestIfNeeded(DesktopPermissionKind::microphone,
                            [done = std::move(done)](DesktopPermissionRequestResult result) {
                                if (result.granted)
                                    done(MicPermissionState::granted);
                                else if (result.permanentlyDenied)
                                    done(MicPermissionState::permanentlyDenied);
                                else
                                    done(MicPermissionState::denied);
                            });
}

void DesktopPermissions::checkMeetingRecord(std::function<void(MeetingRecordPermissionResult)> done) const
{
    // A grant needs one reading; otherwise requestMicrophone runs the whole check a second time
    // and its answer is final. A microphone still undecided then is reported as microphoneDenied,
    // the same as a refusal.
    microphoneStatus([this, done = std::move(done)](MicPermissionState state) {
        if (state == MicPermissionState::granted) {
            done({true, false});
            return;
        }
        requestMicrophone([done](MicPermissionState again) {
            done(again == MicPermissionState::granted ? MeetingRecordPermissionResult{true, false}
                                                      : MeetingRecordPermissionResult{false, true});
        });
    });
}

} // namespace vexo
