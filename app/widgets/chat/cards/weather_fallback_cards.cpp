/*
 * Builds three weather cards as widget trees from a parsed JSON map: one day, several days, and
 * advice. The builders share one path: weatherFallbackShell makes the framed column,
 * weatherFallbackField reads strings from the data, and weatherFallbackText turns them into labels
 * created under the shell. Optional pieces such as the tip, the highlight and the detail tiles are
 * left out when their data is empty or of another type, while the main texts are added even if
 * empty. Nothing is kept between calls, and the finished card is created under the caller's
 * parent.
 */
#include "widgets/chat/cards/weather_cards.h"

#include "common/json_read.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/chat/cards/chat_info_cards.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Callers treat an empty result as nothing to show, so optional rows are tested with isEmpty() on
// this value instead of looking at the map first.
QString weatherFallbackField(const json::WireValue &data, const char *key)
{
    return json::trimmedText(data.value(QLatin1StringView(key)));
}

// Puts variant and parent first so that tone, weight and line limit can be left at their defaults.
// createChatCardText takes the same values in another order, so keep the mapping in mind when
// changing either signature. Without maxLines no limit is passed on.
VexoText *weatherFallbackText(const QString &text, VexoTextVariant variant, QWidget *parent,
                       VexoTextTone tone = VexoTextTone::primary, VexoTextWeight weight = VexoTextWeight::regular,
                       std::optional<int> maxLines = std::nullopt)
{
    return createChatCardText(text, variant, weight, parent, tone, maxLines);
}

// Gives back two things: the frame through the shell reference and its column as the result. The
// caller adds rows to the column but must use the frame as parent for its texts and as the widget
// to return. Theme values are read from parent because the frame does not exist yet at that point.
QVBoxLayout *weatherFallbackShell(ChatMarkdownFrame *&shell, const char *key, QWidget *parent)
{
    const double gap = vexoSpace(parent).sectionDefault();
    shell = new ChatMarkdownFrame({.background = vexo(parent).backgroundSurface,
                                   .border = vexo(parent).borderDefault,
                                   .borderWidth = 1,
                                   .radius = vexoShape(parent).containerCard(),
                                   .padding = QMargins(int(gap), int(gap), int(gap), int(gap))},
                                  parent);
    shell->setObjectName(QString::fromLatin1(key));
    // The cast relies on ChatMarkdownFrame installing a QVBoxLayout in its constructor.
    // static_cast does not check this, so another layout type there would break this function and
    // the other places below that do the same.
    auto *layout = static_cast<QVBoxLayout *>(shell->layout());
    layout->setSpacing(int(vexoSpace(parent).stackRelated()));
    return layout;
}

// Lays out icon, name and condition from the left. An empty condition drops the whole second text,
// so its leading dot never stands alone; the multi-day card uses this by passing an empty string.
QWidget *weatherFallbackTitle(const QString &name, const QString &condition, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *flag = new VexoIcon(VexoIcons::assetPath(QStringLiteral("flag")), row);
    flag->setSize(vexoIconSize(parent).inlineSize());
    layout->addWidget(flag);
    layout->addWidget(weatherFallbackText(name, VexoTextVariant::titleSmall, row));
    if (!condition.isEmpty())
        layout->addWidget(weatherFallbackText(QStringLiteral("· ") + condition, VexoTextVariant::body, row, VexoTextTone::secondary));
    // The trailing stretch takes the spare width, which keeps the texts next to the icon instead
    // of spread over the row.
    layout->addStretch();
    return row;
}

// One tile for a name and value pair: a small head line with a dot and the name, and the value
// below in larger type.
QWidget *weatherFallbackDetail(const QString &name, const QString &value, QWidget *parent)
{
    auto *tile = new ChatMarkdownFrame({.background = vexo(parent).backgroundSubtle,
                                        .radius = vexoShape(parent).containerCompact(),
                                        .padding = QMargins(10, 8, 10, 8)},
                                       parent);
    tile->setObjectName(QStringLiteral("weather-fallback-detail"));
    auto *layout = static_cast<QVBoxLayout *>(tile->layout());
    auto *head = new QHBoxLayout;
    // A radius of 4 on an 8 by 8 box is half its side, which turns the square frame into a round
    // dot.
    auto *dot = new ChatMarkdownFrame({.background = vexo(parent).actionAccent, .radius = 4}, tile);
    dot->setFixedSize(8, 8);
    head->addWidget(dot);
    head->addWidget(weatherFallbackText(name, VexoTextVariant::caption, tile, VexoTextTone::secondary), 1);
    layout->addLayout(head);
    layout->addWidget(weatherFallbackText(value, VexoTextVariant::bodyLarge, tile));
    return tile;
}

// Keeps the order of the "details" array and skips entries that are not maps. A missing list or
// one of another type gives an empty result, which the callers take as a sign to add no container.
// A map without a name or value still yields a pair, and so a tile.
QList<std::pair<QString, QString>> weatherFallbackDetails(const json::WireValue &data)
{
    QList<std::pair<QString, QString>> details;
    const json::WireValue list = data.value(QLatin1StringView("details"));
    if (!list.isArray())
        return details;
    for (const json::WireValue &entry : list.elements()) {
        if (entry.isMap())
            details.append({weatherFallbackField(entry, "name"), weatherFallbackField(entry, "value")});
    }
    return details;
}

} // namespace

// Stacks title, temperatures, tip and detail grid in that order. The current temperature has the
// row's stretch, so the maximum and minimum keep to the right at their own width.
QWidget *createWeatherDailyFallbackCard(const json::WireValue &data, QWidget *parent)
{
    ChatMarkdownFrame *shell = nullptr;
    QVBoxLayout *layout = weatherFallbackShell(shell, "weather-daily-fallback-card", parent);
    layout->addWidget(weatherFallbackTitle(weatherFallbackField(data, "name"), weatherFallbackField(data, "condition"), shell));
    auto *temps = new QHBoxLayout;
    temps->addWidget(weatherFallbackText(weatherFallbackField(data, "currentTemp"), VexoTextVariant::display, shell), 1);
    auto *range = new QVBoxLayout;
    range->addWidget(weatherFallbackText(weatherFallbackField(data, "maxTemp"), VexoTextVariant::body, shell));
    range->addWidget(weatherFallbackText(weatherFallbackField(data, "minTemp"), VexoTextVariant::body, shell, VexoTextTone::secondary));
    temps->addLayout(range);
    layout->addLayout(temps);
    // The tip is read once in the condition and reused; it may take two lines at most.
    if (const QString tip = weatherFallbackField(data, "dressingTip"); !tip.isEmpty())
        layout->addWidget(weatherFallbackText(tip, VexoTextVariant::body, shell, VexoTextTone::secondary, VexoTextWeight::regular, 2));
    const auto details = weatherFallbackDetails(data);
    if (!details.isEmpty()) {
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        for (int i = 0; i < details.size(); ++i)
            grid->addWidget(weatherFallbackDetail(details[i].first, details[i].second, shell), i / 2, i % 2);
        // Equal stretches share the width between the two columns by ratio, so a long value on one
        // side does not by itself claim more room.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        layout->addLayout(grid);
    }
    return shell;
}

// Shows the title without a condition, then an optional highlight box, one row for each forecast
// map, and the tip. A forecast entry that is not a map is skipped without leaving a gap.
QWidget *createWeatherMultiDayFallbackCard(const json::WireValue &data, QWidget *parent)
{
    ChatMarkdownFrame *shell = nullptr;
    QVBoxLayout *layout = weatherFallbackShell(shell, "weather-multi-day-fallback-card", parent);
    layout->addWidget(weatherFallbackTitle(weatherFallbackField(data, "name"), QString(), shell));
    const json::WireValue highlight = data.value(QLatin1StringView("highlight"));
    if (highlight.isMap()) {
        auto *box = new ChatMarkdownFrame({.background = vexo(parent).backgroundSubtle,
                                           .radius = vexoShape(parent).containerCompact(),
                                           .padding = QMargins(12, 10, 12, 10)},
                                          shell);
        auto *boxLayout = static_cast<QVBoxLayout *>(box->layout());
        boxLayout->addWidget(weatherFallbackText(weatherFallbackField(highlight, "temperature"), VexoTextVariant::title, box));
        boxLayout->addWidget(weatherFallbackText(weatherFallbackField(highlight, "description"), VexoTextVariant::body, box));
        layout->addWidget(box);
    }
    const json::WireValue forecast = data.value(QLatin1StringView("forecast"));
    if (forecast.isArray()) {
        for (const json::WireValue &day : forecast.elements()) {
            if (!day.isMap())
                continue;
            auto *row = new QHBoxLayout;
            VexoText *name = weatherFallbackText(weatherFallbackField(day, "day"), VexoTextVariant::body, shell);
            // Every day has a row layout of its own, so nothing aligns the rows with one another
            // except these fixed widths: 56 for the day and 52 for each temperature, with the
            // condition stretching between them.
            name->setFixedWidth(56);
            row->addWidget(name);
            row->addWidget(weatherFallbackText(weatherFallbackField(day, "condition"), VexoTextVariant::body, shell, VexoTextTone::secondary), 1);
            for (const char *key : {"highTemp", "lowTemp"}) {
                VexoText *temp = weatherFallbackText(weatherFallbackField(day, key), VexoTextVariant::body, shell);
                temp->setFixedWidth(52);
                temp->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row->addWidget(temp);
            }
            layout->addLayout(row);
        }
    }
    if (const QString tip = weatherFallbackField(data, "dressingTip"); !tip.isEmpty())
        layout->addWidget(weatherFallbackText(tip, VexoTextVariant::body, shell, VexoTextTone::secondary, VexoTextWeight::regular, 2));
    return shell;
}

// Puts the suggestion in bold as the main text, with an optional description of up to three lines
// under it.
QWidget *createWeatherAdviceFallbackCard(const json::WireValue &data, QWidget *parent)
{
    ChatMarkdownFrame *shell = nullptr;
    QVBoxLayout *layout = weatherFallbackShell(shell, "weather-advice-fallback-card", parent);
    layout->addWidget(weatherFallbackTitle(weatherFallbackField(data, "name"), weatherFallbackField(data, "condition"), shell));
    layout->addWidget(weatherFallbackText(weatherFallbackField(data, "suggestion"), VexoTextVariant::title, shell,
                                   VexoTextTone::primary, VexoTextWeight::bold));
    if (const QString description = weatherFallbackField(data, "description"); !description.isEmpty())
        layout->addWidget(weatherFallbackText(description, VexoTextVariant::body, shell, VexoTextTone::secondary,
                                       VexoTextWeight::regular, 3));
    const auto details = weatherFallbackDetails(data);
    if (!details.isEmpty()) {
        auto *row = new QHBoxLayout;
        for (const auto &[name, value] : details)
            row->addWidget(weatherFallbackDetail(name, value, shell), 1);
        layout->addLayout(row);
    }
    return shell;
}

} // namespace vexo
