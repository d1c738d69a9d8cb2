#pragma once

#include "models/message_center_item.h"
#include "network/http_types.h"

#include <QCborMap>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

class HttpManager;

// One page of the message list as the server answers it.
struct MessageCenterListPage
{
    QList<MessageCenterItem> items;
    int pageId = 1;
    int pageSize = 20;
    int totalCount = 0;

    // Reads {pageContent, pageId, pageSize, totalCount}; items without an id are dropped.
    [[nodiscard]] static MessageCenterListPage fromJson(const QCborMap &json);
    [[nodiscard]] static MessageCenterListPage fromJson(const json::WireValue &json);
    [[nodiscard]] QCborMap toJson() const;
};

// Why a message-center call failed: the server's code and message, or the HTTP client's error.
struct MessageCenterError
{
    QString resCode; // "NETWORK" for a transport failure, "EMPTY" for a success without content
    QString message;

    [[nodiscard]] QString describe() const;
};

struct MessageCenterListResult
{
    std::optional<MessageCenterListPage> page;
    std::optional<MessageCenterError> error;

    [[nodiscard]] bool ok() const { return page.has_value(); }
};

// A read, read-all or clear: success, or why not.
struct MessageCenterActionResult
{
    std::optional<MessageCenterError> error;

    [[nodiscard]] bool ok() const { return !error.has_value(); }
};

// The message-center calls of the management service. Every call answers a result and never
// fails. UI thread (the HTTP client's).
class MessageCenterService
{
public:
    static inline const QString kBasePath = QStringLiteral("/quarnasst-management/api/v0/message-center/");
    static constexpr int kPageSize = 20;

    explicit MessageCenterService(HttpManager &http) : m_http(http) {}

    // pageId counts from 1.
    QCoro::Task<MessageCenterListResult> list(QString userId, int pageId, int pageSize = kPageSize);
    QCoro::Task<MessageCenterActionResult> markRead(QString userId, QString messageId);
    QCoro::Task<MessageCenterActionResult> markAllRead(QString userId);
    QCoro::Task<MessageCenterActionResult> clear(QString userId);

    [[nodiscard]] static MessageCenterListResult readListAnswer(const HttpResult &answer);
    [[nodiscard]] static MessageCenterActionResult readActionAnswer(const HttpResult &answer);

private:
    QCoro::Task<HttpResult> post(QString name, QJsonObject body);
    QCoro::Task<MessageCenterActionResult> action(QString name, QJsonObject body);

    HttpManager &m_http;
};

} // namespace vexo
