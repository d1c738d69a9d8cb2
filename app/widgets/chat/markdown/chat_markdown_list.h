#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace vexo {

struct ChatMarkdownBuildContext;

// The marker text of one list item: the number for an ordered list, the bullet of its depth
// otherwise.
[[nodiscard]] QString chatMarkdownListMarker(bool ordered, int depth, int number);
// Whether an item starts with a nested list (nothing but blank text before it): its marker then
// stands on its own line above the nested list.
[[nodiscard]] bool chatMarkdownItemStartsWithList(const ChatMarkdownBlock &item);

// A Markdown list: each item's marker in a column of its own (a checkbox for task items), its
// content beside it, a small gap below each item.
class ChatMarkdownList : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownList(const ChatMarkdownBlock &list, const ChatMarkdownBuildContext &context, QWidget *parent = nullptr);

    // Takes now in place of was, the list this one shows: the items before the first that differs
    // stay, the rest are built again. False when now is another kind of list; nothing changes then.
    bool grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context);

private:
    void appendItem(const ChatMarkdownBlock &list, size_t index, const ChatMarkdownBuildContext &context);

    QVBoxLayout *m_layout = nullptr;
    std::vector<QWidget *> m_rows;
};

// The task-list checkbox, ticked or empty.
class ChatMarkdownCheckbox : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownCheckbox(bool checked, double size, const QColor &color, QWidget *parent = nullptr);

    [[nodiscard]] bool isChecked() const { return m_checked; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_checked;
    double m_size;
    QColor m_color;
};

} // namespace vexo
