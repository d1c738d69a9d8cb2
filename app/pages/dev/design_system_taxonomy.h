#pragma once

#include "generated/l10n.h"

#include <QString>

#include <array>
#include <span>

namespace vexo {

// The gallery's layers, in sidebar order.
enum class DsGroup { foundations, interaction, structure, capability, workflow };

// How far an inventory item is built; the order is its index.
enum class DsCoverage { ready, calibrating, planned };

// One entry of a category's inventory. Names and kinds are component identifiers and notes are the
// design team's own annotations, so they stand as written in every language.
struct DsInventoryItem
{
    const char *name;
    const char *kind;
    DsCoverage coverage;
    const char *note;
};

// A gallery category. Its visible texts come from the window's catalogue.
struct DsCategory
{
    const char *key;
    const char *number;
    DsGroup group;
    QString (S::*title)() const;
    QString (S::*subtitle)() const;
    QString (S::*description)() const;
    std::span<const DsInventoryItem> items;
};

inline constexpr std::array<DsGroup, 5> kDsGroups = {DsGroup::foundations, DsGroup::interaction, DsGroup::structure,
                                                    DsGroup::capability, DsGroup::workflow};

// The 25 categories in taxonomy order.
[[nodiscard]] std::span<const DsCategory> dsTaxonomy();
// The first category with exactly this key; the overview when none has it.
[[nodiscard]] const DsCategory &dsCategoryByKey(const QString &key);
[[nodiscard]] QString dsGroupLabel(DsGroup group, const S &s);
// The coverage's name in capitals (READY, CALIBRATING, PLANNED).
[[nodiscard]] QString dsCoverageName(DsCoverage coverage, const S &s);

struct DsCoverageCounts
{
    int ready = 0;
    int calibrating = 0;
    int planned = 0;
};
[[nodiscard]] DsCoverageCounts dsCoverageCounts(const DsCategory &category);

} // namespace vexo
