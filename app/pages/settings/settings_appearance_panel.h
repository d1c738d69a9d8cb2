#pragma once

#include "theme/design_style/vexo_design_style_id.h"
#include "widgets/base/vexo_common.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace vexo {

class VexoDesignStyleCatalog;

class S;
class VexoAppearanceController;
class VexoSegmentedControl;

// A style's preview, painted in that style's own colours for the brightness in effect.
class SettingsThemeThumb : public VexoPressable
{
    Q_OBJECT

public:
    // The preview is painted from catalog's colours of the style (the built-in tables when none).
    SettingsThemeThumb(VexoThemeStyle style, std::function<void()> onTap, const VexoDesignStyleCatalog *catalog = nullptr,
                       QWidget *parent = nullptr);

    [[nodiscard]] VexoThemeStyle style() const { return m_style; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    // How far the border has gone from the plain outline (0) to the selected one (1).
    [[nodiscard]] double borderProgress() const { return m_borderProgress; }
    static constexpr int kBorderAnimationMs = 180;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    VexoThemeStyle m_style;
    const VexoDesignStyleCatalog *m_catalog = nullptr;
    bool m_selected = false;
    double m_borderProgress = 0;
    QVariantAnimation m_border;
    QString m_label;
};

// Light, dark or the system's brightness, and the theme style; both go to the appearance controller,
// which stores them and restyles every window it drives.
class SettingsAppearancePanel : public QWidget
{
    Q_OBJECT

public:
    SettingsAppearancePanel(VexoAppearanceController *controller, QString environment, QWidget *parent = nullptr);

    [[nodiscard]] static QString styleLabel(const S &s, VexoThemeStyle style);
    [[nodiscard]] VexoSegmentedControl *modeSelector() const { return m_mode; }
    [[nodiscard]] QList<SettingsThemeThumb *> thumbs() const { return m_thumbs; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void placeThumbs();
    void buildModeSelector(const S &s);

    QPointer<VexoAppearanceController> m_controller;
    QWidget *m_modeSlot = nullptr;
    VexoSegmentedControl *m_mode = nullptr;
    QWidget *m_grid = nullptr;
    QList<SettingsThemeThumb *> m_thumbs;
};

} // namespace vexo
