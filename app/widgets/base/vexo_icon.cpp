/*
 * Paints a single icon from a pixmap, choosing its size, tint and mirroring at paint time. Size
 * and tint normally come from the icon itself first, then from the nearest ancestor that carries a
 * slot value, then from a default. Slot values are stored as dynamic properties on ordinary
 * widgets, so a plain container can act as a slot. The setters store a value and request a
 * repaint, and the next paint works out the result again.
 */
#include "widgets/base/vexo_icon.h"

#include "theme/vexo_icon_cache.h"
#include "theme/vexo_theme_scope.h"

#include <QEvent>
#include <QPainter>
#include <QSet>

#include <cmath>

namespace vexo {

namespace {

constexpr char kSlotSize[] = "vexoIconThemeSize";
constexpr char kSlotColor[] = "vexoIconThemeColor";
constexpr double kDefaultSize = 20;

// Names go through assetPath() because the lookups compare with the path an icon was given.
QSet<QString> pathSet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *n : names)
        set.insert(VexoIcons::assetPath(QString::fromLatin1(n)));
    return set;
}

} // namespace

bool VexoIcons::mirrorsInRtl(const QString &asset)
{
    static const QSet<QString> paths = pathSet({"back", "chevron-right", "send-left", "send-right", "sidebar-collapse",
                                                "editor-indent", "editor-outdent"});
    return paths.contains(asset);
}

bool VexoIcons::isBrandAsset(const QString &asset)
{
    static const QSet<QString> paths = pathSet(
        {"brand-alipay",          "brand-caldav",       "brand-dingtalk",      "brand-dropbox",
         "brand-exchange",        "brand-feishu",       "brand-figma",         "brand-github",
         "brand-gmail",           "brand-google",       "brand-google-calendar", "brand-google-contacts",
         "brand-google-docs",     "brand-google-drive", "brand-google-forms",  "brand-google-sheets",
         "brand-google-slides",   "brand-icloud-calendar", "brand-jira",       "brand-notion",
         "brand-outlook",         "brand-salesforce",   "brand-slack",         "brand-teams",
         "brand-wechat",          "brand-wecom",        "brand-zoom"});
    return paths.contains(asset);
}

// Setting an invalid variant removes a dynamic property, so a field left empty clears the slot's
// earlier value and lookups go on to the ancestors.
void VexoIconTheme::set(QWidget *slot, const VexoIconTheme &theme)
{
    slot->setProperty(kSlotSize, theme.size ? QVariant(*theme.size) : QVariant());
    slot->setProperty(kSlotColor, theme.color ? QVariant(theme.color->toQColor()) : QVariant());
    // Icons already inside re-read their slot.
    for (VexoIcon *icon : slot->findChildren<VexoIcon *>())
        icon->update();
}

// Walks up from the widget itself and fills size and colour separately, the nearest value winning
// for each. An inner slot with only size 16 inside an outer one with size 24 and red gives 16 and
// red.
VexoIconTheme VexoIconTheme::of(const QWidget *widget)
{
    VexoIconTheme theme;
    for (const QWidget *w = widget; w && (!theme.size || !theme.color); w = w->parentWidget()) {
        const QVariant size = w->property(kSlotSize);
        const QVariant color = w->property(kSlotColor);
        if (!theme.size && size.isValid())
            theme.size = size.toDouble();
        if (!theme.color && color.isValid()) {
            const QColor c = color.value<QColor>();
            theme.color = VexoColor{c.alphaF(), c.redF(), c.greenF(), c.blueF()};
        }
    }
    return theme;
}

VexoIcon::VexoIcon(QString asset, QWidget *parent) : QWidget(parent), m_asset(std::move(asset))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    VexoThemeScope::follow(this, [this] { update(); });
}

void VexoIcon::setSize(std::optional<double> size)
{
    m_size = size;
    // The size hint depends on the size, so layouts have to be told as well as the painter.
    updateGeometry();
    update();
}

void VexoIcon::setAsset(QString asset)
{
    if (asset == m_asset)
        return;
    m_asset = std::move(asset);
    update();
}

void VexoIcon::setColor(std::optional<VexoColor> color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void VexoIcon::setSemanticLabel(const QString &label) { setAccessibleName(label); }

void VexoIcon::setMatchTextDirection(std::optional<bool> match)
{
    m_matchTextDirection = match;
    update();
}

// The slot lookup starts at the parent, so slot properties set on the icon itself don't count.
double VexoIcon::effectiveSize() const
{
    if (m_size)
        return *m_size;
    return VexoIconTheme::of(parentWidget()).size.value_or(kDefaultSize);
}

std::optional<VexoColor> VexoIcon::effectiveTint() const
{
    // Brand assets are checked first, so even an explicitly set colour never tints them.
    if (VexoIcons::isBrandAsset(m_asset))
        return std::nullopt;
    if (m_color)
        return m_color;
    // Outside every slot the window theme's own icon theme applies: icons in textPrimary.
    // Without it a glyph kept the file's near-black stroke and vanished on a dark canvas.
    return VexoIconTheme::of(parentWidget()).color.value_or(vexo::vexo(this).textPrimary);
}

bool VexoIcon::isMirrored() const
{
    // An override replaces only the per-asset default; even true mirrors nothing in a
    // left-to-right layout.
    const bool mirrors = m_matchTextDirection.value_or(VexoIcons::mirrorsInRtl(m_asset));
    return mirrors && layoutDirection() == Qt::RightToLeft;
}

QPixmap vexoGlyphPixmap(const QWidget &widget, const QString &asset, double size, const std::optional<QColor> &tint,
                        bool mirrored)
{
    if (VexoThemeScope *scope = VexoThemeScope::of(&widget))
        return scope->iconCache().pixmap(asset, size, tint, widget.devicePixelRatioF(), mirrored);
    VexoIconCache local; // outside any window scope (tests, early start-up)
    return local.pixmap(asset, size, tint, widget.devicePixelRatioF(), mirrored);
}

void paintVexoGlyphCentred(QWidget &widget, const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return;
    QPainter p(&widget);
    // Centring uses the logical size: a 40 pixel pixmap at ratio 2 counts as 20, and in a 30 wide
    // widget it starts at 5.
    const QSizeF logical = pixmap.deviceIndependentSize();
    p.drawPixmap(QPointF((widget.width() - logical.width()) / 2, (widget.height() - logical.height()) / 2), pixmap);
}

QPixmap VexoIcon::renderedPixmap() const
{
    const auto tint = effectiveTint();
    return vexoGlyphPixmap(*this, m_asset, effectiveSize(), tint ? std::optional<QColor>(tint->toQColor()) : std::nullopt,
                           isMirrored());
}

QSize VexoIcon::sizeHint() const
{
    // Rounding up keeps a fractional size from being cut off: 17.5 asks for 18.
    const int s = int(std::ceil(effectiveSize()));
    return {s, s};
}

void VexoIcon::setTurns(double turns)
{
    if (m_turns == turns)
        return;
    m_turns = turns;
    update();
}

void VexoIcon::paintEvent(QPaintEvent *)
{
    if (m_turns == 0.0) {
        paintVexoGlyphCentred(*this, renderedPixmap());
        return;
    }
    const QPixmap pixmap = renderedPixmap();
    if (pixmap.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre before rotating, so the glyph turns about its middle; a
    // quarter turn, 0.25, becomes 90 degrees clockwise.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_turns * 360.0);
    const QSizeF logical = pixmap.deviceIndependentSize();
    p.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), pixmap);
}

void VexoIcon::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Mirroring depends on the layout direction, so a change of direction needs a repaint.
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}

} // namespace vexo
