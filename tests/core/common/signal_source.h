#pragma once

#include <QObject>
#include <QString>

namespace vexo::testing {

// Emits on demand, as often as asked.
class SignalSource : public QObject
{
    Q_OBJECT

public:
    void ping() { emit pinged(); }
    void send(const QString &text) { emit sent(text); }

signals:
    void pinged();
    void sent(const QString &text);
};

} // namespace vexo::testing
