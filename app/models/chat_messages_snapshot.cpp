/*
 * Converts one page of messages between its stored CBOR map, the wire entries held in memory and
 * the list of parsed messages. fromJson and toJson use the same four keys, so a key changed in one
 * must change in the other. Entries stay unparsed until toMessagePage, which is where unreadable
 * ones are found.
 */
#include "models/chat_messages_snapshot.h"

#include "common/json_lenient_whole.h"
#include "common/json_read.h"
#include "utils/list_fingerprint.h"

#include <QCborArray>
#include <QDebug>

namespace vexo {

// A missing or non-array rawPageContent still yields a snapshot with no entries, so a returned
// value doesn't prove that messages were found.
std::optional<ChatMessagesFirstPageSnapshot> ChatMessagesFirstPageSnapshot::fromJson(const QCborMap &json)
{
    ChatMessagesFirstPageSnapshot snapshot;
    if (const QCborValue entries = json.value(QLatin1String("rawPageContent")); entries.isArray()) {
        const json::WireDocument page = json::WireDocument::fromCbor(entries);
        for (const json::WireValue entry : page.value().elements()) {
            if (entry.isMap())
                snapshot.rawPageContent.append(page.with(entry));
        }
    }
    snapshot.pageSize = json::lenientWholeNumber(json.value(QLatin1String("pageSize")), kDefaultPageSize);
    snapshot.nextCursor = json::trimmedTextOrNone(json.value(QLatin1String("nextCursor")));
    snapshot.model = json::trimmedTextOrNone(json.value(QLatin1String("model")));
    return snapshot;
}

QCborMap ChatMessagesFirstPageSnapshot::toJson() const
{
    QCborArray entries;
    for (const json::WireDocument &entry : rawPageContent)
        entries.append(entry.value().toCbor());
    QCborMap json{{QStringLiteral("rawPageContent"), entries}, {QStringLiteral("pageSize"), pageSize}};
    if (nextCursor)
        json.insert(QStringLiteral("nextCursor"), *nextCursor);
    if (model)
        json.insert(QStringLiteral("model"), *model);
    return json;
}

MessagePage ChatMessagesFirstPageSnapshot::toMessagePage(const QDateTime &now) const
{
    MessagePage page;
    // Entries are held newest first and the page wants oldest first, hence the reverse walk: m3,
    // m2, m1 comes out as m1, m2, m3.
    for (auto it = rawPageContent.crbegin(); it != rawPageContent.crend(); ++it) {
        // The try sits inside the loop so that a throwing entry costs only itself.
        try {
            page.messages.append(ChatMessage::fromHistoryJson(it->value(), now));
        } catch (const std::exception &error) {
            qWarning().noquote() << "[Chat] cached message unreadable:" << error.what();
        }
    }
    page.nextCursor = nextCursor;
    page.model = model;
    return page;
}

bool chatMessagesFingerprintEquals(const std::optional<ChatMessagesFirstPageSnapshot> &a,
                                   const ChatMessagesFirstPageSnapshot &b)
{
    // An absent a differs even from an empty b. The equal sizes checked here keep index i valid in
    // both lists below.
    if (!a || a->nextCursor != b.nextCursor || a->model != b.model || a->pageSize != b.pageSize
        || a->rawPageContent.size() != b.rawPageContent.size())
        return false;
    for (qsizetype i = 0; i < b.rawPageContent.size(); ++i)
        if (!deepJsonEquals(a->rawPageContent[i].value(), b.rawPageContent[i].value()))
            return false;
    return true;
}

} // namespace vexo
