#include "widgets/chat/composer_attachment_menu.h"

#include "generated/l10n.h"
#include "widgets/base/vexo_anchored_popover.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr double kMenuCardWidth = 216;
constexpr double kConnectorPanelWidth = 336;
constexpr double kEdgeInset = 4;

} // namespace

double composerMenuRowWidth(bool connectorPanelOpen, double gap)
{
    return kMenuCardWidth + (connectorPanelOpen ? gap + kConnectorPanelWidth : 0);
}

double composerMenuHorizontalShift(double buttonLeft, double buttonWidth, double rowWidth, double overlayWidth,
                                   double paddingStart, double paddingEnd, bool rightToLeft)
{
    if (!rightToLeft) {
        const double right = buttonLeft + rowWidth;
        const double limit = overlayWidth - paddingEnd - kEdgeInset;
        return right > limit ? limit - right : 0;
    }
    const double left = buttonLeft + buttonWidth - rowWidth;
    const double limit = paddingStart + kEdgeInset;
    return left < limit ? limit - left : 0;
}

ComposerAttachmentMenu::ComposerAttachmentMenu(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const S s = windowTexts(this);
    m_button = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("plus")), s.composerAddMenuTrigger(), {}, {}, this);
    m_button->setObjectName(QStringLiteral("chat-input-add-button"));
    m_button->setToolTip(s.composerAddMenuTrigger());
    VexoAnchoredPopover::Options options;
    options.panelWidth = kMenuCardWidth;
    options.maxPanelHeight = 120;
    options.minPanelHeight = 80;
    options.semanticLabel = s.composerCloseAddMenu();
    options.contentBuilder = [this](double maxHeight) { return buildCard(maxHeight); };
    m_popover = new VexoAnchoredPopover(m_button, std::move(options), this);
    layout->addWidget(m_popover);
    // The popover toggles itself on the button's click; the button shows selected while it is open.
    m_button->setOnPressed([this] {
        restyle();
        if (QWidget *panel = m_popover->panel(); panel && m_popover->isOpen())
            connect(panel, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { restyle(); }); });
    });
    restyle();
}

void ComposerAttachmentMenu::setHasAttachments(bool hasAttachments)
{
    m_hasAttachments = hasAttachments;
    restyle();
}

bool ComposerAttachmentMenu::isOpen() const
{
    return m_popover->isOpen();
}

void ComposerAttachmentMenu::restyle()
{
    m_button->setOptions({.selected = m_hasAttachments || m_popover->isOpen()});
}

void ComposerAttachmentMenu::select(const std::function<void()> &action)
{
    m_popover->close();
    restyle();
    // The picker opens once the menu is gone.
    if (action)
        QTimer::singleShot(0, this, action);
}

QWidget *ComposerAttachmentMenu::buildCard(double)
{
    const S s = windowTexts(this);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("chat-input-add-menu"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    VexoPopoverAction file;
    file.label = s.composerAttachmentFile();
    file.iconAsset = VexoIcons::assetPath(QStringLiteral("paperclip"));
    auto *fileRow = new VexoPopoverItem(file, [this] { select(m_actions.onPickFiles); }, card);
    fileRow->setObjectName(QStringLiteral("chat-input-add-file"));
    column->addWidget(fileRow);
    VexoPopoverAction connectors;
    connectors.label = s.navConnectors();
    connectors.iconAsset = VexoIcons::assetPath(QStringLiteral("connector"));
    auto *connectorRow = new VexoPopoverItem(connectors, [this] { select(m_actions.onManageConnectors); }, card);
    connectorRow->setObjectName(QStringLiteral("chat-input-add-connectors"));
    column->addWidget(connectorRow);
    return card;
}

} // namespace vexo
