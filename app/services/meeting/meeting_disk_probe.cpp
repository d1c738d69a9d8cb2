#include "services/meeting/meeting_disk_probe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace vexo {

namespace {

// The first answer wins: the worker's figure or the time bound's none. Settled on the UI thread only.
struct ProbeRace
{
    QPromise<std::optional<qint64>> promise;
    bool settled = false;

    void settle(std::optional<qint64> bytes)
    {
        if (settled)
            return;
        settled = true;
        promise.addResult(bytes);
        promise.finish();
    }
};

std::optional<qint64> readFreeBytes(const QString &folderPath)
{
    QStorageInfo info(folderPath);
    info.refresh();
    if (!info.isValid() || !info.isReady()) {
        qWarning().noquote() << "[DISK] probeFreeDiskBytes failed: no readable volume for " + folderPath;
        return std::nullopt;
    }
    return info.bytesAvailable();
}

} // namespace

QCoro::Task<std::optional<qint64>> probeFreeDiskBytes(QString folderPath, int timeoutMs)
{
    auto race = std::make_shared<ProbeRace>();
    race->promise.start();
    QFuture<std::optional<qint64>> answer = race->promise.future();
    QObject *uiThread = QCoreApplication::instance();

    // The thread deletes itself once it has run; one that hangs on a dead volume is left behind
    // rather than waited for.
    QThread *worker = QThread::create([race, folderPath, uiThread] {
        const std::optional<qint64> bytes = readFreeBytes(folderPath);
        QMetaObject::invokeMethod(uiThread, [race, bytes] { race->settle(bytes); }, Qt::QueuedConnection);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    QTimer::singleShot(timeoutMs, uiThread, [race, folderPath] {
        if (!race->settled)
            qWarning().noquote() << "[DISK] probeFreeDiskBytes failed: no answer within the time bound for " + folderPath;
        race->settle(std::nullopt);
    });
    co_return co_await answer;
}

MeetingLocalStorageAlert meetingLocalStorageAlert(const std::optional<qint64> &freeBytes)
{
    if (!freeBytes)
        return MeetingLocalStorageAlert::unknown;
    if (*freeBytes <= 1'920'000)
        return MeetingLocalStorageAlert::exhausted;
    if (*freeBytes <= 57'600'000)
        return MeetingLocalStorageAlert::warning;
    return MeetingLocalStorageAlert::none;
}

} // namespace vexo
