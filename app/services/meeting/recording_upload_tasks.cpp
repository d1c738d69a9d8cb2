/*
 * Gives the default answers of an upload source, which let an import start but pick nothing, and
 * turns progress into a percentage.
 */
#include "services/meeting/recording_upload_tasks.h"

#include <algorithm>
#include <cmath>

namespace vexo {

QCoro::Task<bool> RecordingUploadTaskSource::precheckUpload(QWidget *parent)
{
    Q_UNUSED(parent);
    co_return true;
}

QCoro::Task<RecordingUploadPick> RecordingUploadTaskSource::pickAndStartUpload(QWidget *parent)
{
    Q_UNUSED(parent);
    co_return RecordingUploadPick {};
}

int recordingUploadPercent(double progress)
{
    // lround has no defined result for NaN or infinity.
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(int(std::lround(progress * 100)), 0, 100);
}

} // namespace vexo
