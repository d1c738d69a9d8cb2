#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vexo {

// Lets one backfill flush of a meeting run at a time in the process: every window (and its retry
// timers, reconnect and sign-in flushes) shares one guard, since they share the store on disk.
// UI thread only.
class OfflineAudioFlushGuard : public QObject
{
    Q_OBJECT

public:
    // Holds the meeting until destroyed.
    class Lease
    {
    public:
        Lease(OfflineAudioFlushGuard &guard, QString meetingId) : m_guard(&guard), m_meetingId(std::move(meetingId)) {}
        Lease(Lease &&other) noexcept : m_guard(std::exchange(other.m_guard, nullptr)), m_meetingId(other.m_meetingId) {}
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        Lease &operator=(Lease &&) = delete;
        ~Lease();

    private:
        OfflineAudioFlushGuard *m_guard;
        QString m_meetingId;
    };

    // The process's guard, created on first use.
    static std::shared_ptr<OfflineAudioFlushGuard> forProcess();

    // Waits until no other flush holds the meeting, then holds it.
    QCoro::Task<Lease> acquire(QString meetingId);
    [[nodiscard]] bool isHeld(const QString &meetingId) const { return m_held.contains(meetingId); }

signals:
    void released(const QString &meetingId);

private:
    QSet<QString> m_held;
};

} // namespace vexo
