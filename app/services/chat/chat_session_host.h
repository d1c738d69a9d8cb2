#pragma once

#include "models/chat_model_catalog.h"
#include "models/chat_schedule_card.h"
#include "models/chat_stream_event.h"
#include "services/auth/user_session.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class S;

// The snapshot a chat page draws from.
struct ChatSessionState
{
    QList<ChatMessage> messages;
    QSet<QString> knowledgeSavedMessageIds;
    QHash<QString, AssistantMessageFeedback> feedbackByMessageId;
    std::optional<QString> conversationId;
    std::optional<QString> activeAssistantMessageId;
    QList<ChatModelOption> models;
    QString selectedModelId;
    bool isLoadingModels = false;
    bool isGenerating = false;
    bool isStopping = false;
    std::optional<QString> loadingText;
    std::optional<QString> currentAgentType;
    std::optional<QString> currentConversationMode;
    bool initialLoadFailed = false;
    bool isInitialLoading = false;
    bool isLoadingOlder = false;
    bool hasMoreMessages = true;
};

// What the session needs of the chat page that owns it. UI thread only.
class ChatSessionHost
{
public:
    virtual ~ChatSessionHost() = default;

    [[nodiscard]] virtual bool isMounted() const = 0;
    // Rebuild from the notifier's state; followLatest asks the list to stay on the newest message.
    virtual void notifySessionChanged(bool followLatest) = 0;
    virtual void showToast(const QString &text) = 0;
    [[nodiscard]] virtual bool isConnectivityOffline() const = 0;
    // The reader is looking at older messages: stream changes are held back.
    [[nodiscard]] virtual bool shouldDeferStreamUiRebuild() const { return false; }
    [[nodiscard]] virtual S texts() const = 0;
    // The signed-in user, or none.
    [[nodiscard]] virtual std::optional<UserSession> session() const = 0;
    // The chat model chosen in the settings, when they are loaded.
    [[nodiscard]] virtual std::optional<QString> preferredModelFromSettings() const { return std::nullopt; }

    virtual void onResetMessageScrollOffset() {}
    virtual void onScrollManagerReset() {}
    virtual void onFollowLatestIfStuck() {}
    virtual void onScrollToLatestAfterUserSend() {}

    // Asks the reader to confirm deleting a reply.
    virtual QCoro::Task<bool> confirmDeleteAssistant() = 0;
    // Puts a sent question back into the composer as an edit of messageId.
    virtual void setEditContent(QList<Attachment> attachments, QString messageId, QString text) = 0;

    // The shell's callbacks.
    virtual void onFirstNewConversationReplyCompleted(const QString &conversationId) { (void)conversationId; }
    virtual void onConversationRead(const QString &conversationId) { (void)conversationId; }
    virtual void onConversationDeletedElsewhere(const QString &conversationId) { (void)conversationId; }
};

// Reading a reply aloud, as far as the session stops it.
class ChatReadAloud
{
public:
    virtual ~ChatReadAloud() = default;
    [[nodiscard]] virtual std::optional<QString> readingMessageId() const = 0;
    virtual QCoro::Task<void> stop() = 0;
};

// The outcome of a schedule card action: the calendar entries the server changed.
struct ChatScheduleCardActionResult
{
    bool success = false;
    QList<QCborMap> changedCalendarEvents;
};

// Confirming a schedule card on the server and mirroring the change into the device calendar.
class ChatScheduleCardActions
{
public:
    enum class CalendarMode { update, remove };

    virtual ~ChatScheduleCardActions() = default;
    virtual QCoro::Task<ChatScheduleCardActionResult> submitCardAction(QString contentId, QString conversationId,
                                                                        QStringList scheduleIds, QString messageId,
                                                                        QStringList scheduleRuleIds,
                                                                        ChatScheduleCardStatus status) = 0;
    // Not awaited by the session.
    virtual void operateSystemCalendar(QList<QCborMap> events, CalendarMode mode) = 0;
};

} // namespace vexo
