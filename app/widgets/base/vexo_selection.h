/*
 * Declares the controls a user makes a choice with: a painted mark, a checkbox, a switch and a
 * segmented control. The checkbox and switch are pressables that take their state as an Options
 * value and hand changes out through a callback given at construction; new state comes back in
 * through setOptions. The segmented control works the same way with a QVariant per segment and
 * setValue. The mark has no callback and is driven by setSelected.
 */
#pragma once

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

#include <QVariant>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// A forward declaration is enough because the mark stores just a pointer; code that uses the icon
// needs its full type.
class VexoIcon;

enum class VexoCheckboxSize { standard, compact, auth };
enum class VexoCheckboxShape { circle, square };
enum class VexoSegmentedSize { standard, compact, auth };
enum class VexoSelectionMarkKind { single, multi };
enum class VexoSelectionMarkSize { standard, compact };

// The round single- or multi-choice indicator; takes no input.
class VexoSelectionMark : public QWidget
{
    Q_OBJECT

public:
    VexoSelectionMark(VexoSelectionMarkKind kind, bool selected, bool disabled, VexoSelectionMarkSize size,
                      QWidget *parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    [[nodiscard]] double diameter() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Kind, disabled and size have no setter, so an owner that needs another combination makes a
    // new mark.
    VexoSelectionMarkKind m_kind;
    bool m_selected;
    bool m_disabled;
    VexoSelectionMarkSize m_size;
    VexoIcon *m_check;
};

// A box or round mark with an optional label. Stateless: taps report !value; the owner rebuilds.
class VexoCheckbox : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        bool value = false;
        QString label;
        VexoTextTone labelTone = VexoTextTone::primary;
        VexoCheckboxSize size = VexoCheckboxSize::standard;
        VexoCheckboxShape shape = VexoCheckboxShape::square;
        bool enabled = true;
        // Empty unless the caller sets it, so "not given" stays distinct from every real
        // alignment.
        std::optional<Qt::Alignment> crossAxisAlignment;
    };

    VexoCheckbox(Options options, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    // Takes a full Options: a field left out carries its default, not its present value. To change
    // one field, copy options(), edit the copy and pass that. Passing options() itself makes the
    // argument alias m_options.
    void setOptions(const Options &options);
    [[nodiscard]] const Options &options() const { return m_options; }
    [[nodiscard]] double boxSide() const;
    [[nodiscard]] double checkIconSize() const;
    [[nodiscard]] int minimumRowHeight() const;
    [[nodiscard]] Qt::Alignment rowAlignment() const;
    [[nodiscard]] QWidget *box() const { return m_box; }
    [[nodiscard]] VexoText *labelText() const { return m_label; }
    [[nodiscard]] VexoColor boxFill() const;
    [[nodiscard]] VexoColor boxBorder() const;

protected:
    void onPressableStateChanged() override;

private:
    void rebuild();

    Options m_options;
    std::function<void(bool)> m_onChanged;
    // Both start null, and box() and labelText() return them as they are.
    QWidget *m_box = nullptr;
    VexoText *m_label = nullptr;
};

// An on/off toggle, optionally with its label in a row.
class VexoSwitch : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        bool value = false;
        QString label; // always the accessible name
        bool showLabel = false;
        bool enabled = true;
    };

    VexoSwitch(Options options, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    // Declared here and defined where VexoShadowPainter is complete, since m_shadows cannot delete
    // an incomplete type.
    ~VexoSwitch() override;
    void setOptions(const Options &options);
    [[nodiscard]] bool value() const { return m_options.value; }
    [[nodiscard]] QSizeF trackSize() const;
    [[nodiscard]] double thumbDiameter() const;
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QRectF thumbRect() const;
    // The stored colour, which can differ from the one targetTrackColor() works out.
    [[nodiscard]] VexoColor trackColor() const { return m_track; }
    [[nodiscard]] VexoColor targetTrackColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    Options m_options;
    std::function<void(bool)> m_onChanged;
    VexoText *m_label;
    VexoColor m_track;
    // A member by value, so it must never be started with DeleteWhenStopped, which would delete it
    // a second time.
    QVariantAnimation m_trackAnimation;
    std::unique_ptr<class VexoShadowPainter> m_shadows;
};

// One choice out of a few, drawn as segments in a tray.
class VexoSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    struct Segment
    {
        QVariant value;
        QString label;
    };

    VexoSegmentedControl(QList<Segment> segments, QVariant value, VexoSegmentedSize size,
                         std::function<void(const QVariant &)> onChanged, QWidget *parent = nullptr);
    ~VexoSegmentedControl() override;
    void setValue(const QVariant &value);
    // The list is a copy, but its pointers are the control's own buttons.
    [[nodiscard]] QList<VexoPressable *> segments() const { return m_segments; }
    [[nodiscard]] int selectedIndex() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lets the button reach the private items, value and callback.
    friend class SegmentButton;
    QList<Segment> m_items;
    QVariant m_value;
    VexoSegmentedSize m_size;
    std::function<void(const QVariant &)> m_onChanged;
    QList<VexoPressable *> m_segments;
};

} // namespace vexo
