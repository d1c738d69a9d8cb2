#pragma once

#include "services/core/user_location.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class VexoButton;
class VexoIconButton;
class VexoText;

// Runs the chat's own location resolution and shows the stored location and the last result as
// JSON. Results that arrive after the page went are dropped without a toast.
class FeatureTestLocationPage : public QWidget
{
    Q_OBJECT

public:
    explicit FeatureTestLocationPage(std::shared_ptr<UserLocationService> service, QWidget *parent = nullptr);

    QCoro::Task<> requestLocation();
    // The latest result, else the stored location, onto the clipboard.
    void copy();

    [[nodiscard]] const std::optional<UserLocation> &cached() const { return m_cached; }
    [[nodiscard]] const std::optional<UserLocation> &latest() const { return m_latest; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    std::shared_ptr<UserLocationService> m_service;
    std::optional<UserLocation> m_cached;
    std::optional<UserLocation> m_latest;
    bool m_loading = false;
    bool m_loadedCache = false;
    std::optional<QString> m_error;
    VexoIconButton *m_back;
    VexoText *m_title;
    VexoText *m_caption;
    VexoButton *m_request;
    VexoButton *m_copy;
    VexoText *m_errorLine;
    VexoText *m_cachedTitle;
    VexoText *m_cachedJson;
    VexoText *m_latestTitle;
    VexoText *m_latestJson;
};

} // namespace vexo
