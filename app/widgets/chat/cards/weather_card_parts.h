#pragma once

#include "models/weather_card_data.h"
#include "services/chat/render/weather_card_rules.h"
#include "theme/vexo_type_scale.h"

#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vexo {

class VexoMediaImage;

// The weather look: white text on a translucent blue panel over a faded condition photo.

// White text at opacity in Inter with the UI fallbacks.
[[nodiscard]] VexoTextStyle weatherTextStyle(double size, int weight = 400, double height = 1.6, double opacity = 1.0);
[[nodiscard]] QLabel *createWeatherText(const QString &text, const VexoTextStyle &style, QWidget *parent,
                                        bool wrap = true);

// The panel: at most 556 px wide, blue fill, faint white border, its parts in a column.
class WeatherCardShell : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 556;

    // backgroundCode: the condition whose photo fills the panel; none for no photo.
    WeatherCardShell(const WeatherAssetBases &assets, std::optional<QString> backgroundCode,
                     std::optional<double> spacing, QWidget *parent = nullptr);

    void addPart(QWidget *part);
    [[nodiscard]] const QString &backgroundUrl() const { return m_backgroundUrl; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *m_parts;
    VexoMediaImage *m_photo = nullptr;
    QString m_backgroundUrl;
};

[[nodiscard]] QWidget *createWeatherTitle(const QString &title, const WeatherAssetBases &assets, QWidget *parent);
[[nodiscard]] QWidget *createWeatherHeroTemperature(const QString &temperature, double size, QWidget *parent);
[[nodiscard]] QWidget *createWeatherSuggestion(const QString &heading, const QString &text, bool dimHeading,
                                               QWidget *parent);
[[nodiscard]] QWidget *createWeatherDetailTile(const QString &label, const QString &value,
                                               const WeatherAssetBases &assets, QWidget *parent);
// Two equal tiles per row; an odd last row leaves its second cell empty.
[[nodiscard]] QWidget *createWeatherDetailGrid(const QList<WeatherDetail> &details, const WeatherAssetBases &assets,
                                               QWidget *parent);
// An SVG icon from the asset server, square; an empty square while it loads or when it fails.
[[nodiscard]] QWidget *createWeatherRemoteIcon(const QString &url, int size, QWidget *parent);

} // namespace vexo
