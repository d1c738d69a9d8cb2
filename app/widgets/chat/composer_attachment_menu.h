#pragma once

#include "models/connector_app.h"
#include "providers/provider.h"
#include "widgets/chat/composer_surface_panel.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class ComposerMenuItem;
class ProviderContainer;
class ConnectorAppsNotifier;
class ConnectorOAuthService;
class VexoAnchorFollower;
class VexoFloatingShadow;
class VexoIconButton;

// How far the open menu row moves sideways to stay 4 px (plus the view padding) inside the
// window; negative moves it left. buttonLeft is in the overlay's coordinates.
[[nodiscard]] double composerMenuHorizontalShift(double buttonLeft, double buttonWidth, double rowWidth,
                                                 double overlayWidth, double paddingStart, double paddingEnd,
                                                 bool rightToLeft);
// The open row: the 216-wide menu card, plus a gap and the 336-wide connector panel when open.
[[nodiscard]] double composerMenuRowWidth(bool connectorPanelOpen, double gap);

struct ComposerPanelHeights
{
    double panelMaxHeight = 0;
    double maxListHeight = 0;
};
// Half the window for the connector card (at least 120), its list that less twice the card's
// padding (at least 80).
[[nodiscard]] ComposerPanelHeights composerPanelHeights(double windowHeight, double panelPadding);

enum class ComposerAttachmentPanelId { connector };
enum class ComposerAttachmentActionId { file };

// What the add menu's connector panel works with; all may be empty (the panel then shows no apps).
struct ComposerConnectorDeps
{
    std::shared_ptr<ConnectorAppsNotifier> apps;
    // Read when an authorisation starts.
    std::function<std::shared_ptr<ConnectorOAuthService>()> oauthService;
    std::shared_ptr<StateHolder<std::optional<QString>>> focusAppCode;
};

// The window's connector list, sign-in and focused app; the sign-in opens the desktop's browser.
[[nodiscard]] ComposerConnectorDeps windowComposerConnectors(ProviderContainer &providers);

// The add button at the start of the composer's bottom row and its menu: "file" opens the
// composer's picker; "connectors" opens a side panel listing the connector apps, where an app is
// connected through the browser, opened on the connector page, or managed there.
class ComposerAttachmentMenu : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onPickFiles;
        // Takes the user to the connector page (the focused app is set before).
        std::function<void()> onManageConnectors;
    };

    explicit ComposerAttachmentMenu(Actions actions, ComposerConnectorDeps connectors = {}, QWidget *parent = nullptr);
    ~ComposerAttachmentMenu() override;

    void setHasAttachments(bool hasAttachments);
    [[nodiscard]] bool isOpen() const { return m_isOpen; }
    [[nodiscard]] std::optional<ComposerAttachmentPanelId> panel() const { return m_panel; }
    [[nodiscard]] const std::optional<QString> &connectingAppCode() const { return m_connectingAppCode; }
    [[nodiscard]] VexoIconButton *addButton() const { return m_button; }
    // The open overlay's parts; null while closed (the connector card also while its panel is shut).
    [[nodiscard]] QWidget *barrier() const { return m_barrier; }
    [[nodiscard]] QWidget *overlayRow() const { return m_row; }
    [[nodiscard]] ComposerSurfacePanel *menuCard() const { return m_menuCard; }
    [[nodiscard]] ComposerSurfacePanel *connectorCard() const { return m_connectorCard; }

    void toggle();
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void removeOverlay();
    void markNeedsBuild();
    void setPanel(std::optional<ComposerAttachmentPanelId> panel);
    void onSelect(ComposerAttachmentActionId action);
    void openConnectorDetail(const ConnectorApp &app);
    void manageConnectors();
    void goToConnectorPage();
    QCoro::Task<> connectConnector(ConnectorApp app);
    void abandonConnect();
    void rebuildConnectorCard();
    void reposition();
    void restyle();
    [[nodiscard]] double cardPadding() const;

    Actions m_actions;
    ComposerConnectorDeps m_connectors;
    VexoIconButton *m_button = nullptr;
    std::unique_ptr<VexoAnchorFollower> m_follower;
    QPointer<QWidget> m_barrier;
    QPointer<QWidget> m_row;
    QPointer<ComposerSurfacePanel> m_menuCard;
    QPointer<ComposerSurfacePanel> m_connectorCard;
    QPointer<VexoFloatingShadow> m_menuShadow;
    QPointer<VexoFloatingShadow> m_connectorShadow;
    QPointer<ComposerMenuItem> m_connectorItem;
    bool m_isOpen = false;
    bool m_hasAttachments = false;
    std::optional<ComposerAttachmentPanelId> m_panel;
    std::optional<QString> m_connectingAppCode;
    quint64 m_connectGeneration = 0;
    std::shared_ptr<ConnectorOAuthService> m_oauthService;
};

} // namespace vexo
