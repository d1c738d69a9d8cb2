#pragma once

#include "models/model_settings_data.h"
#include "providers/cache/cached_async_notifier.h"
#include "providers/provider.h"

#include <qcoro/qcorotask.h>

#include <QHash>

#include <optional>

namespace vexo {

class HttpManager;

// The signed-in user's model settings: loaded on first build, refreshed silently on request.
// UI thread only.
class ModelSettingsNotifier : public CachedStateHolder
{
    Q_OBJECT

public:
    static inline const QString kPath = QStringLiteral("/quarnasst-management/api/user/model-settings");

    explicit ModelSettingsNotifier(HttpManager &http, QObject *parent = nullptr);

    [[nodiscard]] const AsyncState<ModelSettingsData> &state() const { return m_state; }
    [[nodiscard]] const std::optional<ModelSettingsData> &value() const { return m_state.value; }

    // Loading, then the data or the error "模型设置加载失败".
    QCoro::Task<> build();
    // Refetches without a loading state; a failure keeps what is shown.
    QCoro::Task<> refreshSilently();

    // Shows the choice at once and sends it. None: taken (the server's settings replace the
    // shown ones). A text: refused, with the server's message or empty without one; only this
    // scenario goes back, and only while it still shows this choice. A locked or unknown option,
    // or no settings yet, sends nothing and answers empty.
    QCoro::Task<std::optional<QString>> selectScenarioModel(QString modelId, QString scenarioKey);

    // The settings' content object, or none on any failure.
    QCoro::Task<std::optional<ModelSettingsData>> fetchModelSettings();

private:
    void setState(AsyncState<ModelSettingsData> state);

    HttpManager &m_http;
    AsyncState<ModelSettingsData> m_state;
    quint64 m_generation = 0;
    // The latest pick per scenario key: an older pick's refusal leaves a newer one alone.
    QHash<QString, quint64> m_picks;
    quint64 m_pickCount = 0;
};

// The window's model settings for the signed-in user; rebuilt for every user.
extern const Provider<ModelSettingsNotifier> modelSettingsProvider;

} // namespace vexo
