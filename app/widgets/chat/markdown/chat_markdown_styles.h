#pragma once

#include "theme/vexo_type_scale.h"

#include <array>

class QWidget;

namespace vexo {

// The minutes Markdown text styles, shared by the read-only minutes and chat replies.
struct MeetingMinutesM08MarkdownStyles
{
    [[nodiscard]] static VexoTextStyle body(const QWidget *context);
    [[nodiscard]] static VexoTextStyle heading(const QWidget *context, int level);
    [[nodiscard]] static VexoTextStyle strong(const QWidget *context);
    [[nodiscard]] static VexoTextStyle blockquoteText(const QWidget *context);
    [[nodiscard]] static VexoTextStyle inlineCodeStyle(const QWidget *context);
    [[nodiscard]] static VexoTextStyle codeBlockTextStyle(const QWidget *context);
};

// Every per-element setting one chat Markdown build uses, read from the theme at build time: the
// minutes settings followed by the chat's checkbox, table and image settings.
struct ChatMarkdownConfig
{
    std::array<VexoTextStyle, 6> headings;
    std::array<double, 6> headingGapAbove{};
    VexoTextStyle paragraph;
    VexoTextStyle inlineCode;
    VexoColor inlineCodeBackground;
    // code block
    VexoTextStyle codeText;
    double codePadding = 12;
    VexoColor codeBackground, codeBorder;
    double codeRadius = 8;
    // block quote
    VexoColor quoteLine;
    double quoteLineWidth = 3;
    VexoTextStyle quoteText;
    double quotePaddingLeft = 12;
    // link and rule
    VexoColor linkColor;
    VexoColor ruleColor;
    double ruleHeight = 1;
    // lists
    double markerWidth = 18;
    double itemGap = 4;
    // task-list checkbox
    double checkboxSize = 18;
    VexoColor checkboxColor;
    // tables
    VexoColor tableBorder;
    VexoColor tableHeaderBackground;
    VexoColor tableBackground;
    VexoTextStyle tableCell;
    VexoTextStyle tableHeaderCell;
    double tableCellPadding = 8;
    // formulas
    VexoColor formulaBackground;
    // images
    double imageMaxHeight = 300;
    double imageRadius = 12;
    double imageGap = 4;
    VexoColor imageErrorBackground;
    VexoTextStyle imageErrorText;
    double imageErrorPadding = 12;
    // every top-level block
    double blockMargin = 4;

    [[nodiscard]] static ChatMarkdownConfig of(const QWidget *context);
};

} // namespace vexo
