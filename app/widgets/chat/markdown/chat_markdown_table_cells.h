#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "widgets/chat/markdown/chat_markdown_kept_drawing.h"
#include "widgets/chat/markdown/chat_markdown_link_press.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace vexo {

struct ChatMarkdownBuildContext;
struct ChatMarkdownConfig;
class ChatMarkdownTextView;

// A table's cells at their natural sizes in one widget: the grid, its inner lines, the header
// band and the rounded frame, with each cell's text painted in place. A widget per cell made a
// long table cost two widgets a cell on every build; only a cell holding a formula, which is
// typeset later and may change size, keeps a text view of its own.
class ChatMarkdownTableCells : public QWidget
{
    Q_OBJECT

public:
    ChatMarkdownTableCells(const ChatMarkdownConfig &config, bool hasHeader, QWidget *parent = nullptr);
    ~ChatMarkdownTableCells() override;

    // Appends the rows of table from the one at from on (the first is the header of a table with one).
    void addRows(const ChatMarkdownBlock &table, size_t from, const ChatMarkdownBuildContext &context);
    // Keeps the first rows only.
    void truncate(size_t rows);

    [[nodiscard]] size_t rowCount() const { return m_rows.size(); }
    [[nodiscard]] int columnCount() const { return int(m_columns.size()); }
    // A cell's box as shown (mirrored in a right-to-left table); empty where the row has no such cell.
    [[nodiscard]] QRect cellRect(int row, int column) const;
    // A cell's text as shown.
    [[nodiscard]] QString cellText(int row, int column) const;
    // The link target at a point of the widget; empty where there is none.
    [[nodiscard]] QString linkAt(QPoint point) const;
    // How many times the cells were drawn; a paint of cells drawn before and unchanged since
    // shows the kept drawing instead.
    [[nodiscard]] int drawCount() const { return m_drawing.drawCount(); }

    [[nodiscard]] QSize sizeHint() const override { return m_size; }
    [[nodiscard]] QSize minimumSizeHint() const override { return m_size; }

signals:
    void linkActivated(const QString &target);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Cell
    {
        std::unique_ptr<QTextDocument> document; // painted here
        ChatMarkdownTextView *view = nullptr;     // or shown by its own view
        QSize natural;
    };

    // Column widths and row heights from the cells' natural sizes; the widget takes their sum.
    void place();
    void drawCells(QPainter &painter, const QRect &dirty);
    // Where a cell's text stands, as shown.
    [[nodiscard]] QRect textRect(int row, int column) const;
    [[nodiscard]] QRect logicalCellRect(int row, int column) const;

    QColor m_line, m_header, m_background;
    bool m_hasHeader;
    int m_padding;
    std::vector<std::vector<Cell>> m_rows;
    std::vector<int> m_columns;     // widths, padding included
    std::vector<int> m_rowHeights;  // padding included
    std::vector<int> m_rowTops;
    std::vector<int> m_columnLefts; // logical
    QSize m_size;
    ChatMarkdownLinkPress m_linkPress;
    ChatMarkdownKeptDrawing m_drawing;
};

} // namespace vexo
