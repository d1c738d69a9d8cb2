#pragma once

#include "models/settings_records.h"
#include "providers/cache/cached_async_notifier.h"

#include <functional>
#include <optional>

namespace vexo {

// The account menu's nickname and avatar: the user's disk copy at once, then the server's. A fetch
// where both sources failed is a failed fetch: the copy on disk and on screen stays. Never an
// error: without any copy it shows the display nickname and no avatar. UI thread only.
class UserProfileSummaryNotifier : public CachedAsyncNotifier<UserProfileSummary>
{
public:
    static inline const QString kCacheKey = QStringLiteral("user/profile_summary");

    struct Sources
    {
        // The profile and the home summary; none for a failed request.
        std::function<QCoro::Task<std::optional<QJsonObject>>()> profile;
        std::function<QCoro::Task<std::optional<QJsonObject>>()> meHome;
        // Whether a user is signed in, and the session's own nickname.
        std::function<bool()> signedIn;
        std::function<std::optional<QString>()> sessionNickname;
    };

    UserProfileSummaryNotifier(CachedDataContext context, Sources sources, QObject *parent = nullptr);

    // Hydrate, then fetch; the state is always a summary once it ends.
    QCoro::Task<> load();
    // Quiet: one at a time, shown only when it differs; a failure keeps what is shown.
    QCoro::Task<> refreshIfChanged();
    // Only with a summary present: a non-blank nickname (trimmed) and a given avatar replace theirs;
    // a change is shown and stored.
    void applyLocalPatch(std::optional<QString> avatarUrl, std::optional<QString> nickname);

    [[nodiscard]] UserProfileSummary baseSummary() const;

protected:
    [[nodiscard]] QString cacheKey() const override { return kCacheKey; }
    [[nodiscard]] std::optional<UserProfileSummary> decodePayload(const QCborMap &payload) const override;
    [[nodiscard]] QCborMap encodePayload(const UserProfileSummary &value) const override;
    [[nodiscard]] bool dataEquals(const std::optional<UserProfileSummary> &shown,
                                  const UserProfileSummary &fresh) const override;
    QCoro::Task<CacheFetchResult<UserProfileSummary>> fetchRemote() override;

private:
    Sources m_sources;
    quint64 m_loadGeneration = 0;
};

} // namespace vexo
