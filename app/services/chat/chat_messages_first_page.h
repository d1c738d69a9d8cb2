#pragma once

#include "repository/cached_data_controller.h"
#include "services/chat/conversation_service.h"

#include <QCborMap>
#include <QHash>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// "chat/messages/" and the trimmed id. The cache turns the key into a file name of its own.
[[nodiscard]] QString chatMessagesCacheKey(const QString &conversationId);

// One conversation's first page: the cached one at once, then the server's. UI thread only.
class ChatMessagesFirstPageNotifier : public QObject
{
    Q_OBJECT

public:
    using Loader = std::function<QCoro::Task<std::optional<ChatMessagesFirstPageSnapshot>>(QString)>;

    struct State
    {
        std::optional<ChatMessagesFirstPageSnapshot> value;
        std::optional<QString> error;
        bool conversationNotFound = false;
        bool loading = true;
    };

    ChatMessagesFirstPageNotifier(QString conversationId, CachedDataContext context,
                                  std::shared_ptr<ConversationService> service, Loader loader = {},
                                  QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] QString conversationId() const { return m_conversationId; }

    // The first build: cached value at once, then the fresh one. Started by the family.
    QCoro::Task<void> build();
    // Completes when the first build has.
    QCoro::Task<void> pending();
    // True when the server said the conversation does not exist.
    QCoro::Task<bool> refreshSilently();

signals:
    void changed();

private:
    QCoro::Task<CacheFetchResult<ChatMessagesFirstPageSnapshot>> fetchRemote();
    void setState(State state);

    QString m_conversationId;
    CachedDataContext m_context;
    std::shared_ptr<ConversationService> m_service;
    Loader m_loader;
    CachedDataController<ChatMessagesFirstPageSnapshot> m_controller;
    State m_state;
    bool m_built = false;
};

// The per-conversation family of first pages of one window; entries are created on first read.
class ChatMessagesFirstPages
{
public:
    ChatMessagesFirstPages(CachedDataContext context, std::shared_ptr<ConversationService> service,
                           ChatMessagesFirstPageNotifier::Loader loader = {});

    [[nodiscard]] bool exists(const QString &conversationId) const;
    // Creates (and starts building) the entry when needed.
    ChatMessagesFirstPageNotifier &read(const QString &conversationId);
    void invalidate(const QString &conversationId);

private:
    CachedDataContext m_context;
    std::shared_ptr<ConversationService> m_service;
    ChatMessagesFirstPageNotifier::Loader m_loader;
    QHash<QString, std::shared_ptr<ChatMessagesFirstPageNotifier>> m_entries;
};

} // namespace vexo
