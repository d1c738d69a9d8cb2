#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_menu_row.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

class VexoShadowPainter;
class VexoText;

// The main navigation popup's box: elevated fill, border, card shadow (drawn in the widget's
// margin), rows inset inside. Arrows move focus among its rows.
class VexoMainNavigationPopupPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShadowMargin = 16;

    // Takes the child over; width is the box's, the shadow margin comes on top.
    VexoMainNavigationPopupPanel(QWidget *child, double width, QWidget *parent = nullptr);
    ~VexoMainNavigationPopupPanel() override;

    [[nodiscard]] QRectF boxRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

// A row with icon (or leading part), label and optional trailing part. Without onTap it has no
// hover or press feedback and is no button.
class VexoMainNavigationPopupMenuItem : public VexoMenuRow
{
    Q_OBJECT

public:
    struct Options
    {
        QString label;
        std::function<void()> onTap;
        std::optional<QString> iconAsset;
        QWidget *leading = nullptr;  // takes the icon's place; owned by the row
        QWidget *trailing = nullptr; // owned by the row
        bool destructive = false;
    };

    explicit VexoMainNavigationPopupMenuItem(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoColor backgroundColor() const override;
    [[nodiscard]] double stateOpacity() const;
    [[nodiscard]] VexoText *labelText() const { return m_label; }
    [[nodiscard]] VexoIcon *icon() const { return m_icon; }

protected:
    void onPressableStateChanged() override;

private:
    Options m_options;
    VexoText *m_label;
    VexoIcon *m_icon = nullptr;
};

// A label with a value (figures such as "12%"), the label lined up with the menu rows' labels.
class VexoMainNavigationPopupStatRow : public QWidget
{
    Q_OBJECT

public:
    VexoMainNavigationPopupStatRow(const QString &label, const QString &value, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *labelText() const { return m_label; }
    [[nodiscard]] VexoText *valueText() const { return m_value; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void arrange();

    QWidget *m_strip;
    VexoText *m_label;
    VexoText *m_value;
};

// A chevron that turns by half a turn (over 180 ms) while its section is open.
class VexoMainNavigationPopupDisclosureIcon : public VexoIcon
{
    Q_OBJECT

public:
    explicit VexoMainNavigationPopupDisclosureIcon(bool expanded, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    [[nodiscard]] bool isExpanded() const { return m_expanded; }
    // Degrees as drawn now: 0 closed, 180 open.
    [[nodiscard]] double angle() const { return m_angle; }
    [[nodiscard]] QVariantAnimation *animation() { return &m_animation; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded;
    double m_angle;
    QVariantAnimation m_animation;
};

// A one-pixel line with side margins.
class VexoMainNavigationPopupDivider : public QWidget
{
    Q_OBJECT

public:
    explicit VexoMainNavigationPopupDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vexo
