#pragma once

#include "services/chat/render/chat_markdown_document.h"
#include "widgets/chat/markdown/chat_markdown_kept_drawing.h"
#include "widgets/base/vexo_selectable_text.h"
#include "widgets/chat/markdown/chat_markdown_link_press.h"

#include <QWidget>

#include <compare>
#include <memory>
#include <optional>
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
//
// The cells' text selects as one text in reading order: row by row, each row's cells in their
// logical order (right to left in a right-to-left table). A drag selects from the character it
// began at to the one under the pointer, a double-click a word; a formula cell's text is taken in
// its place, so the table copies as one part of a page's selection, a row a line and its cells
// separated by tabs.
class ChatMarkdownTableCells : public QWidget, public VexoSelectableText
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

    void selectTextUpTo(bool fromStart, QPointF at) override;
    void selectWholeText() override;
    [[nodiscard]] QVariant selectionState() const override;
    void restoreSelection(const QVariant &state) override;
    void clearSelectedText() override;
    [[nodiscard]] bool hasSelectedText() const override;
    [[nodiscard]] QString selectedText() const override;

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
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A formula cell's view hands its pointer to the cells, which select across it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A place in the cells' text: a cell and a position in its text.
    struct TextPoint
    {
        int row = 0;
        int column = 0;
        int offset = 0;
        auto operator<=>(const TextPoint &) const = default;
    };

    struct Cell
    {
        std::unique_ptr<QTextDocument> document; // painted here
        ChatMarkdownTextView *view = nullptr;     // or shown by its own view
        QString source;                           // the view's text with its formulas' sources
        QSize natural;
    };

    // Column widths and row heights from the cells' natural sizes; the widget takes their sum.
    void place();
    void drawCells(QPainter &painter, const QRect &dirty);
    // Where a cell's text stands, as shown.
    [[nodiscard]] QRect textRect(int row, int column) const;
    [[nodiscard]] QRect logicalCellRect(int row, int column) const;
    [[nodiscard]] const QTextDocument *documentOf(int row, int column) const;
    [[nodiscard]] int textLength(int row, int column) const;
    [[nodiscard]] TextPoint textStart() const { return {}; }
    [[nodiscard]] TextPoint textEnd() const;
    // The place nearest a point of the widget: above the cells their start, below them their end.
    [[nodiscard]] TextPoint textPointNear(QPointF at) const;
    // The part of a cell's text the selection covers; empty outside it.
    [[nodiscard]] std::pair<int, int> selectedSpan(int row, int column) const;
    void setSelection(std::optional<TextPoint> anchor, std::optional<TextPoint> cursor);
    // Highlights a formula cell's selected text under its view, which draws it transparently.
    void drawViewSelection(QPainter &painter, int row, int column) const;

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
    std::optional<TextPoint> m_anchor, m_cursor; // the selection's ends as the user made them
    bool m_dragging = false;
};

} // namespace vexo
