#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vexo::gateway {

// One part of a received multipart/form-data body.
struct ReceivedFormPart
{
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// The parts of a multipart/form-data body, read with GMime; none when the content type names no
// multipart form or the body does not parse as one.
[[nodiscard]] std::optional<QList<ReceivedFormPart>> readMultipartForm(const QByteArray &contentType,
                                                                        const QByteArray &body);

// The first part of that name; none when absent.
[[nodiscard]] std::optional<ReceivedFormPart> formPart(const QList<ReceivedFormPart> &parts, const QString &name);

} // namespace vexo::gateway
