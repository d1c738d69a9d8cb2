#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace vexo {

// The terminal notice when the server refuses to resume because it already holds later audio than
// this recording: the server's words (a service error in the window's language when it gave none)
// and one Confirm. No close icon, no click outside.
class MeetingResumeBehindServerDialog
{
public:
    // Completes when the dialog closed (also when its window went away with it).
    static QCoro::Task<> show(QWidget *context, QString message);
};

} // namespace vexo
