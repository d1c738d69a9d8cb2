/*
 * Builds a column of bordered rows, one per connector item, from data handed to the constructor.
 * The constructor looks up the window's texts once, decides for an item whether its sign-in is
 * running, and has connectorRow build the row. The item's connection status picks the second line
 * of text and whether the row ends in a label or a button. A click passes a copy of the item to
 * the caller's callback. Nothing is updated later, so a changed status or sign-in needs a new
 * block.
 */
#include "widgets/chat/chat_connector_status_block.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The parent must already exist, as it supplies the theme colour and corner radius and then owns
// the row. A connected item returns early with a label; the other states go on to the button.
QWidget *connectorRow(const S &s, const ChatConnectorStatusItem &item, bool authorizing,
    const std::function<void(const ChatConnectorStatusItem &)> &onAuthorize, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("chat-connector-row"));
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row, so the icon and texts inside it do not get the border too.
    // HexArgb keeps the colour's alpha, which a plain #RRGGBB name would lose.
    row->setStyleSheet(QStringLiteral("#chat-connector-row{border:1px solid %1;border-radius:%2px;}")
                           .arg(vexo(parent).borderDefault.toQColor().name(QColor::HexArgb))
                           .arg(vexoShape(parent).containerCard()));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 12, 10);
    auto *icon = new VexoIcon(item.brandIconAsset().value_or(QStringLiteral("assets/icons/vexo/connector.svg")), row);
    icon->setSize(20);
    layout->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new VexoText(item.displayName.isEmpty() ? item.app : item.displayName,
        { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold, .ellipsis = true }, row);
    title->setSelectsText(true);
    texts->addWidget(title);
    const ConnectorConnectionStatus status = item.connectionStatus();
    // A status other than connected or actionRequired falls through to the authorise hint, and
    // further down to the connect label.
    const QString line = status == ConnectorConnectionStatus::connected ? s.connectorStatusConnected()
        : status == ConnectorConnectionStatus::actionRequired           ? s.connectorStatusActionRequired()
                                                                        : s.chatConnectorAuthorizeHint();
    auto *statusLine = new VexoText(
        line, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true }, row);
    statusLine->setSelectsText(true);
    texts->addWidget(statusLine);
    // The stretch of 1 gives the texts the spare width, which keeps the label or button at the
    // row's right edge.
    layout->addLayout(texts, 1);
    if (status == ConnectorConnectionStatus::connected) {
        auto *connected = new VexoText(s.connectorStatusConnected(),
            { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::medium }, row);
        connected->setSelectsText(true);
        layout->addWidget(connected);
        return row;
    }
    const QString label
        = status == ConnectorConnectionStatus::actionRequired ? s.connectorReauthorize() : s.connectorStatusConnect();
    std::function<void()> tap;
    // The tap stays empty without a callback or while sign-in runs, so a second click cannot start
    // it again. The item is captured by value because the button outlives the caller's list.
    if (onAuthorize && !authorizing)
        tap = [onAuthorize, item] { onAuthorize(item); };
    auto *button = new VexoButton(label, std::move(tap),
        { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs, .loading = authorizing }, row);
    button->setObjectName(QStringLiteral("chat-connector-authorize"));
    layout->addWidget(button);
    return row;
}

} // namespace

ChatConnectorStatusBlock::ChatConnectorStatusBlock(const QList<ChatConnectorStatusItem> &items,
    std::function<void(const ChatConnectorStatusItem &)> onAuthorize, const std::optional<QString> &authorizingApp,
    QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-connector-status-block"));
    const S s = windowTexts(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    for (const ChatConnectorStatusItem &item : items) {
        // Only the item's side is trimmed: " mail " matches an authorizingApp of "mail". With no
        // authorizingApp no row is busy.
        const bool busy = authorizingApp && *authorizingApp == item.app.trimmed();
        column->addWidget(connectorRow(s, item, busy, onAuthorize, this));
    }
}

} // namespace vexo
