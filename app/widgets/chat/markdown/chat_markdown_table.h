#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QWidget>

class QScrollArea;

namespace vexo {

struct ChatMarkdownBuildContext;
class ChatMarkdownTableCells;
class VexoThinScrollbar;

// A Markdown table at its natural column widths inside rounded chrome, scrolling sideways inside
// the reply (with its own thin scrollbar while it overflows) instead of squeezing its columns or
// widening the bubble.
class ChatMarkdownTable : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownTable(const ChatMarkdownBlock &table, const ChatMarkdownBuildContext &context,
                      QWidget *parent = nullptr);

    [[nodiscard]] bool hasOverflow() const { return m_hasOverflow; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] VexoThinScrollbar *scrollbar() const { return m_scrollbar; }
    // The cells and their chrome, at their natural size.
    [[nodiscard]] ChatMarkdownTableCells *chrome() const { return m_chrome; }

    // Takes now in place of was, the table this one shows, when it has the same header: the rows
    // before the first that differs stay, the rest are built again. False otherwise (a header
    // that changed, rows taken away); nothing changes then.
    bool grow(const ChatMarkdownBlock &was, const ChatMarkdownBlock &now, const ChatMarkdownBuildContext &context);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncOverflow();
    // The scroll area's height follows the cells.
    void fitCells();

    QScrollArea *m_scroll = nullptr;
    ChatMarkdownTableCells *m_chrome = nullptr;
    VexoThinScrollbar *m_scrollbar = nullptr;
    bool m_hasOverflow = false;
};

} // namespace vexo
