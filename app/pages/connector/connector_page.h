#pragma once

#include "models/connector_app.h"
#include "widgets/chat/composer_attachment_menu.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class ConnectorDetailPane;

// The page's two groups: the connected apps, then every app, each in the server's order.
struct ConnectorPageSections
{
    QList<ConnectorApp> connected;
    QList<ConnectorApp> all;
};
[[nodiscard]] ConnectorPageSections connectorPageSections(const QList<ConnectorApp> &apps);

// What the detail says after (or during) an authorisation of its app.
// browserUnavailable: waiting, but no browser could be opened; the address can be copied instead.
// disconnecting: its account is being unlinked; disconnectFailed: the server did not unlink it.
enum class ConnectorAuthorizeNotice
{
    none,
    waiting,
    browserUnavailable,
    justConnected,
    cancelled,
    failed,
    disconnecting,
    disconnectFailed
};

// The shell's connectors destination: the user's connector apps grouped into connected and all,
// and the selected app's detail, where it is connected or authorised again in the browser. Opens
// on the app the focused-app cell names, then clears the cell. UI thread only.
class ConnectorPage : public QWidget
{
    Q_OBJECT

public:
    enum class View { loading, failed, empty, list };

    explicit ConnectorPage(ComposerConnectorDeps deps, QWidget *parent = nullptr);
    ~ConnectorPage() override;

    [[nodiscard]] View view() const { return m_view; }
    [[nodiscard]] const std::optional<QString> &selectedAppCode() const { return m_selected; }
    [[nodiscard]] const std::optional<QString> &connectingAppCode() const { return m_connecting; }
    // The notice of the app it names; none for every other app.
    [[nodiscard]] ConnectorAuthorizeNotice noticeFor(const QString &appCode) const;
    [[nodiscard]] ConnectorDetailPane *detail() const { return m_detail; }

    void select(const QString &appCode);
    // Loads the list again after a failure.
    void retry();
    // Connects (or authorises again) through the browser; nothing while another one runs.
    QCoro::Task<> connectApp(ConnectorApp app);
    // Ends the running authorisation, which then counts as cancelled by the user.
    void cancelConnect();
    // The address of the authorisation whose browser would not open, to the clipboard.
    void copyAuthorizeAddress();
    // Asks first, then unlinks the app's account; a toast tells the outcome, a failure also stays
    // on the detail. An app with no linked account is only told so.
    QCoro::Task<> disconnectApp(ConnectorApp app);
    [[nodiscard]] const std::optional<QString> &disconnectingAppCode() const { return m_disconnecting; }

private:
    void takeFocusRequest();
    void rebuild();
    void rebuildList(const QList<ConnectorApp> &apps);
    void showView(View view);
    void setNotice(const QString &appCode, ConnectorAuthorizeNotice notice);
    [[nodiscard]] std::optional<ConnectorApp> shownApp(const QString &code) const;

    ComposerConnectorDeps m_deps;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
    QScrollArea *m_listScroll = nullptr;
    QPointer<QWidget> m_list;
    ConnectorDetailPane *m_detail = nullptr;
    View m_view = View::loading;
    std::optional<QString> m_selected;
    // A focus request waits here until the list that holds its app is shown.
    std::optional<QString> m_pendingFocus;
    std::optional<QString> m_connecting;
    std::optional<QString> m_disconnecting;
    std::optional<QString> m_noticeApp;
    ConnectorAuthorizeNotice m_notice = ConnectorAuthorizeNotice::none;
    std::shared_ptr<ConnectorOAuthService> m_oauth;
    QMetaObject::Connection m_browserWatch;
    quint64 m_connectGeneration = 0;
};

} // namespace vexo
