#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace vexo::gateway {

// A picture the store's image processing made from a stored object.
struct ProcessedImage
{
    QByteArray bytes;
    QByteArray contentType;
};

// Why a processing instruction was refused: HTTP status, store code and message.
struct ImageProcessRefusal
{
    int status = 400;
    QString code;
    QString message;
};

// Carries out an "x-oss-process" instruction on the stored bytes, as the store does for a GET:
// "image/resize,w_<px>" and/or ",h_<px>" scale the picture within those bounds keeping its
// proportions (never enlarging it), smoothly, and keep its format (PNG where that format cannot be
// written). Anything else, or bytes that are no picture, is refused.
[[nodiscard]] std::variant<ProcessedImage, ImageProcessRefusal> processStoredImage(const QByteArray &bytes,
                                                                                   const QString &instruction);

} // namespace vexo::gateway
