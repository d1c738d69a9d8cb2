#include "widgets/chat/markdown/chat_markdown_formula.h"

#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

ChatMarkdownFormulaBlock::ChatMarkdownFormulaBlock(const ChatMarkdownInline &formula, const VexoTextStyle &style,
                                                   const ChatMarkdownConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_raw(formula.text)
{
    setObjectName(QStringLiteral("chat-markdown-formula"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kGap, 0, kGap);
    auto *frame = new ChatMarkdownFrame({.background = config.formulaBackground, .padding = QMargins(0, kGap, 0, kGap)}, this);
    outer->addWidget(frame);

    // The text view fades the source itself while the formula is not drawn.
    // The formula's line is as tall as what it shows: the paragraph's line height would add its
    // spacing under the picture, beyond the box's own padding.
    VexoTextStyle single = style;
    single.height.reset();
    m_view = new ChatMarkdownTextView(ChatMarkdownInlines{formula}, {.style = single, .wrap = false, .alignment = Qt::AlignHCenter},
                                      config);

    auto *scroll = new QScrollArea(frame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setAlignment(Qt::AlignCenter);
    auto *holder = new QWidget;
    auto *centre = new QVBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_view, 0, Qt::AlignHCenter);
    scroll->setWidget(holder);
    makeChatMarkdownScrollSeeThrough(*scroll);
    // The bar's height is taken only while the formula is wider than the box: a formula that fits
    // stands 8 px from the box's top and bottom alike.
    const auto fitHeight = [scroll, view = m_view] {
        QScrollBar *bar = scroll->horizontalScrollBar();
        const int barHeight = bar->maximum() > bar->minimum() ? bar->sizeHint().height() : 0;
        scroll->setFixedHeight(view->sizeHint().height() + barHeight);
    };
    fitHeight();
    connect(m_view, &ChatMarkdownTextView::formulaDrawn, scroll, fitHeight);
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, scroll, fitHeight);
    frame->layout()->addWidget(scroll);
}

} // namespace vexo
