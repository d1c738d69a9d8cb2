#include "widgets/chat/markdown/chat_markdown_formula.h"

#include "widgets/chat/markdown/chat_markdown_frame.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vexo {

ChatMarkdownFormulaBlock::ChatMarkdownFormulaBlock(const QString &content, const QString &raw,
                                                   const VexoTextStyle &style, const VexoColor &background,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_raw(raw)
{
    Q_UNUSED(content);
    setObjectName(QStringLiteral("chat-markdown-formula"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, kGap, 0, kGap);
    auto *frame = new ChatMarkdownFrame({.background = background, .padding = QMargins(0, kGap, 0, kGap)}, this);
    outer->addWidget(frame);

    VexoTextStyle fallback = style;
    if (fallback.color)
        fallback.color = fallback.color->withAlpha(fallback.color->a * kFallbackOpacity);
    m_view = new ChatMarkdownTextView(raw, {.style = fallback, .wrap = false, .alignment = Qt::AlignHCenter});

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
    scroll->setFixedHeight(m_view->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    frame->layout()->addWidget(scroll);
}

} // namespace vexo
