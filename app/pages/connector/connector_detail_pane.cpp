/*
 * Draws one connector app from scratch on each call to showApp. The content is a single child
 * widget that is discarded and built anew from the arguments, so between calls the pane holds just
 * its callbacks, the app last shown and guarded pointers to the current buttons. noticeCopy turns
 * the notice into the banner's words and tone, while connectorDetailCopy supplies the status,
 * heading and button label. Clicks leave through the Actions callbacks; the pane changes nothing
 * itself and shows a new state when its owner calls showApp again.
 */
#include "pages/connector/connector_detail_pane.h"

#include "generated/l10n.h"
#include "pages/connector/connector_page.h"
#include "services/connector/connector_status_copy.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/connector_brand_icon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr double kBrandSize = 48;
// The cap is set on the content widget, so it includes the margins: with a gutter of 24 on each
// side, the text gets at most 512 pixels of the 560.
constexpr int kMaxTextWidth = 560;

struct NoticeCopy
{
    QString title;
    QString message;
    VexoTone tone;
};

// Chooses the banner for a notice. No value means that showApp adds no banner, which is how none
// leaves no gap in the column.
std::optional<NoticeCopy> noticeCopy(ConnectorAuthorizeNotice notice, const S &s)
{
    switch (notice) {
    case ConnectorAuthorizeNotice::none:
        return std::nullopt;
    case ConnectorAuthorizeNotice::waiting:
        return NoticeCopy{s.connectorWaitingTitle(), s.connectorWaitingMessage(), VexoTone::accent};
    case ConnectorAuthorizeNotice::browserUnavailable:
        return NoticeCopy{s.connectorBrowserUnavailableTitle(), s.connectorBrowserUnavailableMessage(), VexoTone::warning};
    case ConnectorAuthorizeNotice::justConnected:
        return NoticeCopy{s.connectorJustConnectedTitle(), s.connectorJustConnectedMessage(), VexoTone::success};
    case ConnectorAuthorizeNotice::cancelled:
        return NoticeCopy{s.connectorCancelledTitle(), s.connectorCancelledMessage(), VexoTone::neutral};
    case ConnectorAuthorizeNotice::failed:
        return NoticeCopy{s.connectorAuthorizeFailed(), s.connectorAuthorizeFailedHint(), VexoTone::danger};
    case ConnectorAuthorizeNotice::disconnecting:
        return NoticeCopy{s.connectorDisconnectingTitle(), s.connectorDisconnectingMessage(), VexoTone::neutral};
    case ConnectorAuthorizeNotice::disconnectFailed:
        return NoticeCopy{s.connectorDisconnectErrorTitle(), s.connectorDisconnectErrorMessage(), VexoTone::danger};
    }
    // Reached only by a value outside the enumerators, since each case above returns; it is
    // treated like none.
    return std::nullopt;
}

} // namespace

ConnectorDetailPane::ConnectorDetailPane(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("connector-page-detail"));
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
}

// The arguments are the complete state to draw. Nothing carries over from the call before, so a
// flag left out by the caller is a flag switched off. Without an app the old content goes and the
// pane stays blank.
void ConnectorDetailPane::showApp(const std::optional<ConnectorApp> &app, ConnectorAuthorizeNotice notice,
                                  bool isConnecting, bool otherAuthorizing, bool isDisconnecting)
{
    m_app = app;
    // The old content may hold the button whose click got us here: it goes later.
    if (m_content) {
        // deleteLater acts once control is back in the event loop. Hiding the old content now
        // keeps it from taking room in the layout beside the new content until then.
        m_content->hide();
        m_content->deleteLater();
    }
    // The guarded pointers would stay set until the old buttons are really deleted. Cleared here,
    // they let the end of this method tell by a null test which buttons this call made; a stale
    // one would be put into the new row.
    m_action = nullptr;
    m_cancel = nullptr;
    m_copyAddress = nullptr;
    m_disconnect = nullptr;
    if (!app)
        return;

    const S s = windowTexts(this);
    const auto space = vexoSpace(this);
    auto *content = new QWidget(this);
    m_content = content;
    content->setMaximumWidth(kMaxTextWidth);
    auto *column = new QVBoxLayout(content); // owned by content
    const int gutter = rounded(space.pageGutter());
    column->setContentsMargins(gutter, gutter, gutter, gutter);
    column->setSpacing(rounded(space.insetControl()));

    // An app without a display name goes by its code, so neither the title nor the copy built from
    // the name is blank.
    const QString name = app->displayName.isEmpty() ? app->code : app->displayName;
    const ConnectorDetailCopy copy = connectorDetailCopy(app->connectionStatus(), name, s);

    auto *head = new QHBoxLayout; // owned by column
    head->setSpacing(rounded(space.insetControl()));
    head->addWidget(new ConnectorBrandIcon(app->iconUrl, kBrandSize, app->brandIconAsset(), content), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout; // owned by head
    titles->setSpacing(rounded(space.inlineTight()));
    auto *title = new VexoText(name, {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold,
                                      .ellipsis = true},
                               content);
    title->setObjectName(QStringLiteral("connector-detail-name"));
    titles->addWidget(title);
    // The dot appears only when the copy has a status label. Connected gives the success dot, and
    // whatever other status carries a label gives the warning one.
    if (copy.statusLabel) {
        const bool connected = app->connectionStatus() == ConnectorConnectionStatus::connected;
        auto *status = new VexoStatusDot({.label = *copy.statusLabel,
                                          .status = connected ? VexoStatusDotStatus::success : VexoStatusDotStatus::warning,
                                          .showLabel = true},
                                         content);
        status->setObjectName(QStringLiteral("connector-detail-status"));
        titles->addWidget(status, 0, Qt::AlignLeading);
    }
    head->addLayout(titles, 1);
    column->addLayout(head);

    // A description of nothing but spaces counts as empty, so it adds no widget and no extra
    // spacing.
    if (!app->description.trimmed().isEmpty()) {
        auto *description = new VexoText(app->description, {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary},
                                         content);
        description->setObjectName(QStringLiteral("connector-detail-description"));
        description->setWordWrap(true);
        column->addWidget(description);
    }

    if (const std::optional<NoticeCopy> shown = noticeCopy(notice, s)) {
        auto *banner = new VexoBanner({.title = shown->title, .message = shown->message, .tone = shown->tone}, nullptr, content);
        banner->setObjectName(QStringLiteral("connector-detail-notice"));
        column->addWidget(banner);
    }

    // While the authorisation runs the heading is left out, and the notice banner above tells the
    // user what is going on.
    if (copy.heading && !isConnecting) {
        auto *heading = new VexoText(*copy.heading, {.variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold},
                                     content);
        heading->setObjectName(QStringLiteral("connector-detail-heading"));
        column->addWidget(heading);
    }

    auto *buttons = new QHBoxLayout; // owned by column
    buttons->setSpacing(rounded(space.stackRelated()));
    if (isConnecting) {
        // Waiting: the button shows its spinner and takes no clicks; the second one cancels.
        m_action = new VexoButton(s.connectorWaitingCta(), nullptr,
                                  {.variant = VexoButtonVariant::primary, .loading = true}, content);
        // Not connectorCancelAuthorize: it reads "revoke access", which a wait in the browser is not.
        m_cancel = new VexoButton(s.commonCancel(),
                                  [onCancel = m_actions.onCancel] {
                                      // The button holds its own copy of the callback, so the
                                      // click does not read the pane's members. An Actions field
                                      // that was left empty makes the click do nothing.
                                      if (onCancel)
                                          onCancel();
                                  },
                                  {.variant = VexoButtonVariant::secondary}, content);
        m_cancel->setObjectName(QStringLiteral("connector-detail-cancel"));
        // This notice means that there is an address to open by hand, so the copy button is
        // offered just here, next to the waiting button and the cancel button.
        if (notice == ConnectorAuthorizeNotice::browserUnavailable) {
            m_copyAddress = new VexoButton(s.connectorCopyAddress(),
                                           [onCopy = m_actions.onCopyAddress] {
                                               if (onCopy)
                                                   onCopy();
                                           },
                                           {.variant = VexoButtonVariant::primary}, content);
            m_copyAddress->setObjectName(QStringLiteral("connector-detail-copy-address"));
        }
    } else {
        // Stays empty while another app is being authorised or this one is being unlinked: the
        // button is then still drawn, with its usual label, but has nothing to run.
        std::function<void()> connect;
        if (!otherAuthorizing && !isDisconnecting) {
            // The app is captured by value, so the click connects the app this button was built
            // for, even if m_app has been replaced since.
            connect = [onConnect = m_actions.onConnect, chosen = *app] {
                if (onConnect)
                    onConnect(chosen);
            };
        }
        m_action = new VexoButton(copy.actionLabel, std::move(connect),
                                  {.variant = copy.actionIsPrimary ? VexoButtonVariant::primary : VexoButtonVariant::secondary},
                                  content);
        const ConnectorConnectionStatus status = app->connectionStatus();
        // These two statuses have an account that can be unlinked. ConnectorPage::disconnectApp
        // tests for the same pair, so a change to one needs the other.
        if (status == ConnectorConnectionStatus::connected || status == ConnectorConnectionStatus::partial) {
            std::function<void()> unlink;
            if (!otherAuthorizing && !isDisconnecting) {
                unlink = [onDisconnect = m_actions.onDisconnect, chosen = *app] {
                    if (onDisconnect)
                        onDisconnect(chosen);
                };
            }
            // During the unlinking the same button stays in place with a spinner and the progress
            // label, and unlink is empty.
            m_disconnect = new VexoButton(isDisconnecting ? s.connectorDisconnecting() : s.connectorDisconnectAction(),
                                          std::move(unlink),
                                          {.variant = VexoButtonVariant::danger, .loading = isDisconnecting}, content);
            m_disconnect->setObjectName(QStringLiteral("connector-detail-disconnect"));
        }
    }
    // Both branches above set m_action, so it needs no null test, unlike the three optional
    // buttons. The adding order below is the order on screen: copy, action, cancel, disconnect.
    m_action->setObjectName(QStringLiteral("connector-detail-action"));
    if (m_copyAddress)
        buttons->addWidget(m_copyAddress);
    buttons->addWidget(m_action);
    if (m_cancel)
        buttons->addWidget(m_cancel);
    if (m_disconnect)
        buttons->addWidget(m_disconnect);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The cast holds because the constructor installs a QVBoxLayout on this widget; another layout
    // type there would break it.
    static_cast<QVBoxLayout *>(layout())->addWidget(content, 1);
    // A child added to a parent that is already visible starts out hidden, so it is shown
    // explicitly.
    content->show();
}

} // namespace vexo
