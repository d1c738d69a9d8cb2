#pragma once

#include <QString>

namespace vexo {

// What a client is built from. Every config the app creates uses 30 s for all three time-outs.
struct HttpConfig
{
    static constexpr int kDefaultTimeoutMs = 30000;

    QString baseUrl;
    int connectTimeoutMs = kDefaultTimeoutMs;
    int sendTimeoutMs = kDefaultTimeoutMs;
    int receiveTimeoutMs = kDefaultTimeoutMs;
};

} // namespace vexo
