/*
 * Draws and lays out the common parts of the settings panels: column padding, toasts, loading and
 * error blocks, and rounded cards. The padding is a pure function of width, applied once up front
 * and again by an event filter when the column is resized. Both card widgets end in
 * paintSettingsBox, which takes the whole box for the geometry and the exposed area for what to
 * draw. Colours are read from the theme during the paint, so a repaint is enough after a theme
 * change. A section keeps its divider widgets both in its layout, for their space, and in a list,
 * for painting.
 */
#include "pages/settings/settings_panel_frame.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A settings column's widest (padding included), its side, top and bottom padding.
constexpr int kSettingsColumnMaxWidth = 760;
constexpr int kSettingsColumnSide = 24;
constexpr int kSettingsColumnTop = 24;
constexpr int kSettingsColumnBottom = 32;

// Pads the watched widget's layout for its width on every resize.
class MemoryContentInsetsFollower : public QObject
{
public:
    // The column must have its layout by now for the early padding; without one, the first resize
    // after a layout is set pads it. Being a child of the column, the filter goes when the column
    // does.
    MemoryContentInsetsFollower(QWidget *column, int expectedWidth) : QObject(column), m_column(column)
    {
        column->installEventFilter(this);
        if (QLayout *layout = column->layout())
            layout->setContentsMargins(settingsMemoryContentInsets(expectedWidth));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_column && event->type() == QEvent::Resize)
            apply();
        // Only watches: the column still has to handle its own resize.
        return false;
    }

private:
    void apply()
    {
        // Equal margins end it early, so resizes below 760, where the sides stay at 24, cause no
        // extra layout pass. A column that has no layout yet is left alone.
        QLayout *layout = m_column->layout();
        if (!layout || layout->contentsMargins() == settingsMemoryContentInsets(m_column->width()))
            return;
        layout->setContentsMargins(settingsMemoryContentInsets(m_column->width()));
        // Laid out now: the frame already asked for would otherwise draw the column at the old
        // padding (a scroll bar coming in narrows it) and draw it all again after the posted pass.
        layout->activate();
    }

    QWidget *m_column;
};

} // namespace

void showSettingsTip(QWidget *context, const QString &text, std::optional<VexoTone> tone)
{
    VexoToastOptions options;
    options.duration = std::chrono::milliseconds(2400);
    options.tone = tone;
    showVexoToast(context, text, options);
}

// Width beyond 760 is split between the two sides, halves rounded down. At 1000 the sides are 24 +
// 240 / 2 = 144, leaving 712 for content, the same as 760 - 48; at 600 the negative excess is
// clamped to 0 and the sides stay 24.
QMargins settingsMemoryContentInsets(int width)
{
    const int side = kSettingsColumnSide + std::max(0, (width - kSettingsColumnMaxWidth) / 2);
    return {side, kSettingsColumnTop, side, kSettingsColumnBottom};
}

void followSettingsMemoryContentInsets(QWidget *column, int expectedWidth)
{
    new MemoryContentInsetsFollower(column, expectedWidth); // owned by the column
}

SettingsPanelLoading::SettingsPanelLoading(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPanelLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *spinner = new VexoSpinner(this);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto *text = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    bindWindowTexts(text, [text](const S &s) { text->setText(s.commonLoading()); });
    layout->addWidget(text, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

SettingsPanelError::SettingsPanelError(std::function<QString()> message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settingsPanelError"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    auto *text = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary,
                                          .textAlign = Qt::AlignHCenter},
                              this);
    text->setObjectName(QStringLiteral("settingsPanelErrorMessage"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    auto *reload = new VexoTextLink(QString(), std::move(retry), {.variant = VexoTextVariant::body}, this);
    reload->setObjectName(QStringLiteral("settingsPanelReload"));
    layout->addWidget(reload, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // One binding fills both labels, so the message and the link change together. The semantic
    // label has its own setter and has to be renewed along with the visible text.
    bindWindowTexts(this, [text, reload, message = std::move(message)](const S &s) {
        text->setText(message());
        reload->text()->setText(s.settingsReload());
        reload->setSemanticLabel(s.settingsReload());
    });
}

SettingsPanelSection::SettingsPanelSection(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    VexoThemeScope::follow(this, [this] { update(); });
}

// The layout makes the section the row's parent, so the section then owns it. A divider is an
// empty 1 px widget that only holds the space; paintEvent draws the line. Its index counts
// dividers, not rows: if rows 0 and 2 have one below, row 2's is index 1.
void SettingsPanelSection::addRow(QWidget *row, bool dividerBelow)
{
    layout()->addWidget(row);
    if (dividerBelow) {
        auto *line = new QWidget(this);
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout()->addWidget(line);
        m_dividers << line;
    }
}

void SettingsPanelSection::clearRows()
{
    // takeAt hands over the item but not its widget, so both are deleted, the widget first because
    // it is reached through the item. They go at once, so a row must not call this from its own
    // event handler.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The divider widgets went in the loop along with the rows; pointers left here would be
    // dereferenced by the next paint.
    m_dividers.clear();
}

void SettingsPanelSection::setDividerShown(int index, bool shown)
{
    // An index out of range changes no divider. A hidden one also gives up its pixel in the
    // layout, so the rows below move up by one.
    if (index >= 0 && index < m_dividers.size())
        m_dividers[index]->setVisible(shown);
    update();
}

namespace {

// Source over: the colour that painting top over bottom leaves, as one colour.
QColor overColour(const QColor &top, const QColor &bottom)
{
    // Channels are weighted by alpha and divided by the joint alpha again, as the result is not
    // premultiplied. Black at 0.5 over white at 0.5 gives a = 0.5 + 0.5 * 0.5 = 0.75 and channels
    // of 0.25 / 0.75, about a third. Two fully transparent colours would divide by zero, hence the
    // early return.
    const double a = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto mix = [&](double t, double b) { return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / a; };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(a));
}

} // namespace

void paintSettingsBox(QPainter &painter, const QRect &box, const QRect &exposed, int radius, const QColor &fill,
                      const QColor &border)
{
    const QRect area = exposed.intersected(box);
    if (area.isEmpty())
        return;
    // The outline runs through pixel centres, half a pixel inside the box.
    const double left = box.left() + 0.5;
    // Measured from left plus width, since QRect's right() is one less than that: a box 100 wide
    // at 0 gets its outline from 0.5 to 99.5.
    const double right = box.left() + box.width() - 0.5;
    const double top = box.top() + 0.5;
    const double bottom = box.top() + box.height() - 0.5;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A short box (its corners meet or nearly do) is outlined whole.
    if (box.height() < 4 * radius + 8) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(QPointF(left, top), QPointF(right, bottom)), radius, radius);
        painter.restore();
        return;
    }
    // A corner band: the rounded end of the box, open where the straight sides go on. Drawn as its
    // own small shape (no clip: a clip over a partly covered window costs a full-height mask).
    const auto band = [&](bool atTop) {
        // The band reaches from the outer edge to inner, where the straight middle starts. With
        // radius 12 and a box 100 high at 0, the top band takes rows 0 to 12, the bottom one 87 to
        // 99 and the middle 13 to 86. They must neither overlap, or translucent colours blend
        // twice, nor leave a gap.
        const int edge = atTop ? box.top() : box.bottom() + 1;
        const int inner = atTop ? box.top() + radius + 1 : box.bottom() - radius;
        if (!QRect(QPoint(box.left(), std::min(edge, inner)), QPoint(box.right(), std::max(edge, inner) - 1)).intersects(area))
            return;
        const double y = atTop ? top : bottom;
        const double d = 2.0 * radius;
        QPainterPath outline;
        outline.moveTo(left, inner);
        if (atTop) {
            outline.lineTo(left, y + radius);
            outline.arcTo(QRectF(left, y, d, d), 180, -90);
            outline.lineTo(right - radius, y);
            outline.arcTo(QRectF(right - d, y, d, d), 90, -90);
        } else {
            outline.lineTo(left, y - radius);
            outline.arcTo(QRectF(left, y - d, d, d), 180, 90);
            outline.lineTo(right - radius, y);
            outline.arcTo(QRectF(right - d, y - d, d, d), 270, 90);
        }
        outline.lineTo(right, inner);
        // The fill needs a closed shape, the border an open one: closing the stroked path would
        // draw a line across the card at inner. Flat caps end the border exactly there, where a
        // square cap would reach half a pixel into the middle.
        QPainterPath filled = outline;
        filled.closeSubpath();
        painter.fillPath(filled, fill);
        painter.strokePath(outline, QPen(border, 1, Qt::SolidLine, Qt::FlatCap));
    };
    band(true);
    band(false);
    painter.restore();
    // Between them, the straight sides as an antialiased outline would leave them: the border's
    // column over half the fill's coverage, the fill inside.
    const QRect middle = QRect(QPoint(box.left(), box.top() + radius + 1), QPoint(box.right(), box.bottom() - radius - 1))
                             .intersected(area);
    if (middle.isEmpty())
        return;
    painter.fillRect(QRect(box.left() + 1, middle.top(), box.width() - 2, middle.height()).intersected(middle), fill);
    // Both layers as one colour: a translucent one-pixel column costs a blend per scanline.
    const QColor side = overColour(border, QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(), fill.alphaF() / 2));
    for (const int x : {box.left(), box.right()}) {
        const QRect column = QRect(x, middle.top(), 1, middle.height()).intersected(middle);
        if (!column.isEmpty())
            painter.fillRect(column, side);
    }
}

void paintSettingsCard(QPainter &painter, const QWidget &card, const QRect &exposed)
{
    const VexoColors &colors = vexo(&card);
    // The box is the card's whole rect even for a partial repaint; passing the exposed rect as the
    // box would round the corners of the repainted patch.
    paintSettingsBox(painter, card.rect(), exposed, 12, colors.backgroundElevated.toQColor(), colors.borderSubtle.toQColor());
}

void SettingsCard::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    paintSettingsCard(p, *this, event->rect());
}

void SettingsPanelSection::paintEvent(QPaintEvent *event)
{
    const VexoColors &c = vexo(this);
    QPainter p(this);
    paintSettingsBox(p, rect(), event->rect(), 12, c.backgroundSurface.toQColor(), c.borderSubtle.toQColor());
    // Without a pen, drawRect fills exactly the given pixels. In a section 600 px wide, a divider
    // is painted from 16 to 584.
    p.setPen(Qt::NoPen);
    p.setBrush(c.borderSubtle.toQColor());
    for (QWidget *line : m_dividers)
        if (line->isVisible())
            p.drawRect(line->geometry().adjusted(16, 0, -16, 0));
}

} // namespace vexo
