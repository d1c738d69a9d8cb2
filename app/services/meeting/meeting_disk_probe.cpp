#include "services/meeting/meeting_disk_probe.h"

#include "common/async_context.h"
#include "services/media/audio_task.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

namespace vexo {

namespace {

// The first answer wins: the worker's figure or the time bound's none. Settled on the UI thread only,
// as the window that asked: the caller resumes there, so what it logs next is that window's.
struct ProbeRace
{
    Completion<std::optional<qint64>> answer;
    std::optional<qint64> workerBytes; // written by the worker before it queues its answer
    bool settled = false;

    void settle(std::optional<qint64> bytes)
    {
        if (settled)
            return;
        settled = true;
        answer.resolve(bytes);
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
    QObject *uiThread = QCoreApplication::instance();
    // Both endings are wrapped here, on the asking window's turn, not on the worker or the timer.
    std::function<void()> deliver = carryAsyncContext([race] { race->settle(race->workerBytes); });
    std::function<void()> giveUp = carryAsyncContext([race, folderPath] {
        if (!race->settled)
            qWarning().noquote() << "[DISK] probeFreeDiskBytes failed: no answer within the time bound for " + folderPath;
        race->settle(std::nullopt);
    });

    // The thread deletes itself once it has run; one that hangs on a dead volume is left behind
    // rather than waited for.
    QThread *worker = QThread::create([race, folderPath, uiThread, deliver] {
        race->workerBytes = readFreeBytes(folderPath);
        QMetaObject::invokeMethod(uiThread, deliver, Qt::QueuedConnection);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    QTimer::singleShot(timeoutMs, uiThread, giveUp);
    const Result<std::optional<qint64>> bytes = co_await race->answer;
    co_return bytes.ok() ? bytes.value() : std::nullopt;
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
