/*
 * Writes a one-line runtime snapshot to a log category, at start and then on a timer. Registered
 * value functions are called while snapshotLine builds the text, so they report the state of that
 * moment. Because start() clears them, providers must be merged after it, and whatever they
 * capture must live until they are removed or replaced.
 */
#include "services/core/desktop_runtime_diagnostics.h"

#include "utils/process_memory.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

namespace vexo {

namespace {

QString variantText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

} // namespace

DesktopRuntimeDiagnostics::DesktopRuntimeDiagnostics(const QLoggingCategory &category, QObject *parent)
    : QObject(parent)
    , m_category(category)
{
    m_timer.setInterval(kIntervalMs);
    // The lambda lets logSnapshot use its default reason, "periodic".
    connect(&m_timer, &QTimer::timeout, this, [this] { logSnapshot(); });
}

void DesktopRuntimeDiagnostics::start()
{
    m_providers.clear();
    m_timer.start();
    logSnapshot();
}

QString DesktopRuntimeDiagnostics::snapshotLine(const QString &reason) const
{
    QStringList parts;
    parts << QStringLiteral("reason=") + reason;
    parts << QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid());
    // Bytes are divided by 1024 * 1024 and shown with one decimal: 157286400 becomes "150.0MB".
    parts << QStringLiteral("rss=") + QString::number(double(processResidentBytes()) / 1048576.0, 'f', 1)
                 + QStringLiteral("MB");
    for (const auto &[name, function] : m_providers) {
        // A throwing provider costs only its own value: it appears as name=err and the rest of the
        // line is still built. An empty function prints null.
        try {
            parts << name + QLatin1Char('=') + variantText(function ? function() : QVariant());
        } catch (...) {
            parts << name + QStringLiteral("=err");
        }
    }
    return QStringLiteral("[RuntimeDiag] ") + parts.join(QLatin1Char(' '));
}

void DesktopRuntimeDiagnostics::logSnapshot(const QString &reason)
{
    qCInfo(m_category).noquote() << snapshotLine(reason);
}

void DesktopRuntimeDiagnostics::mergeContextProviders(const QList<QPair<QString, ValueFunction>> &providers)
{
    for (const auto &[name, function] : providers) {
        // Entries are matched by name, so if one batch repeats a name, the last function wins.
        auto it = std::find_if(m_providers.begin(), m_providers.end(),
                               [&name](const auto &entry) { return entry.first == name; });
        if (it != m_providers.end())
            it->second = function;
        else
            m_providers.append({name, function});
    }
}

void DesktopRuntimeDiagnostics::removeContextProviders()
{
    // Must match the names under which the recording values are registered; entries with other
    // names stay.
    static const QStringList recordingNames = {QStringLiteral("meetingPhase"), QStringLiteral("segments"),
                                               QStringLiteral("interpretBlocks"), QStringLiteral("uiCoalesce")};
    m_providers.removeIf([](const auto &entry) { return recordingNames.contains(entry.first); });
}

} // namespace vexo
