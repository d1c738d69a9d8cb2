#pragma once

#include "theme/design_style/vexo_design_style_id.h"

#include <QHash>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace vexo {

class VexoChip;
class VexoDesignStyleCatalog;
class VexoPressable;
class VexoSegmentedControl;
class VexoThemeScope;

// The design-system gallery: the categories in a sidebar, the chosen category's section beside it,
// all drawn in the style and brightness picked in the sidebar's theme panel rather than the app's
// own appearance. Every opening starts from the overview, classic, light. Its texts are its
// window's and follow a language switch.
class DesignSystemPage : public QWidget
{
    Q_OBJECT

public:
    explicit DesignSystemPage(const VexoDesignStyleCatalog *catalog, QWidget *parent = nullptr);

    [[nodiscard]] const QString &selectedKey() const { return m_selectedKey; }
    [[nodiscard]] VexoThemeStyle style() const { return m_style; }
    [[nodiscard]] VexoBrightness brightness() const { return m_brightness; }
    // Category, style and brightness joined by "-"; the content is rebuilt whenever it changes.
    [[nodiscard]] QString contentKey() const;
    // The scroll view of the section, named by contentKey().
    [[nodiscard]] QScrollArea *content() const { return m_content; }
    // The sidebar entry of a category key ("ds-nav-<key>"), the theme chip of a style.
    [[nodiscard]] VexoPressable *navTile(const QString &key) const;
    [[nodiscard]] VexoChip *themeChip(VexoThemeStyle style) const;
    [[nodiscard]] VexoSegmentedControl *modeControl() const { return m_mode; }
    [[nodiscard]] VexoThemeScope *themeScope() const { return m_scope; }

    void selectCategory(const QString &key);
    void selectStyle(VexoThemeStyle style);
    void selectBrightness(VexoBrightness brightness);

signals:
    void backRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    void buildSidebar();
    void rebuildContent();
    void refreshSelection();

    const VexoDesignStyleCatalog *m_catalog;
    QString m_selectedKey = QStringLiteral("overview");
    VexoThemeStyle m_style = VexoThemeStyle::classic;
    VexoBrightness m_brightness = VexoBrightness::light;
    VexoThemeScope *m_scope;
    QWidget *m_sidebar = nullptr;
    QVBoxLayout *m_sidebarSlot;
    QVBoxLayout *m_contentSlot;
    QScrollArea *m_content = nullptr;
    VexoSegmentedControl *m_mode = nullptr;
    QHash<QString, VexoPressable *> m_tiles;
    QHash<int, VexoChip *> m_chips;
};

} // namespace vexo
