#pragma once

#include <QString>
#include <QUrl>

namespace vexo {

// A URL fit for a log line: scheme, host, port and path; the query and fragment (which carry phone
// numbers, codes and tokens) are never written.
[[nodiscard]] QString redactUrlForLog(const QUrl &url);
// A request path or URL text without its query.
[[nodiscard]] QString pathForLog(const QString &pathOrUrl);

} // namespace vexo
