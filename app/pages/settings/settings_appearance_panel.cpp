/*
 * Draws the theme style previews and offers the choice of a style and a brightness mode. A choice
 * goes to the appearance controller, whose changed signal runs sync(); the selected thumbnail
 * therefore follows the controller's state and not the tap itself. The mode selector is built from
 * the window's text binding, since its labels depend on the language. The thumbnails sit in a grid
 * without a layout and get their places when the panel is resized.
 */
#include "pages/settings/settings_appearance_panel.h"

#include "theme/appearance_controller.h"
#include "theme/vexo_theme.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyle>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// A thumbnail is 102 + 8 + 36 = 146 pixels high. The size hint, the painting and the grid
// placement all build on these values, so a height changed in one place alone would cut or overlap
// labels.
constexpr int kSurfaceHeight = 102;
constexpr int kLabelHeight = 36;
constexpr int kGap = 8;
constexpr int kRowGap = 12;

} // namespace

// The border animation only writes its value to m_borderProgress and asks for a repaint;
// paintEvent() turns that number into the border's colour and width.
SettingsThemeThumb::SettingsThemeThumb(VexoThemeStyle style, std::function<void()> onTap,
                                       const VexoDesignStyleCatalog *catalog, QWidget *parent)
    : VexoPressable(parent), m_style(style), m_catalog(catalog)
{
    setObjectName(QStringLiteral("appearance-theme-") + QString::number(int(style)));
    setOnTap(std::move(onTap));
    setSelectedState(false);
    m_border.setDuration(kBorderAnimationMs);
    connect(&m_border, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_borderProgress = value.toDouble();
        update();
    });
    bindWindowTexts(this, [this](const S &s) {
        // Kept in m_label because paintEvent() draws the text itself, and set first because the
        // accessible label is built from it.
        m_label = SettingsAppearancePanel::styleLabel(s, m_style);
        setSemanticLabel(s.settingsThemeSelectA11y(m_label));
        update();
    });
    VexoThemeScope::follow(this, [this] { update(); });
}

void SettingsThemeThumb::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    setSelectedState(selected);
    // From wherever the border is now, so a quick change of mind turns it back smoothly.
    m_border.stop();
    m_border.setStartValue(m_borderProgress);
    m_border.setEndValue(selected ? 1.0 : 0.0);
    // A hidden thumbnail takes the end value at once, so the selection made while the panel is
    // being built shows finished instead of animating.
    if (isVisible())
        m_border.start();
    else
        m_borderProgress = selected ? 1.0 : 0.0;
    update();
}

QSize SettingsThemeThumb::sizeHint() const
{
    return {120, kSurfaceHeight + kGap + kLabelHeight};
}

void SettingsThemeThumb::onPressableStateChanged()
{
    setDrawOpacity(pressed() ? 0.68 : 1.0);
    update();
}

// Two palettes are at work: own, the previewed style's colours, fills the surface, while current,
// the window's colours, draws the border and label so that the selection looks alike on every
// thumbnail. Without a theme scope the preview is light.
void SettingsThemeThumb::paintEvent(QPaintEvent *)
{
    const VexoThemeScope *scope = VexoThemeScope::of(this);
    const VexoColors &current = vexo(this);
    const VexoBrightness brightness = scope ? scope->theme().brightness : VexoBrightness::light;
    // The style's own colours, for the brightness this window shows now.
    const VexoColors own = VexoTheme::build(brightness, m_style, m_catalog).colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawOpacity());
    // The one-pixel inset leaves room for the border, which is centred on this edge: at full
    // selection the pen is 2 wide and covers 0 to 2, just inside the widget.
    const QRectF box(1, 1, width() - 2, kSurfaceHeight - 2);
    QPainterPath clip;
    clip.addRoundedRect(box, 11, 11);
    QLinearGradient fill(box.center().x() - box.width() * 0.1, box.top(), box.center().x() + box.width() * 0.1,
                         box.bottom());
    fill.setColorAt(0, own.backgroundCanvas.toQColor());
    fill.setColorAt(1, own.backgroundSubtle.toQColor());
    p.fillPath(clip, fill);
    // The glow reaches past the surface's edge, so it is clipped to the rounded shape. The restore
    // below lifts the clip before the border is drawn, or its outer half would be cut off.
    p.save();
    p.setClipPath(clip);
    const QRectF content = box.adjusted(4, 8, -4, -8);
    if (own.backgroundAmbientStart.toQColor().alpha() > 0 || own.backgroundAmbientEnd.toQColor().alpha() > 0) {
        // Mirrored for right-to-left: 14 pixels stick out past the content on the leading side,
        // hence 80 - 14 = 66 back from the right edge.
        const QRectF glow(isRightToLeft() ? content.right() - 66 : content.left() - 14, content.bottom() - 62, 80, 80);
        QRadialGradient radial(glow.center(), 40);
        QColor start = own.backgroundAmbientStart.toQColor();
        // The glow is also drawn when only the end colour is visible; the accent at 35% then
        // stands in for the transparent start colour.
        if (start.alpha() == 0) {
            start = own.actionAccent.toQColor();
            start.setAlphaF(0.35);
        }
        radial.setColorAt(0, start);
        radial.setColorAt(1, Qt::transparent);
        p.setPen(Qt::NoPen);
        p.setBrush(radial);
        p.drawEllipse(glow);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(own.borderStrong.toQColor());
    const double barWidth = content.width() * 0.72;
    p.drawRoundedRect(QRectF(isRightToLeft() ? content.right() - barWidth : content.left(), content.top(), barWidth, 4),
                      2, 2);
    p.setBrush(own.backgroundSurface.toQColor());
    p.drawRoundedRect(QRectF(content.left(), content.bottom() - 10, content.width(), 10), 2, 2);
    p.restore();
    p.setBrush(Qt::NoBrush);
    const double t = m_borderProgress;
    p.setPen(QPen(VexoColor::lerp(current.borderDefault, current.actionAccent, t).toQColor(), 1 + t));
    p.drawRoundedRect(box, 11, 11);

    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen((m_selected ? current.actionAccent : current.textSecondary).toQColor());
    const QRect label(0, kSurfaceHeight + kGap, width(), kLabelHeight);
    // The text wraps by words, so it is elided at twice the width, about two lines' worth. The
    // font must already be set on the painter, since its metrics measure the text.
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               p.fontMetrics().elidedText(m_label, Qt::ElideRight, width() * 2));
}

QString SettingsAppearancePanel::styleLabel(const S &s, VexoThemeStyle style)
{
    switch (style) {
    case VexoThemeStyle::classic:
        return s.settingsThemeClassic();
    case VexoThemeStyle::dawn:
        return s.settingsThemeDawn();
    case VexoThemeStyle::ink:
        return s.settingsThemeInk();
    case VexoThemeStyle::paper:
        return s.settingsThemePaper();
    case VexoThemeStyle::gold:
        return s.settingsThemeGold();
    case VexoThemeStyle::goldenLiquidGlass:
        return s.settingsThemeGoldenLiquidGlass();
    case VexoThemeStyle::openai:
        return s.settingsThemeOpenai();
    case VexoThemeStyle::robinhood:
        return s.settingsThemeRobinhood();
    case VexoThemeStyle::material3:
        return s.settingsThemeMaterial3();
    case VexoThemeStyle::glassMorphism:
        return s.settingsThemeGlassMorphism();
    }
    // Reached only by a value outside the cases above, which gets an empty label.
    return {};
}

SettingsAppearancePanel::SettingsAppearancePanel(VexoAppearanceController *controller, QString environment,
                                                 QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("settingsAppearancePanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(0);
    // The slot keeps the selector's place in the column while buildModeSelector() swaps the
    // control inside it; the stretch holds the control at the leading edge.
    m_modeSlot = new QWidget(this);
    auto *modeLayout = new QHBoxLayout(m_modeSlot);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addStretch(1);
    layout->addWidget(m_modeSlot);
    layout->addSpacing(24);
    auto *section = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta,
                                             .weight = VexoTextWeight::medium},
                                 this);
    layout->addWidget(section);
    layout->addSpacing(kGap);
    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("appearance-style-selector"));
    for (const VexoThemeStyle style : VexoAppearanceController::selectableStylesFor(environment)) {
        auto *thumb = new SettingsThemeThumb(
            style,
            [this, style] {
                // Tapping the style in effect does nothing. The controller is held by a QPointer,
                // so a tap after its destruction is harmless too.
                if (m_controller && m_controller->style() != style)
                    m_controller->setStyle(style);
            },
            m_controller ? m_controller->catalog() : nullptr, m_grid);
        m_thumbs << thumb;
    }
    layout->addWidget(m_grid);
    layout->addStretch(1);
    // Must come before sync(), which uses m_mode without a null check; buildModeSelector() is what
    // creates it.
    bindWindowTexts(this, [this, section](const S &s) {
        section->setText(s.settingsAppearanceThemeSync());
        buildModeSelector(s);
    });
    if (controller)
        connect(controller, &VexoAppearanceController::changed, this, [this] { sync(); });
    sync();
}

void SettingsAppearancePanel::buildModeSelector(const S &s)
{
    // The control takes its labels once: a new language gets a new control.
    delete m_mode;
    // The mode is read from the controller again, so a rebuilt selector keeps the current choice;
    // without a controller it shows the system mode.
    const VexoThemeMode mode = m_controller ? m_controller->mode() : VexoThemeMode::system;
    m_mode = new VexoSegmentedControl({{QVariant(int(VexoThemeMode::light)), s.settingsAppearanceLight()},
                                       {QVariant(int(VexoThemeMode::dark)), s.settingsAppearanceDark()},
                                       {QVariant(int(VexoThemeMode::system)), s.settingsAppearanceSystem()}},
                                      QVariant(int(mode)), VexoSegmentedSize::standard,
                                      [this](const QVariant &value) {
                                          if (m_controller)
                                              m_controller->setMode(VexoThemeMode(value.toInt()));
                                      },
                                      m_modeSlot);
    m_mode->setObjectName(QStringLiteral("appearance-brightness-selector"));
    m_mode->setMinimumWidth(std::max({m_mode->minimumSizeHint().width(), m_mode->sizeHint().width(), 320}));
    // The cast relies on the constructor having given the slot a QHBoxLayout. Index 0 puts the
    // control before the stretch.
    static_cast<QHBoxLayout *>(m_modeSlot->layout())->insertWidget(0, m_mode);
    // A child created under an already visible parent starts hidden, as happens when the language
    // changes.
    m_mode->show();
}

void SettingsAppearancePanel::sync()
{
    if (!m_controller)
        return;
    m_mode->setValue(QVariant(int(m_controller->mode())));
    // Runs over all thumbnails so that the old selection is cleared as the new one is set;
    // setSelected() returns early where nothing changes.
    for (SettingsThemeThumb *thumb : m_thumbs)
        thumb->setSelected(thumb->style() == m_controller->style());
}

void SettingsAppearancePanel::resizeEvent(QResizeEvent *)
{
    placeThumbs();
}

void SettingsAppearancePanel::placeThumbs()
{
    // Five to a row, wrapping; the grid's height follows its rows.
    const int width = m_grid->width() > 0 ? m_grid->width() : this->width();
    // A width of 632 gives (632 - 4 * 8) / 5 = 120 per thumbnail. Below 232 the minimum of 40
    // applies and a full row is wider than the grid.
    const int thumbWidth = std::max(40, (width - 4 * kGap) / 5);
    const int thumbHeight = kSurfaceHeight + kGap + kLabelHeight;
    for (int i = 0; i < m_thumbs.size(); ++i) {
        const int column = i % 5;
        const int row = i / 5;
        QRect place(column * (thumbWidth + kGap), row * (thumbHeight + kRowGap), thumbWidth, thumbHeight);
        // Mirrors the columns for right-to-left: at width 632 the first thumbnail moves from x = 0
        // to x = 512. Only the horizontal position changes, so the box's height of 10000 has no
        // effect.
        m_thumbs.at(i)->setGeometry(QStyle::visualRect(layoutDirection(), QRect(0, 0, width, 10000), place));
    }
    // Rounds up: 6 thumbnails give (6 + 4) / 5 = 2 rows and a height of 2 * 146 + 12 = 304.
    const int rows = (int(m_thumbs.size()) + 4) / 5;
    m_grid->setFixedHeight(rows * thumbHeight + std::max(0, rows - 1) * kRowGap);
}

} // namespace vexo
