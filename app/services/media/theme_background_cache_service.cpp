/*
 * Keeps downloaded background pictures as files in one folder and hands out their paths. Both
 * public lookups go through validPath, which turns url and name into a file name and judges the
 * file's age by its modification time. On a miss, ensureCached downloads the picture and stamps it
 * with the service's own clock, so the age check compares two readings of the same clock.
 */
#include "services/media/theme_background_cache_service.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/clock.h"
#include "network/http_manager.h"
#include "utils/media_url_cache_keys.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vexo {

namespace {

class ThemeBackgroundCacheHolder : public QObject
{
public:
    explicit ThemeBackgroundCacheHolder(AppContext &context)
        : QObject(&context)
        , service(context.http(), {})
    {
        setObjectName(QStringLiteral("vexoThemeBackgroundCache"));
    }
    ThemeBackgroundCacheService service;
};

} // namespace

ThemeBackgroundCacheService::ThemeBackgroundCacheService(HttpManager &http, Options options)
    : m_http(http)
    , m_options(std::move(options))
{
    // m_options.clock is a plain pointer either way; m_ownClock keeps the fallback alive as long
    // as the service.
    if (!m_options.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_options.clock = m_ownClock.get();
    }
    m_folder = m_options.folder.isEmpty() ? QDir(AppFolders::support()).filePath(kFolderName) : m_options.folder;
}

ThemeBackgroundCacheService::~ThemeBackgroundCacheService() = default;

ThemeBackgroundCacheService &ThemeBackgroundCacheService::of(AppContext &context)
{
    // The name is the lookup key: it must equal the one set in the holder's constructor and stay
    // unique among the context's direct children.
    if (auto *holder = context.findChild<ThemeBackgroundCacheHolder *>(QStringLiteral("vexoThemeBackgroundCache"),
                                                                       Qt::FindDirectChildrenOnly))
        return holder->service;
    auto *holder = new ThemeBackgroundCacheHolder(context); // owned by the context
    return holder->service;
}

std::optional<QString> ThemeBackgroundCacheService::validPath(const QString &url, const QString &name)
{
    AppFolders::ensuredPrivate(m_folder);
    const auto fileName = mediaUrlCacheFilename(url, name);
    if (!fileName)
        return std::nullopt;
    const QFileInfo info(QDir(m_folder).filePath(*fileName));
    if (!info.isFile())
        return std::nullopt;
    // A file exactly 2,592,000,000 ms old still counts as valid; one millisecond more and it is
    // deleted. A file time ahead of the clock gives a negative age, which passes.
    if (m_options.clock->nowMs() - info.lastModified().toMSecsSinceEpoch() > kMaxAgeMs) {
        QFile::remove(info.filePath());
        return std::nullopt;
    }
    return info.filePath();
}

QCoro::Task<std::optional<QString>> ThemeBackgroundCacheService::cachedPathForUrl(QString url, QString name)
{
    co_return validPath(url, name);
}

// Name comes before url here but after it in cachedPathForUrl; both are QString, so the compiler
// accepts a swapped call.
QCoro::Task<std::optional<QString>> ThemeBackgroundCacheService::ensureCached(QString name, QString url)
{
    url = url.trimmed();
    if (url.isEmpty())
        co_return std::nullopt;
    if (auto cached = validPath(url, name))
        co_return cached;
    const auto fileName = mediaUrlCacheFilename(url, name);
    if (!fileName)
        co_return std::nullopt;
    const QString target = QDir(m_folder).filePath(*fileName);
    // The body lands in a temporary file that replaces the target only when it arrived whole.
    const HttpResult result = co_await m_http.download(url, target, {}, kMaxBytes);
    if (!result.ok()) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    // The age counts from this download, whatever time the server gave the file.
    QFile file(target);
    // Setting the time needs an open file. If the stamp fails the picture is dropped, because
    // validPath would count its age from some other moment.
    if (!file.open(QIODevice::ReadWrite)
        || !file.setFileTime(QDateTime::fromMSecsSinceEpoch(m_options.clock->nowMs()), QFileDevice::FileModificationTime)) {
        file.close();
        QFile::remove(target);
        co_return std::nullopt;
    }
    file.close();
    co_return target;
}

} // namespace vexo
