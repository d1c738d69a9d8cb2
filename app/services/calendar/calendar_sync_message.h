#pragma once

#include <QString>

namespace vexo {

class S;

// The calendar sync layer reports outcomes as codes ("__unbind_success__", ...) or passes the
// server's own text on. This gives the catalogue text for a code, or for the Chinese text earlier
// versions stored or the server sent in its place; any other message comes back unchanged.
// Compared exactly: no trimming, no case folding.
[[nodiscard]] QString localizeCalendarSyncMessage(const S &texts, const QString &message);

} // namespace vexo
