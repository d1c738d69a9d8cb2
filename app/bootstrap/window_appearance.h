#pragma once

#include "theme/design_style/vexo_design_style_loader.h"

#include <QObject>

#include <memory>

namespace vexo {

class AppContext;
class SystemAppearance;
class VexoAppearanceController;

// One window's appearance state: the style catalog, the desktop's appearance and the user's
// choice. Owned by the window's context, so it outlives the root widget that shows the theme.
class WindowAppearance : public QObject
{
    Q_OBJECT

public:
    explicit WindowAppearance(AppContext &context);
    ~WindowAppearance() override;

    // The window's appearance, created on first use.
    static WindowAppearance &of(AppContext &context);

    [[nodiscard]] const std::shared_ptr<VexoAppearanceController> &controller() const { return m_controller; }
    [[nodiscard]] const VexoDesignStyleCatalog &catalog() const { return m_catalog; }

    // Themes `root` and its subtree from the window's appearance.
    void attachTo(QWidget *root);

private:
    VexoDesignStyleCatalog m_catalog;
    SystemAppearance *m_system;
    std::shared_ptr<VexoAppearanceController> m_controller;
};

} // namespace vexo
