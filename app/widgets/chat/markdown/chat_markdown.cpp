#include "widgets/chat/markdown/chat_markdown.h"

#include "services/chat/render/chat_markdown_prepare.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_markdown_block_stack.h"
#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/desktop_url_launcher.h"

#include <algorithm>

namespace vexo {

ChatMarkdown::ChatMarkdown(QWidget *parent)
    : QWidget(parent)
    , m_layout(new ChatMarkdownBlockStack(this))
    , m_launcher(desktopUrlLauncher())
{
    setObjectName(QStringLiteral("chat-markdown"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Another theme changes every block's look: build them all again.
    VexoThemeScope::follow(this, [this] { rebuild(true); });
}

ChatMarkdown::ChatMarkdown(const QString &data, bool softLineBreaks, QWidget *parent)
    : ChatMarkdown(parent)
{
    m_data = data;
    m_softLineBreaks = softLineBreaks;
    rebuild(true);
}

ChatMarkdown::~ChatMarkdown() = default;

void ChatMarkdown::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    rebuild(false);
}

void ChatMarkdown::setSoftLineBreaks(bool on)
{
    if (on == m_softLineBreaks)
        return;
    m_softLineBreaks = on;
    rebuild(false);
}

void ChatMarkdown::setLinkLauncher(ExternalUrlLauncher launcher)
{
    m_launcher = std::move(launcher);
}

qint64 ChatMarkdown::placedBlockCount() const
{
    return m_layout->placedCount();
}

QWidget *ChatMarkdown::blockWidget(size_t index) const
{
    return index < m_widgets.size() ? m_widgets[index].data() : nullptr;
}

void ChatMarkdown::openLink(const QString &target)
{
    openExternalUrl(m_launcher, target, ExternalUrlKind::WebOrMail);
}

void ChatMarkdown::rebuild(bool force)
{
    const size_t same = m_parser.parse(m_data.isEmpty() ? QString() : prepareChatMarkdownSource(m_data, m_softLineBreaks));
    const std::vector<ChatMarkdownBlock> &blocks = m_parser.blocks();
    const size_t keep = force ? 0 : std::min(same, m_widgets.size());
    for (size_t i = keep; i < m_widgets.size(); ++i) {
        if (QWidget *widget = m_widgets[i].data()) {
            m_layout->removeWidget(widget);
            delete widget;
        }
    }
    m_widgets.resize(keep);
    m_lastRebuilt = 0;
    if (keep < blocks.size()) {
        const ChatMarkdownConfig config = ChatMarkdownConfig::of(this);
        const ChatMarkdownBuildContext context{config, [this](const QString &target) { openLink(target); }, {}, 0};
        for (size_t i = keep; i < blocks.size(); ++i) {
            QWidget *widget = buildChatMarkdownBlock(blocks[i], context, this);
            m_widgets.emplace_back(widget);
            if (widget) {
                m_layout->addWidget(widget);
                ++m_lastRebuilt;
            }
        }
        const int margin = int(config.blockMargin);
        m_layout->setSpacing(2 * margin);
        m_layout->setContentsMargins(0, margin, 0, margin);
    }
    if (blocks.empty())
        m_layout->setContentsMargins(0, 0, 0, 0);
    updateGeometry();
}

} // namespace vexo
