#pragma once

#include "theme/design_style/vexo_css_color.h"
#include "theme/vexo_colors.h"
#include "theme/vexo_type_scale.h"

#include <QLabel>

#include <optional>

namespace vexo {

enum class VexoTextVariant { display, title, titleSmall, bodyLarge, body, nav, label, caption, micro };
enum class VexoTextTone { primary, secondary, tertiary, meta, disabled, inverse, accent, danger, success, warning };
enum class VexoTextWeight { regular, medium, semibold, bold };

[[nodiscard]] QString textVariantName(VexoTextVariant variant);
[[nodiscard]] int textWeightValue(VexoTextWeight weight);
[[nodiscard]] VexoColor textToneColor(const VexoColors &colors, VexoTextTone tone);

// Text in one of the type roles, tinted by tone; plain text only. Re-reads the theme on change.
class VexoText : public QLabel
{
    Q_OBJECT

public:
    struct Options
    {
        VexoTextVariant variant = VexoTextVariant::body;
        VexoTextTone tone = VexoTextTone::primary;
        VexoTextWeight weight = VexoTextWeight::regular;
        std::optional<VexoColor> color; // replaces the tone's colour
        std::optional<Qt::Alignment> textAlign;
        std::optional<int> maxLines;
        bool ellipsis = false;
        bool underline = false;
    };

    VexoText(const QString &text, Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    [[nodiscard]] const Options &options() const { return m_options; }
    // The resolved style the label draws with.
    [[nodiscard]] VexoTextStyle resolvedStyle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

    virtual VexoTextStyle baseStyle() const;

private:
    void applyStyle();

    Options m_options;
};

// Short monospaced labels (kickers, amounts, technical values); the text is shown as given.
class VexoMonoLabel : public VexoText
{
    Q_OBJECT

public:
    VexoMonoLabel(const QString &text, VexoTextTone tone = VexoTextTone::secondary,
                  VexoTextWeight weight = VexoTextWeight::medium, std::optional<VexoColor> color = std::nullopt,
                  QWidget *parent = nullptr);

protected:
    VexoTextStyle baseStyle() const override;
};

// The small heading above a group of rows; announced as a heading.
class VexoSectionLabel : public QWidget
{
    Q_OBJECT

public:
    VexoSectionLabel(const QString &text, std::optional<double> topPadding = std::nullopt,
                     std::optional<double> bottomPadding = std::nullopt, QWidget *parent = nullptr);

    [[nodiscard]] VexoText *label() const { return m_label; }

private:
    void applyPadding();

    VexoText *m_label;
    std::optional<double> m_top;
    std::optional<double> m_bottom;
};

} // namespace vexo
