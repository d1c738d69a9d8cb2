#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace vexo::test {

// The entries of the zip archive at path, by their names inside it; empty when it cannot be opened.
[[nodiscard]] QMap<QString, QByteArray> zipEntries(const QString &path);

} // namespace vexo::test
