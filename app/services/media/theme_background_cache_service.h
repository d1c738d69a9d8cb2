#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class Clock;
class HttpManager;

// Downloaded background pictures of the network styles in "theme_background_cache", named by
// mediaUrlCacheFilename, valid for 30 days from their download. UI thread.
class ThemeBackgroundCacheService
{
public:
    static constexpr qint64 kMaxAgeMs = 2'592'000'000;
    static inline const QString kFolderName = QStringLiteral("theme_background_cache");
    // A background picture is never larger than this.
    static constexpr qint64 kMaxBytes = 52'428'800;

    struct Options
    {
        QString folder;         // the support folder's "theme_background_cache" when empty
        Clock *clock = nullptr; // the system clock when null; must outlive the service
    };

    ThemeBackgroundCacheService(HttpManager &http, Options options);
    ~ThemeBackgroundCacheService();

    // The window's cache, created on first use and owned by the context.
    [[nodiscard]] static ThemeBackgroundCacheService &of(AppContext &context);

    // The path of a valid cached copy; an expired one is deleted.
    QCoro::Task<std::optional<QString>> cachedPathForUrl(QString url, QString name);
    // The cached copy, downloaded first when there is none; none when that fails.
    QCoro::Task<std::optional<QString>> ensureCached(QString name, QString url);

    [[nodiscard]] QString folder() const { return m_folder; }

private:
    std::optional<QString> validPath(const QString &url, const QString &name);

    HttpManager &m_http;
    Options m_options;
    QString m_folder;
    std::unique_ptr<Clock> m_ownClock;
};

} // namespace vexo
