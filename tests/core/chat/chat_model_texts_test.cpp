/*
 * Covers two areas: the labels shown for chat models, plans and failed schedule cards, and the
 * stored first pages of messages and conversations. Stored pages are read from CBOR maps into
 * snapshots, compared through fingerprints and, for messages, turned into a page in reading order.
 * Reading forgives odd or absent fields, so most cases feed it such input and check the value that
 * results.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "models/chat_messages_snapshot.h"
#include "services/chat/chat_model_texts.h"
#include "services/chat/sidebar_conversations_first_page.h"

#include <QCborArray>

#include <gtest/gtest.h>

using namespace vexo;

TEST(ChatModelTexts, HeaderLabelAndPlanBadges)
{
    MessageFacility facility;
    const S s = S::of(facility);
    ChatModelOption fast;
    // Id, label and short label all differ, so the checks below can tell which of them the header
    // shows.
    fast.model = QStringLiteral("fast");
    fast.label = QStringLiteral("Fast model");
    fast.shortLabel = QStringLiteral("Fast");
    const QList<ChatModelOption> options{fast};
    // The plan is looked at first: without one, or on FREE, the guest label shows even for a known
    // model. After that an empty id asks for a choice, a known id gives the short label, and an
    // unknown id is shown as it is.
    EXPECT_EQ(resolveChatModelHeaderLabel(options, std::nullopt, QStringLiteral("fast"), s), s.subscriptionGuestMode());
    EXPECT_EQ(resolveChatModelHeaderLabel(options, QStringLiteral("FREE"), QStringLiteral("fast"), s), s.subscriptionGuestMode());
    EXPECT_EQ(resolveChatModelHeaderLabel(options, QStringLiteral("PRO"), QString(), s), s.chatSelectModel());
    EXPECT_EQ(resolveChatModelHeaderLabel(options, QStringLiteral("PRO"), QStringLiteral("fast"), s), "Fast");
    EXPECT_EQ(resolveChatModelHeaderLabel(options, QStringLiteral("PRO"), QStringLiteral("other"), s), "other");
    // Plan names are trimmed and match in any case; FREE has no badge.
    EXPECT_EQ(chatModelPlanBadgeLabel(s, QStringLiteral(" pro ")), s.chatModelPlanPro());
    EXPECT_FALSE(chatModelPlanBadgeLabel(s, QStringLiteral("FREE")).has_value());
    // The status tells which action failed: a pending delete reports a failed deletion, a created
    // card a failed creation.
    EXPECT_EQ(scheduleCardFailureMessage(s, ChatScheduleCardStatus::pendingDelete), s.chatScheduleDeleteFailed());
    EXPECT_EQ(scheduleCardFailureMessage(s, ChatScheduleCardStatus::created), s.chatScheduleCreateFailed());
}

TEST(ChatCachedPages, StoredFormsReadLeniently)
{
    // A page size stored as text is still read as a number, and the cursor loses its spaces. Text
    // that is no number gives the default of 20.
    const auto messages = ChatMessagesFirstPageSnapshot::fromJson(
        QCborMap{{QStringLiteral("pageSize"), QStringLiteral("30")}, {QStringLiteral("nextCursor"), QStringLiteral(" c ")}});
    EXPECT_EQ(messages->pageSize, 30);
    EXPECT_EQ(messages->nextCursor, "c");
    EXPECT_EQ(ChatMessagesFirstPageSnapshot::fromJson(QCborMap{{QStringLiteral("pageSize"), QStringLiteral("abc")}})->pageSize, 20);

    ChatMessagesFirstPageSnapshot cached = *messages;
    // Starts as an exact copy, so the cursor changed below is the only difference the fingerprint
    // can notice.
    ChatMessagesFirstPageSnapshot fresh = cached;
    EXPECT_TRUE(chatMessagesFingerprintEquals(cached, fresh));
    fresh.nextCursor = QStringLiteral("d");
    EXPECT_FALSE(chatMessagesFingerprintEquals(cached, fresh));
    // An absent cached page never counts as equal to this fresh one.
    EXPECT_FALSE(chatMessagesFingerprintEquals(std::nullopt, fresh));

    // An empty map still gives a snapshot, with the page number starting at 1.
    const auto list = ConversationFirstPageSnapshot::fromJson(QCborMap{});
    EXPECT_EQ(list->pageId, 1);
    Conversation a;
    a.conversationId = QStringLiteral("a");
    Conversation b;
    b.conversationId = QStringLiteral("b");
    // The same conversations in another order count as a change.
    EXPECT_FALSE(conversationListFingerprintEquals({a, b}, {b, a}));
    EXPECT_TRUE(conversationListFingerprintEquals({a, b}, {a, b}));
}

TEST(ChatCachedPages, AStoredPageRoundTripsAndReadsOldestFirst)
{
    ChatMessagesFirstPageSnapshot snapshot;
    // The entries are stored newest first. The third has a number as its id and cannot be read as
    // a message; the second lacks a role and is still accepted.
    const json::WireDocument entries = json::WireDocument::fromCbor(
        QCborArray{QCborMap{{QStringLiteral("messageId"), QStringLiteral("m2")}, {QStringLiteral("role"), QStringLiteral("assistant")}},
                   QCborMap{{QStringLiteral("messageId"), QStringLiteral("m1")}}, QCborMap{{QStringLiteral("messageId"), 5}}});
    for (const json::WireValue entry : entries.value().elements())
        snapshot.rawPageContent.append(entries.with(entry));
    snapshot.model = QStringLiteral("m");
    const auto back = ChatMessagesFirstPageSnapshot::fromJson(snapshot.toJson());
    ASSERT_TRUE(back.has_value());
    // Compared before conversion, so this covers the raw entries, including the unreadable one.
    EXPECT_TRUE(chatMessagesFingerprintEquals(snapshot, *back));
    const MessagePage page = back->toMessagePage(QDateTime::currentDateTime());
    // The unreadable entry is left out; the others run oldest first.
    ASSERT_EQ(page.messages.size(), 2);
    EXPECT_EQ(page.messages[0].id, "m1");
    EXPECT_EQ(page.messages[1].role, MessageRole::assistant);
    // No cursor was stored, so the page reports nothing further to load.
    EXPECT_FALSE(page.hasMore());
}
