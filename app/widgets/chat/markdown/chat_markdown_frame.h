#pragma once

#include "theme/design_style/vexo_css_color.h"

#include <QWidget>

#include <optional>

class QScrollArea;

namespace vexo {

// A scroll area without frame or fill of its own, over whatever lies behind it. Palette and fill
// flags rather than a style sheet: a style sheet makes every widget below it slow to polish,
// which a streaming reply pays on each rebuilt block. Call it once the scroll area holds its widget.
void makeChatMarkdownScrollSeeThrough(QScrollArea &scroll);

// A painted box around the blocks it holds: code blocks, quotes, display formulas, table chrome.
struct ChatMarkdownFrameLook
{
    std::optional<VexoColor> background;
    std::optional<VexoColor> border;
    double borderWidth = 1;
    double radius = 0;
    // A line down the start edge instead of a border (quotes).
    std::optional<VexoColor> sideLine;
    double sideLineWidth = 3;
    QMargins padding;
};

class ChatMarkdownFrame : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownFrame(const ChatMarkdownFrameLook &look, QWidget *parent = nullptr);

    [[nodiscard]] const ChatMarkdownFrameLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChatMarkdownFrameLook m_look;
};

} // namespace vexo
