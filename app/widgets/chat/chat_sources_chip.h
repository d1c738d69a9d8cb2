#pragma once

#include "models/chat_message.h"
#include "utils/external_url.h"

#include <QStringList>
#include <QWidget>

namespace vexo {

class S;
class VexoAnchoredPopover;

// "联网来源 · 3" or "知识库来源 · 3".
[[nodiscard]] QString chatSourcesPanelTitle(const S &s, qsizetype count, bool isKnowledgeBase);

// Opens a cited source's trimmed link: only http, https and mailto leave the app, so a reply can
// never hand the desktop a file, script or app-scheme address. False when nothing was opened.
bool openChatSourceLink(const ExternalUrlLauncher &launcher, const ChatSourceItem &source);

// The numbered rows of a reply's sources; a row with a link opens it.
class ChatSourcesPanelBody : public QWidget
{
    Q_OBJECT

public:
    ChatSourcesPanelBody(const QList<ChatSourceItem> &sources, bool isKnowledgeBase, ExternalUrlLauncher launcher,
        QWidget *parent = nullptr);
};

// The action row's chip (icon, "来源", count) that opens the sources panel.
class ChatSourcesChip : public QWidget
{
    Q_OBJECT

public:
    ChatSourcesChip(QList<ChatSourceItem> sources, bool isKnowledgeBase, QWidget *parent = nullptr,
        ExternalUrlLauncher launcher = {});

    [[nodiscard]] VexoAnchoredPopover *popover() const { return m_popover; }
    // The chip's texts, its word then the count, for a chip of this many sources.
    [[nodiscard]] static QStringList textsOf(const S &s, qsizetype count);

private:
    VexoAnchoredPopover *m_popover = nullptr;
};

} // namespace vexo
