/*
 * Finds a file to preview and hands it to the app's Markdown page or the desktop. A request tries
 * its local path, then the cache folder, then a download, and the resulting path passes the rules
 * in file_preview_rules before it leaves for the default application. The in-memory index of
 * names, sizes and last uses drives both lookup and eviction, and its times are written to the
 * access log after changes so that a later run can evict in the right order. Files too large for
 * the cache go to a separate temporary folder and stay out of the index.
 */
#include "services/media/file_preview_service.h"

#include "app/app_context.h"
#include "common/app_folders.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "network/http_manager.h"
#include "services/media/file_preview_rules.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace vexo {

namespace {

class FilePreviewServiceHolder : public QObject
{
public:
    explicit FilePreviewServiceHolder(AppContext &context)
        : QObject(&context)
        , service(context.http(), {})
    {
        // of() finds the holder by this name, so both strings must stay equal.
        setObjectName(QStringLiteral("vexoFilePreview"));
    }
    FilePreviewService service;
};

bool exists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

FilePreviewService::FilePreviewService(HttpManager &http, Options options)
    : m_http(http)
    , m_options(std::move(options))
{
    // The options hold a plain pointer either way: to the clock made here, or to the caller's,
    // which must then outlive the service.
    if (!m_options.clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_options.clock = m_ownClock.get();
    }
    m_folder = m_options.folder.isEmpty() ? QDir(AppFolders::support()).filePath(kFolderName) : m_options.folder;
    m_tempFolder =
        m_options.tempFolder.isEmpty() ? QDir(QDir::tempPath()).filePath(kTempFolderName) : m_options.tempFolder;
}

// Defined here, where Clock is a complete type, because the header only forward-declares what
// m_ownClock deletes.
FilePreviewService::~FilePreviewService() = default;

FilePreviewService &FilePreviewService::of(AppContext &context)
{
    if (auto *holder =
            context.findChild<FilePreviewServiceHolder *>(QStringLiteral("vexoFilePreview"), Qt::FindDirectChildrenOnly))
        return holder->service;
    auto *holder = new FilePreviewServiceHolder(context); // owned by the context
    return holder->service;
}

qint64 FilePreviewService::now() const
{
    return m_options.clock->nowMs();
}

// Must run before anything that dereferences m_index: recordUse, forget, saveAccessLog and
// makeRoom do not check it. The folder is requested on each call, but the listing happens only
// while there is no index.
void FilePreviewService::ensureIndex()
{
    AppFolders::ensuredPrivate(m_folder);
    if (!m_index)
        rescan();
}

// The only listing of the folder: at first use, and when a URL is not in the index (another
// window may have cached it meanwhile).
void FilePreviewService::rescan()
{
    ++m_folderScans;
    QHash<QString, qint64> log;
    QFile file(QDir(m_folder).filePath(kAccessLogName));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Values that are not numbers are skipped, and an unreadable log just leaves this map
            // empty. Millisecond times are far below 2^53, so they survive the trip through double
            // exactly.
            if (it->isDouble())
                log.insert(it.key(), qint64(it->toDouble()));
        }
    }
    QHash<QString, Entry> index;
    for (const QFileInfo &info : QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (info.fileName() == kAccessLogName)
            continue;
        // A file the log does not know gets its modification time as last use. Log entries without
        // a file vanish, since the index is built from the listing.
        index.insert(info.fileName(), {info.size(), log.value(info.fileName(), info.lastModified().toMSecsSinceEpoch())});
    }
    m_index = std::move(index);
}

void FilePreviewService::saveAccessLog() const
{
    QJsonObject object;
    for (auto it = m_index->begin(); it != m_index->end(); ++it)
        object.insert(it.key(), double(it->lastUse));
    // QSaveFile writes beside the target and replaces it on commit, so a reader does not meet a
    // half-written log.
    QSaveFile file(QDir(m_folder).filePath(kAccessLogName));
    if (!AppFolders::openPrivate(file))
        return;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    file.commit(); // a failed write keeps the older log
}

void FilePreviewService::recordUse(const QString &name)
{
    if (name == kAccessLogName)
        return;
    // The size is read from disk, not taken from the request, because makeRoom adds up these
    // sizes.
    const QFileInfo info(QDir(m_folder).filePath(name));
    (*m_index)[name] = {info.size(), now()};
    saveAccessLog();
}

void FilePreviewService::forget(const QString &name)
{
    if (m_index->remove(name) > 0)
        saveAccessLog();
}

std::optional<QString> FilePreviewService::findCached(const QString &url, const QString &fileName)
{
    // Must be read before ensureIndex, which fills the index. A miss in an index listed just now
    // does not justify a second listing.
    const bool freshIndex = !m_index;
    ensureIndex();
    const auto name = filePreviewCacheName(url, fileName);
    if (!name)
        return std::nullopt;
    const QString digest = name->left(32);
    // The second pass serves two cases. If the indexed file is gone, its entry is dropped and
    // another copy may match: with "<digest>.pdf" deleted, "<digest>.bin" can still be found. If
    // nothing matched in an older index, the folder is listed again first. A miss on the second
    // pass ends the search.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::optional<QString> found;
        if (m_index->contains(*name)) {
            found = *name;
        } else {
            // A copy cached under another extension.
            for (auto it = m_index->begin(); it != m_index->end() && !found; ++it) {
                if (it.key().startsWith(digest))
                    found = it.key();
            }
        }
        if (found && exists(QDir(m_folder).filePath(*found))) {
            recordUse(*found);
            return QDir(m_folder).filePath(*found);
        }
        if (found)
            forget(*found); // removed behind our back
        else if (attempt == 0 && !freshIndex)
            rescan();
        else
            break;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> FilePreviewService::cachedPathForUrl(QString url, QString fileName)
{
    co_return findCached(url, fileName);
}

// Evicts the least recently used files until the given bytes fit under the limit. With a limit of
// 500, files of 300 (oldest) and 150, and 100 wanted, 550 is too much; dropping the 300 leaves
// 250. Returns false if the room cannot be made, though some files may be gone by then. A request
// above the limit on its own evicts nothing.
bool FilePreviewService::makeRoom(qint64 bytes)
{
    const qint64 limit = m_options.maxCacheBytes;
    if (bytes > limit)
        return false;
    struct Candidate
    {
        QString name;
        Entry entry;
    };
    // Working on a copy allows sorting by age and removing from the index during the loop.
    std::vector<Candidate> files;
    qint64 total = 0;
    for (auto it = m_index->begin(); it != m_index->end(); ++it) {
        files.push_back({it.key(), *it});
        total += it->size;
    }
    std::sort(files.begin(), files.end(),
              [](const Candidate &a, const Candidate &b) { return a.entry.lastUse < b.entry.lastUse; });
    bool changed = false;
    for (const Candidate &file : files) {
        if (total + bytes <= limit)
            break;
        const QString path = QDir(m_folder).filePath(file.name);
        // A file that cannot be deleted keeps its entry and still counts towards the total, and
        // the next oldest is tried. One that is already missing just loses its entry.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            continue;
        m_index->remove(file.name);
        total -= file.entry.size;
        changed = true;
    }
    if (changed)
        saveAccessLog();
    return total + bytes <= limit;
}

QCoro::Task<std::optional<QString>> FilePreviewService::downloadToTemp(QString url, QString fileName)
{
    AppFolders::ensuredPrivate(m_tempFolder);
    // A fresh UUID keeps simultaneous downloads of the same URL from writing to one file.
    const QString target = QDir(m_tempFolder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                       + safeFileExtension(fileName).value_or(QStringLiteral(".bin")));
    const HttpResult result = co_await m_http.download(url, target);
    if (!result.ok()) {
        QFile::remove(target);
        co_return std::nullopt;
    }
    co_return exists(target) ? std::optional<QString>(target) : std::nullopt;
}

QCoro::Task<std::optional<QString>> FilePreviewService::downloadPreviewFile(qint64 expectedSize, QString fileName,
                                                                            QString url)
{
    url = url.trimmed();
    const auto name = filePreviewCacheName(url, fileName);
    if (url.isEmpty() || !name)
        co_return std::nullopt;
    // An unknown size is treated as the default, so room for 50 MiB is made with the standard
    // options.
    if (expectedSize < 1)
        expectedSize = m_options.defaultExpectedBytes;
    ensureIndex();
    const QString target = QDir(m_folder).filePath(*name);
    // Checks the disk rather than the index, so a file that another window stored is used and
    // entered here.
    if (exists(target)) {
        recordUse(*name);
        co_return target;
    }
    if (expectedSize > m_options.maxCacheBytes || !makeRoom(expectedSize)) {
        std::optional<QString> temp = co_await downloadToTemp(url, fileName);
        co_return temp;
    }
    const HttpResult result = co_await m_http.download(url, target);
    if (!result.ok()) {
        QFile::remove(target);
        forget(*name);
        co_return std::nullopt;
    }
    const QFileInfo info(target);
    if (!info.isFile())
        co_return std::nullopt;
    // The expected size was only the caller's estimate, so the limit is applied again to what
    // arrived.
    if (info.size() > m_options.maxCacheBytes) {
        QFile::remove(target);
        forget(*name);
        std::optional<QString> temp = co_await downloadToTemp(url, fileName);
        co_return temp;
    }
    // The order matters: recording first makes the new file's size count and marks it as just
    // used, so the trim to the limit starts with older files. The trim may still remove it when
    // older ones cannot be deleted, hence the last check.
    recordUse(*name);
    makeRoom(0);
    co_return exists(target) ? std::optional<QString>(target) : std::nullopt;
}

QCoro::Task<FilePreviewResult> FilePreviewService::preview(FilePreviewScreen screen, FilePreviewRequest request)
{
    const QString localPath = request.localPath.trimmed();
    const QString url = request.url.trimmed();
    const QString mimeType = request.mimeType.trimmed();
    const QString displayName = filePreviewDisplayName(request.fileName, localPath);
    // A screen without an isShown callback counts as shown. The reference stays valid across
    // suspensions because screen is a by-value parameter kept in the coroutine frame.
    const auto shown = [&screen] { return !screen.isShown || screen.isShown(); };

    if (localPath.isEmpty() && url.isEmpty())
        co_return FilePreviewResult::missingSource;
    QString path = localPath;
    if (!exists(localPath)) {
        if (url.isEmpty())
            co_return FilePreviewResult::fileNotFound;
        std::optional<QString> cached = findCached(url, displayName);
        if (!cached) {
            if (!shown())
                co_return FilePreviewResult::downloadFailed;
            if (screen.showProgress)
                screen.showProgress(true);
            // A negative size becomes 0, which downloadPreviewFile treats as unknown.
            cached = co_await downloadPreviewFile(std::max<qint64>(0, request.expectedSize), displayName, url);
            // The screen may have closed during the download, so its progress dialog is touched
            // only if it is still shown.
            if (screen.showProgress && shown())
                screen.showProgress(false);
            if (!cached || cached->isEmpty())
                co_return FilePreviewResult::downloadFailed;
        }
        path = *cached;
    }
    if (!exists(path))
        co_return FilePreviewResult::fileNotFound;

    // Markdown branches off before isFileOpenAllowed because the app displays it itself and the
    // desktop is not involved.
    if (isMarkdownPreviewFile(path, mimeType, displayName)) {
        if (!shown() || !screen.openMarkdown)
            co_return FilePreviewResult::openFailed;
        const bool read = co_await screen.openMarkdown(path, displayName);
        co_return read ? FilePreviewResult::success : FilePreviewResult::openFailed;
    }
    if (!isFileOpenAllowed(path, displayName)) {
        qWarning().noquote() << QStringLiteral("FilePreviewService OpenFile refused name=") + displayName;
        co_return FilePreviewResult::openFailed;
    }
    const bool opened = screen.openWithSystem && screen.openWithSystem(path, mimeType);
    qInfo().noquote() << QStringLiteral("FilePreviewService OpenFile path=") + path + QStringLiteral(" name=")
                             + displayName + QStringLiteral(" result=") + (opened ? QStringLiteral("done") : QStringLiteral("error"))
                             + QStringLiteral(" message=");
    co_return opened ? FilePreviewResult::success : FilePreviewResult::openFailed;
}

QString FilePreviewService::feedbackText(FilePreviewResult result, const S &texts)
{
    // Without a default label, compilers can warn when a new result has no text here.
    switch (result) {
    case FilePreviewResult::success:
        return {};
    case FilePreviewResult::missingSource:
        return texts.filePreviewMissingSource();
    case FilePreviewResult::fileNotFound:
        return texts.filePreviewFileNotFound();
    case FilePreviewResult::downloadFailed:
        return texts.filePreviewDownloadFailed();
    case FilePreviewResult::openFailed:
        return texts.filePreviewOpenFailed();
    }
    return {};
}

QCoro::Task<void> FilePreviewService::previewWithFeedback(FilePreviewScreen screen, FilePreviewRequest request,
                                                          const S &texts)
{
    // Copied before the first suspension, because the caller's texts may be gone when the
    // coroutine resumes. The screen is likewise passed on as a copy, since its toast is needed
    // afterwards.
    const S s = texts;
    const FilePreviewResult result = co_await preview(screen, std::move(request));
    const QString text = feedbackText(result, s);
    if (!text.isEmpty() && screen.toast && (!screen.isShown || screen.isShown()))
        screen.toast(text);
}

} // namespace vexo
