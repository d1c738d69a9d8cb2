#pragma once

#include "services/dev/feature_test_user_info_rows.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class VexoIconButton;
class VexoSpinner;

// "用户信息（测试）": what the client knows of where it runs, who is signed in, its device ids
// and its common headers, each value selectable and copyable. The session, environment, zone and
// language are read on every rebuild, so they are never stale; the version, device ids and headers
// come from the last reload, which runs as the page opens and on its refresh button with a ring in
// their place. The token never appears whole.
class FeatureTestUserInfoPage : public QWidget
{
    Q_OBJECT

public:
    struct Sources
    {
        // Read on every rebuild; only its session, environment, zone and language are shown.
        std::function<FeatureTestUserInfoSnapshot()> current;
        // The reload's values; it may wait (the push channel) or throw. Empty: the gathered
        // fields of `current`.
        std::function<QCoro::Task<FeatureTestUserInfoGathered>()> gather;
    };

    explicit FeatureTestUserInfoPage(Sources sources, QWidget *parent = nullptr);

    // Gathers again, the ring shown and the refresh button off meanwhile; one at a time. A failure
    // is logged and keeps the values of the last reload that succeeded.
    QCoro::Task<> reload();
    void rebuild();
    // Copies the trimmed text and confirms in a toast; empty warns with the row's message.
    void copy(const QString &text, const QString &emptyMessage);

    [[nodiscard]] bool isLoading() const { return m_loading; }

signals:
    void backRequested();

private:
    QWidget *buildCard(const FeatureTestUserInfoCard &card);
    [[nodiscard]] FeatureTestUserInfoSnapshot snapshot() const;

    Sources m_sources;
    FeatureTestUserInfoGathered m_gathered;
    bool m_loading = false;
    VexoIconButton *m_refresh = nullptr;
    QStackedLayout *m_body = nullptr;
    VexoSpinner *m_spinner = nullptr;
    QVBoxLayout *m_cards = nullptr;
};

} // namespace vexo
