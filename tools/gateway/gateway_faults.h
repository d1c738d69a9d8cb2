#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vexo::gateway {

// One injected fault: the next `count` calls of a route answer with it instead of (or after) the route.
struct GatewayFault
{
    QString method;      // "GET", "POST", ...; empty matches every method
    QString path;        // exact request path
    int count = 1;
    int status = 0;      // HTTP status to answer with; 0 keeps 200 (with resCode) or the route's own answer
    QString resCode;     // envelope code to answer with
    QString resMessage;  // envelope message; a default is used when empty
    int delayMs = 0;     // wait before answering (also before the route's own answer)
    bool drop = false;   // close the connection without an answer

    // Reads the control route's JSON: {"method","path","count","status","resCode","resMessage","delayMs","drop"}.
    [[nodiscard]] static std::optional<GatewayFault> fromJson(const QJsonObject &object);
    // True when the fault replaces the route's answer (rather than only delaying it).
    [[nodiscard]] bool answersItself() const { return drop || status != 0 || !resCode.isEmpty(); }
};

// Pending faults, matched in the order they were added.
class FaultTable
{
public:
    void add(const GatewayFault &fault);
    void clear() { m_faults.clear(); }
    // Takes one use of the first fault matching the call.
    [[nodiscard]] std::optional<GatewayFault> take(const QString &method, const QString &path);
    [[nodiscard]] bool isEmpty() const { return m_faults.isEmpty(); }

private:
    QList<GatewayFault> m_faults;
};

} // namespace vexo::gateway
