#pragma once

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

#include <QMargins>
#include <QPointer>

#include <optional>

namespace vexo {

class VexoSpinner;

enum class VexoButtonVariant { primary, accent, secondary, ghost, danger, confirm, inactive };
enum class VexoButtonAccessoryPlacement { edge, adjacent };

struct VexoButtonPalette
{
    VexoColor background;
    VexoColor border;
    VexoColor foreground;
};

// The labelled button in seven variants and four sizes. The label is also its accessible name.
class VexoButton : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        VexoButtonVariant variant = VexoButtonVariant::primary;
        VexoControlSize size = VexoControlSize::sm;
        std::optional<double> radius;
        std::optional<VexoTextVariant> textVariant;
        bool loading = false;
        bool fullWidth = false;
        VexoButtonAccessoryPlacement accessoryPlacement = VexoButtonAccessoryPlacement::edge;
        std::optional<QMargins> padding;
        // A box of its own height (a row's fixed action slot) instead of the size's control height.
        std::optional<int> height;
        // The label's weight; semibold unless given.
        std::optional<VexoTextWeight> labelWeight;
    };

    VexoButton(const QString &label, std::function<void()> onPressed, Options options, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setOnPressed(std::function<void()> onPressed);
    void setOptions(const Options &options);
    // Accessories take the slot's icon size and the foreground colour; the button owns them.
    void setLeading(QWidget *leading);
    void setTrailing(QWidget *trailing);

    [[nodiscard]] static VexoButtonPalette resolvePalette(VexoButtonVariant variant, const VexoColors &colors);
    [[nodiscard]] const QString &label() const { return m_label; }
    // The label as drawn: elided when the button is narrower than it.
    [[nodiscard]] QString shownLabel() const;
    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] bool isDisabled() const;
    [[nodiscard]] VexoTextVariant labelVariant() const;
    [[nodiscard]] std::optional<VexoColor> hoverColor() const;
    [[nodiscard]] double stateOpacity() const;
    [[nodiscard]] bool usesEdgeLayout() const;
    [[nodiscard]] QRect labelRect() const { return m_labelRect; }
    [[nodiscard]] QWidget *leadingSlot() const;
    [[nodiscard]] QWidget *trailingSlot() const { return m_trailing; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void onPressableStateChanged() override;

private:
    // Presses follow the look: taken only while the button is not off.
    void syncTap();
    void restyle();
    void layoutContent();
    [[nodiscard]] QMargins effectivePadding() const;
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] int labelTextWidth() const;
    [[nodiscard]] int boxHeight() const;

    QString m_label;
    std::function<void()> m_onPressed;
    Options m_options;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    VexoSpinner *m_spinner = nullptr;
    QRect m_labelRect;
    // The label's measured width for the font and text it was measured in: the size hint, every
    // resize and the paint ask for it, and each measure shapes the whole label again.
    struct MeasuredLabel
    {
        QString text;
        QFont font;
        int width = 0;
    };
    mutable std::optional<MeasuredLabel> m_measuredLabel;
};

// The round icon-only button.
class VexoIconButton : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        bool selected = false;
        bool loading = false;
        VexoControlSize size = VexoControlSize::sm;
        std::optional<double> iconSize;

        bool operator==(const Options &) const = default;
    };

    VexoIconButton(const QString &iconAsset, const QString &semanticLabel, std::function<void()> onPressed,
                   Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    void setOnPressed(std::function<void()> onPressed);
    [[nodiscard]] bool isDisabled() const;
    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] VexoColor foregroundColor() const;
    [[nodiscard]] double stateOpacity() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void onPressableStateChanged() override;

private:
    void restyle();

    std::function<void()> m_onPressed;
    Options m_options;
    class VexoIcon *m_icon;
    VexoSpinner *m_spinner;
};

enum class VexoTextLinkTone { accent, danger, meta };
enum class VexoTextLinkAppearance { standard, underline };

// Tappable inline text without fill or padding.
class VexoTextLink : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        VexoTextLinkTone tone = VexoTextLinkTone::accent;
        VexoTextLinkAppearance appearance = VexoTextLinkAppearance::standard;
        VexoTextVariant variant = VexoTextVariant::caption;
        VexoTextWeight weight = VexoTextWeight::medium;
    };

    VexoTextLink(const QString &label, std::function<void()> onTap, Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *text() const { return m_text; }
    [[nodiscard]] double stateOpacity() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void onPressableStateChanged() override;

private:
    VexoText *m_text;
};

} // namespace vexo
