#pragma once

#include "models/connector_app.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoButton;

// The connector side panel of the composer's add menu: a header with the title and the manage
// button, then a spinner while the list first loads, the empty text, or one row per app.
class ConversationConnectorPanel : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QList<ConnectorApp> apps;
        std::function<void(const ConnectorApp &)> onOpenDetail;
        std::function<void(const ConnectorApp &)> onConnect;
        std::function<void()> onManage;
        std::optional<QString> connectingAppCode;
        double maxListHeight = 80;
        bool isLoading = false;
    };

    explicit ConversationConnectorPanel(Options options, QWidget *parent = nullptr);

    // The row of that app, for tests and automation; null when it has none.
    [[nodiscard]] QWidget *row(const QString &appCode) const;

private:
    Options m_options;
};

// A 56 by 28 box that centres its child: the action column of the header and the rows.
class ConnectorActionColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 56;
    static constexpr int kHeight = 28;

    explicit ConnectorActionColumn(QWidget *child, QWidget *parent = nullptr);
};

} // namespace vexo
