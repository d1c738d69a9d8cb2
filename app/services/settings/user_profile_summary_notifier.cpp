/*
 * Supplies the account menu's nickname and avatar from a cached copy, two server sources and the
 * session's nickname. load() shows the cached copy as soon as it is read and then the fetched one,
 * while fetchRemote() merges the sources field by field. Edits made elsewhere arrive through
 * applyLocalPatch(), which updates the state and the stored copy together without a request.
 */
#include "services/settings/user_profile_summary_notifier.h"

#include "app/app_constant.h"
#include "utils/display_format.h"

#include <QCborValue>
#include <QJsonDocument>

namespace vexo {

namespace {

// Missing, null and non-string values all become an empty string, so the fallbacks below need only
// isEmpty().
QString nonBlank(const QJsonValue &value)
{
    return value.isString() ? value.toString().trimmed() : QString();
}

} // namespace

UserProfileSummaryNotifier::UserProfileSummaryNotifier(CachedDataContext context, Sources sources, QObject *parent)
    : CachedAsyncNotifier(std::move(context), parent), m_sources(std::move(sources))
{
}

UserProfileSummary UserProfileSummaryNotifier::baseSummary() const
{
    const std::optional<QString> nickname = m_sources.sessionNickname ? m_sources.sessionNickname() : std::nullopt;
    return {AppConstant::resolveDisplayNickname(nickname ? std::optional<QString>(nickname->trimmed()) : std::nullopt),
            QString()};
}

QCoro::Task<> UserProfileSummaryNotifier::load()
{
    QPointer<CachedStateHolder> alive(this);
    // Lets the latest load win. If a second call starts while the first is waiting, the counter
    // goes from 1 to 2, and the first finds 1 != 2 and drops its result.
    const quint64 generation = ++m_loadGeneration;
    QCoro::Task<CacheFetchResult<UserProfileSummary>> loading = controller().hydrateAndFetch(
        [this](const UserProfileSummary &cached) { setState(AsyncState<UserProfileSummary>::data(cached)); });
    const CacheFetchResult<UserProfileSummary> result = co_await loading;
    if (!alive || generation != m_loadGeneration)
        co_return;
    if (result.ok()) {
        // The cached copy may already be on screen; an equal result is not set again.
        if (state().value != result.value)
            setState(AsyncState<UserProfileSummary>::data(*result.value));
    } else if (!state().value) {
        setState(AsyncState<UserProfileSummary>::data(baseSummary()));
    }
}

QCoro::Task<> UserProfileSummaryNotifier::refreshIfChanged()
{
    if (!state().value) {
        co_await load();
        co_return;
    }
    QCoro::Task<> refreshing = refreshSilently();
    co_await refreshing;
}

void UserProfileSummaryNotifier::applyLocalPatch(std::optional<QString> avatarUrl, std::optional<QString> nickname)
{
    if (!state().value)
        return;
    UserProfileSummary next = *state().value;
    // The two fields treat empty text differently: a blank nickname is ignored, while a given but
    // empty avatar replaces the old one and so clears it.
    if (nickname && !nickname->trimmed().isEmpty())
        next.nickname = nickname->trimmed();
    if (avatarUrl)
        next.avatarUrl = *avatarUrl;
    if (next == *state().value)
        return;
    setState(AsyncState<UserProfileSummary>::data(next));
    controller().persistCurrent(next);
}

std::optional<UserProfileSummary> UserProfileSummaryNotifier::decodePayload(const QCborMap &payload) const
{
    const QJsonObject json = payload.toJsonObject();
    // A payload with entries that turns into an empty object could not be converted and counts as
    // unreadable. A payload that was empty to begin with still goes to fromJson.
    if (json.isEmpty() && !payload.isEmpty())
        return std::nullopt;
    return UserProfileSummary::fromJson(json);
}

QCborMap UserProfileSummaryNotifier::encodePayload(const UserProfileSummary &value) const
{
    return QCborMap::fromJsonObject(value.toJson());
}

bool UserProfileSummaryNotifier::dataEquals(const std::optional<UserProfileSummary> &shown,
                                            const UserProfileSummary &fresh) const
{
    return shown && *shown == fresh;
}

QCoro::Task<CacheFetchResult<UserProfileSummary>> UserProfileSummaryNotifier::fetchRemote()
{
    const UserProfileSummary base = baseSummary();
    // Signed out, or without a signedIn callback, the base summary is a successful result and no
    // request is made.
    if (!m_sources.signedIn || !m_sources.signedIn())
        co_return CacheFetchResult<UserProfileSummary>::success(base);
    // Both tasks are created before either is awaited. QCoro tasks start running at once, so the
    // two requests overlap instead of queuing.
    QCoro::Task<std::optional<QJsonObject>> profileFetch = m_sources.profile();
    QCoro::Task<std::optional<QJsonObject>> homeFetch = m_sources.meHome();
    const std::optional<QJsonObject> profile = co_await profileFetch;
    const std::optional<QJsonObject> home = co_await homeFetch;
    // Both failed: nothing was learnt, and the copy the user already sees must not be wiped.
    if (!profile && !home)
        co_return CacheFetchResult<UserProfileSummary>::failure({QStringLiteral("profile summary unavailable"), false});
    // A single failed source reads as an empty object, so each field falls through to the next
    // one. If the profile failed and the home summary has the name "A", the nickname is "A"; if
    // that is blank too, the base nickname is used.
    const QJsonObject p = profile.value_or(QJsonObject{});
    const QJsonObject h = home.value_or(QJsonObject{});
    UserProfileSummary summary;
    summary.nickname = nonBlank(p.value("nickname"));
    if (summary.nickname.isEmpty())
        summary.nickname = nonBlank(h.value("name"));
    if (summary.nickname.isEmpty())
        summary.nickname = base.nickname;
    QString avatar = nonBlank(p.value("avatar"));
    if (avatar.isEmpty())
        avatar = nonBlank(h.value("avatarUrl"));
    summary.avatarUrl = resolveProfileAvatarUrl(avatar, nonBlank(p.value("userHeadImage")));
    co_return CacheFetchResult<UserProfileSummary>::success(summary);
}

} // namespace vexo
