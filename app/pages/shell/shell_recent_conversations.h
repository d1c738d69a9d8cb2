#pragma once

#include "models/conversation.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTimeZone>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace vexo {

class ChatPageController;
class ConversationService;
class ConversationTile;
class ProviderContainer;
class SidebarConversationsFirstPageNotifier;
class VexoText;

// The sidebar's recent conversations under the module entries: the cached first page at once, then
// the server's. A click opens the conversation on the chat home; a row's menu deletes it. UI thread.
class ShellRecentConversations : public QWidget
{
    Q_OBJECT

public:
    struct TimeSource
    {
        std::function<QDateTime()> now;
        std::function<QTimeZone()> zone;
    };

    ShellRecentConversations(ProviderContainer &providers, std::shared_ptr<ChatPageController> chat, TimeSource clock,
                             QWidget *parent = nullptr);
    ~ShellRecentConversations() override;

    [[nodiscard]] QList<ConversationTile *> tiles() const { return m_tiles; }
    [[nodiscard]] QList<Conversation> conversations() const;
    // The conversation's id of each tile, in order.
    [[nodiscard]] QStringList tileIds() const { return m_tileIds; }

    void open(const QString &conversationId);
    QCoro::Task<void> remove(QString conversationId);
    // Reloads the first page without a loading state.
    void refresh();

    // The shell's handlers behind the chat page's callbacks; each ignores an empty id.
    // A reply finished in a listed, unread conversation: it reads as read here at once.
    void markReadLocally(const QString &conversationId);
    // Deleted on another device: gone from the list; a new chat when it was on show.
    void onConversationDeletedElsewhere(const QString &conversationId);
    // A new conversation's first reply: it becomes the selected one, read, and the list reloads.
    void onFirstNewConversationReplyCompleted(const QString &conversationId);

signals:
    // The user opened a conversation from the list; the chat home is to be on show.
    void conversationOpened(const QString &conversationId);

private:
    void rebuild();
    [[nodiscard]] std::optional<QString> currentConversationId() const;
    [[nodiscard]] bool homeShown() const;

    ProviderContainer &m_providers;
    std::shared_ptr<ChatPageController> m_chat;
    TimeSource m_clock;
    std::shared_ptr<SidebarConversationsFirstPageNotifier> m_firstPage;
    std::shared_ptr<ConversationService> m_service;
    QSet<QString> m_readLocally;
    QSet<QString> m_deleted;
    QVBoxLayout *m_rows = nullptr;
    VexoText *m_heading = nullptr;
    VexoText *m_empty = nullptr;
    QList<ConversationTile *> m_tiles;
    QStringList m_tileIds;
};

} // namespace vexo
