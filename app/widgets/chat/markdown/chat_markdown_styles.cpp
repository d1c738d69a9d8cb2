/*
 * Reads the theme in force at a given widget and turns it into the text styles and measures for
 * one chat Markdown build. Each style function returns a fresh value with its colour already set,
 * and ChatMarkdownConfig::of collects those values together with spacing, shape and stroke metrics
 * in one struct. Nothing is kept between calls, so a config built before a theme change holds the
 * old values until of is called again.
 */
#include "widgets/chat/markdown/chat_markdown_styles.h"

#include "theme/vexo_theme_scope.h"

namespace vexo {

namespace {

// Works on its own copy, so the theme's style that was passed in keeps its weight.
VexoTextStyle minutesStyleWithWeight(VexoTextStyle style, int weight)
{
    style.fontWeight = weight;
    return style;
}

// Family and fallback list are replaced together; with the family alone, a missing glyph would
// still be looked up in the list of the original style.
VexoTextStyle minutesMonospaced(const QWidget *context, VexoTextStyle style)
{
    style.fontFamily = vexoType(context).monoFamily;
    style.fontFamilyFallback = VexoFontFallbacks::mono();
    return style;
}

} // namespace

VexoTextStyle MeetingMinutesM08MarkdownStyles::body(const QWidget *context)
{
    return vexoText(context).bodyMedium;
}

// Levels 5 and 6 share one caption style and stand out by weight and colour. A level outside 1 to
// 6, such as 0 or 7, gets the body style.
VexoTextStyle MeetingMinutesM08MarkdownStyles::heading(const QWidget *context, int level)
{
    const VexoTypeScale &type = vexoType(context);
    const VexoColors &colors = vexo(context);
    switch (level) {
    case 1: return type.headingHero().withColor(colors.textPrimary);
    case 2: return type.headingPage().withColor(colors.textPrimary);
    case 3: return type.headingSection().withColor(colors.textPrimary);
    case 4: return type.headingSubsection().withColor(colors.textPrimary);
    case 5:
    case 6: return minutesStyleWithWeight(type.supportingCaption().withColor(colors.textSecondary), 600);
    default: return body(context);
    }
}

VexoTextStyle MeetingMinutesM08MarkdownStyles::strong(const QWidget *context)
{
    const VexoTypeScale &type = vexoType(context);
    // The brand style's weight is optional; 600 stands in when the type scale sets none.
    return minutesStyleWithWeight(type.bodyDefault().withColor(vexo(context).textPrimary),
                      type.displayBrand().fontWeight.value_or(600));
}

VexoTextStyle MeetingMinutesM08MarkdownStyles::blockquoteText(const QWidget *context)
{
    VexoTextStyle style = vexoType(context).bodyDefault().withColor(vexo(context).textPrimary);
    style.height = 1.6;
    return style;
}

VexoTextStyle MeetingMinutesM08MarkdownStyles::inlineCodeStyle(const QWidget *context)
{
    return minutesMonospaced(context, vexoType(context).supportingCaption().withColor(vexo(context).textPrimary));
}

VexoTextStyle MeetingMinutesM08MarkdownStyles::codeBlockTextStyle(const QWidget *context)
{
    // Code blocks and inline code share one style, so a change to inlineCodeStyle changes both.
    return inlineCodeStyle(context);
}

ChatMarkdownConfig ChatMarkdownConfig::of(const QWidget *context)
{
    using Styles = MeetingMinutesM08MarkdownStyles;
    const VexoColors &colors = vexo(context);
    const VexoSpaceMetrics space = vexoSpace(context);
    const VexoShapeMetrics shape = vexoShape(context);
    const VexoStrokeMetrics stroke = vexoStroke(context);
    // Only imageMaxHeight is not set below; it keeps its default of 300.
    ChatMarkdownConfig c;
    // Levels count from 1 and the arrays from 0, so level 6 lands at index 5. Levels 1 and 2 take
    // the stackRelated gap, 3 to 6 the inlineTight one.
    for (int level = 1; level <= 6; ++level) {
        c.headings[size_t(level - 1)] = Styles::heading(context, level);
        c.headingGapAbove[size_t(level - 1)] = level <= 2 ? space.stackRelated() : space.inlineTight();
    }
    c.paragraph = Styles::body(context);
    c.inlineCode = Styles::inlineCodeStyle(context);
    c.inlineCodeBackground = colors.backgroundMark;
    c.codeText = Styles::codeBlockTextStyle(context);
    c.codePadding = space.insetControl();
    c.codeBackground = colors.backgroundSubtle;
    c.codeBorder = colors.borderSubtle;
    c.codeRadius = shape.containerCompact();
    c.quoteLine = colors.borderSubtle;
    c.quoteLineWidth = stroke.guideEmphasis();
    c.quoteText = Styles::blockquoteText(context);
    c.quotePaddingLeft = space.insetControl();
    c.linkColor = colors.actionAccent;
    c.ruleColor = colors.borderSubtle;
    c.ruleHeight = stroke.dividerSubtle();
    c.markerWidth = 18;
    c.itemGap = space.inlineTight();
    c.checkboxSize = 18;
    c.checkboxColor = colors.textSecondary;
    c.tableBorder = colors.borderDefault;
    c.tableHeaderBackground = colors.backgroundSubtle;
    c.tableBackground = colors.backgroundElevated;
    VexoTextStyle cell = vexoText(context).bodySmall.withColor(colors.textSecondary);
    cell.height = 1.6;
    cell.fontWeight = 400;
    c.tableCell = cell;
    // Derived from cell after its height and weight are set, so the header keeps the 1.6 height
    // and replaces just the colour and weight.
    c.tableHeaderCell = minutesStyleWithWeight(cell.withColor(colors.textPrimary), 600);
    c.tableCellPadding = space.stackRelated();
    c.formulaBackground = colors.backgroundSubtle;
    c.imageRadius = shape.containerCard();
    c.imageGap = space.inlineTight();
    c.imageErrorBackground = colors.backgroundSubtle;
    c.imageErrorText = vexoText(context).bodySmall.withColor(colors.textTertiary);
    c.imageErrorPadding = space.insetControl();
    c.blockMargin = space.inlineTight();
    return c;
}

} // namespace vexo
