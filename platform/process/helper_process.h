#pragma once

#include "platform/process/framed_messages.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>

class QProcess;

namespace vexo {

// The path of our helper program `name` where the app's plug-ins are (data/ beside the host), or
// empty when it is not there.
[[nodiscard]] QString findHelperProgram(const QString &name);

// One helper program of ours, started with the offscreen platform and spoken to in framed
// messages (platform/process/framed_messages.h) over its standard input and output; its standard
// error goes to ours. Deleting this asks the helper to end by closing its input, and a helper that
// has not ended kEndGrace later is killed: deleting never waits for it. UI thread only.
class HelperProcess : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEndGrace{5000};

    explicit HelperProcess(QString program, QStringList arguments = {}, QObject *parent = nullptr);
    ~HelperProcess() override;

    // Starts the program; ended() follows when it cannot.
    void start();
    // Messages sent before the program runs wait in the pipe; to an ended helper they are dropped.
    void send(const QVariantMap &message);
    [[nodiscard]] qint64 processId() const;
    [[nodiscard]] bool hasEnded() const { return m_ended; }

signals:
    void received(const QVariantMap &message);
    // Once: the program did not start, exited, crashed or wrote what is not a message.
    void ended(const QString &why);

private:
    void readOutput();
    void end(const QString &why);

    QString m_program;
    QStringList m_arguments;
    QProcess *m_process = nullptr; // ours until this goes; then it lives until the helper ends
    framed_messages::Reader m_reader;
    bool m_ended = false;
};

} // namespace vexo
