/*
 * Keeps the theme's design numbers in one flat struct and offers them by member, by position and
 * by role key. VEXO_FOUNDATION_METRICS is the list from which the members, the package keys and
 * the position table are generated, so its row order fixes the indexes. The view structs each
 * carry a copy of a foundation and expose one group of it under shorter names. The role types add
 * a second vocabulary on top, in which a role key leads to one member of the foundation passed in.
 */
#pragma once

#include "theme/design_style/vexo_design_style_id.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vexo {

// X(group, Group, name, Name, value): every metric with its group word and built-in value.
#define VEXO_FOUNDATION_METRICS(X)                                                                                     \
    X(shape, square, Square, 0)                                                                                        \
    X(shape, detail, Detail, 4)                                                                                        \
    X(shape, controlDefault, ControlDefault, 12)                                                                       \
    X(shape, containerCard, ContainerCard, 12)                                                                         \
    X(shape, containerCompact, ContainerCompact, 8)                                                                    \
    X(shape, containerSection, ContainerSection, 24)                                                                   \
    X(shape, overlayDialog, OverlayDialog, 12)                                                                         \
    X(shape, mediaThumbnail, MediaThumbnail, 12)                                                                       \
    X(shape, identityAvatar, IdentityAvatar, 9999)                                                                     \
    X(shape, statusPill, StatusPill, 9999)                                                                             \
    X(space, none, None, 0)                                                                                            \
    X(space, insetControl, InsetControl, 12)                                                                           \
    X(space, insetCard, InsetCard, 16)                                                                                 \
    X(space, inlineTight, InlineTight, 4)                                                                              \
    X(space, stackRelated, StackRelated, 8)                                                                            \
    X(space, groupDefault, GroupDefault, 16)                                                                           \
    X(space, sectionDefault, SectionDefault, 24)                                                                       \
    X(space, sectionSpacious, SectionSpacious, 32)                                                                     \
    X(space, regionDefault, RegionDefault, 48)                                                                         \
    X(space, heroDefault, HeroDefault, 64)                                                                             \
    X(space, pageGutter, PageGutter, 20)                                                                               \
    X(space, overlayInset, OverlayInset, 24)                                                                           \
    X(geometry, minimumTarget, MinimumTarget, 44)                                                                      \
    X(geometry, controlCompact, ControlCompact, 32)                                                                    \
    X(geometry, navigationShell, NavigationShell, 68)                                                                  \
    X(geometry, navigationRelaxed, NavigationRelaxed, 82)                                                              \
    X(geometry, navigationMinimal, NavigationMinimal, 48)                                                              \
    X(geometry, safeBottom, SafeBottom, 24)                                                                            \
    X(geometry, contentWorkspace, ContentWorkspace, 1280)                                                              \
    X(stroke, none, None, 0)                                                                                           \
    X(stroke, dividerSubtle, DividerSubtle, 1)                                                                         \
    X(stroke, boundaryDefault, BoundaryDefault, 1)                                                                     \
    X(stroke, selectionEmphasis, SelectionEmphasis, 1)                                                                 \
    X(stroke, guideEmphasis, GuideEmphasis, 3)                                                                         \
    X(stroke, focusRing, FocusRing, 3)                                                                                 \
    X(icon, accessory, Accessory, 12)                                                                                  \
    X(icon, inline, Inline, 16)                                                                                        \
    X(icon, control, Control, 20)                                                                                      \
    X(icon, prominent, Prominent, 24)

// Must equal the number of rows above: 10 shape, 12 space, 7 geometry, 6 stroke and 4 icon. lerp
// loops up to it, so too small a count leaves the last metrics unblended and too large a one runs
// past the member table. A new row means raising it by hand.
inline constexpr int kVexoFoundationMetricCount = 39;

// All radii, spacings, sizes, strokes and icon sizes of one style and brightness; immutable.
struct VexoFoundation
{
    // With the defaults here and below, a default-constructed foundation equals fallback() called
    // without arguments.
    VexoThemeStyle style = VexoThemeStyle::classic;
    VexoBrightness brightness = VexoBrightness::light;
// The row for insetCard becomes "double spaceInsetCard = 16;". Rows carry the name in two
// spellings because the preprocessor cannot capitalise: the lower-case one makes the key, the
// capitalised one the member. That is also why the icon row may use the keyword "inline", which is
// only ever turned into a string.
#define VEXO_X(group, name, Name, value) double group##Name = value;
    VEXO_FOUNDATION_METRICS(VEXO_X)
#undef VEXO_X

    [[nodiscard]] static VexoFoundation fallback(VexoThemeStyle style = VexoThemeStyle::classic,
                                                 VexoBrightness brightness = VexoBrightness::light);
    // Blends each number from this foundation (t = 0) towards other (t = 1) and returns a new one;
    // both inputs stay as they are. A null other returns a copy of this one.
    [[nodiscard]] VexoFoundation lerp(const VexoFoundation *other, double t) const;

    // Package keys ("space.insetCard") in table order, and access by position for walking them.
    [[nodiscard]] static const QStringList &keys();
    // index runs from 0 to kVexoFoundationMetricCount - 1 in macro order: 0 is shape.square, 10 is
    // space.none and 38 is icon.prominent. There is no fallback for an index outside that range.
    [[nodiscard]] double valueAt(int index) const;
    // Writes in place, so use it on a copy that is still being built, as lerp does, rather than on
    // a foundation others already read.
    void setValueAt(int index, double value);

    // Compares style and brightness as well as the numbers, and the numbers exactly. Two fallbacks
    // that differ only in brightness are therefore unequal, though their metrics match.
    bool operator==(const VexoFoundation &) const = default;
};

// Read-only views by group, made afresh by each context getter.
struct VexoShapeMetrics
{
    // A full copy, not a reference: the view stays valid after its source is gone, but does not
    // see later changes to it. The other views hold theirs in the same way.
    VexoFoundation f;

    [[nodiscard]] double square() const { return f.shapeSquare; }
    [[nodiscard]] double detail() const { return f.shapeDetail; }
    [[nodiscard]] double controlDefault() const { return f.shapeControlDefault; }
    [[nodiscard]] double containerCard() const { return f.shapeContainerCard; }
    [[nodiscard]] double containerCompact() const { return f.shapeContainerCompact; }
    [[nodiscard]] double containerSection() const { return f.shapeContainerSection; }
    [[nodiscard]] double overlayDialog() const { return f.shapeOverlayDialog; }
    [[nodiscard]] double mediaThumbnail() const { return f.shapeMediaThumbnail; }
    [[nodiscard]] double identityAvatar() const { return f.shapeIdentityAvatar; }
    [[nodiscard]] double statusPill() const { return f.shapeStatusPill; }
};

// Getter names drop the group word, so none() here reads spaceNone, while none() of the stroke
// view reads strokeNone.
struct VexoSpaceMetrics
{
    VexoFoundation f;

    [[nodiscard]] double none() const { return f.spaceNone; }
    [[nodiscard]] double insetControl() const { return f.spaceInsetControl; }
    [[nodiscard]] double insetCard() const { return f.spaceInsetCard; }
    [[nodiscard]] double inlineTight() const { return f.spaceInlineTight; }
    [[nodiscard]] double stackRelated() const { return f.spaceStackRelated; }
    [[nodiscard]] double groupDefault() const { return f.spaceGroupDefault; }
    [[nodiscard]] double sectionDefault() const { return f.spaceSectionDefault; }
    [[nodiscard]] double sectionSpacious() const { return f.spaceSectionSpacious; }
    [[nodiscard]] double regionDefault() const { return f.spaceRegionDefault; }
    [[nodiscard]] double heroDefault() const { return f.spaceHeroDefault; }
    [[nodiscard]] double pageGutter() const { return f.spacePageGutter; }
    [[nodiscard]] double overlayInset() const { return f.spaceOverlayInset; }
};

// The getters are written by hand, here as in the other views, so a metric added to the macro
// stays out of its view until a getter is added too.
struct VexoGeometryMetrics
{
    VexoFoundation f;

    [[nodiscard]] double minimumTarget() const { return f.geometryMinimumTarget; }
    [[nodiscard]] double controlCompact() const { return f.geometryControlCompact; }
    [[nodiscard]] double navigationShell() const { return f.geometryNavigationShell; }
    [[nodiscard]] double navigationRelaxed() const { return f.geometryNavigationRelaxed; }
    [[nodiscard]] double navigationMinimal() const { return f.geometryNavigationMinimal; }
    // Reachable through this view and by its package key "geometry.safeBottom", but not by a role
    // key, as the role table has no row for it.
    [[nodiscard]] double safeBottom() const { return f.geometrySafeBottom; }
    [[nodiscard]] double contentWorkspace() const { return f.geometryContentWorkspace; }
};

struct VexoStrokeMetrics
{
    VexoFoundation f;

    [[nodiscard]] double none() const { return f.strokeNone; }
    [[nodiscard]] double dividerSubtle() const { return f.strokeDividerSubtle; }
    [[nodiscard]] double boundaryDefault() const { return f.strokeBoundaryDefault; }
    [[nodiscard]] double selectionEmphasis() const { return f.strokeSelectionEmphasis; }
    [[nodiscard]] double guideEmphasis() const { return f.strokeGuideEmphasis; }
    [[nodiscard]] double focusRing() const { return f.strokeFocusRing; }
};

// Like strokes, icon sizes have no role group; they are read through this view, the members or the
// positions.
struct VexoIconMetrics
{
    VexoFoundation f;

    [[nodiscard]] double accessory() const { return f.iconAccessory; }
    // Not named after its metric, because "inline" is a reserved word; the package key is still
    // "icon.inline".
    [[nodiscard]] double inlineSize() const { return f.iconInline; }
    [[nodiscard]] double control() const { return f.iconControl; }
    [[nodiscard]] double prominent() const { return f.iconProminent; }
};

// The role vocabulary the developer gallery shows.
struct VexoFoundationRole
{
    // Dotted role key such as "space.inset.card". It differs from the package key of the same
    // metric, "space.insetCard", and the two do not work in place of each other.
    QString key;
    QString label;
    // The built-in number from the role table. It does not follow a changed or blended foundation;
    // for the live number, pass the key to the lookup of its group.
    double value = 0;
    QStringList olderNames;
};

// Stateless: the lookups take the foundation as an argument, so the same role key can be read
// against several themes.
struct VexoFoundationRoleValues
{
    // Built once and shared, in the order shape, spacing, geometry. The reference stays valid
    // until static objects are destroyed at exit.
    [[nodiscard]] static const QList<VexoFoundationRole> &roles();
    // The foundation's number for a role key of the group; 0 for any other key.
    [[nodiscard]] static double shape(const QString &roleKey, const VexoFoundation &f);
    // The group is called spacing, yet its role keys begin with "space.".
    [[nodiscard]] static double spacing(const QString &roleKey, const VexoFoundation &f);
    [[nodiscard]] static double geometry(const QString &roleKey, const VexoFoundation &f);
    // "label · 12px"; one decimal for a number that is not whole.
    [[nodiscard]] static QString metaLabel(const QString &label, double value);
};

} // namespace vexo
