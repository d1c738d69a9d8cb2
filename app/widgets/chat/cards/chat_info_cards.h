#pragma once

#include "common/wire_tree.h"
#include "widgets/base/vexo_text.h"

#include <optional>

class QWidget;

namespace vexo {

struct PointsConsumptionCardData;

// The small display-only reply cards. Each returns a widget owned by parent.

// "本次任务消耗： 3": one caption line; nullptr when there is nothing to say.
[[nodiscard]] QWidget *createPointsConsumptionCard(const PointsConsumptionCardData &data, QWidget *parent);
// A recommended song: cover, label row, name, artist and reason. Plays nothing.
[[nodiscard]] QWidget *createMusicCard(const json::WireValue &data, QWidget *parent);
// Any other card: its name and its first three entries.
[[nodiscard]] QWidget *createGenericCard(const QString &name, const json::WireValue &data, QWidget *parent);

// A card's text in the catalogue's type roles; with maxLines, cut off with an ellipsis.
[[nodiscard]] VexoText *createChatCardText(const QString &text, VexoTextVariant variant, VexoTextWeight weight,
                                           QWidget *parent, VexoTextTone tone = VexoTextTone::primary,
                                           std::optional<int> maxLines = std::nullopt);

// A rounded cover picture of size px, showing the icon while it has no picture.
[[nodiscard]] QWidget *createChatCardCover(const QString &url, int size, const QString &placeholderIcon,
                                           int iconSize, QWidget *parent);

} // namespace vexo
