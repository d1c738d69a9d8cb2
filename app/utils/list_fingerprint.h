#pragma once

#include "common/wire_tree.h"
#include "models/meeting_list_item.h"
#include "models/message_center_item.h"

#include <QCborValue>
#include <QList>

#include <optional>

namespace vexo {

// Cheap equality tests that decide whether a refreshed list must be redrawn.
[[nodiscard]] bool meetingListFingerprintEquals(const QList<MeetingListItem> &a, const QList<MeetingListItem> &b);
// True when the set of ids or any item's status / summaryStatus changed; order and titles do not count.
[[nodiscard]] bool processingQueueFingerprintChanged(const std::optional<QList<MeetingListItem>> &previous,
                                                     const QList<MeetingListItem> &next);
// Same object, or same length and equal ids, type, texts, times, related id and landing page at every
// position; "relatedTitle" is not compared.
[[nodiscard]] bool messageCenterListFingerprintEquals(const QList<MessageCenterItem> &a,
                                                      const QList<MessageCenterItem> &b);
// Deep equality of decoded JSON: arrays in order, objects by key set and values (key order never
// counts), numbers by value (1 equals 1.0).
[[nodiscard]] bool deepJsonEquals(const QCborValue &a, const QCborValue &b);
// The same rules on values of the light tree, so a kept answer is compared without Qt's containers.
[[nodiscard]] bool deepJsonEquals(const json::WireValue &a, const json::WireValue &b);

} // namespace vexo
