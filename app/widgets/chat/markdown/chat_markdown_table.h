#pragma once

#include "services/chat/render/chat_markdown_document.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QScrollBar;

namespace vexo {

struct ChatMarkdownBuildContext;
class ChatMarkdownTableScrollbar;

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
    [[nodiscard]] ChatMarkdownTableScrollbar *scrollbar() const { return m_scrollbar; }
    // The chrome holding the cells, at its natural size.
    [[nodiscard]] QWidget *chrome() const { return m_chrome; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncOverflow();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_chrome = nullptr;
    ChatMarkdownTableScrollbar *m_scrollbar = nullptr;
    bool m_hasOverflow = false;
};

// The thin scrollbar under a wide table: a press jumps, a drag moves proportionally.
class ChatMarkdownTableScrollbar : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownTableScrollbar(QScrollBar *follows, double trackHeight, double thumbHeight, double minThumbWidth,
                               const QColor &thumbColor, QWidget *parent = nullptr);

    [[nodiscard]] QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QScrollBar> m_bar;
    double m_thumbHeight;
    double m_minThumbWidth;
    QColor m_thumbColor;
    std::optional<double> m_dragX;
};

} // namespace vexo
