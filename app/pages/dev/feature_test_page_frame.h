#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vexo {

class VexoIconButton;
class VexoText;

// The frame every feature-test page stands in: the page's margins, a header row that starts with
// the back button and the title (a caption under it when asked for), and a see-through scrolling
// column filling the rest. Trailing header buttons go into `header`, the page's rows into `list`.
struct FeatureTestPageFrame
{
    QHBoxLayout *header = nullptr;
    VexoIconButton *back = nullptr;
    VexoText *title = nullptr;
    VexoText *caption = nullptr; // only with a caption
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *list = nullptr;
};

FeatureTestPageFrame buildFeatureTestPageFrame(QWidget *page, std::function<void()> onBack, int listSpacing,
                                               bool withCaption = false);

} // namespace vexo
