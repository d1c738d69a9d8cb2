#include "widgets/chat/markdown/chat_markdown_list.h"

#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/chat/markdown/chat_markdown_text_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

QString chatMarkdownListMarker(bool ordered, int depth, int number)
{
    if (ordered)
        return QString::number(number) + u'.';
    static const QChar bullets[] = {QChar(0x2022), QChar(0x25E6), QChar(0x25AA)};
    return QString(bullets[std::max(0, depth) % 3]);
}

bool chatMarkdownItemStartsWithList(const ChatMarkdownBlock &item)
{
    for (const ChatMarkdownBlock &child : item.children) {
        if (child.kind == ChatMarkdownBlockKind::list)
            return true;
        if (child.kind != ChatMarkdownBlockKind::paragraph || !chatMarkdownPlainText(child.inlines).trimmed().isEmpty())
            return false;
    }
    return false;
}

ChatMarkdownCheckbox::ChatMarkdownCheckbox(bool checked, double size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_checked(checked)
    , m_size(size)
    , m_color(color)
{
    setObjectName(checked ? QStringLiteral("chat-markdown-task-done") : QStringLiteral("chat-markdown-task-open"));
    // Padding: 2 above and 4 after the box.
    setFixedSize(int(size) + 4, int(size) + 2);
}

void ChatMarkdownCheckbox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inset = m_size * 0.15;
    const QRectF box(inset, 2 + inset, m_size - 2 * inset, m_size - 2 * inset);
    painter.setPen(QPen(m_color, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 2.5, 2.5);
    if (!m_checked)
        return;
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
    tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
    painter.setPen(QPen(m_color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
}

namespace {

QWidget *buildListMarker(const ChatMarkdownBlock &list, const ChatMarkdownBlock &item, int number,
                     const ChatMarkdownBuildContext &context, const VexoTextStyle &style, QWidget *parent)
{
    const ChatMarkdownConfig &config = context.config;
    if (item.task != ChatMarkdownTask::none)
        return new ChatMarkdownCheckbox(item.task == ChatMarkdownTask::done, config.checkboxSize,
                                        config.checkboxColor.toQColor(), parent);
    const QString marker = chatMarkdownListMarker(list.ordered, context.listDepth, number);
    auto *view = new ChatMarkdownTextView(marker, {.style = style, .wrap = false}, parent);
    view->setObjectName(QStringLiteral("chat-markdown-list-marker"));
    return view;
}

} // namespace

ChatMarkdownList::ChatMarkdownList(const ChatMarkdownBlock &list, const ChatMarkdownBuildContext &context,
                                   QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-markdown-list"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(int(context.config.itemGap));
    for (size_t i = 0; i < list.children.size(); ++i)
        appendItem(list, i, context);
}

bool ChatMarkdownList::grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context)
{
    if (was.ordered != now.ordered || was.start != now.start || m_rows.size() != was.children.size())
        return false;
    size_t same = 0;
    while (same < was.children.size() && same < now.children.size() && was.children[same] == now.children[same])
        ++same;
    for (size_t i = same; i < m_rows.size(); ++i)
        delete m_rows[i];
    m_rows.resize(same);
    for (size_t i = same; i < now.children.size(); ++i)
        appendItem(now, i, context);
    return true;
}

void ChatMarkdownList::appendItem(const ChatMarkdownBlock &list, size_t index, const ChatMarkdownBuildContext &context)
{
    const ChatMarkdownConfig &config = context.config;
    const VexoTextStyle style = chatMarkdownStyleWithin(config.paragraph, context.enclosingStyle);
    const int markerWidth = int(config.markerWidth);
    const int lineHeight = int(std::ceil(style.fontSize.value_or(16) * style.height.value_or(1.2)));
    ChatMarkdownBuildContext inner = context;
    inner.enclosingStyle = context.enclosingStyle;
    inner.listDepth = context.listDepth + 1;

    const ChatMarkdownBlock &item = list.children[index];
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-markdown-list-item"));
    auto *content = new QWidget(row);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(int(config.itemGap));
    QWidget *marker = buildListMarker(list, item, list.start + int(index), context, style, row);
    auto *markerBox = new QWidget(row);
    const int markerBoxWidth = std::max(markerWidth, marker->sizeHint().width());
    markerBox->setFixedWidth(markerBoxWidth);
    auto *markerLayout = new QVBoxLayout(markerBox);
    markerLayout->setContentsMargins(0, 0, 0, 0);
    if (chatMarkdownItemStartsWithList(item)) {
        // The marker on a line of its own, the nested list indented under it.
        std::vector<ChatMarkdownBlock> rest;
        bool seenList = false;
        for (const ChatMarkdownBlock &child : item.children) {
            seenList = seenList || child.kind == ChatMarkdownBlockKind::list;
            if (seenList)
                rest.push_back(child);
        }
        markerBox->setFixedHeight(lineHeight);
        inner.width = context.width > markerWidth ? context.width - markerWidth : 0; // indented under the marker
        markerLayout->addWidget(marker, 0, Qt::AlignLeft | Qt::AlignVCenter);
        addChatMarkdownBlocks(*contentLayout, rest, inner, content);
        auto *columnLayout = new QVBoxLayout(row);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        columnLayout->addWidget(markerBox, 0, Qt::AlignLeft);
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(markerWidth, 0, 0, 0);
        indent->addWidget(content);
        columnLayout->addLayout(indent);
    } else {
        markerLayout->addWidget(marker, 0, list.ordered ? Qt::AlignRight | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
        if (list.ordered)
            markerLayout->setContentsMargins(0, 0, 1, 0);
        markerLayout->addStretch();
        inner.width = context.width > markerBoxWidth ? context.width - markerBoxWidth : 0; // beside the marker
        addChatMarkdownBlocks(*contentLayout, item.children, inner, content);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        rowLayout->addWidget(markerBox);
        rowLayout->addWidget(content, 1);
    }
    m_layout->addWidget(row);
    m_rows.push_back(row);
    // A row added to a shown list shows with it.
    if (isVisible())
        row->show();
}

} // namespace vexo
