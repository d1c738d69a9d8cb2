/*
 * Implements a selection mark, a checkbox, a switch and a segmented control, all painted from the
 * theme of the widget. A tap does not change a value here: it reports the wanted value through the
 * onChanged callback, and the control looks the same until the caller hands that value back
 * through setOptions() or setValue(). A theme change runs the same refresh code with the current
 * value, so those paths must do their full work even when nothing differs. Checkbox and switch
 * also share one rule for dimming, applied at the end of each refresh.
 */
#include "widgets/base/vexo_selection.h"

#include "theme/vexo_shadow_painter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

const QString kCheckIcon = QStringLiteral("assets/icons/vexo/check.svg");

// The square box of a checkbox.
class CheckBoxSquare : public QWidget
{
public:
    // Makes the icon and nothing more: size, colour and visibility come from restyle(), which must
    // be called before the box is shown.
    explicit CheckBoxSquare(VexoCheckbox *owner) : QWidget(owner), m_owner(owner)
    {
        m_check = new VexoIcon(kCheckIcon, this);
    }
    void restyle()
    {
        const int side = rounded(m_owner->boxSide());
        setFixedSize(side, side);
        m_check->setSize(m_owner->checkIconSize());
        m_check->setColor(vexo(this).textInverse);
        m_check->setVisible(m_owner->options().value);
        const QSize s = m_check->sizeHint();
        // Centred with whole-number halves: a side of 16 and an icon 11 wide leave 5, so the icon
        // starts at 2 and the spare pixel falls to its right.
        m_check->setGeometry((side - s.width()) / 2, (side - s.height()) / 2, s.width(), s.height());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = vexoShape(this).detail();
        p.setPen(QPen(m_owner->boxBorder().toQColor(), 1.0));
        p.setBrush(m_owner->boxFill().toQColor());
        // The 1-pixel pen is centred on the outline, so the half-pixel inset keeps the stroke
        // inside the widget: with a side of 16 the outline runs from 0.5 to 15.5 and the stroke
        // from 0 to 16.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    VexoCheckbox *m_owner;
    VexoIcon *m_check;
};

} // namespace

// ---- selection mark ----

VexoSelectionMark::VexoSelectionMark(VexoSelectionMarkKind kind, bool selected, bool disabled,
                                     VexoSelectionMarkSize size, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_selected(selected), m_disabled(disabled), m_size(size)
{
    // Presses go to the widget underneath, so a round checkbox still gets the taps made on its
    // mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_check = new VexoIcon(kCheckIcon, this);
    // The icon has to exist by now, because setSelected() sizes and colours it.
    VexoThemeScope::follow(this, [this] { setSelected(m_selected); });
    setSelected(selected);
}

double VexoSelectionMark::diameter() const
{
    return m_size == VexoSelectionMarkSize::standard ? vexoIconSize(this).control() : vexoIconSize(this).inlineSize();
}

QSize VexoSelectionMark::sizeHint() const { return {rounded(diameter()), rounded(diameter())}; }

// Has no early return for an unchanged value, since the theme callback passes the current one to
// refresh size and colour. The check icon belongs to the multi kind; a selected mark of another
// kind gets its dot in paintEvent().
void VexoSelectionMark::setSelected(bool selected)
{
    m_selected = selected;
    const int d = rounded(diameter());
    setFixedSize(d, d);
    m_check->setSize(m_size == VexoSelectionMarkSize::standard ? 10 : 8);
    m_check->setColor(vexo(this).textInverse);
    m_check->setVisible(m_kind == VexoSelectionMarkKind::multi && selected);
    const QSize s = m_check->sizeHint();
    m_check->setGeometry((d - s.width()) / 2, (d - s.height()) / 2, s.width(), s.height());
    update();
}

void VexoSelectionMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_disabled ? kVexoOpacityInactive : 1.0);
    const VexoColors &c = vexo(this);
    const QRectF box = QRectF(rect());
    // A selected multi mark is a full disc without an outline; the check on it is the child icon,
    // painted after this widget.
    if (m_selected && m_kind == VexoSelectionMarkKind::multi) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.textPrimary.toQColor());
        p.drawEllipse(box);
        return;
    }
    p.setPen(QPen((m_selected ? c.textPrimary : c.borderStrong).toQColor(), 1.5));
    p.setBrush(Qt::NoBrush);
    // The inset is half the 1.5 pen, so the ring touches the widget's edge without being cut.
    p.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.textPrimary.toQColor());
        // A quarter of the width as radius makes a dot half as wide as the mark: 16 gives a radius
        // of 4 and a dot of 8.
        const double r = box.width() / 4;
        p.drawEllipse(box.center(), r, r);
    }
}

// ---- checkbox ----

VexoCheckbox::VexoCheckbox(Options options, std::function<void(bool)> onChanged, QWidget *parent)
    : VexoPressable(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged))
{
    // rebuild() casts layout() to this row, so the row must be in place before the first call.
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    VexoThemeScope::follow(this, [this] { rebuild(); });
    rebuild();
}

void VexoCheckbox::setOptions(const Options &options)
{
    m_options = options;
    rebuild();
}

double VexoCheckbox::boxSide() const
{
    return m_options.size == VexoCheckboxSize::standard ? vexoIconSize(this).control()
                                                        : vexoIconSize(this).inlineSize();
}

double VexoCheckbox::checkIconSize() const
{
    return m_options.size == VexoCheckboxSize::standard ? vexoIconSize(this).inlineSize()
                                                        : vexoSpace(this).insetControl();
}

int VexoCheckbox::minimumRowHeight() const
{
    switch (m_options.size) {
    case VexoCheckboxSize::standard: return 36;
    case VexoCheckboxSize::compact: return rounded(vexoGeometry(this).controlCompact());
    case VexoCheckboxSize::auth: return rounded(vexoIconSize(this).inlineSize());
    }
    return 36;
}

// An alignment set in the options wins. Otherwise a small checkbox with a label aligns to the top,
// which keeps the box beside the first line when the label wraps; the rest are centred.
Qt::Alignment VexoCheckbox::rowAlignment() const
{
    if (m_options.crossAxisAlignment)
        return *m_options.crossAxisAlignment;
    const bool small = m_options.size != VexoCheckboxSize::standard;
    return small && !m_options.label.isEmpty() ? Qt::AlignTop : Qt::AlignVCenter;
}

VexoColor VexoCheckbox::boxFill() const
{
    return m_options.value ? vexo(this).actionAccent : vexo(this).backgroundSurface;
}

VexoColor VexoCheckbox::boxBorder() const
{
    return m_options.value ? vexo(this).actionAccent : vexo(this).borderStrong;
}

// Throws away the box and the label and makes them again from m_options, so a change of shape,
// size or theme needs no separate update path. The pressable's state and tap handler are set again
// as well.
void VexoCheckbox::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    // takeAt() hands over the layout item but not its widget, so both are disposed of. The widget
    // goes later because a tap can lead here through onChanged and setOptions() while an event
    // that began on the old child is still being delivered.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Cleared because an empty label makes no new text, and the old pointer would be left
    // dangling.
    m_label = nullptr;
    row->setSpacing(rounded(vexoSpace(this).stackRelated()));
    const Qt::Alignment align = rowAlignment();
    if (m_options.shape == VexoCheckboxShape::square) {
        auto *box = new CheckBoxSquare(this);
        box->restyle();
        m_box = box;
    } else {
        // The mark is told it is not disabled, because onPressableStateChanged() already dims the
        // whole control; otherwise the mark would be dimmed twice. The auth size shares the
        // compact mark.
        m_box = new VexoSelectionMark(VexoSelectionMarkKind::multi, m_options.value, false,
                                      m_options.size == VexoCheckboxSize::standard ? VexoSelectionMarkSize::standard
                                                                                   : VexoSelectionMarkSize::compact,
                                      this);
    }
    row->addWidget(m_box, 0, align);
    if (!m_options.label.isEmpty()) {
        const VexoTextVariant variant =
            m_options.size == VexoCheckboxSize::standard ? VexoTextVariant::body : VexoTextVariant::caption;
        m_label = new VexoText(m_options.label, {variant, m_options.labelTone, VexoTextWeight::regular}, this);
        m_label->setWordWrap(true);
        row->addWidget(m_label, 1, align);
    }
    setMinimumHeight(minimumRowHeight());
    setSemanticLabel(m_options.label);
    setCheckedState(m_options.value);
    setEnabledFlag(m_options.enabled);
    if (m_options.enabled) {
        // The value is read at the time of the tap. If the caller does not hand the new value
        // back, the next tap reports the same one again.
        setOnTap([this] {
            if (m_onChanged)
                m_onChanged(!m_options.value);
        });
    } else {
        setOnTap({});
    }
    onPressableStateChanged();
}

void VexoCheckbox::onPressableStateChanged()
{
    // Disabled comes before pressed, so a press cannot change the look of a disabled checkbox.
    setDrawOpacity(!m_options.enabled ? kVexoOpacityInactive : pressed() ? kVexoOpacityPressed : 1.0);
    update();
}

// ---- switch ----

VexoSwitch::VexoSwitch(Options options, std::function<void(bool)> onChanged, QWidget *parent)
    : VexoPressable(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged)),
      m_shadows(std::make_unique<VexoShadowPainter>())
{
    setFocusPolicy(Qt::StrongFocus);
    m_label = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::regular}, this);
    m_trackAnimation.setDuration(180);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) and its last point must be (1, 1), as Qt requires; the two points
    // between make it rush early and settle slowly.
    curve.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
    m_trackAnimation.setEasingCurve(curve);
    connect(&m_trackAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const QColor c = v.value<QColor>();
        // VexoColor takes alpha first, unlike the usual red, green, blue, alpha order of QColor.
        m_track = VexoColor{c.alphaF(), c.redF(), c.greenF(), c.blueF()};
        update();
    });
    // Set directly so that the switch opens in its final colour: the setOptions() call below finds
    // the value unchanged and starts no animation.
    m_track = targetTrackColor();
    VexoThemeScope::follow(this, [this] {
        // For an unchanged value setOptions() leaves the track colour alone, so the new theme's
        // colour is put in place here, after stopping an animation that would overwrite it with
        // old colours.
        m_trackAnimation.stop();
        m_track = targetTrackColor();
        setOptions(m_options);
    });
    setOptions(m_options);
}

// Defined here, where VexoShadowPainter is a complete type, which deleting it through the
// unique_ptr needs.
VexoSwitch::~VexoSwitch() = default;

void VexoSwitch::setOptions(const Options &options)
{
    // Compared before the assignment, while the old value is still known.
    const bool changed = options.value != m_options.value;
    m_options = options;
    if (changed) {
        m_trackAnimation.stop();
        // Starts from the colour now on screen, so a switch turned back midway does not jump. The
        // end colour depends on m_options and so is asked for after the assignment. The thumb is
        // not animated; it moves at the next paint.
        m_trackAnimation.setStartValue(m_track.toQColor());
        m_trackAnimation.setEndValue(targetTrackColor().toQColor());
        m_trackAnimation.start();
    }
    m_label->setText(m_options.label);
    m_label->setVisible(m_options.showLabel);
    setSemanticLabel(m_options.label);
    setCheckedState(m_options.value);
    setEnabledFlag(m_options.enabled);
    if (m_options.enabled) {
        setOnTap([this] {
            if (m_onChanged)
                m_onChanged(!m_options.value);
        });
    } else {
        setOnTap({});
    }
    setMinimumHeight(m_options.showLabel ? 36 : rounded(trackSize().height()));
    if (!m_options.showLabel)
        setFixedSize(sizeHint());
    else {
        // Undoes an earlier setFixedSize(): without resetting both limits, a switch that gains a
        // label would stay as small as its track.
        setMinimumSize(0, 36);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
    onPressableStateChanged();
}

QSizeF VexoSwitch::trackSize() const
{
    const auto space = vexoSpace(this);
    // The height is the thumb's diameter plus twice the tight space: with 24 and 4 the track is 28
    // high and the thumb 20, leaving 4 above and below. thumbRect() uses the same space at the
    // sides, so change these together.
    return {vexoGeometry(this).minimumTarget() - space.inlineTight(), space.sectionDefault() + space.inlineTight()};
}

double VexoSwitch::thumbDiameter() const
{
    return vexoSpace(this).sectionDefault() - vexoSpace(this).inlineTight();
}

QSize VexoSwitch::sizeHint() const
{
    const QSizeF track = trackSize();
    if (!m_options.showLabel)
        return {rounded(track.width()), rounded(track.height())};
    const QSize label = m_label->sizeHint();
    return {label.width() + rounded(vexoSpace(this).stackRelated() + track.width()), std::max(36, label.height())};
}

QRectF VexoSwitch::trackRect() const
{
    const QSizeF t = trackSize();
    const double boxHeight = m_options.showLabel ? 36 : t.height();
    const double boxTop = (height() - boxHeight) / 2;
    // The track sits at the right edge, vertically centred with or without a label: at a height of
    // 50 and a track of 28, the box starts at 7 and the track 4 lower, at 11.
    return {width() - t.width(), boxTop + (boxHeight - t.height()) / 2, t.width(), t.height()};
}

QRectF VexoSwitch::thumbRect() const
{
    const QRectF track = trackRect();
    const double pad = vexoSpace(this).inlineTight();
    const double d = thumbDiameter();
    // With a track from 0 to 44, a space of 4 and a thumb of 20, the thumb starts at 4 when off
    // and at 20 when on.
    const double x = m_options.value ? track.right() - pad - d : track.left() + pad;
    return {x, track.center().y() - d / 2, d, d};
}

VexoColor VexoSwitch::targetTrackColor() const
{
    return m_options.value ? vexo(this).actionConfirm : vexo(this).borderStrong;
}

void VexoSwitch::paintEvent(QPaintEvent *)
{
    if (m_options.showLabel) {
        const QRectF track = trackRect();
        const QSize hint = m_label->sizeHint();
        const int w = std::max(0, int(track.left() - vexoSpace(this).stackRelated()));
        // The label has no layout, so it is placed here from the current size. It gets at most the
        // room left of the track and its gap, and zero width when there is none.
        m_label->setGeometry(0, (height() - hint.height()) / 2, std::min(w, hint.width()), hint.height());
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    p.setPen(Qt::NoPen);
    // Uses the animated colour, not the target, so the frames between are visible.
    p.setBrush(m_track.toQColor());
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const QRectF thumb = thumbRect();
    // Painted before the thumb, which covers the part of the shadow that lies under it.
    m_shadows->paint(p, thumb, thumb.height() / 2, vexoEffects(this).card);
    p.setBrush(vexo(this).backgroundSurface.toQColor());
    p.drawEllipse(thumb);
}

void VexoSwitch::onPressableStateChanged()
{
    setDrawOpacity(!m_options.enabled ? kVexoOpacityInactive : pressed() ? kVexoOpacityPressed : 1.0);
    update();
}

// ---- segmented control ----

class SegmentButton : public VexoPressable
{
public:
    // The index points into the owner's items, which must be filled before the segments are made.
    // The tap handler looks the value up there and leaves the selection to the owner.
    SegmentButton(VexoSegmentedControl *owner, int index) : VexoPressable(owner), m_owner(owner), m_index(index)
    {
        setFocusPolicy(Qt::StrongFocus);
        const auto &item = owner->m_items[index];
        setSemanticLabel(item.label);
        setOnTap([this] {
            if (m_owner->m_onChanged)
                m_owner->m_onChanged(m_owner->m_items[m_index].value);
        });
        m_shadows = std::make_unique<VexoShadowPainter>();
    }
    [[nodiscard]] bool selected() const { return m_owner->selectedIndex() == m_index; }
    [[nodiscard]] QSize sizeHint() const override
    {
        // Rounded up, and in the selected weight: the whole-pixel advance can be narrower than the
        // shaped text, and a segment keeps its width when the selection moves.
        QFont widest = font();
        widest.setWeight(QFont::Weight(textWeightValue(VexoTextWeight::semibold)));
        const double text = QFontMetricsF(widest).horizontalAdvance(m_owner->m_items[m_index].label);
        // A text of 40.3 with a padding of 8 gives 41 + 16 = 57.
        return {int(std::ceil(text)) + 2 * padding(), segmentHeight()};
    }
    // Standard segments share the width equally, so none may be narrower than the widest label
    // needs; otherwise a long label ("Match system") is cut while a short one has room to spare.
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        if (m_owner->m_size != VexoSegmentedSize::standard)
            return VexoPressable::minimumSizeHint();
        int widest = 0;
        for (const VexoPressable *segment : m_owner->m_segments)
            widest = std::max(widest, segment->sizeHint().width());
        return {widest, segmentHeight()};
    }
    [[nodiscard]] int padding() const
    {
        const auto space = vexoSpace(this);
        return m_owner->m_size == VexoSegmentedSize::compact ? rounded(space.insetControl() + 1)
                                                             : rounded(space.stackRelated());
    }
    [[nodiscard]] int segmentHeight() const
    {
        const auto space = vexoSpace(this);
        switch (m_owner->m_size) {
        case VexoSegmentedSize::standard: return 36;
        case VexoSegmentedSize::compact:
            // Takes the margins that setValue() puts above and below from the control's fixed
            // height: 32 with a tight space of 4 leaves 32 - 2 * 5 = 22. The auth height follows
            // the same rule from 38, without the extra pixel.
            return rounded(vexoGeometry(this).controlCompact() - 2 * (space.inlineTight() + 1));
        case VexoSegmentedSize::auth: return rounded(38 - 2 * space.inlineTight());
        }
        return 36;
    }
    // Run by the owner's setValue() once the new value is stored, because selected() asks the
    // owner. The weight follows the selection, so the layout is told to ask for sizes again.
    void restyle()
    {
        const bool sel = selected();
        const auto &type = vexoType(this);
        VexoTextStyle style = m_owner->m_size == VexoSegmentedSize::standard ? type.bodyDefault()
                                                                             : type.supportingCaption();
        style.fontWeight = sel ? textWeightValue(VexoTextWeight::semibold) : textWeightValue(VexoTextWeight::regular);
        setFont(style.toFont());
        setSelectedState(sel);
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(pressed() ? kVexoOpacityPressed : 1.0);
        const VexoColors &c = vexo(this);
        const bool sel = selected();
        const auto shape = vexoShape(this);
        const double r = m_owner->m_size == VexoSegmentedSize::compact
            ? shape.controlDefault() - vexoSpace(this).stackRelated()
            : shape.controlDefault();
        const QRectF box = QRectF(rect());
        // An unselected segment paints no background, so the control's own shows through.
        if (sel) {
            if (m_owner->m_size != VexoSegmentedSize::standard)
                m_shadows->paint(p, box, r, vexoEffects(this).card);
            p.setPen(Qt::NoPen);
            p.setBrush(c.backgroundSurface.toQColor());
            p.drawRoundedRect(box, r, r);
        }
        const bool secondary = m_owner->m_size != VexoSegmentedSize::standard && !sel;
        p.setPen((secondary ? c.textSecondary : c.textPrimary).toQColor());
        p.setFont(font());
        const QRectF textBox = box.adjusted(padding(), 0, -padding(), 0);
        // Cutting the width down to a whole number keeps the shortened text from being wider than
        // its box.
        p.drawText(textBox, Qt::AlignCenter,
                   fontMetrics().elidedText(m_owner->m_items[m_index].label, Qt::ElideRight, int(textBox.width())));
    }
    void onPressableStateChanged() override { update(); }

private:
    VexoSegmentedControl *m_owner;
    int m_index;
    std::unique_ptr<VexoShadowPainter> m_shadows;
};

VexoSegmentedControl::VexoSegmentedControl(QList<Segment> segments, QVariant value, VexoSegmentedSize size,
                                           std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent), m_items(std::move(segments)), m_value(std::move(value)), m_size(size),
      m_onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this); // owned by this
    for (int i = 0; i < m_items.size(); ++i) {
        auto *segment = new SegmentButton(this, i);
        m_segments.append(segment);
        // Equal stretch lets standard segments share the width; the other sizes keep segments at
        // their own width.
        row->addWidget(segment, size == VexoSegmentedSize::standard ? 1 : 0);
    }
    if (size == VexoSegmentedSize::auth)
        row->addStretch(1);
    VexoThemeScope::follow(this, [this] { setValue(m_value); });
    setValue(m_value);
}

VexoSegmentedControl::~VexoSegmentedControl() = default;

// With duplicate values the first match wins. No match gives -1, which equals no segment's index,
// so none is painted as selected.
int VexoSegmentedControl::selectedIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].value == m_value)
            return i;
    return -1;
}

void VexoSegmentedControl::setValue(const QVariant &value)
{
    // Stored before the segments restyle, since they compare themselves with it.
    m_value = value;
    const auto space = vexoSpace(this);
    auto *row = static_cast<QHBoxLayout *>(layout());
    const int pad = m_size == VexoSegmentedSize::compact ? rounded(space.inlineTight() + 1) : rounded(space.inlineTight());
    row->setContentsMargins(pad, pad, pad, pad);
    row->setSpacing(m_size == VexoSegmentedSize::compact ? 0 : rounded(space.inlineTight()));
    for (VexoPressable *s : m_segments)
        static_cast<SegmentButton *>(s)->restyle();
    switch (m_size) {
    case VexoSegmentedSize::standard:
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Room for a 36-pixel segment and both margins: a margin of 4 gives 44.
        setFixedHeight(36 + 2 * pad);
        break;
    case VexoSegmentedSize::compact:
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedHeight(rounded(vexoGeometry(this).controlCompact()));
        break;
    case VexoSegmentedSize::auth:
        setFixedSize(306, 38);
        break;
    }
    update();
}

// The layout's hint includes the margins set in setValue(), and it decides the width of a compact
// control, whose size policy is fixed.
QSize VexoSegmentedControl::sizeHint() const { return layout()->sizeHint(); }

void VexoSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto shape = vexoShape(this);
    const double r = m_size == VexoSegmentedSize::compact ? shape.controlDefault() - vexoSpace(this).inlineTight()
                                                          : shape.controlDefault();
    p.setPen(Qt::NoPen);
    p.setBrush(vexo(this).backgroundSubtle.toQColor());
    p.drawRoundedRect(QRectF(rect()), r, r);
}

} // namespace vexo
