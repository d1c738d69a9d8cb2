#pragma once

#include "services/dev/feature_test_user_info_rows.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

// "用户信息（测试）": what the client knows of where it runs, who is signed in, its device ids
// and its common headers, each value selectable and copyable. The snapshot is read on every
// rebuild, so the session and environment are never stale; the token never appears whole.
class FeatureTestUserInfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit FeatureTestUserInfoPage(std::function<FeatureTestUserInfoSnapshot()> snapshot, QWidget *parent = nullptr);

    void rebuild();
    // Copies the trimmed text and confirms in a toast; empty warns with the row's message.
    void copy(const QString &text, const QString &emptyMessage);

signals:
    void backRequested();

private:
    QWidget *buildCard(const FeatureTestUserInfoCard &card);

    std::function<FeatureTestUserInfoSnapshot()> m_snapshot;
    QVBoxLayout *m_cards = nullptr;
};

} // namespace vexo
