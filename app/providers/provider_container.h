#pragma once

#include "providers/provider.h"

#include <QObject>
#include <QString>

#include <unordered_map>

namespace vexo {

class AppContext;

// The root state container of one engine instance: creates holders lazily, rebuilds session-scoped
// ones when the user or environment changes, and takes overrides (start-up values, tests).
// UI thread only.
class ProviderContainer : public QObject
{
    Q_OBJECT

public:
    static inline const QString kMissingOverride = QStringLiteral("Override in ProviderScope");

    explicit ProviderContainer(AppContext *context = nullptr, QObject *parent = nullptr);
    ~ProviderContainer() override;

    // The owning context; null in containers made for tests without one.
    [[nodiscard]] AppContext *context() const { return m_context; }

    // The provider's value, built on first use. Null (with kMissingOverride in *error) when the
    // provider has no factory and no override.
    template<class T>
    std::shared_ptr<T> read(const Provider<T> &provider, QString *error = nullptr)
    {
        Slot &slot = m_slots[&provider];
        if (!slot.value) {
            slot.name = provider.name;
            slot.scope = provider.scope;
            slot.dependsOn = provider.dependsOn;
            if (slot.overrideFactory)
                slot.value = slot.overrideFactory(*this);
            else if (provider.factory)
                slot.value = provider.factory(*this);
            if (!slot.value) {
                reportMissing(provider.name, error);
                return nullptr;
            }
            emit created(&provider);
        }
        return std::static_pointer_cast<T>(slot.value);
    }

    // Supplies the value itself; it survives identity changes and invalidation.
    template<class T>
    void overrideWith(const Provider<T> &provider, std::shared_ptr<T> value)
    {
        Slot &slot = m_slots[&provider];
        slot.name = provider.name;
        slot.scope = provider.scope;
        slot.value = std::move(value);
        slot.fixed = true;
        dropDependants(&provider);
        emit created(&provider);
    }

    // Replaces how the value is built (a module's own implementation, a test double).
    template<class T>
    void overrideFactory(const Provider<T> &provider, typename Provider<T>::Factory factory)
    {
        Slot &slot = m_slots[&provider];
        slot.overrideFactory = [factory = std::move(factory)](ProviderContainer &c) -> std::shared_ptr<void> {
            return factory(c);
        };
        slot.value.reset();
        slot.fixed = false;
        dropDependants(&provider);
    }

    // Drops the built value; the next read builds a new one.
    template<class T>
    void invalidate(const Provider<T> &provider)
    {
        invalidateKey(&provider);
    }

    template<class T>
    [[nodiscard]] bool exists(const Provider<T> &provider) const
    {
        auto it = m_slots.find(&provider);
        return it != m_slots.end() && it->second.value;
    }

    // The (user id, environment name) pair that session-scoped providers follow.
    void setSessionIdentity(const QString &identity);
    [[nodiscard]] QString sessionIdentity() const { return m_identity; }

signals:
    void created(const void *provider);
    void invalidated(const void *provider);
    void sessionIdentityChanged(const QString &identity);

private:
    struct Slot
    {
        QString name;
        ProviderScope scope = ProviderScope::app;
        std::vector<const void *> dependsOn;
        std::shared_ptr<void> value;
        std::function<std::shared_ptr<void>(ProviderContainer &)> overrideFactory;
        bool fixed = false;
    };

    void invalidateKey(const void *key);
    void dropDependants(const void *key);
    void reportMissing(const QString &name, QString *error) const;

    AppContext *m_context;
    std::unordered_map<const void *, Slot> m_slots;
    QString m_identity;
};

} // namespace vexo
