/*
 * Implements the small status widgets: dot, strip, glyph, banner, progress bar and loading
 * placeholder. Each constructor builds its children, registers restyle with the theme scope and
 * then runs restyle once itself. restyle pushes theme sizes and colors into layouts and children,
 * so whatever it touches must exist by then. Background shapes are not cached: paint handlers look
 * up their colors from the theme on each paint, which is why a plain update() is enough after a
 * change of status. The free functions at the top map a status or tone to a color and turn a
 * progress value into text.
 */
#include "widgets/base/vexo_status.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_accessibility.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// A plain box whose size the owner sets; painting is the owner's.
class PaintedBox : public QWidget
{
public:
    // The paint callback is called without a check, so it must hold a function. It receives the
    // box's own rectangle, with the origin at the box's top left corner.
    PaintedBox(std::function<void(QPainter &, const QRectF &)> paint, QWidget *parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_paint;
};

} // namespace

// The inactive case leaves the switch and shares the final return with any value outside the enum,
// so the function returns a color on every path.
VexoColor statusDotColor(const VexoColors &c, VexoStatusDotStatus status)
{
    switch (status) {
    case VexoStatusDotStatus::success: return c.statusSuccess;
    case VexoStatusDotStatus::warning: return c.statusWarning;
    case VexoStatusDotStatus::danger: return c.statusDanger;
    case VexoStatusDotStatus::inactive: break;
    }
    return c.textDisabled;
}

// Accent takes the final return, which also serves as the fallback for an unknown tone.
VexoColor progressToneColor(const VexoColors &c, VexoProgressTone tone)
{
    switch (tone) {
    case VexoProgressTone::success: return c.statusSuccess;
    case VexoProgressTone::warning: return c.statusWarning;
    case VexoProgressTone::danger: return c.statusDanger;
    case VexoProgressTone::accent: break;
    }
    return c.actionAccent;
}

// NaN is caught first because std::clamp would hand it back unchanged, and it would then reach the
// integer conversion in the percent text. Other values are limited: -0.2 becomes 0, and 1.7 or
// infinity becomes 1.
double clampVexoProgress(double value)
{
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

QString vexoProgressPercentText(double value)
{
    // std::round rounds halves away from zero.
    return QString::number(qint64(std::round(clampVexoProgress(value) * 100))) + QLatin1Char('%');
}

// ---- status dot ----

VexoStatusDot::VexoStatusDot(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    // Ties the widget's minimum size to its layout, so a parent layout cannot squeeze away the
    // margin reserved for the dot.
    row->setSizeConstraint(QLayout::SetMinimumSize);
    if (m_options.showLabel) {
        m_label = new VexoText(m_options.label, {VexoTextVariant::caption, VexoTextTone::secondary,
                                                 VexoTextWeight::regular, std::nullopt, std::nullopt, 1},
                               this);
        row->addWidget(m_label);
    } else {
        // Only the dot shows: it carries the label for assistive technology.
        setAccessibleName(m_options.label);
        VexoAccessibility::setRole(this, QAccessible::Graphic);
    }
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// Only the color depends on the status, so a repaint is enough and the layout stays as it is.
void VexoStatusDot::setStatus(VexoStatusDotStatus status)
{
    m_options.status = status;
    update();
}

VexoColor VexoStatusDot::dotColor() const { return statusDotColor(vexo(this), m_options.status); }

// The dot sits at the start edge and is centered vertically. With a diameter of 8 in a 60 by 16
// widget it lies at x 0, y 4, or at x 52 in a right-to-left window.
QRectF VexoStatusDot::dotRect() const
{
    const double d = vexoSpace(this).stackRelated();
    return QRectF(isRightToLeft() ? width() - d : 0, (height() - d) / 2, d, d);
}

void VexoStatusDot::restyle()
{
    // The diameter also serves as the gap to the label: with 8 the start margin is 16 when there
    // is a label and 8 when there is none.
    const int d = rounded(vexoSpace(this).stackRelated());
    auto *row = static_cast<QHBoxLayout *>(layout());
    // The dot is painted into the start margin (the right one in a right-to-left window); the label
    // follows after the spacing. A layout's margins are not mirrored.
    const int start = m_label ? d + d : d;
    if (isRightToLeft())
        row->setContentsMargins(0, 0, start, 0);
    else
        row->setContentsMargins(start, 0, 0, 0);
    setMinimumHeight(d);
    // Without a label the widget is exactly the dot's square.
    if (!m_label)
        setFixedSize(d, d);
    update();
}

// The margins are stored for one direction and must be set again when it flips. dotRect needs no
// such step because it reads the direction on each call.
void VexoStatusDot::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void VexoStatusDot::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dotColor().toQColor());
    p.drawEllipse(dotRect());
}

// ---- status strip ----

VexoStatusStrip::VexoStatusStrip(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this); // owned by this
    m_icon = new VexoIcon(m_options.icon, this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = new VexoText(composeText(m_options.message, m_options.detail),
                          {VexoTextVariant::label, VexoTextTone::warning, VexoTextWeight::regular}, this);
    // Lets the text shrink below its natural width in a narrow window, leaving room for the icon
    // and the action.
    m_text->setMinimumWidth(1);
    row->addWidget(m_text, 1);
    if (m_options.actionLabel) {
        // Shown but inert: the strip offers no handler, so it is drawn dimmed and takes no taps.
        auto *action = new VexoPressable(this);
        action->setSemanticLabel(*m_options.actionLabel);
        VexoAccessibility::setRole(action, QAccessible::Button);
        auto *l = new QHBoxLayout(action); // owned by action
        l->setContentsMargins(0, 0, 0, 0);
        m_actionText = new VexoText(*m_options.actionLabel, {VexoTextVariant::label, VexoTextTone::warning,
                                                             VexoTextWeight::semibold, std::nullopt, std::nullopt, 1},
                                    action);
        l->addWidget(m_actionText);
        action->setDrawOpacity(kVexoOpacityInactive);
        m_action = action;
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// Only an absent detail drops the separator; a detail that is present but empty still adds it.
QString VexoStatusStrip::composeText(const QString &message, const std::optional<QString> &detail)
{
    if (!detail)
        return message;
    return message + QStringLiteral(" \u00B7 ") + *detail;
}

void VexoStatusStrip::restyle()
{
    const auto space = vexoSpace(this);
    const VexoColors &c = vexo(this);
    const int detail = rounded(vexoShape(this).detail());
    auto *row = static_cast<QHBoxLayout *>(layout());
    // One extra pixel below for the bottom border.
    row->setContentsMargins(rounded(space.insetCard()), detail, rounded(space.insetCard()), detail + 1);
    row->setSpacing(detail);
    m_icon->setSize(14);
    m_icon->setColor(c.statusWarningText);
    // The options are read, changed and written back, so the variant and weight chosen in the
    // constructor survive the color change.
    VexoText::Options o = m_text->options();
    o.color = c.statusWarningText;
    m_text->setOptions(o);
    // The action text exists only when an action label was given.
    if (m_actionText) {
        VexoText::Options ao = m_actionText->options();
        ao.color = c.statusWarningText;
        m_actionText->setOptions(ao);
    }
    update();
}

void VexoStatusStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VexoColors &c = vexo(this);
    p.fillRect(rect(), c.statusWarningSoft.toQColor());
    // Drawn after the background so the line stays on top. It fills the last pixel row: y 29 in a
    // strip 30 pixels high.
    p.fillRect(QRect(0, height() - 1, width(), 1), c.statusWarningBorder.toQColor());
}

// ---- status glyph ----

VexoStatusGlyph::VexoStatusGlyph(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    m_icon = new VexoIcon(m_options.icon, this);
    if (m_options.semanticLabel) {
        // The label goes on both the icon and this widget; without one neither gets a name here.
        m_icon->setSemanticLabel(*m_options.semanticLabel);
        setAccessibleName(*m_options.semanticLabel);
    }
    VexoAccessibility::setRole(this, QAccessible::Graphic);
    const int d = rounded(diameter());
    // The size is fixed before the first restyle, because the icon is centered using the widget's
    // current width and height.
    setFixedSize(d, d);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// The large glyph's icon is the prominent size plus a tight inline space; the regular one uses the
// control size.
double VexoStatusGlyph::iconSize() const
{
    const auto icons = vexoIconSize(this);
    return m_options.large ? icons.prominent() + vexoSpace(this).inlineTight() : icons.control();
}

void VexoStatusGlyph::restyle()
{
    m_icon->setSize(iconSize());
    m_icon->setColor(VexoToneColors::resolve(vexo(this), m_options.tone).foreground);
    // No layout places the icon, and a new icon size does not resize this widget, so the handler
    // is called directly to center it again. It is passed null, so resizeEvent must not read its
    // event.
    resizeEvent(nullptr);
    update();
}

void VexoStatusGlyph::resizeEvent(QResizeEvent *)
{
    const QSize s = m_icon->sizeHint();
    // Integer division puts an odd leftover pixel at the far side: a 17 pixel icon in a 40 pixel
    // circle gets 11 on the left and 12 on the right.
    m_icon->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void VexoStatusGlyph::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VexoToneColors::resolve(vexo(this), m_options.tone).background.toQColor());
    p.drawEllipse(QRectF(rect()));
}

// ---- banner ----

VexoBanner::VexoBanner(Options options, QWidget *action, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_action(action)
{
    VexoAccessibility::setRole(this, QAccessible::Notification);
    // Marks the banner as a live region; setTexts announces it again after a text change.
    VexoAccessibility::setLiveRegion(this);
    auto *row = new QHBoxLayout(this); // owned by this
    if (m_options.icon) {
        m_icon = new VexoIcon(*m_options.icon, this);
        row->addWidget(m_icon, 0, Qt::AlignTop);
    }
    // The column comes right after the optional icon, and restyle finds it by that position.
    auto *column = new QVBoxLayout(); // owned by row
    column->setContentsMargins(0, 0, 0, 0);
    m_title = new VexoText(m_options.title, {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold},
                           this);
    column->addWidget(m_title);
    m_message = new VexoText(m_options.message.value_or(QString()),
                             {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, this);
    // The message widget is created even when there is no message and is merely hidden, so
    // setTexts can show it later without rebuilding the layout.
    m_message->setVisible(m_options.message.has_value());
    column->addWidget(m_message);
    row->addLayout(column, 1);
    if (action) {
        // The banner becomes the action's parent and so deletes it along with itself. A null
        // action simply adds nothing to the row.
        action->setParent(this);
        row->addWidget(action, 0, Qt::AlignTop);
    }
    setAccessibleName(m_options.title);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// Stored options, visible texts and accessible name are all updated before the announcement, so
// assistive technology finds the new title when it is told of the change.
void VexoBanner::setTexts(const QString &title, const std::optional<QString> &message)
{
    m_options.title = title;
    m_options.message = message;
    m_title->setText(title);
    m_message->setText(message.value_or(QString()));
    m_message->setVisible(message.has_value());
    setAccessibleName(title);
    VexoAccessibility::announce(this);
}

VexoToneColors VexoBanner::toneColors() const { return VexoToneColors::resolve(vexo(this), m_options.tone); }

void VexoBanner::restyle()
{
    const auto space = vexoSpace(this);
    const int inset = rounded(space.insetControl());
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(inset);
    // The text column is item 1 when there is an icon and item 0 otherwise. Placing another widget
    // ahead of it would make layout() return null here, so the index must follow any change to the
    // row's order.
    static_cast<QVBoxLayout *>(row->itemAt(m_icon ? 1 : 0)->layout())->setSpacing(rounded(space.inlineTight()));
    const VexoToneColors tone = toneColors();
    if (m_icon) {
        m_icon->setSize(vexoIconSize(this).control());
        m_icon->setColor(tone.foreground);
    }
    // Only the title takes the tone's foreground; the message keeps its secondary tone.
    VexoText::Options o = m_title->options();
    o.color = tone.foreground;
    m_title->setOptions(o);
    update();
}

void VexoBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius is limited to half the shorter side: a theme radius of 20 on a banner 30 pixels
    // high becomes 15.
    const double r = std::min(vexoShape(this).overlayDialog(), std::min(width(), height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(path, toneColors().background.toQColor());
}

// ---- progress ----

VexoProgress::VexoProgress(Options options, QWidget *parent) : QWidget(parent), m_options(std::move(options))
{
    VexoAccessibility::setRole(this, QAccessible::ProgressBar);
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    // The label and the percent text are created together, so without a label the percentage is
    // found only in the accessible name.
    if (m_options.label) {
        auto *row = new QHBoxLayout(); // owned by column
        row->setContentsMargins(0, 0, 0, 0);
        m_label = new VexoText(*m_options.label, {VexoTextVariant::label, VexoTextTone::primary,
                                                  VexoTextWeight::regular, std::nullopt, std::nullopt, 1, true},
                               this);
        m_label->setMinimumWidth(1);
        row->addWidget(m_label, 1);
        // Starts empty; the setValue call at the end of the constructor fills it in.
        m_percent = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary,
                                             VexoTextWeight::regular, std::nullopt, std::nullopt, 1},
                                 this);
        row->addWidget(m_percent);
        column->addLayout(row);
    }
    m_bar = new PaintedBox(
        [this](QPainter &p, const QRectF &r) {
            const double radius = r.height() / 2; // statusPill: fully rounded
            QPainterPath clip;
            clip.addRoundedRect(r, radius, radius);
            // The clip gives track and fill the same rounded outline. Without it a fill only a few
            // pixels wide would show square corners outside the rounded end.
            p.setClipPath(clip);
            p.fillRect(r, vexo(this).borderDefault.toQColor());
            p.fillRect(QRectF(r.left(), r.top(), r.width() * value(), r.height()), barColor().toQColor());
        },
        this);
    column->addWidget(m_bar);
    VexoThemeScope::follow(this, [this] { restyle(); });
    // Needs m_bar, which setValue repaints, so it must come after the bar is created.
    setValue(m_options.value);
    restyle();
}

// The value is stored as given, while the percent text is clamped, so 1.2 reads 100%. The
// accessible name joins label and percentage, as in "Upload 40%", or is the percentage alone when
// there is no label.
void VexoProgress::setValue(double value)
{
    m_options.value = value;
    const QString percent = vexoProgressPercentText(value);
    if (m_percent)
        m_percent->setText(percent);
    setAccessibleName(m_options.label ? *m_options.label + QLatin1Char(' ') + percent : percent);
    m_bar->update();
}

VexoColor VexoProgress::barColor() const { return progressToneColor(vexo(this), m_options.tone); }

QRectF VexoProgress::trackRect() const { return QRectF(m_bar->geometry()); }

// Gives the filled part in this widget's coordinates, while the bar paints the same proportion in
// its own. Both must use the same formula: a 200 pixel track at 0.25 is filled for 50 pixels.
QRectF VexoProgress::fillRect() const
{
    const QRectF t = trackRect();
    return QRectF(t.left(), t.top(), t.width() * value(), t.height());
}

void VexoProgress::restyle()
{
    // One theme length sets both the gap above the bar and the bar's height; at 8 pixels the
    // rounded ends have a radius of 4.
    const int gap = rounded(vexoSpace(this).stackRelated());
    layout()->setSpacing(gap);
    m_bar->setFixedHeight(gap);
    update();
}

// ---- skeleton ----

VexoSkeleton::VexoSkeleton(Options options, QWidget *parent) : QWidget(parent), m_options(options)
{
    setAccessibleName(windowTexts(this).commonContentLoading());
    VexoAccessibility::setRole(this, QAccessible::Graphic);
    VexoThemeScope::follow(this, [this] { restyle(); });
    restyle();
}

// An explicit height wins, then the theme's body font size, so the block stands in for a line of
// text; 14 is used when the theme gives no size.
double VexoSkeleton::blockHeight() const
{
    if (m_options.height)
        return *m_options.height;
    return vexoType(this).bodyDefault().fontSize.value_or(14);
}

QSize VexoSkeleton::sizeHint() const
{
    // The 120 is only a preferred width for a block without a set width, which may still grow with
    // its layout.
    return QSize(m_options.width ? rounded(*m_options.width) : 120, rounded(blockHeight()));
}

void VexoSkeleton::restyle()
{
    const int h = rounded(blockHeight());
    setFixedHeight(h);
    // The height is fixed in both cases. A given width is fixed too, otherwise the block expands
    // to fill the row.
    if (m_options.width)
        setFixedWidth(rounded(*m_options.width));
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    update();
}

void VexoSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(kVexoOpacityPressed);
    // Limits the radius to half the shorter side, so a block 14 pixels high with a theme radius of
    // 12 is drawn with 7.
    const double r = std::min(vexoShape(this).containerCard(), std::min(width(), height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), r, r);
    p.fillPath(path, vexo(this).borderDefault.toQColor());
}

} // namespace vexo
