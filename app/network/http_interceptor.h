#pragma once

#include "network/http_request_description.h"

#include <qcoro/qcorotask.h>

namespace vexo {

// One link of the client's chain. Requests pass the links in order; responses and errors too.
class HttpInterceptor
{
public:
    virtual ~HttpInterceptor() = default;
    // An error refuses the request: nothing is sent and the error reaches the caller.
    virtual QCoro::Task<std::optional<HttpError>> onRequest(HttpRequestDescription &request) = 0;
    // The same step taken at once when it needs no wait, which saves the request a coroutine per link:
    // true when it was taken (refused then holds its verdict), false to run onRequest instead.
    virtual bool onRequestNow(HttpRequestDescription &, std::optional<HttpError> &) { return false; }
    virtual void onResponse(const HttpRequestDescription &, const HttpResponse &) {}
    virtual void onError(const HttpRequestDescription &, const HttpError &) {}
};

} // namespace vexo
