#pragma once

#include "services/chat/chat_session_host.h"

namespace vexo::test {

// A chat reader that only counts the stops it is asked for.
class CountingChatReader : public ChatReadAloud
{
public:
    [[nodiscard]] std::optional<QString> readingMessageId() const override { return std::nullopt; }
    QCoro::Task<void> stop() override
    {
        ++stops;
        co_return;
    }
    int stops = 0;
};

} // namespace vexo::test
