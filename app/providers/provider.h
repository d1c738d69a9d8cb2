#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {

class ProviderContainer;

// app: built once per container; session: rebuilt whenever the signed-in user or the environment changes.
enum class ProviderScope { app, session };

// A typed key of the root state container. Declare each once, as an inline const at namespace scope;
// its address is its identity.
template<class T>
struct Provider
{
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;

    QString name;
    Factory factory; // empty: the value must be supplied with an override
    ProviderScope scope = ProviderScope::app;
    // Providers whose change rebuilds this one.
    std::vector<const void *> dependsOn = {};
};

// Base of every state holder: an immutable state value behind state(), and changed() after each change.
class StateHolderBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void changed();
};

// A holder of one replaceable value ("state" providers).
template<class T>
class StateHolder : public StateHolderBase
{
public:
    explicit StateHolder(T initial = T{})
        : m_state(std::move(initial))
    {
    }

    [[nodiscard]] const T &state() const { return m_state; }
    void setState(T value)
    {
        if (value == m_state)
            return;
        m_state = std::move(value);
        emit changed();
    }

private:
    T m_state;
};

} // namespace vexo
