/*
 * Supplies the building blocks from which the weather cards are assembled. WeatherCardShell paints
 * the panel, holds an optional photo behind it all and stacks whatever addPart receives. The free
 * functions return widgets already parented to the caller's widget, and they build on each other:
 * text goes through createWeatherText with a weatherTextStyle, and icons through
 * createWeatherRemoteIcon. Spacing, radii and icon sizes come from the theme scope of the parent
 * passed in.
 */
#include "widgets/chat/cards/weather_card_parts.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The top byte is alpha: 0xB3 is 179 of 255, so the fill is about 70 % opaque and what lies behind
// the card shows through.
constexpr quint32 kWeatherPanelColor = 0xB33F71CA;

} // namespace

// Opacity ends up in the alpha of the text colour, so dimmed text needs no graphics effect. The
// height is a multiple of the font size, as 1.6 is in the two-line limit of the detail tile.
VexoTextStyle weatherTextStyle(double size, int weight, double height, double opacity)
{
    VexoTextStyle style;
    style.fontSize = size;
    style.fontWeight = weight;
    style.height = height;
    style.fontFamily = QStringLiteral("Inter");
    style.fontFamilyFallback = VexoFontFallbacks::ui();
    style.color = VexoColor::fromArgb(0xFFFFFFFF).withAlpha(opacity);
    return style;
}

QLabel *createWeatherText(const QString &text, const VexoTextStyle &style, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(parent);
    // QLabel guesses the format by default and would render text that looks like HTML as markup.
    // Plain text shows the weather data literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(style.toFont());
    label->setWordWrap(wrap);
    QPalette palette = label->palette();
    // The colour is set through the palette because a QFont carries none. A style without a colour
    // falls back to opaque white.
    palette.setColor(QPalette::WindowText, style.color.value_or(VexoColor::fromArgb(0xFFFFFFFF)).toQColor());
    label->setPalette(palette);
    return label;
}

WeatherCardShell::WeatherCardShell(const WeatherAssetBases &assets, std::optional<QString> backgroundCode,
                                   std::optional<double> spacing, QWidget *parent)
    : QWidget(parent)
{
    setMaximumWidth(kMaxWidth);
    const int gutter = int(vexoSpace(parent).pageGutter());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(gutter, gutter, gutter, gutter);
    m_parts = new QVBoxLayout;
    // Without an explicit spacing the gap between parts is the theme's card inset. The daily card
    // passes a value of its own.
    m_parts->setSpacing(int(spacing.value_or(vexoSpace(parent).insetCard())));
    outer->addLayout(m_parts);
    if (backgroundCode) {
        m_backgroundUrl = assets.backgroundUrl(*backgroundCode);
        // A code being present does not guarantee a photo: when no URL results, m_photo stays
        // null, and resizeEvent checks for that.
        if (!m_backgroundUrl.isEmpty()) {
            // The photo sits behind the parts at 20 % opacity; a failed one leaves the panel plain.
            m_photo = new VexoMediaImage(this);
            m_photo->setObjectName(QStringLiteral("weather-backdrop"));
            m_photo->setFit(VexoBoxFit::cover);
            m_photo->setSource({.url = m_backgroundUrl});
            m_photo->setErrorBuilder([](QWidget *p, const QString &) { return new QWidget(p); });
            // The photo covers the whole card, so it must let mouse events through.
            m_photo->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto *fade = new QGraphicsOpacityEffect(m_photo);
            fade->setOpacity(0.2);
            m_photo->setGraphicsEffect(fade);
            // Siblings overlap in stacking order, so the photo goes to the bottom, beneath the
            // parts added later.
            m_photo->lower();
        }
    }
}

void WeatherCardShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The photo belongs to no layout, because it has to lie under the parts instead of taking a
    // place among them. Its geometry therefore has to follow the shell by hand on each resize.
    if (m_photo)
        m_photo->setGeometry(rect());
}

// A null part is ignored. Otherwise the layout appends it, so the order of calls is the order from
// top to bottom.
void WeatherCardShell::addPart(QWidget *part)
{
    if (part)
        m_parts->addWidget(part);
}

// Caps just the preferred width, so that long unwrapped text does not ask for more than the
// maximum width set in the constructor. The height is left as the layout computed it.
QSize WeatherCardShell::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::min(hint.width(), kMaxWidth));
    return hint;
}

void WeatherCardShell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset puts the centre of the 1 px border on pixel centres, which keeps the
    // line crisp and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = vexoShape(this).containerCard();
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    // The fill comes before the border so that it does not cover the line. Qt paints child widgets
    // after their parent, so the photo and the parts appear on top of both.
    painter.fillPath(path, VexoColor::fromArgb(kWeatherPanelColor).toQColor());
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.drawPath(path);
}

QWidget *createWeatherTitle(const QString &title, const WeatherAssetBases &assets, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("weather-card-title"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    const int icon = int(vexoIconSize(parent).inlineSize());
    if (!assets.locationIconUrl().isEmpty())
        layout->addWidget(createWeatherRemoteIcon(assets.locationIconUrl(), icon, row));
    QLabel *text = createWeatherText(title, weatherTextStyle(14, 600), row, false);
    text->setObjectName(QStringLiteral("weather-card-title-text"));
    // The stretch gives the text all the width the icon leaves over; without an icon URL it starts
    // at the left edge.
    layout->addWidget(text, 1);
    return row;
}

QWidget *createWeatherHeroTemperature(const QString &temperature, double size, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QLabel *number = createWeatherText(weatherHeroTemperatureText(temperature), weatherTextStyle(size, 600, 1.25), row, false);
    number->setObjectName(QStringLiteral("weather-hero-number"));
    layout->addWidget(number, 0, Qt::AlignTop);
    // The degree sign is a label of its own at 60 % of the number's size, for instance 36 beside
    // 60. Aligning both to the top makes it sit like a superscript.
    layout->addWidget(createWeatherText(QString(QChar(0x00B0)), weatherTextStyle(size * 0.6, 600, 1.25), row, false),
                      0, Qt::AlignTop);
    layout->addStretch();
    return row;
}

// The text is added unconditionally, while an empty heading is dropped. dimHeading lowers the
// heading to the same 0.8 opacity as the text; otherwise it stays fully white and stands out.
QWidget *createWeatherSuggestion(const QString &heading, const QString &text, bool dimHeading, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    if (!heading.isEmpty())
        layout->addWidget(createWeatherText(heading, weatherTextStyle(14, 600, 1.6, dimHeading ? 0.8 : 1.0), block));
    layout->addWidget(createWeatherText(text, weatherTextStyle(14, 400, 1.6, 0.8), block));
    return block;
}

QWidget *createWeatherDetailTile(const QString &label, const QString &value, const WeatherAssetBases &assets,
                                 QWidget *parent)
{
    auto *tile = new ChatMarkdownFrame({.background = VexoColor::fromArgb(0x1A000000),
                                        .radius = vexoShape(parent).containerCompact(),
                                        .padding = QMargins(12, 10, 12, 10)},
                                       parent);
    tile->setObjectName(QStringLiteral("weather-detail-tile"));
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    if (const QString icon = assets.detailIconUrl(label); !icon.isEmpty())
        head->addWidget(createWeatherRemoteIcon(icon, 24, tile));
    head->addWidget(createWeatherText(label, weatherTextStyle(12), tile, false), 1);
    // The cast is unchecked: it relies on ChatMarkdownFrame having installed a QVBoxLayout. If the
    // frame's layout type changes, this line must change with it.
    auto *column = static_cast<QVBoxLayout *>(tile->layout());
    column->addLayout(head);
    QLabel *valueText = createWeatherText(value, weatherTextStyle(16), tile);
    // Limits the value to two lines: 2 * 16 * 1.6 is 51.2, cut to 51, plus 2 px of slack gives 53.
    // Longer values are clipped. The 16 and 1.6 must match the text style used above.
    valueText->setMaximumHeight(int(2 * 16 * 1.6) + 2);
    column->addWidget(valueText);
    return tile;
}

QWidget *createWeatherDetailGrid(const QList<WeatherDetail> &details, const WeatherAssetBases &assets, QWidget *parent)
{
    auto *grid = new QWidget(parent);
    grid->setObjectName(QStringLiteral("weather-detail-grid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(parent).stackRelated()));
    // Fills row by row: index 3 lands in row 1, column 1. Equal column stretch below keeps both
    // columns the same width whatever their content.
    for (int i = 0; i < details.size(); ++i)
        layout->addWidget(createWeatherDetailTile(details[i].name, details[i].value, assets, grid), i / 2, i % 2);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    return grid;
}

QWidget *createWeatherRemoteIcon(const QString &url, int size, QWidget *parent)
{
    auto *icon = new VexoMediaImage(parent);
    icon->setObjectName(QStringLiteral("weather-remote-icon"));
    icon->setFixedSize(size, size);
    icon->setFit(VexoBoxFit::contain);
    // A failed load yields an empty widget in place of an error display, and the fixed size keeps
    // neighbouring items aligned.
    icon->setErrorBuilder([](QWidget *p, const QString &) { return new QWidget(p); });
    icon->setAccessibleName(QString());
    // A URL with any other scheme, or an empty one, is never given to the image, so the result is
    // a blank square of the requested size. Callers can thus pass a URL without checking it first.
    if (url.startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive))
        icon->setSource({.url = url, .mimeType = QStringLiteral("image/svg+xml")});
    return icon;
}

} // namespace vexo
