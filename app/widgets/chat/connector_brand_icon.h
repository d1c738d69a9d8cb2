#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace vexo {

// A connector app's brand picture: the icon address when it is a web picture, else (or when it
// fails) the packaged brand glyph, else a neutral connector mark on a tile.
class ConnectorBrandIcon : public QWidget
{
    Q_OBJECT

public:
    ConnectorBrandIcon(const QString &iconUrl, double size, std::optional<QString> brandAsset = std::nullopt,
                       QWidget *parent = nullptr);

    // True while the neutral mark is shown (no picture and no brand glyph).
    [[nodiscard]] bool showsFallbackMark() const { return m_fallbackMark; }

private:
    void showFallback();

    std::optional<QString> m_brandAsset;
    double m_size;
    bool m_fallbackMark = false;
};

} // namespace vexo
