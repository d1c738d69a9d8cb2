#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>

class QLoggingCategory;

namespace vexo {

// One "[RuntimeDiag]" line with pid and resident memory at start and every 60 s, extended by
// named values other screens register. Lines go to the window's log category (and so to its
// sink). UI thread only.
class DesktopRuntimeDiagnostics : public QObject
{
    Q_OBJECT

public:
    using ValueFunction = std::function<QVariant()>;
    static constexpr int kIntervalMs = 60000;

    explicit DesktopRuntimeDiagnostics(const QLoggingCategory &category, QObject *parent = nullptr);

    // Empties the registered values, (re)starts the timer and logs a snapshot at once.
    void start();
    void logSnapshot(const QString &reason = QStringLiteral("periodic"));
    // An existing name keeps its place and takes the new function.
    void mergeContextProviders(const QList<QPair<QString, ValueFunction>> &providers);
    // Removes the recording screen's values.
    void removeContextProviders();

    [[nodiscard]] QString snapshotLine(const QString &reason) const;
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }

private:
    const QLoggingCategory &m_category;
    QList<QPair<QString, ValueFunction>> m_providers;
    QTimer m_timer;
};

} // namespace vexo
