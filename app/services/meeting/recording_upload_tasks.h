#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vexo {

enum class RecordingUploadPhase { uploading, registering, failed, done };

// One audio file import as the recordings list shows it.
struct RecordingUploadTask
{
    QString id;
    QString fileName;
    QDateTime createdAt;
    double progress = 0; // 0 to 1
    RecordingUploadPhase phase = RecordingUploadPhase::uploading;
    QString error;
};

// The running imports the list shows as upload rows, with their cancel and retry. The audio import
// implements it; a window without one shows no upload rows. UI thread.
class RecordingUploadTaskSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    [[nodiscard]] virtual QList<RecordingUploadTask> tasks() const = 0;
    virtual void cancel(const QString &taskId) = 0;
    virtual void retry(const QString &taskId) = 0;
    // Whether an import may start now (for example, room left in the cloud); a refusal has been
    // explained to the user already.
    virtual QCoro::Task<bool> precheckUpload(QWidget *parent);
    // Lets the user pick a file to import; a source that cannot start one ignores it.
    virtual void startUpload(QWidget *parent) { Q_UNUSED(parent); }

signals:
    // Any task's phase, progress, error or name changed, or tasks came or went.
    void changed();
};

// round(progress × 100) within 0…100.
[[nodiscard]] int recordingUploadPercent(double progress);

} // namespace vexo
