#pragma once

#include "models/connector_app.h"
#include "providers/cache/cached_async_notifier.h"
#include "providers/provider.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;

// The signed-in user's connector apps: loading, the list, or a failure. Sign-ins patch the list at
// once and then reload it quietly. UI thread only.
class ConnectorAppsNotifier : public CachedStateHolder
{
    Q_OBJECT

public:
    using State = AsyncState<QList<ConnectorApp>>;

    explicit ConnectorAppsNotifier(HttpManager &http, QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return m_state; }
    // The list shown now; none while the first load runs or after it failed.
    [[nodiscard]] const std::optional<QList<ConnectorApp>> &apps() const { return m_state.value; }
    // The app of that code in the list, if the list holds it.
    [[nodiscard]] std::optional<ConnectorApp> app(const QString &code) const;

    // Loading, then the list or a failure.
    QCoro::Task<> build();
    // Starts the first load unless one ran already.
    void ensureBuilt();
    [[nodiscard]] bool isBuilt() const { return m_built; }
    // Reloads without a loading state; a failure keeps what is shown. Accounts learnt from sign-ins
    // stay with apps the server still reports linked (the list does not carry them).
    QCoro::Task<> refreshQuietly();
    // A quiet reload is on its way.
    [[nodiscard]] bool isRefreshing() const { return m_refreshes > 0; }

    // Marks the app connected (with the account, when given) in the shown list.
    void applyAuthorized(const QString &code, const std::optional<QString> &accountId);
    // Marks the app partially connected (with the account, when given) in the shown list.
    void applyPartial(const QString &code, const std::optional<QString> &accountId);

    // Unlinks the app's account at the server; on success the shown list marks it disconnected at
    // once. Either way the list is then reloaded quietly. False on any failure.
    QCoro::Task<bool> disconnectApp(QString code);

    // The apps of the server's list, or none on any failure.
    QCoro::Task<std::optional<QList<ConnectorApp>>> fetchApps();

private:
    void patch(const QString &code, const QString &statusWord, const std::optional<QString> &accountId,
               bool dropAccount = false);
    void setState(State state);

    HttpManager &m_http;
    State m_state;
    quint64 m_generation = 0;
    int m_refreshes = 0;
    bool m_built = false;
};

// The window's connector apps for the signed-in user; rebuilt for every user.
extern const Provider<ConnectorAppsNotifier> connectorAppsProvider;
// The app the connector page selects when it opens; rebuilt (empty) for every user.
extern const Provider<StateHolder<std::optional<QString>>> connectorFocusAppCodeProvider;

} // namespace vexo
