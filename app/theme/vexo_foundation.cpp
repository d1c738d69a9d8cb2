/*
 * Holds the lookup tables behind the foundation numbers and blends two foundations into one. The
 * metric macro from the header is expanded twice here, once into member pointers and once into key
 * strings, so a position means the same metric in both lists. lerp walks those positions through
 * valueAt and setValueAt, while shape, spacing and geometry search a separate table of roles that
 * points at the same members. The tables are function-local statics, built on first use and
 * unchanged afterwards.
 */
#include "theme/vexo_foundation.h"

#include <QHash>

#include <cmath>

namespace vexo {

namespace {

enum class RoleGroup { shape, spacing, geometry };

// Ties a role to the member that holds its live number. value repeats the default given in
// VEXO_FOUNDATION_METRICS, so a changed default has to be changed in both places.
struct RoleRow
{
    RoleGroup group;
    const char *key;
    const char *label;
    double value;
    // A list, since one role can cover several older names; a name can also recur, as
    // "radius.card" does for the card container and the media thumbnail.
    QStringList older;
    double VexoFoundation::*number;
};

const QList<RoleRow> &roleRows()
{
    using F = VexoFoundation;
    using S = QStringList;
    // Row order is the order roles() returns. safeBottom, the strokes and the icon sizes have no
    // row, so no role key reaches them.
    static const QList<RoleRow> rows = {
        {RoleGroup::shape, "shape.control.default", "默认控件圆角", 12, S{"radius.control"}, &F::shapeControlDefault},
        {RoleGroup::shape, "shape.reset.square", "直角重置", 0, S{"radius.none"}, &F::shapeSquare},
        {RoleGroup::shape, "shape.detail.compact", "紧凑细节圆角", 4, S{"radius.xs"}, &F::shapeDetail},
        {RoleGroup::shape, "shape.container.card", "卡片容器", 12, S{"radius.card"}, &F::shapeContainerCard},
        {RoleGroup::shape, "shape.container.compact", "紧凑容器", 8, S{"radius.sm"}, &F::shapeContainerCompact},
        {RoleGroup::shape, "shape.container.section", "分区容器", 24, S{"radius.sheet"}, &F::shapeContainerSection},
        {RoleGroup::shape, "shape.overlay.dialog", "浮层对话框", 12, S{"radius.panel"}, &F::shapeOverlayDialog},
        {RoleGroup::shape, "shape.media.thumbnail", "媒体缩略图", 12, S{"radius.card"}, &F::shapeMediaThumbnail},
        {RoleGroup::shape, "shape.identity.avatar", "身份头像", 9999, S{"radius.full"}, &F::shapeIdentityAvatar},
        {RoleGroup::shape, "shape.special.status-pill", "状态胶囊", 9999, S{"radius.full"}, &F::shapeStatusPill},
        {RoleGroup::spacing, "space.inset.control", "控件内边距", 12, S{"space.sm", "space.lg", "space.xl"},
         &F::spaceInsetControl},
        {RoleGroup::spacing, "space.inset.card", "卡片内边距", 16, S{"space.lg", "space.xl", "space.2xl"},
         &F::spaceInsetCard},
        {RoleGroup::spacing, "space.inline.tight", "紧密横向关系", 4, S{"space.xxs"}, &F::spaceInlineTight},
        {RoleGroup::spacing, "space.stack.related", "相关内容纵距", 8, S{"space.xxs", "space.sm", "space.lg"},
         &F::spaceStackRelated},
        {RoleGroup::spacing, "space.group.default", "同组项目间距", 16, S{"space.lg", "space.xl", "space.2xl"},
         &F::spaceGroupDefault},
        {RoleGroup::spacing, "space.section.default", "章节间距", 24, S{"space.2xl", "space.3xl", "space.4xl"},
         &F::spaceSectionDefault},
        {RoleGroup::spacing, "space.page.gutter", "页面边距", 20, S{"space.lg", "space.2xl", "space.4xl"},
         &F::spacePageGutter},
        {RoleGroup::spacing, "space.overlay.inset", "浮层内边距", 24, S{"space.2xl", "space.3xl", "space.4xl"},
         &F::spaceOverlayInset},
        {RoleGroup::spacing, "space.reset.none", "无间距重置", 0, S{"space.none"}, &F::spaceNone},
        {RoleGroup::spacing, "space.section.spacious", "宽松章节间距", 32, S{"space.4xl"}, &F::spaceSectionSpacious},
        {RoleGroup::spacing, "space.region.default", "区域间距", 48, S{"space.5xl", "space.6xl"},
         &F::spaceRegionDefault},
        {RoleGroup::spacing, "space.hero.default", "主视觉间距", 64, S{"space.7xl"}, &F::spaceHeroDefault},
        {RoleGroup::geometry, "geometry.interaction.minimum-target", "最小触控目标", 44, S{"size.touchTarget"},
         &F::geometryMinimumTarget},
        {RoleGroup::geometry, "geometry.control.compact", "紧凑控件高", 32, S{"size.controlCompact"},
         &F::geometryControlCompact},
        {RoleGroup::geometry, "geometry.navigation.shell", "壳层导航高", 68, S{"size.navCompact"},
         &F::geometryNavigationShell},
        {RoleGroup::geometry, "geometry.navigation.relaxed", "舒展导航高", 82, S{"size.navRelaxed"},
         &F::geometryNavigationRelaxed},
        {RoleGroup::geometry, "geometry.navigation.minimal", "极简导航高", 48, S{"size.navMinimal"},
         &F::geometryNavigationMinimal},
        {RoleGroup::geometry, "geometry.content.workspace", "工作区内容宽", 1280, S{"size.contentMax"},
         &F::geometryContentWorkspace},
    };
    return rows;
}

// Group and key must both match: "space.inset.card" asked for under shape gives 0. That 0 cannot
// be told from a real one, such as the default of "shape.reset.square".
double roleValue(RoleGroup group, const QString &key, const VexoFoundation &f)
{
    for (const RoleRow &row : roleRows()) {
        if (row.group == group && key == QLatin1String(row.key))
            return f.*(row.number);
    }
    return 0;
}

using MetricMember = double VexoFoundation::*;

const QList<MetricMember> &metricMembers()
{
    // Expands the same macro as keys(), which keeps index i on the same metric in both lists.
    static const QList<MetricMember> list = {
#define VEXO_X(group, name, Name, value) &VexoFoundation::group##Name,
        VEXO_FOUNDATION_METRICS(VEXO_X)
#undef VEXO_X
    };
    return list;
}

} // namespace

VexoFoundation VexoFoundation::fallback(VexoThemeStyle style, VexoBrightness brightness)
{
    // The numbers come from the member defaults and are the same for each style and brightness;
    // the two arguments are only recorded.
    VexoFoundation f;
    f.style = style;
    f.brightness = brightness;
    return f;
}

VexoFoundation VexoFoundation::lerp(const VexoFoundation *other, double t) const
{
    if (!other)
        return *this;
    // Style and brightness cannot be blended, so they come from the nearer end, with 0.5 going to
    // other. The negated test also sends a NaN t to other.
    VexoFoundation out = !(t < 0.5) ? *other : *this;
    for (int i = 0; i < kVexoFoundationMetricCount; ++i) {
        const double a = valueAt(i);
        const double b = other->valueAt(i);
        // t is not clamped: 12 towards 24 gives 15 at 0.25 and 27 at 1.25.
        out.setValueAt(i, a + (b - a) * t);
    }
    return out;
}

const QStringList &VexoFoundation::keys()
{
    static const QStringList list = {
#define VEXO_X(group, name, Name, value) QStringLiteral(#group "." #name),
        VEXO_FOUNDATION_METRICS(VEXO_X)
#undef VEXO_X
    };
    return list;
}

double VexoFoundation::valueAt(int index) const { return this->*(metricMembers().at(index)); }
void VexoFoundation::setValueAt(int index, double value) { this->*(metricMembers().at(index)) = value; }

const QList<VexoFoundationRole> &VexoFoundationRoleValues::roles()
{
    // Converts the rows once; labels go through UTF-8 because they are Chinese text, while the
    // keys are plain ASCII.
    static const QList<VexoFoundationRole> list = [] {
        QList<VexoFoundationRole> out;
        for (const RoleRow &row : roleRows())
            out.append({QString::fromLatin1(row.key), QString::fromUtf8(row.label), row.value, row.older});
        return out;
    }();
    return list;
}

double VexoFoundationRoleValues::shape(const QString &key, const VexoFoundation &f)
{
    return roleValue(RoleGroup::shape, key, f);
}

double VexoFoundationRoleValues::spacing(const QString &key, const VexoFoundation &f)
{
    return roleValue(RoleGroup::spacing, key, f);
}

double VexoFoundationRoleValues::geometry(const QString &key, const VexoFoundation &f)
{
    return roleValue(RoleGroup::geometry, key, f);
}

QString VexoFoundationRoleValues::metaLabel(const QString &label, double value)
{
    // A whole 12 prints as "12" through the integer branch, and 12.5 as "12.5".
    const bool whole = std::floor(value) == value;
    const QString number = whole ? QString::number(qint64(value)) : QString::number(value, 'f', 1);
    return label + QStringLiteral(" · ") + number + QStringLiteral("px");
}

} // namespace vexo
