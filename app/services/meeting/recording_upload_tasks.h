#pragma once

#include "models/meeting_list_item.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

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

// How one pick of a file to import ended.
struct RecordingUploadPick
{
    enum class Outcome { started, cancelled, duplicate, failed };
    Outcome outcome = Outcome::cancelled;
    QString message; // why a failed pick was refused; may be empty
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
    // Lets the user pick a file to import and starts its task; a source that cannot start one
    // answers cancelled.
    virtual QCoro::Task<RecordingUploadPick> pickAndStartUpload(QWidget *parent);
    // The page's hooks on the running imports, once per page: what to run when an import became
    // a meeting, and the page on which a full cloud is shown while it is alive. The hooks outlive
    // the page; a gone page only passes the call on.
    virtual void bindPageHooks(QWidget *page, std::function<void()> onMeetingRegistered)
    {
        Q_UNUSED(page);
        Q_UNUSED(onMeetingRegistered);
    }

    // The page's processing list was refreshed (fetched is false until it has been once): files
    // whose meetings have left processing may be imported again.
    virtual void reconcileLocks(const QList<MeetingListItem> &processing, bool fetched)
    {
        Q_UNUSED(processing);
        Q_UNUSED(fetched);
    }

signals:
    // Any task's phase, progress, error or name changed, or tasks came or went.
    void changed();
};

// round(progress × 100) within 0…100.
[[nodiscard]] int recordingUploadPercent(double progress);

} // namespace vexo
