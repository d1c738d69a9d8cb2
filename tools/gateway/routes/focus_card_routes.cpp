/*
 * Settles a schedule card in a chat answer once the user confirms it. The handler checks the
 * request, finds the message and the card's content block, applies the chosen rows to the user's
 * calendar and then writes the new status back into the message. It joins two areas of state, the
 * chat and the calendar, and changes neither until the card has been found.
 */
#include "tools/gateway/calendar_state.h"
#include "tools/gateway/chat_state.h"
#include "tools/gateway/gateway_envelope.h"
#include "tools/gateway/gateway_request.h"
#include "tools/gateway/gateway_server.h"
#include "tools/gateway/gateway_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexo::gateway {

namespace {

// The user id follows this prefix and must be the session's own.
const QString kFocusCardPath = QStringLiteral("/quarnasst-focus/api/v1/focus/card/");

// Card status codes as the chat's schedule cards carry them.
constexpr int kCardCreated = 2;
constexpr int kCardUpdated = 3;
constexpr int kCardCompleted = 4;

// Reads a list of ids as text whether the client sent strings or numbers: ["7", 42] gives "7" and
// "42". Empty strings are dropped, and a value that is not an array gives an empty list, which the
// handler refuses.
QStringList focusCardTexts(const QJsonValue &list)
{
    QStringList texts;
    for (const QJsonValue &value : list.toArray()) {
        const QString text = value.isString() ? value.toString() : QString::number(value.toInteger());
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts;
}

// Carries the confirmed rows out on the user's calendar: a creation adds them, a change puts the
// proposed times on the stored schedule, a deletion removes it.
void applyFocusCardRows(CalendarUserData &calendar, const QJsonArray &rows, const QStringList &ids, int entryType)
{
    for (const QJsonValue &value : rows) {
        QJsonObject row = value.toObject();
        // Going through a variant lets a numeric id and a text id compare equal, as in
        // focusCardTexts.
        const QString id = row.value(QStringLiteral("scheduleId")).toVariant().toString();
        // The card may propose more rows than the user ticked; the others are skipped.
        if (!ids.contains(id))
            continue;
        qsizetype index = -1;
        for (qsizetype i = 0; i < calendar.schedules.size(); ++i) {
            if (calendar.schedules[i].value(QStringLiteral("scheduleId")).toVariant().toString() == id)
                index = i;
        }
        // Type 2 is a deletion. A schedule that is already gone is passed over without an error.
        if (entryType == 2) {
            if (index >= 0)
                calendar.schedules.removeAt(index);
            continue;
        }
        // The id is stored as text and "isDaily" as a real boolean, false when absent, whatever
        // form the card used.
        row.insert(QStringLiteral("scheduleId"), id);
        row.insert(QStringLiteral("isDaily"), row.value(QStringLiteral("isDaily")).toBool());
        // Decided by whether the id is stored, not by the type: a creation confirmed twice
        // replaces its row and does not add a second, and a change to an unknown schedule adds it.
        // The replacement is whole, so fields the card lacks are not kept.
        if (index >= 0)
            calendar.schedules[index] = row;
        else
            calendar.schedules.append(row);
    }
}

} // namespace

// Confirming a chat answer's schedule card: the server makes the change the card proposes and
// stores the card's new status and selected ids with the message, so the message read again
// shows the card settled. Changes list the device-calendar events they touch: none here.
void register_focus_card_routes(GatewayServer &server)
{
    server.addPrefixRoute(
        GatewayServer::Method::Post, kFocusCardPath,
        [&server](const GatewayRequest &request, QHttpServerResponder &&responder) {
            const std::optional<QString> user = requireSession(server, request, responder);
            if (!user)
                return;
            if (request.path().mid(kFocusCardPath.size()) != *user) {
                writeFailure(responder, QStringLiteral("FORBIDDEN"), QStringLiteral("user mismatch"));
                return;
            }
            const QJsonObject body = request.bodyObject();
            const QString messageId = body.value(QStringLiteral("messageId")).toString();
            const QString contentId = body.value(QStringLiteral("contentId")).toString();
            const QStringList ids = focusCardTexts(body.value(QStringLiteral("idList")));
            const QStringList ruleIds = focusCardTexts(body.value(QStringLiteral("ruleIdList")));
            const QJsonValue enterType = body.value(QStringLiteral("enterType"));
            // The number test on "enterType" is needed because a missing or text value would read
            // as 0, which is a creation.
            if (body.value(QStringLiteral("conversationId")).toString().isEmpty() || messageId.isEmpty() ||
                contentId.isEmpty() || ids.isEmpty() || ruleIds.isEmpty() || !enterType.isDouble() ||
                enterType.toInt() < 0 || enterType.toInt() > 2) {
                writeFailure(responder, QStringLiteral("PARAM_INVALID"), QStringLiteral("参数不完整"));
                return;
            }
            ChatState &chat = server.areaState<ChatState>();
            const auto found = chat.findMessage(*user, messageId);
            if (!found) {
                writeFailure(responder, QStringLiteral("MESSAGE_NOT_FOUND"), QStringLiteral("message not found"));
                return;
            }
            // A reference into the stored conversation, so the insert further down changes the
            // message itself.
            QJsonObject &message = found->first->messages[found->second];
            QJsonArray blocks = message.value(QStringLiteral("contentJson")).toArray();
            for (qsizetype i = 0; i < blocks.size(); ++i) {
                QJsonObject block = blocks[i].toObject();
                if (block.value(QStringLiteral("contentId")).toString() != contentId)
                    continue;
                // The card is JSON held as a string inside the block, so it is parsed here and
                // turned back into text after the change.
                QJsonObject card = QJsonDocument::fromJson(block.value(QStringLiteral("text")).toString().toUtf8()).object();
                QJsonObject data = card.value(QStringLiteral("data")).toObject();
                const int type = enterType.toInt();
                applyFocusCardRows(server.areaState<CalendarState>().of(*user, server.isSeeded()),
                                   data.value(QStringLiteral("scheduleList")).toArray(), ids, type);
                // Type 0 gives status 2, type 1 gives 3 and type 2 gives 4.
                const int status = type == 1 ? kCardUpdated : type == 2 ? kCardCompleted : kCardCreated;
                data.insert(QStringLiteral("status"), status);
                card.insert(QStringLiteral("data"), data);
                // Each level taken out above is a copy, so the change is put back from the inside
                // out: data into card, card into block, block into blocks, blocks into message.
                // Leaving out one step would lose the new status.
                block.insert(QStringLiteral("text"), QString::fromUtf8(QJsonDocument(card).toJson(QJsonDocument::Compact)));
                // Repeats the status outside the card's text, together with the chosen ids. It
                // replaces any "extra" the block had.
                block.insert(QStringLiteral("extra"), QJsonObject{{"status", status}, {"selectIdList", QJsonArray::fromStringList(ids)}});
                blocks[i] = block;
                message.insert(QStringLiteral("contentJson"), blocks);
                writeOk(responder, QJsonObject{{"updateCalendarList", QJsonArray()}, {"deleteCalendarList", QJsonArray()}});
                return;
            }
            // Reached when no block has this content id; the calendar and the message are
            // unchanged.
            writeFailure(responder, QStringLiteral("CARD_NOT_FOUND"), QStringLiteral("卡片不存在"));
        });
}

} // namespace vexo::gateway
