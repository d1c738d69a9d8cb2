#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <optional>

namespace vexo {

// Messages between the app and a helper process of its own over a pipe: each message is a
// QVariantMap written with QDataStream, framed as a byte array (its length, then its bytes).
namespace framed_messages {

// Larger frames break the stream: a picture of the largest diagram is far smaller.
inline constexpr qsizetype kMaxFrameBytes = 256 * 1024 * 1024;

// The bytes that carry message.
[[nodiscard]] QByteArray frame(const QVariantMap &message);

// Collects bytes as they arrive and hands out the whole messages among them.
class Reader
{
public:
    // Returns false once the stream is broken (a frame too large or one that does not decode);
    // nothing more is read after that.
    bool append(const QByteArray &bytes);
    // The next whole message, if one has arrived.
    [[nodiscard]] std::optional<QVariantMap> next();
    [[nodiscard]] bool broken() const { return m_broken; }

private:
    QByteArray m_pending;
    bool m_broken = false;
};

} // namespace framed_messages

} // namespace vexo
