#pragma once

#include "services/dev/feature_test_user_info_rows.h"
#include "services/dev/feature_test_wns_rows.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class VexoButton;
class VexoIconButton;
class WindowsWnsPushStrategy;

// "WNS 系统通知": what the host's push channel reports, a channel request on the spot and its
// outcome, and the context the app reports with the device token. Results that arrive after the
// page went are dropped without a toast.
class FeatureTestWnsPage : public QWidget
{
    Q_OBJECT

public:
    // No strategy: a channel-less one of the page's own, which reports that there is no channel.
    // The snapshot gives the session and the common headers at each rebuild.
    FeatureTestWnsPage(WindowsWnsPushStrategy *push, std::function<FeatureTestUserInfoSnapshot()> snapshot,
                       QWidget *parent = nullptr);
    ~FeatureTestWnsPage() override;

    QCoro::Task<> reloadDiagnostics();
    QCoro::Task<> requestChannel();
    void copy(const QString &text, const QString &emptyMessage);

    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isBusy() const { return m_state.busy; }
    [[nodiscard]] const FeatureTestWnsState &state() const { return m_state; }

signals:
    void backRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *buildCard(const FeatureTestUserInfoCard &card);

    std::unique_ptr<WindowsWnsPushStrategy> m_ownPush;
    QPointer<WindowsWnsPushStrategy> m_push;
    std::function<FeatureTestUserInfoSnapshot()> m_snapshot;
    FeatureTestWnsState m_state;
    bool m_loading = true;
    bool m_started = false;
    VexoIconButton *m_refresh;
    VexoButton *m_request;
    QStackedLayout *m_body;
    QVBoxLayout *m_cards;
};

} // namespace vexo
