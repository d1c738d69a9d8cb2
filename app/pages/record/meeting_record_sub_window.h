#pragma once

#include "bootstrap/app_modules.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vexo {

class ApiService;
class AppContext;
class AuthService;
class DesktopLogFileSink;

// What the recording window's start-up takes from the app's modules.
struct MeetingRecordSubWindowHooks
{
    std::function<QCoro::Task<StepResult>(AppContext &)> initLogSink;
    std::function<std::shared_ptr<AuthService>(AppContext &, std::shared_ptr<ApiService>)> createAuthService;
    std::function<WindowDisplayOptions(const WindowDisplayOptions &)> fitDisplayOptions;
    std::function<QCoro::Task<StepResult>(AppContext &, WindowDisplayOptions)> waitUntilReadyToShow;
};

// The recording window's own start-up, strictly in order: its log files, the environment and
// HTTP client, its own sign-in service with the stored session restored without asking the
// server and without clearing anything, the exit coordinator on its controller channel, its
// size and title, and its body under `root`.
// Claims for the window's own log what runs its code: its context, its native window, the replies
// of its HTTP client (call once the client is ready) and the answers of its plug-ins.
void claimMeetingRecordWindowLogs(DesktopLogFileSink &sink, AppContext &context, QWidget *root);

QCoro::Task<StepResult> runMeetingRecordSubWindow(AppContext &context, QString rawArguments, QWidget *root,
                                                  MeetingRecordSubWindowHooks hooks);

} // namespace vexo
