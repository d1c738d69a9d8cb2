#pragma once

#include "theme/vexo_colors.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

#include <QPointer>

namespace vexo {

enum class VexoChipAppearance { outline, soft };

struct VexoChipPalette
{
    VexoColor fill;
    VexoColor border;
    VexoTextTone textTone = VexoTextTone::secondary;
};

// A small selectable pill for filter and choice rows. Without onTap it is disabled.
class VexoChip : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        bool selected = false;
        bool compact = true;
        VexoChipAppearance appearance = VexoChipAppearance::outline;
    };

    VexoChip(const QString &label, std::function<void()> onTap, Options options, QWidget *parent = nullptr);

    void setOptions(const Options &options);
    // The leading icon (usually a VexoIcon); it takes the inline size and the text's colour.
    void setIcon(QWidget *icon);
    // The same, after the label (a menu chip's open mark).
    void setTrailingIcon(QWidget *icon);
    [[nodiscard]] static VexoChipPalette resolvePalette(const Options &options, const VexoColors &colors);
    [[nodiscard]] VexoChipPalette palette() const;
    [[nodiscard]] VexoText *labelText() const { return m_text; }
    [[nodiscard]] bool isDisabled() const { return !m_hasTap; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    void restyle();
    void placeIcon(QWidget *icon, bool trailing);

    Options m_options;
    bool m_hasTap;
    VexoText *m_text;
    QPointer<QWidget> m_icon;
};

// A tiny tinted label marking a state or a category; takes no input.
class VexoBadge : public QWidget
{
    Q_OBJECT

public:
    VexoBadge(const QString &label, VexoTone tone, QWidget *parent = nullptr);
    [[nodiscard]] VexoText *labelText() const { return m_text; }
    [[nodiscard]] VexoColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    VexoTone m_tone;
    VexoText *m_text;
};

} // namespace vexo
