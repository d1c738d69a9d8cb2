#pragma once

#include "services/core/desktop_log_file_sink.h"
#include "services/core/format_desktop_log_time.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace vexo::test {

// A flush timer the test fires by hand.
class ManualLogFlushTimer final : public LogFlushTimer
{
public:
    struct State
    {
        bool active = false;
        int starts = 0;
        std::function<void()> onFire;
    };
    explicit ManualLogFlushTimer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void start(int, std::function<void()> onFire) override
    {
        m_state->active = true;
        ++m_state->starts;
        m_state->onFire = std::move(onFire);
    }
    void cancel() override { m_state->active = false; }

private:
    std::shared_ptr<State> m_state;
};

// Private support and documents folders, a settable clock and a manual flush timer.
class LogFolderFixture : public ::testing::Test
{
protected:
    QTemporaryDir support;
    QTemporaryDir documents;
    std::shared_ptr<ManualLogFlushTimer::State> timer = std::make_shared<ManualLogFlushTimer::State>();
    std::shared_ptr<QDateTime> now =
        std::make_shared<QDateTime>(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7), Qt::UTC));

    std::unique_ptr<DesktopLogFileSink> makeSink(QByteArray category = "vexo.app")
    {
        DesktopLogFileSinkOptions options;
        options.supportFolder = support.path();
        options.documentsFolder = documents.path();
        options.categoryName = std::move(category);
        auto clock = now;
        options.clock = [clock] { return *clock; };
        options.flushTimer = std::make_unique<ManualLogFlushTimer>(timer);
        return std::make_unique<DesktopLogFileSink>(std::move(options));
    }

    void fireTimer()
    {
        if (timer->active && timer->onFire) {
            timer->active = false;
            timer->onFire();
        }
    }

    QString supportLogs() const { return QDir(support.path()).filePath(QStringLiteral("talker_logs")); }
    QString documentsLogs() const { return QDir(documents.path()).filePath(QStringLiteral("talker_logs")); }

    static QString readAll(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    static qsizetype lineCount(const QString &text) { return text.count(QLatin1Char('\n')); }

    // A managed-looking old log file of the given size and age in minutes.
    static QString makeOldLog(const QString &folder, const QString &name, qint64 size, int ageMinutes)
    {
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("old\n");
        file.resize(size);
        file.flush();
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60LL * ageMinutes), QFileDevice::FileModificationTime);
        file.close();
        return path;
    }
};

// The console as the app has it under the log bridge: every line, from any thread (each sink's
// writer echoes its lines from its own, so two sinks call the handler at once).
inline std::mutex &consoleLock()
{
    static std::mutex lock;
    return lock;
}
inline QStringList &consoleStore()
{
    static QStringList lines;
    return lines;
}
inline void consoleHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard guard(consoleLock());
    consoleStore() << message;
}
inline QStringList consoleLines()
{
    std::lock_guard guard(consoleLock());
    return consoleStore();
}
inline void clearConsoleLines()
{
    std::lock_guard guard(consoleLock());
    consoleStore().clear();
}

} // namespace vexo::test
