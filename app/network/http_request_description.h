#pragma once

#include "network/http_types.h"

#include <QJsonValue>
#include <QUrl>

namespace vexo {

// One request as it passes the interceptors: they may change its headers and flags.
struct HttpRequestDescription
{
    QString path; // a path below the base URL, or an absolute URL
    HttpMethod method = HttpMethod::get;
    HttpOptions options;
    // Objects, arrays, numbers and booleans go out as JSON (objects and arrays marked as such); a
    // text goes out as it is.
    std::optional<QJsonValue> data;
    // When set the request goes out as multipart/form-data and data is not sent.
    std::optional<HttpMultipartForm> form;
    HttpQuery query;
    CancelTokenPtr cancelToken;
    QUrl url; // resolved from the path and query before the interceptors run
};

} // namespace vexo
