/*
 * Shows the design system gallery: a sidebar with category tiles, theme chips and a dark or light
 * switch, beside a scrolling section for the selected category. The page carries its own theme
 * scope, from which the widgets under it take their colours and spacing. A tile tap runs
 * selectCategory, which re-marks the sidebar and replaces only the section. A chip or mode change
 * runs applyTheme, which sets the theme first and then rebuilds both halves, because spacing is
 * read at build time. The selected key, style and brightness live in the page, so they outlast the
 * widgets that show them.
 */
#include "design_system_page.h"

#include "pages/dev/design_system_sections.h"
#include "pages/dev/design_system_taxonomy.h"
#include "pages/dev/design_system_wrap_layout.h"
#include "pages/settings/settings_appearance_panel.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

constexpr int kSidebarWidth = 280;
// Above this height the theme panel scrolls, which leaves the rest of the sidebar to the category
// list.
constexpr int kThemePanelMaxHeight = 320;
constexpr int kContentMaxWidth = 1280;

QString brightnessName(VexoBrightness b) { return b == VexoBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light"); }

// Wraps child in a frameless, vertical-only scroll area that takes ownership of it. The child is
// resized to the viewport's width; as the horizontal bar is off, content that cannot shrink that
// far is cut off at the side.
QScrollArea *scrollOf(QWidget *child, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    child->setAutoFillBackground(false);
    scroll->setWidget(child);
    return scroll;
}

// A category entry of the sidebar: number and title, filled when selected or hovered.
class NavTile : public VexoPressable
{
public:
    // Reads its spacing from parent, which must therefore already sit under the page. The tile
    // starts unmarked; refreshSelection sets the selected look once all tiles exist.
    NavTile(const DsCategory &category, const S &s, QWidget *parent) : VexoPressable(parent)
    {
        setObjectName(QStringLiteral("ds-nav-") + QLatin1String(category.key));
        setCursor(Qt::PointingHandCursor);
        const QString title = (s.*category.title)();
        setSemanticLabel(QString::fromLatin1(category.number) + QLatin1Char(' ') + title);
        setMinimumHeight(36);
        const VexoSpaceMetrics space = vexoSpace(parent);
        auto *l = new QHBoxLayout(this); // owned by this
        l->setContentsMargins(int(space.insetControl()), int(space.stackRelated()), int(space.insetControl()),
                              int(space.stackRelated()));
        l->setSpacing(int(space.stackRelated()));
        m_number = new VexoMonoLabel(QString::fromLatin1(category.number), VexoTextTone::tertiary, VexoTextWeight::medium,
                                     std::nullopt, this);
        l->addWidget(m_number, 0, Qt::AlignTop);
        m_title = new VexoText(title, {.variant = VexoTextVariant::caption, .maxLines = 2, .ellipsis = true}, this);
        m_title->setWordWrap(true);
        l->addWidget(m_title, 1);
    }

    // Selection shows in three places that have to change together: the fill painted below, the
    // number's tone and the title's weight.
    void setSelected(bool selected)
    {
        setSelectedState(selected);
        m_number->setOptions({.variant = m_number->options().variant,
                              .tone = selected ? VexoTextTone::accent : VexoTextTone::tertiary,
                              .weight = VexoTextWeight::medium});
        // A whole new options value is passed, so the line limit and ellipsis from the constructor
        // are repeated here; left out, they would fall back to their defaults.
        m_title->setOptions({.variant = VexoTextVariant::caption, .tone = VexoTextTone::primary,
                             .weight = selected ? VexoTextWeight::semibold : VexoTextWeight::regular, .maxLines = 2,
                             .ellipsis = true});
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Selected wins over hovered, so the current tile keeps its accent fill under the pointer.
        // A selected state that was never set counts as not selected.
        const VexoColors &c = vexo(this);
        const VexoColor fill = selectedState().value_or(false) ? c.actionAccentSoft
                               : hovered()                     ? c.backgroundSubtle
                                                               : c.backgroundTransparent;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill.toQColor());
        const double radius = vexoShape(this).containerCard();
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    VexoMonoLabel *m_number;
    VexoText *m_title;
};

// Fills itself with the theme's chrome colour.
class Chrome : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), vexo(this).backgroundChrome.toQColor()); }
};

} // namespace

// The scope is created before any child is built, because buildSidebar and rebuildContent read
// their spacing through it. The catalog is kept as a plain pointer and used again at each theme
// change, so it must outlive the page.
DesignSystemPage::DesignSystemPage(const VexoDesignStyleCatalog *catalog, QWidget *parent)
    : QWidget(parent), m_catalog(catalog),
      m_scope(new VexoThemeScope(this, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, catalog)))
{
    setObjectName(QStringLiteral("designSystemPage"));
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The two slot layouts stay for the life of the page; rebuilds only swap the widget inside
    // them, so sidebar, divider and content keep their order.
    m_sidebarSlot = new QVBoxLayout;
    m_sidebarSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_sidebarSlot);
    row->addWidget(new VexoDivider(Qt::Vertical, std::nullopt, this));
    m_contentSlot = new QVBoxLayout;
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_contentSlot, 1);
    buildSidebar();
    rebuildContent();
    // Labels take their wording when they are built, so the callback makes both halves again with
    // freshly read texts. Selection survives, as it is held in the page.
    followWindowTexts(this, [this] {
        buildSidebar();
        rebuildContent();
    });
}

// Joins the three choices that determine the section, ending in "-dark" or "-light". It names the
// content's scroll area, so the name tells which combination is on display.
QString DesignSystemPage::contentKey() const
{
    return m_selectedKey + QLatin1Char('-') + styleName(m_style) + QLatin1Char('-') + brightnessName(m_brightness);
}

// Null for an unknown key. A returned tile is good only until the next buildSidebar, which
// schedules it for deletion; the same goes for the chips of themeChip.
VexoPressable *DesignSystemPage::navTile(const QString &key) const { return m_tiles.value(key); }

VexoChip *DesignSystemPage::themeChip(VexoThemeStyle style) const { return m_chips.value(int(style)); }

void DesignSystemPage::selectCategory(const QString &key)
{
    // Tapping the current tile does nothing, so the section keeps its scroll position and state.
    if (key == m_selectedKey)
        return;
    // The key is stored first, since both calls below read it. The sidebar is not rebuilt, so the
    // tapped tile lives on and the list does not move.
    m_selectedKey = key;
    refreshSelection();
    rebuildContent();
}

void DesignSystemPage::selectStyle(VexoThemeStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    applyTheme();
}

void DesignSystemPage::selectBrightness(VexoBrightness brightness)
{
    // Choosing the mode already in use ends here. This also stops a loop should setValue in
    // refreshSelection call back, as it passes the stored brightness.
    if (brightness == m_brightness)
        return;
    m_brightness = brightness;
    applyTheme();
}

void DesignSystemPage::applyTheme()
{
    // Has to come before the rebuilds: they read spacing from the page's scope and would otherwise
    // pick up the previous style's values.
    m_scope->setTheme(VexoTheme::build(m_brightness, m_style, m_catalog));
    // The sidebar's spacing is the style's too; the list keeps its place.
    auto *list = m_sidebar ? m_sidebar->findChild<QScrollArea *>(QStringLiteral("ds-categories")) : nullptr;
    // Read before buildSidebar replaces the list; without a list the new one starts at the top.
    const int offset = list ? list->verticalScrollBar()->value() : 0;
    buildSidebar();
    if (auto *rebuilt = m_sidebar->findChild<QScrollArea *>(QStringLiteral("ds-categories"))) {
        // setValue clamps to the scroll bar's range, which depends on the list's size, so the list
        // is sized before the offset is put back. If the new style makes the list shorter, an
        // offset past its end stops at the maximum.
        rebuilt->widget()->adjustSize();
        rebuilt->verticalScrollBar()->setValue(offset);
    }
    rebuildContent();
}

void DesignSystemPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), vexoScaffoldCanvasColor(this).toQColor());
}

// Replaces the whole sidebar with one in the current theme and texts, then marks the current
// choices. The list's scroll position is not carried over here; applyTheme does that around the
// call.
void DesignSystemPage::buildSidebar()
{
    const S s = windowTexts(this);
    if (m_sidebar) {
        // This can run from a chip or the mode switch inside the old sidebar, so deletion waits
        // for the event loop and the handler can return. Hiding it at once keeps the old and new
        // sidebars from sharing the slot meanwhile.
        m_sidebar->hide();
        m_sidebar->deleteLater();
    }
    // The entries point into the sidebar just given up; cleared now, they cannot be reached by a
    // lookup or by refreshSelection after it is deleted.
    m_tiles.clear();
    m_chips.clear();
    const VexoSpaceMetrics space = vexoSpace(this);
    const int related = int(space.stackRelated());
    const int inset = int(space.insetControl());
    const int gutter = int(space.pageGutter());

    m_sidebar = new Chrome(this);
    m_sidebar->setObjectName(QStringLiteral("ds-sidebar"));
    m_sidebar->setFixedWidth(kSidebarWidth);
    auto *column = new QVBoxLayout(m_sidebar); // owned by the sidebar
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(gutter, gutter, gutter, inset);
    header->setSpacing(related);
    auto *mark = new QHBoxLayout;
    mark->setSpacing(related);
    // The page does not navigate itself; it only emits backRequested and leaves the rest to
    // whoever is connected.
    auto *back = new VexoIconButton(QStringLiteral("assets/icons/vexo/back.svg"), s.commonBack(), [this] { emit backRequested(); },
                                    VexoIconButton::Options{.size = VexoControlSize::sm}, m_sidebar);
    back->setObjectName(QStringLiteral("ds-back"));
    mark->addWidget(back);
    mark->addWidget(new VexoMonoLabel(s.devDsMark(), VexoTextTone::accent, VexoTextWeight::medium, std::nullopt, m_sidebar), 1);
    header->addLayout(mark);
    header->addWidget(new VexoText(s.devDsTitle(), {VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold},
                                   m_sidebar));
    auto *layers = new VexoText(s.devDsLayers(), {VexoTextVariant::caption, VexoTextTone::secondary}, m_sidebar);
    layers->setWordWrap(true);
    header->addWidget(layers);
    column->addLayout(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, m_sidebar));

    auto *list = new QWidget(m_sidebar);
    auto *entries = new QVBoxLayout(list); // owned by list
    entries->setContentsMargins(inset, inset, inset, inset);
    entries->setSpacing(0);
    // kDsGroups sets the order of the groups and the taxonomy the order within each. A group
    // without categories still gets its label, and a category whose group is not in kDsGroups gets
    // no tile.
    for (const DsGroup group : kDsGroups) {
        auto *label = new VexoMonoLabel(dsGroupLabel(group, s), VexoTextTone::tertiary, VexoTextWeight::medium, std::nullopt, list);
        label->setObjectName(QStringLiteral("ds-group"));
        label->setContentsMargins(related, related, related, int(space.inlineTight()));
        entries->addWidget(label);
        for (const DsCategory &category : dsTaxonomy()) {
            if (category.group != group)
                continue;
            auto *tile = new NavTile(category, s, list);
            const QString key = QLatin1String(category.key);
            // The key is captured by value, because the handler runs long after this loop's
            // variables are gone.
            tile->setOnTap([this, key] { selectCategory(key); });
            entries->addWidget(tile);
            entries->addSpacing(int(space.inlineTight()));
            m_tiles.insert(key, tile);
        }
        entries->addSpacing(related);
    }
    entries->addStretch(1);
    QScrollArea *listScroll = scrollOf(list, m_sidebar);
    listScroll->setObjectName(QStringLiteral("ds-categories"));
    // The stretch of 1 gives the list the height that header and theme panel leave over.
    column->addWidget(listScroll, 1);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, m_sidebar));

    auto *panel = new QWidget(m_sidebar);
    auto *themes = new QVBoxLayout(panel); // owned by panel
    themes->setContentsMargins(inset, inset, inset, inset);
    themes->setSpacing(related);
    themes->addWidget(new VexoSectionLabel(s.devDsThemeLabel(), space.none(), std::nullopt, panel));
    auto *chips = new QWidget(panel);
    auto *chipRow = new DsWrapLayout(related, related, chips); // owned by chips
    for (const VexoThemeStyle style : allVexoThemeStyles()) {
        auto *chip = new VexoChip(SettingsAppearancePanel::styleLabel(s, style), [this, style] { selectStyle(style); },
                                  VexoChip::Options{}, chips);
        chip->setObjectName(QStringLiteral("ds-theme-") + styleName(style));
        chipRow->addWidget(chip);
        // Stored under the style's integer value, the same conversion themeChip and
        // refreshSelection use to find the chip again.
        m_chips.insert(int(style), chip);
    }
    themes->addWidget(chips);
    themes->addWidget(new VexoSectionLabel(s.devDsModeLabel(), space.stackRelated(), std::nullopt, panel));
    // Each segment's id is the integer of its brightness, so the handler can cast the chosen value
    // straight back to the enum.
    m_mode = new VexoSegmentedControl(QList<VexoSegmentedControl::Segment>{{int(VexoBrightness::dark), s.settingsAppearanceDark()},
                                                                          {int(VexoBrightness::light), s.settingsAppearanceLight()}},
                                      QVariant(int(m_brightness)), VexoSegmentedSize::compact,
                                      [this](const QVariant &v) { selectBrightness(static_cast<VexoBrightness>(v.toInt())); },
                                      panel);
    m_mode->setObjectName(QStringLiteral("ds-mode"));
    themes->addWidget(m_mode, 0, Qt::AlignLeading);
    QScrollArea *panelScroll = scrollOf(panel, m_sidebar);
    panelScroll->setObjectName(QStringLiteral("ds-theme-panel"));
    panelScroll->setMaximumHeight(kThemePanelMaxHeight);
    // Short panels are shown whole and tall ones scroll: a hint of 250 gives a minimum of 250,
    // while a hint of 410 gives 320, which equals the maximum and fixes the height. The hint is
    // read last, when all chips and the switch are in place.
    panelScroll->setMinimumHeight(std::min(kThemePanelMaxHeight, panel->sizeHint().height()));
    column->addWidget(panelScroll);

    m_sidebarSlot->addWidget(m_sidebar);
    // New tiles and chips carry no selection yet, so the stored choices are applied before the
    // sidebar is first painted.
    refreshSelection();
}

// Brings the marks in line with the page's stored choices. It is cheap enough for a plain category
// change, as it alters existing widgets and builds none.
void DesignSystemPage::refreshSelection()
{
    // The cast holds because buildSidebar fills m_tiles with NavTile objects; an entry of another
    // type would break it.
    for (auto it = m_tiles.begin(); it != m_tiles.end(); ++it)
        static_cast<NavTile *>(it.value())->setSelected(it.key() == m_selectedKey);
    for (auto it = m_chips.begin(); it != m_chips.end(); ++it)
        it.value()->setOptions({.selected = it.key() == int(m_style)});
    if (m_mode)
        m_mode->setValue(QVariant(int(m_brightness)));
}

void DesignSystemPage::rebuildContent()
{
    // A new subtree each time: the section starts at the top and its state starts afresh.
    if (m_content) {
        // Deletion is deferred, so the old section is hidden first and takes no room beside the
        // new one.
        m_content->hide();
        m_content->deleteLater();
    }
    const S s = windowTexts(this);
    // Has no parent until scrollOf hands it to the scroll area, which then owns it along with the
    // holder and the section.
    auto *frame = new QWidget;
    const int spacious = int(vexoSpace(this).sectionSpacious());
    auto *centre = new QHBoxLayout(frame); // owned by frame
    centre->setContentsMargins(spacious, spacious, spacious, spacious);
    auto *holder = new QWidget(frame);
    // Caps the line length on wide windows. The stretches on both sides then share the rest: of
    // 1520 available, 1280 go to the holder and 120 to each side. Below the cap the holder takes
    // the full width.
    holder->setMaximumWidth(kContentMaxWidth);
    auto *l = new QVBoxLayout(holder); // owned by holder
    l->setContentsMargins(0, 0, 0, 0);
    // Built under the page so every token is read in the gallery's own theme.
    l->addWidget(buildDesignSystemSection(m_selectedKey, m_style, m_catalog, s, this));
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);
    m_content = scrollOf(frame, this);
    m_content->setObjectName(contentKey());
    m_contentSlot->addWidget(m_content);
}

} // namespace vexo
