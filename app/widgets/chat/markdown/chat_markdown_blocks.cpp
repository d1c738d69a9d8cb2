/*
 * Turns parsed Markdown blocks into widgets and, while a text grows, brings a widget already built
 * up to date in place. Building chooses by block kind; a quote feeds its children back through the
 * same path with an adjusted context, and text ends up in text views. The update path builds no
 * widgets: it finds the text view by the shape the build path gave the widget, so the two must
 * change together. When that shape or the kind of change does not fit, it reports false and the
 * caller has to build the block anew.
 */
#include "widgets/chat/markdown/chat_markdown_blocks.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/chat/markdown/chat_code_highlighter.h"
#include "widgets/chat/markdown/chat_markdown_formula.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_image.h"
#include "widgets/chat/markdown/chat_markdown_list.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_table.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vexo {

// Works on its own copy, so the config's style passed in stays as it was. Five values are carried
// over, each by itself: with an own size of 16 and weight of 400, an enclosing style that sets
// just size 14 gives size 14 and weight 400. Anything else in the style stays the block's own.
VexoTextStyle chatMarkdownStyleWithin(VexoTextStyle own, const std::optional<VexoTextStyle> &enclosing)
{
    if (!enclosing)
        return own;
    if (enclosing->fontSize)
        own.fontSize = enclosing->fontSize;
    if (enclosing->fontWeight)
        own.fontWeight = enclosing->fontWeight;
    if (enclosing->height)
        own.height = enclosing->height;
    if (enclosing->color)
        own.color = enclosing->color;
    if (enclosing->fontFamily)
        own.fontFamily = enclosing->fontFamily;
    return own;
}

namespace {

// A formula with blank content fails this test and stays in the text run as an inline one does, so
// no empty formula block is built for it.
bool isMarkdownDisplayFormula(const ChatMarkdownInline &piece)
{
    return piece.kind == ChatMarkdownInlineKind::formula && !piece.formula.isInline
        && !piece.formula.content.trimmed().isEmpty();
}

// A column of parts as wide as the block, when that is known: its first layout places the parts
// at the width they stay at.
QWidget *markdownColumn(QWidget *parent, QVBoxLayout *&layout, int width)
{
    auto *box = new QWidget(parent);
    // A width of 0 means not known, and the box then keeps its default size until a layout places
    // it.
    if (width > 0)
        box->resize(width, box->height());
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// A run of text between a paragraph's images and display formulas, without the line breaks at
// its ends; empty when it shows nothing.
ChatMarkdownInlines trimmedMarkdownRun(ChatMarkdownInlines run)
{
    while (!run.empty() && run.back().kind == ChatMarkdownInlineKind::lineBreak)
        run.pop_back();
    // A run of nothing but line breaks is already empty here, because the first loop removed them
    // from the back.
    while (!run.empty() && run.front().kind == ChatMarkdownInlineKind::lineBreak)
        run.erase(run.begin());
    // Spaces alone count as nothing, so the caller makes no blank text view between two images.
    if (!run.empty() && chatMarkdownPlainText(run).trimmed().isEmpty())
        run.clear();
    return run;
}

// An image counts even when its source is blank. Such an image gets no widget, yet it still splits
// the text around it into two views.
bool standsApartInParagraph(const ChatMarkdownInline &piece)
{
    return piece.kind == ChatMarkdownInlineKind::image || isMarkdownDisplayFormula(piece);
}

// The text of a paragraph that is one run of text and nothing else, which one text view shows.
std::optional<ChatMarkdownInlines> soleMarkdownRun(const ChatMarkdownInlines &inlines)
{
    // Has to agree with buildMarkdownParagraph: with no piece standing apart, that function
    // flushes once and returns the bare text view without a column. updateChatMarkdownBlock relies
    // on this when it casts the paragraph's widget itself to a text view.
    if (std::any_of(inlines.begin(), inlines.end(), standsApartInParagraph))
        return std::nullopt;
    ChatMarkdownInlines run = trimmedMarkdownRun(inlines);
    if (run.empty())
        return std::nullopt;
    return run;
}

// A paragraph's text with its images and display formulas as blocks of their own between the runs.
QWidget *buildMarkdownParagraph(const ChatMarkdownInlines &inlines, const VexoTextStyle &style,
                        const ChatMarkdownBuildContext &context, QWidget *parent)
{
    // The parts are made without a parent, since it is known only at the end whether one goes
    // straight to the parent or several go into a column. For text, image, text, display formula
    // the list holds four parts in that order.
    std::vector<QWidget *> parts;
    ChatMarkdownInlines run;
    auto flush = [&] {
        // The exchange leaves run empty, so the next piece of text starts a new run.
        if (const ChatMarkdownInlines text = trimmedMarkdownRun(std::exchange(run, {})); !text.empty())
            parts.push_back(buildChatMarkdownText(text, style, context, nullptr));
    };
    for (const ChatMarkdownInline &piece : inlines) {
        if (piece.kind == ChatMarkdownInlineKind::image) {
            flush();
            if (!piece.text.trimmed().isEmpty())
                parts.push_back(new ChatMarkdownImage(piece.text, context.config, nullptr));
        } else if (isMarkdownDisplayFormula(piece)) {
            flush();
            parts.push_back(new ChatMarkdownFormulaBlock(piece, style, context.config, nullptr));
        } else {
            run.push_back(piece);
        }
    }
    // The text after the last image or formula has no later piece to flush it.
    flush();
    if (parts.empty())
        return nullptr;
    // A single part needs no column, which also keeps a plain paragraph a bare text view that can
    // be updated in place.
    if (parts.size() == 1) {
        parts.front()->setParent(parent);
        return parts.front();
    }
    QVBoxLayout *layout = nullptr;
    QWidget *box = markdownColumn(parent, layout, context.width);
    // Adding a part to the layout makes box its parent, and with that its owner.
    for (QWidget *part : parts)
        layout->addWidget(part);
    return box;
}

// Code reads left to right from the left edge, in a window of either direction.
ChatMarkdownTextLook markdownCodeLook(const ChatMarkdownConfig &config)
{
    // Without AlignAbsolute, Qt takes AlignLeft as the leading edge and mirrors it to the right in
    // a right-to-left widget.
    return {.style = config.codeText, .wrap = true, .alignment = Qt::AlignLeft | Qt::AlignAbsolute};
}

QWidget *buildMarkdownCode(const ChatMarkdownBlock &block, const ChatMarkdownBuildContext &context, QWidget *parent)
{
    const ChatMarkdownConfig &config = context.config;
    const int padding = int(config.codePadding);
    auto *frame = new ChatMarkdownFrame({.background = config.codeBackground,
                                         .border = config.codeBorder,
                                         .borderWidth = 1,
                                         .radius = config.codeRadius,
                                         .sideLine = std::nullopt,
                                         .sideLineWidth = 0,
                                         .padding = QMargins(padding, padding, padding, padding)},
                                        parent);
    frame->setObjectName(QStringLiteral("chat-markdown-code"));
    auto *text = new ChatMarkdownTextView(block.code, markdownCodeLook(config), frame);
    // The highlighter is chosen here once, by language. An update keeps it, so
    // updateChatMarkdownBlock accepts new code only while the language is the same.
    if (const ChatCodeRules &rules = ChatCodeRules::forLanguage(block.codeLanguage); !rules.isEmpty())
        new ChatCodeHighlighter(rules, vexo(frame), &text->document()); // owned by the document
    // The text view has to stay the first item of this layout, as that is where an update looks
    // for it.
    frame->layout()->addWidget(text);
    return frame;
}

QWidget *buildMarkdownQuote(const ChatMarkdownBlock &block, const ChatMarkdownBuildContext &context, QWidget *parent)
{
    const ChatMarkdownConfig &config = context.config;
    // Without a parent the quote is laid out left to right.
    const bool rtl = parent && parent->layoutDirection() == Qt::RightToLeft;
    // The children have to clear both the line and the padding: a padding of 12 and a line of 3
    // give an inset of 15, on the right side when the direction is right to left.
    const int inset = int(config.quotePaddingLeft + config.quoteLineWidth);
    auto *frame = new ChatMarkdownFrame({.background = std::nullopt,
                                         .border = std::nullopt,
                                         .borderWidth = 0,
                                         .radius = 0,
                                         .sideLine = config.quoteLine,
                                         .sideLineWidth = config.quoteLineWidth,
                                         .padding = rtl ? QMargins(0, 0, inset, 0) : QMargins(inset, 0, 0, 0)},
                                        parent);
    frame->setObjectName(QStringLiteral("chat-markdown-quote"));
    ChatMarkdownBuildContext inner = context;
    // In a quote within a quote, the outer quote's values win over the inner one's, because the
    // outer style arrives here as the enclosing one.
    inner.enclosingStyle = chatMarkdownStyleWithin(config.quoteText, context.enclosingStyle);
    inner.width = 0; // inset by the quote's bar
    // The cast is unchecked, so this relies on the frame's layout being a QVBoxLayout.
    addChatMarkdownBlocks(*static_cast<QVBoxLayout *>(frame->layout()), block.children, inner, frame);
    return frame;
}

QWidget *buildMarkdownRule(const ChatMarkdownConfig &config, QWidget *parent)
{
    auto *rule = new ChatMarkdownFrame({.background = config.ruleColor}, parent);
    rule->setObjectName(QStringLiteral("chat-markdown-rule"));
    // A height below one pixel, such as 0.5, becomes 0 as an int and is raised to 1 so that the
    // line still shows.
    rule->setFixedHeight(std::max(1, int(config.ruleHeight)));
    return rule;
}

} // namespace

ChatMarkdownTextView *buildChatMarkdownText(const ChatMarkdownInlines &inlines, const VexoTextStyle &style,
                                            const ChatMarkdownBuildContext &context, QWidget *parent, bool wrap)
{
    // Text that does not wrap is given width 0, since the width of the block does not bound its
    // lines.
    auto *view = new ChatMarkdownTextView(inlines, {.style = style, .wrap = wrap, .width = wrap ? context.width : 0},
                                          context.config, parent);
    // An empty function is not connected, as calling it on a click would throw. With the view as
    // context object too, the connection ends when the view is destroyed.
    if (context.onLink)
        QObject::connect(view, &ChatMarkdownTextView::linkActivated, view, context.onLink);
    return view;
}

namespace {

QWidget *buildMarkdownBlockOfKind(const ChatMarkdownBlock &block, const ChatMarkdownBuildContext &context,
                                  QWidget *parent)
{
    const ChatMarkdownConfig &config = context.config;
    switch (block.kind) {
    case ChatMarkdownBlockKind::paragraph:
        return buildMarkdownParagraph(block.inlines, chatMarkdownStyleWithin(config.paragraph, context.enclosingStyle), context, parent);
    case ChatMarkdownBlockKind::heading: {
        // Keeps the index into the per-level arrays within 0 to 5: level 0 is treated as 1 and
        // level 9 as 6.
        const int level = std::clamp(block.level, 1, 6);
        // Unlike a paragraph, a heading takes its style straight from the config, so the enclosing
        // style of a quote or list item does not change it.
        QWidget *text = buildChatMarkdownText(block.inlines, config.headings[size_t(level - 1)], context, nullptr);
        QVBoxLayout *layout = nullptr;
        QWidget *box = markdownColumn(parent, layout, context.width);
        // The gap above is the column's top margin, which is why a heading has a column even
        // around its single text view.
        layout->setContentsMargins(0, int(config.headingGapAbove[size_t(level - 1)]), 0, 0);
        layout->addWidget(text);
        return box;
    }
    case ChatMarkdownBlockKind::code:
        return buildMarkdownCode(block, context, parent);
    case ChatMarkdownBlockKind::quote:
        return buildMarkdownQuote(block, context, parent);
    case ChatMarkdownBlockKind::list:
        return new ChatMarkdownList(block, context, parent);
    case ChatMarkdownBlockKind::table:
        return new ChatMarkdownTable(block, context, parent);
    case ChatMarkdownBlockKind::rule:
        return buildMarkdownRule(config, parent);
    // An item has no widget of its own through this path and yields nullptr, as a paragraph that
    // shows nothing does.
    case ChatMarkdownBlockKind::item:
        break;
    }
    return nullptr;
}

} // namespace

QWidget *buildChatMarkdownBlock(const ChatMarkdownBlock &block, const ChatMarkdownBuildContext &context,
                                QWidget *parent)
{
    return buildMarkdownBlockOfKind(block, context, parent);
}

namespace {

// The text view a block's widget shows its text in: the widget itself or its layout's first item.
ChatMarkdownTextView *markdownTextViewOf(QWidget &widget, bool inLayout)
{
    // The cast gives nullptr for a paragraph widget of another type, such as a lone image, and the
    // caller then reports that a rebuild is needed.
    if (!inLayout)
        return qobject_cast<ChatMarkdownTextView *>(&widget);
    QLayoutItem *first = widget.layout() && widget.layout()->count() > 0 ? widget.layout()->itemAt(0) : nullptr;
    return first ? qobject_cast<ChatMarkdownTextView *>(first->widget()) : nullptr;
}

} // namespace

bool updateChatMarkdownBlock(QWidget &widget, const ChatMarkdownBlock &was, const ChatMarkdownBlock &now,
                             const ChatMarkdownBuildContext &context)
{
    if (was.kind != now.kind)
        return false;
    const ChatMarkdownConfig &config = context.config;
    switch (now.kind) {
    case ChatMarkdownBlockKind::paragraph: {
        const std::optional<ChatMarkdownInlines> before = soleMarkdownRun(was.inlines);
        const std::optional<ChatMarkdownInlines> after = soleMarkdownRun(now.inlines);
        // Both states must be one run of text: the old one so that the widget is a text view, the
        // new one so that a single view can show it. "Hello" growing to "Hello world" is updated
        // in place; "Hello" gaining an image is rebuilt.
        ChatMarkdownTextView *view = before && after ? markdownTextViewOf(widget, false) : nullptr;
        return view
            && view->setInlines(*after, {.style = chatMarkdownStyleWithin(config.paragraph, context.enclosingStyle)}, config);
    }
    case ChatMarkdownBlockKind::heading: {
        // A new level also needs another gap above, which setting the text does not touch. The
        // levels are compared before clamping, so a change from 6 to 7 is rebuilt although both
        // look the same.
        ChatMarkdownTextView *view = was.level == now.level ? markdownTextViewOf(widget, true) : nullptr;
        const int level = std::clamp(now.level, 1, 6);
        return view && view->setInlines(now.inlines, {.style = config.headings[size_t(level - 1)]}, config);
    }
    case ChatMarkdownBlockKind::code: {
        ChatMarkdownTextView *view = was.codeLanguage == now.codeLanguage ? markdownTextViewOf(widget, true) : nullptr;
        if (view)
            view->setPlainText(now.code, markdownCodeLook(config));
        return view != nullptr;
    }
    case ChatMarkdownBlockKind::list:
        // The list itself decides whether it can take the change; its answer is passed on, as the
        // table's is below.
        if (auto *list = qobject_cast<ChatMarkdownList *>(&widget))
            return list->grow(was, now, context);
        return false;
    case ChatMarkdownBlockKind::table:
        if (auto *table = qobject_cast<ChatMarkdownTable *>(&widget))
            return table->grow(was, now, context);
        return false;
    // These kinds have no update in place, so even an unchanged quote or rule is reported as
    // needing a rebuild.
    case ChatMarkdownBlockKind::quote:
    case ChatMarkdownBlockKind::rule:
    case ChatMarkdownBlockKind::item:
        break;
    }
    return false;
}

void addChatMarkdownBlocks(QVBoxLayout &layout, const std::vector<ChatMarkdownBlock> &blocks,
                           const ChatMarkdownBuildContext &context, QWidget *parent)
{
    for (const ChatMarkdownBlock &block : blocks) {
        // Blocks that show nothing return nullptr and take no place in the layout, so its item
        // count can be lower than the number of blocks.
        if (QWidget *widget = buildChatMarkdownBlock(block, context, parent))
            layout.addWidget(widget);
    }
}

} // namespace vexo
