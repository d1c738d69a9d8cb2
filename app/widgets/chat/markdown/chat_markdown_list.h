#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidgetItem;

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

// One item of a list in one widget: its marker painted at the start edge (a checkbox for a task
// item), its content beside it, or under it, indented, when the item starts with a nested list.
// A row of a reply holds many items: boxes and a text per marker cost each item four widgets
// more, and every widget shown its own events and accessibility object.
class ChatMarkdownListItem : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownListItem(const ChatMarkdownBlock &list, size_t index, const ChatMarkdownBuildContext &context,
                         QWidget *parent = nullptr);
    ~ChatMarkdownListItem() override;

    // The marker's text; empty for a task item, whose checkbox stands there instead.
    [[nodiscard]] QString markerText() const { return m_marker; }
    // Where the marker is drawn, in the item's coordinates.
    [[nodiscard]] QRect markerRect() const;
    // What shows the item's blocks; nullptr when it has none.
    [[nodiscard]] QWidget *content() const { return m_content; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The content's width and place when the item is width wide.
    [[nodiscard]] QRect contentRect(int width, int height) const;
    [[nodiscard]] int contentHeightAt(int width) const;
    // Where the marker's text stands: on the first line of the item's text.
    [[nodiscard]] qreal markerBaseline() const;
    void placeParts();

    QString m_marker;
    QFont m_markerFont;
    std::optional<QColor> m_markerColor;
    ChatMarkdownCheckbox *m_checkbox = nullptr;
    QWidget *m_content = nullptr;
    std::unique_ptr<QWidgetItem> m_contentItem;
    QSize m_markerSize;      // the marker's own size
    qreal m_markerAscent = 0;
    int m_markerBoxWidth = 0; // the column the marker stands in
    int m_indent = 0;         // where the content starts when it stands under the marker
    int m_lineHeight = 0;     // the marker's line when it stands above the content
    bool m_ordered = false;
    bool m_markerAbove = false;
};

} // namespace vexo
