#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class AppContext;
class Clock;
class HttpManager;
class S;

enum class FilePreviewResult { success, missingSource, fileNotFound, downloadFailed, openFailed };

struct FilePreviewRequest
{
    QString localPath;
    QString mimeType;
    QString fileName;
    qint64 expectedSize = 0; // below 1: unknown
    QString url;
};

// What the calling screen lends a preview: whether it is still shown, its blocking progress
// dialog, the app's Markdown page, the desktop's default application and its toasts.
struct FilePreviewScreen
{
    std::function<bool()> isShown;
    std::function<void(bool visible)> showProgress;
    // Shows the file as Markdown until the page closes; true when its text was read.
    std::function<QCoro::Task<bool>(QString path, QString displayName)> openMarkdown;
    // Hands the file to the default application; true when the desktop took it.
    std::function<bool(QString path, QString mimeType)> openWithSystem;
    std::function<void(QString text)> toast;
};

// Opens attachments and cloud files: the local file while it exists, else a copy from the
// "web_preview_cache" folder (least recently used out first, 500 MiB in all), else a download.
// The cache is indexed in memory from its folder and ".lru_access.json" once, then kept current.
// Files other than Markdown go to the default application only when their type is allowed.
// UI thread.
class FilePreviewService
{
public:
    static constexpr qint64 kDefaultExpectedBytes = 52'428'800;
    static constexpr qint64 kMaxCacheBytes = 524'288'000;
    static inline const QString kFolderName = QStringLiteral("web_preview_cache");
    static inline const QString kTempFolderName = QStringLiteral("web_preview_temp");
    static inline const QString kAccessLogName = QStringLiteral(".lru_access.json");

    struct Options
    {
        QString folder;     // the support folder's "web_preview_cache" when empty
        QString tempFolder; // the system temporary "web_preview_temp" when empty
        Clock *clock = nullptr;
        qint64 maxCacheBytes = kMaxCacheBytes;
        qint64 defaultExpectedBytes = kDefaultExpectedBytes;
    };

    FilePreviewService(HttpManager &http, Options options);
    ~FilePreviewService();

    // The window's service, created on first use and owned by the context.
    [[nodiscard]] static FilePreviewService &of(AppContext &context);

    QCoro::Task<FilePreviewResult> preview(FilePreviewScreen screen, FilePreviewRequest request);
    // preview, then the outcome's toast while the screen is shown.
    QCoro::Task<void> previewWithFeedback(FilePreviewScreen screen, FilePreviewRequest request, const S &texts);
    // The toast text of an outcome; empty for success.
    [[nodiscard]] static QString feedbackText(FilePreviewResult result, const S &texts);

    QCoro::Task<std::optional<QString>> cachedPathForUrl(QString url, QString fileName);
    QCoro::Task<std::optional<QString>> downloadPreviewFile(qint64 expectedSize, QString fileName, QString url);

    [[nodiscard]] QString folder() const { return m_folder; }
    // Times the folder was listed to (re)build the index.
    [[nodiscard]] int folderScans() const { return m_folderScans; }

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 lastUse = 0;
    };

    [[nodiscard]] qint64 now() const;
    void ensureIndex();
    void rescan();
    void saveAccessLog() const;
    void recordUse(const QString &name);
    void forget(const QString &name);
    std::optional<QString> findCached(const QString &url, const QString &fileName);
    bool makeRoom(qint64 bytes);
    QCoro::Task<std::optional<QString>> downloadToTemp(QString url, QString fileName);

    HttpManager &m_http;
    Options m_options;
    QString m_folder;
    QString m_tempFolder;
    std::unique_ptr<Clock> m_ownClock;
    std::optional<QHash<QString, Entry>> m_index;
    int m_folderScans = 0;
};

} // namespace vexo
