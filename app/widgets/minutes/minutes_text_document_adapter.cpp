/*
 * Writes a tree of minutes nodes into a QTextDocument, reads the edited document back into a tree,
 * and converts caret positions between the two. What Qt's formats cannot express (node kind,
 * attributes, run flags, the items and quotes around a block) travels in custom format properties,
 * which Renderer sets and Reader takes back. Where the user can change the structure, Reader goes
 * by the live document instead: list membership, markers, heading level and table size. Reading
 * also records which node each kept block belongs to; both position functions depend on that
 * record, so they need a reading taken from the document as it now stands.
 */
#include "widgets/minutes/minutes_text_document_adapter.h"

#include "services/minutes/minutes_table_node.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

using Adapter = MinutesTextDocumentAdapter;

// Blocks that only keep a table apart from its neighbours.
const QString gapKind = QStringLiteral("gap");

// A newline passed to insertText would start a new block, and one node would read back as two. A
// line separator breaks the line inside the block. One character replaces one, so text offsets
// stay the same.
QString toDocumentText(QString text)
{
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

// The way back, again one character for one; minutesPosition relies on this when it adds a block
// offset to a node offset.
QString fromDocumentText(QString text)
{
    return text.replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

bool isListKind(const QString &type)
{
    return type == minutes_node::bulletedList || type == minutes_node::numberedList || type == minutes_node::todoList;
}

// Factor on the body size. Levels outside 1 to 3 share the smallest one.
double headingScale(qint64 level)
{
    switch (level) {
    case 1:
        return 1.6;
    case 2:
        return 1.35;
    case 3:
        return 1.2;
    default:
        return 1.05;
    }
}

// Appends nodes at m_cursor, from the top of the document to its end. m_fresh means that the
// cursor stands in a block no node has taken yet: the single block of a cleared document, or the
// gap after a table. The style is held by reference and has to outlive the renderer.
class Renderer
{
public:
    Renderer(QTextDocument &document, const MinutesTextDocumentStyle &style)
        : m_cursor(&document)
        , m_style(style)
    {
    }

    // holders: the list items and quotes around the nodes, from the outermost.
    void renderSiblings(const std::vector<MinutesNode> &nodes, const QString &holders = QString())
    {
        // Only items count for the list depth: inside an item, a quote and another item the depth
        // is 2.
        const int depth = static_cast<int>(holders.count(Adapter::holderItem));
        QTextList *run = nullptr;
        QString runKind;
        for (const MinutesNode &node : nodes) {
            // A table is written without its holders and ends the list run, so a numbered list
            // after it starts at 1 again.
            if (node.is(minutes_node::table)) {
                run = nullptr;
                renderTable(node);
                continue;
            }
            textBlock(node);
            if (!holders.isEmpty())
                markHolders(node, holders);
            if (isListKind(node.type)) {
                // Neighbouring items of one kind share a QTextList, which makes numbers count on.
                // Children are rendered by a nested call with its own run, so the outer list
                // continues after them: item 1, its sub-items, then item 2. A sibling of another
                // kind in between starts a new list.
                if (run && runKind == node.type)
                    run->add(m_cursor.block());
                else
                    run = m_cursor.createList(listFormat(node.type, depth));
                runKind = node.type;
                if (node.is(minutes_node::todoList)) {
                    // Built on the block's current format, because a fresh one would drop the
                    // kind, attributes and holders already stored there.
                    QTextBlockFormat marked = m_cursor.blockFormat();
                    marked.setMarker(node.boolAttribute(minutes_attr::checked).value_or(false) ? QTextBlockFormat::MarkerType::Checked
                                                                                               : QTextBlockFormat::MarkerType::Unchecked);
                    m_cursor.setBlockFormat(marked);
                }
            } else {
                run = nullptr;
            }
            if (!node.children.empty())
                renderSiblings(node.children, holders + holderOf(node));
        }
    }

private:
    // What a node is to the blocks it holds; other blocks pass their own holders on.
    static QString holderOf(const MinutesNode &node)
    {
        // One character per enclosing item or quote. A node of another kind adds none, so its
        // children carry the same holders as the node itself and read back as its siblings.
        if (isListKind(node.type))
            return QString(Adapter::holderItem);
        if (node.is(minutes_node::quote))
            return QString(Adapter::holderQuote);
        return QString();
    }

    // Kept with the items and quotes that hold the block when read back. The block stands behind
    // the margins of those quotes (and its own) and, unless it is a list item indented by its
    // list, at the indent of those items.
    void markHolders(const MinutesNode &node, const QString &holders)
    {
        // For a paragraph in a quote in a list item, the left margin is one quoteIndent and the
        // indent is 1. A quote inside that quote counts itself as well and gets two quoteIndents.
        QTextBlockFormat held = m_cursor.blockFormat();
        held.setProperty(Adapter::holdersProperty, holders);
        const auto quotes = holders.count(Adapter::holderQuote) + (node.is(minutes_node::quote) ? 1 : 0);
        held.setLeftMargin(m_style.quoteIndent * static_cast<double>(quotes));
        if (!isListKind(node.type))
            held.setIndent(static_cast<int>(holders.count(Adapter::holderItem)));
        m_cursor.setBlockFormat(held);
    }

    QTextListFormat listFormat(const QString &type, int depth) const
    {
        QTextListFormat format;
        // Qt list indents start at 1 for the outermost level; Reader subtracts the 1 again when it
        // works out the depth.
        format.setIndent(depth + 1);
        if (type == minutes_node::numberedList) {
            format.setStyle(QTextListFormat::ListDecimal);
        } else {
            static constexpr QTextListFormat::Style shapes[] = { QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                QTextListFormat::ListSquare };
            // The shapes repeat every three levels: disc at depth 0, circle at 1, square at 2,
            // disc again at 3. To-do items take this branch too and get their box from the block
            // marker.
            format.setStyle(shapes[depth % 3]);
        }
        return format;
    }

    // The look shared by a whole block, on which runFormat then puts the flags of single runs.
    QTextCharFormat baseCharFormat(const MinutesNode &node) const
    {
        QTextCharFormat format;
        format.setFont(m_style.body);
        format.setForeground(m_style.text);
        if (node.is(minutes_node::raw)) {
            format.setFontFamilies({ QStringLiteral("monospace") });
            format.setBackground(m_style.codeFill);
        }
        if (node.is(minutes_node::heading)) {
            QFont font = m_style.body;
            const double scale = headingScale(node.intAttribute(minutes_attr::level).value_or(1));
            // A font sized in points reports a pixel size of -1, so whichever unit the body uses
            // is scaled. A 15 pixel body gives a 24 pixel level 1 heading.
            if (font.pixelSize() > 0)
                font.setPixelSize(static_cast<int>(std::lround(font.pixelSize() * scale)));
            else
                font.setPointSizeF(font.pointSizeF() * scale);
            font.setWeight(QFont::DemiBold);
            format.setFont(font);
        }
        return format;
    }

    QTextCharFormat runFormat(const MinutesTextRun &run, QTextCharFormat format) const
    {
        // The flags are stored as they are because the look cannot be turned back into them: code,
        // formula and raw runs look alike, and headings are heavy without a bold flag. readRuns
        // takes formats from this property, so code that changes only the look loses the change on
        // reading.
        format.setProperty(Adapter::runFormatsProperty, static_cast<int>(run.formats.toInt()));
        if (run.formats & MinutesTextFormat::bold)
            format.setFontWeight(QFont::Bold);
        if (run.formats & MinutesTextFormat::italic)
            format.setFontItalic(true);
        if (run.formats & MinutesTextFormat::underline)
            format.setFontUnderline(true);
        if (run.formats & MinutesTextFormat::strikethrough)
            format.setFontStrikeOut(true);
        // Markdown kept as written shows as its source, like code.
        if (run.formats & (MinutesTextFormat::code | MinutesTextFormat::formula | MinutesTextFormat::raw)) {
            format.setFontFamilies({ QStringLiteral("monospace") });
            format.setBackground(m_style.codeFill);
        }
        // The underline of a link is only drawn and not added to the stored flags, so it does not
        // read back as underlined text. The address itself returns through the anchor.
        if (!run.href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(run.href);
            format.setForeground(m_style.link);
            format.setFontUnderline(true);
        }
        return format;
    }

    QTextBlockFormat blockFormat(const MinutesNode &node) const
    {
        QTextBlockFormat format;
        // Kind and attributes go along whole, so attributes that have no look here still return on
        // reading.
        format.setProperty(Adapter::kindProperty, node.type);
        format.setProperty(Adapter::attributesProperty, node.attributes);
        format.setAlignment(node.textAttribute(minutes_attr::align) == QLatin1String("right") ? Qt::AlignRight : Qt::AlignLeft);
        format.setBottomMargin(4);
        if (node.is(minutes_node::heading)) {
            format.setHeadingLevel(static_cast<int>(node.intAttribute(minutes_attr::level).value_or(1)));
            format.setTopMargin(8);
        } else if (node.is(minutes_node::quote)) {
            // The margin for a quote at the top level; markHolders replaces it when the quote
            // stands inside other holders.
            format.setLeftMargin(m_style.quoteIndent);
        } else if (node.is(minutes_node::divider)) {
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        }
        return format;
    }

    void insertRuns(QTextCursor &cursor, const MinutesText &text, const QTextCharFormat &base)
    {
        for (const MinutesTextRun &run : text.runs())
            cursor.insertText(toDocumentText(run.text), runFormat(run, base));
    }

    void textBlock(const MinutesNode &node)
    {
        const QTextCharFormat base = baseCharFormat(node);
        // An unused block is taken over instead of adding another. Otherwise the document would
        // open with an empty block, which Reader would return as an extra paragraph, and the gap
        // after a table would remain above the next text.
        if (m_fresh) {
            m_cursor.setBlockFormat(blockFormat(node));
            m_cursor.setBlockCharFormat(base);
            m_fresh = false;
        } else {
            m_cursor.insertBlock(blockFormat(node), base);
        }
        if (node.hasText())
            insertRuns(m_cursor, node.text, base);
    }

    // Replaces the whole block format, so nothing from a neighbouring block stays on the gap.
    // Reader drops a gap as long as it is empty.
    void markGap()
    {
        QTextBlockFormat gap;
        gap.setProperty(Adapter::kindProperty, gapKind);
        m_cursor.setBlockFormat(gap);
    }

    // Puts the table behind the current block and leaves the cursor in a gap after it. A gap also
    // stands before the table when it opens the document or follows another table, so the caret
    // has a place on both sides.
    void renderTable(const MinutesNode &node)
    {
        const int rows = static_cast<int>(node.intAttribute(minutes_attr::rowsLen).value_or(0));
        const int columns = static_cast<int>(node.intAttribute(minutes_attr::colsLen).value_or(0));
        if (m_fresh)
            markGap();
        m_cursor.movePosition(QTextCursor::EndOfBlock);
        QTextTableFormat format;
        format.setProperty(Adapter::tableAttributesProperty, node.attributes);
        format.setBorder(1);
        format.setBorderBrush(m_style.tableBorder);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderCollapse(true);
        format.setCellSpacing(0);
        format.setCellPadding(m_style.cellPadding);
        format.setLeftMargin(m_style.tableGutter);
        format.setRightMargin(m_style.tableGutter);
        format.setTopMargin(m_style.tableGutter);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        // Equal columns that fill the width, worked out by the layout, never stored.
        QList<QTextLength> widths;
        for (int c = 0; c < std::max(columns, 1); ++c)
            widths.append(QTextLength(QTextLength::PercentageLength, 100.0 / std::max(columns, 1)));
        format.setColumnWidthConstraints(widths);
        // insertTable returns null for zero rows or columns, hence the minimum of 1. The loops
        // below use the node's own counts, so a table without cells stays one plain empty cell.
        QTextTable *table = m_cursor.insertTable(std::max(rows, 1), std::max(columns, 1), format);
        const bool headerRow = minutesTableHeaderRowEnabled(node);
        const bool headerColumn = minutesTableHeaderColumnEnabled(node);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                QTextTableCell cell = table->cellAt(r, c);
                // The column comes before the row in this call. A position without a cell gives
                // null and is shown as an empty paragraph with empty attributes.
                const MinutesNode *source = minutesTableCellAt(node, c, r);
                QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
                cellFormat.setProperty(Adapter::cellAttributesProperty, source ? source->attributes : QVariantMap());
                // Only a fill: whether the headers are on is kept in the table's attributes.
                if ((headerRow && r == 0) || (headerColumn && c == 0))
                    cellFormat.setBackground(m_style.tableHeaderFill);
                cell.setFormat(cellFormat);
                QTextCursor inCell = cell.firstCursorPosition();
                const MinutesNode paragraph = source && !source->children.empty() ? source->children.front()
                                                                                  : MinutesNode::make(minutes_node::paragraph);
                MinutesText text = paragraph.text;
                if (source) {
                    // Further blocks of a cell continue on new lines of its one block.
                    for (size_t k = 1; k < source->children.size(); ++k) {
                        // Children a and b become the text a, newline, b in one block, and read
                        // back as a single paragraph. Their own attributes are not carried over;
                        // block format and base font come from the first child.
                        text.append(MinutesText(QStringLiteral("\n")));
                        text.append(source->children[k].text);
                    }
                }
                inCell.setBlockFormat(blockFormat(paragraph));
                insertRuns(inCell, text, baseCharFormat(paragraph));
            }
        }
        // The first position behind the table. Its block is marked as a gap and left fresh, so the
        // next text node takes it over; it stays a gap only at the end or before another table.
        m_cursor.setPosition(table->lastPosition() + 1);
        markGap();
        m_fresh = true;
    }

    QTextCursor m_cursor;
    const MinutesTextDocumentStyle &m_style;
    bool m_fresh = true;
};

// Text typed by the user takes over the character format around it, and with it the stored flags.
// Text without the property reads as 0, which means no formats.
MinutesText readRuns(const QTextBlock &block)
{
    MinutesText text;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const MinutesTextFormats formats = MinutesTextFormats::fromInt(format.property(Adapter::runFormatsProperty).toInt());
        text.append(MinutesTextRun { fromDocumentText(fragment.text()), formats, format.isAnchor() ? format.anchorHref() : QString() });
    }
    return text;
}

// Rebuilds the tree from the flat run of blocks. m_holders is the chain of items and quotes still
// open at the current block; each new block is matched against it to find its parent. Nodes
// collect in blocks, which the caller moves out at the end, while the place of each block goes
// straight into the reading.
class Reader
{
public:
    explicit Reader(MinutesTextDocumentReading &out)
        : m_out(out)
    {
    }

    void readFrame(const QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            // The iterator steps over a child frame as one element, so the blocks inside a table
            // are met in readTable alone. Frames other than tables are skipped.
            if (const auto *table = qobject_cast<const QTextTable *>(it.currentFrame()))
                readTable(*table);
            else if (it.currentBlock().isValid())
                readBlock(it.currentBlock());
        }
    }

    std::vector<MinutesNode> blocks;

private:
    // The path the next top-level node gets.
    [[nodiscard]] int nextTopLevel() const { return static_cast<int>(blocks.size()); }

    void readBlock(const QTextBlock &block)
    {
        const QTextBlockFormat format = block.blockFormat();
        QString kind = format.property(Adapter::kindProperty).toString();
        QVariantMap attributes = format.property(Adapter::attributesProperty).toMap();
        MinutesText text = readRuns(block);
        // An empty gap gives neither a node nor a place, so a caret in it has no minutes position.
        if (kind == gapKind) {
            if (text.isEmpty())
                return;
            // Text typed beside a table makes a paragraph of its own.
            kind = QString(minutes_node::paragraph);
            attributes.clear();
        }
        if (kind.isEmpty())
            kind = QString(minutes_node::paragraph);
        int depth = 0;
        const bool inList = block.textList() != nullptr;
        const bool wasItem = !inList && isListKind(kind);
        // The list the block is in now wins over the stored kind. The marker is tested before the
        // list style, because to-do items sit in lists with a bullet style.
        if (const QTextList *list = block.textList()) {
            depth = std::max(0, list->format().indent() - 1);
            if (format.marker() != QTextBlockFormat::MarkerType::NoMarker) {
                kind = QString(minutes_node::todoList);
                attributes.insert(minutes_attr::checked, format.marker() == QTextBlockFormat::MarkerType::Checked);
            } else if (list->format().style() == QTextListFormat::ListDecimal) {
                kind = QString(minutes_node::numberedList);
            } else {
                kind = QString(minutes_node::bulletedList);
            }
        } else if (wasItem) {
            // Taken out of its list (backspace at the start of an item).
            kind = QString(minutes_node::paragraph);
            attributes.remove(minutes_attr::number);
            attributes.remove(minutes_attr::checked);
        }
        // The live level replaces the one stored in the attributes.
        if (kind == minutes_node::heading && format.headingLevel() > 0)
            attributes.insert(minutes_attr::level, format.headingLevel());
        MinutesNode node;
        node.type = kind;
        node.attributes = attributes;
        // Comes after the type is set, since the type decides whether the node can hold text; for
        // one that cannot, the text of the block is dropped.
        node.text = node.hasText() ? text : MinutesText();

        QString holders = format.property(Adapter::holdersProperty).toString();
        // Top-level items are rendered without the property, and items made while editing may lack
        // it too. Their holders follow from the list indent: indent 1 gives none, indent 3 gives
        // two items.
        if (inList && !format.hasProperty(Adapter::holdersProperty))
            holders = QString(depth, Adapter::holderItem);
        if (wasItem) {
            // Out of its list the block leaves every list, but not the quote around them.
            while (holders.endsWith(Adapter::holderItem))
                holders.chop(1);
        }
        // The holders still there, from the outermost.
        qsizetype held = 0;
        const auto stacked = static_cast<qsizetype>(m_holders.size());
        // Counts how many open holders agree from the outside in. With two items open and a block
        // held by one item, the count is 1: the inner item is closed below and the block becomes a
        // child of the outer one.
        while (held < holders.size() && held < stacked && m_holders[static_cast<size_t>(held)].kind == holders.at(held))
            ++held;
        // A list item without the item it hung under stays higher; another block goes to the
        // top level.
        if (held < holders.size() && !isListKind(kind))
            held = 0;
        m_holders.resize(static_cast<size_t>(held));
        MinutesPath path;
        if (m_holders.empty()) {
            path = { nextTopLevel() };
            blocks.push_back(std::move(node));
        } else {
            // Copied, as the path of the new node is built from it; the child's index is taken
            // before the child is added.
            const MinutesPath parentPath = m_holders.back().path;
            MinutesNode *parent = nodeAt(parentPath);
            path = parentPath;
            path.append(static_cast<int>(parent->children.size()));
            parent->children.push_back(std::move(node));
        }
        // Opened only now that the path is known, so that the following blocks can hang under this
        // node.
        if (isListKind(kind))
            m_holders.push_back(Holder { path, Adapter::holderItem });
        else if (kind == minutes_node::quote)
            m_holders.push_back(Holder { path, Adapter::holderQuote });
        m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { path, 0 });
    }

    // Holders keep paths rather than pointers because adding a node can move its siblings in
    // memory. The pointer returned here is good only until the next insertion. The path must not
    // be empty.
    MinutesNode *nodeAt(const MinutesPath &path)
    {
        MinutesNode *node = &blocks[static_cast<size_t>(path.first())];
        for (qsizetype i = 1; i < path.size(); ++i)
            node = &node->children[static_cast<size_t>(path[i])];
        return node;
    }

    void readTable(const QTextTable &table)
    {
        // A table always goes to the top level and closes the open items and quotes, so a
        // paragraph after it cannot join a list before it.
        m_holders.clear();
        const int index = nextTopLevel();
        MinutesNode node = MinutesNode::make(minutes_node::table, table.format().property(Adapter::tableAttributesProperty).toMap());
        // Size and cell positions are written anew from the live table, so rows or columns added
        // or removed while editing need no update of the stored attributes.
        node.attributes.insert(minutes_attr::rowsLen, table.rows());
        node.attributes.insert(minutes_attr::colsLen, table.columns());
        for (int r = 0; r < table.rows(); ++r) {
            for (int c = 0; c < table.columns(); ++c) {
                const QTextTableCell cell = table.cellAt(r, c);
                MinutesNode cellNode = MinutesNode::make(minutes_node::tableCell, cell.format().property(Adapter::cellAttributesProperty).toMap());
                cellNode.attributes.insert(minutes_attr::rowPosition, r);
                cellNode.attributes.insert(minutes_attr::colPosition, c);
                // Cells are stored row by row: with 3 columns, row 1 and column 2 is child 5. The
                // cell is not added yet, so the current count is its index.
                const MinutesPath paragraphPath { index, static_cast<int>(node.children.size()), 0 };
                MinutesNode paragraph;
                qsizetype length = 0;
                bool first = true;
                for (auto it = cell.begin(); !it.atEnd(); ++it) {
                    const QTextBlock block = it.currentBlock();
                    if (!block.isValid())
                        continue;
                    if (first) {
                        paragraph = MinutesNode::make(minutes_node::paragraph, block.blockFormat().property(Adapter::attributesProperty).toMap());
                    } else {
                        paragraph.text.append(MinutesText(QStringLiteral("\n")));
                        // Counts the joining newline. Blocks ab and c in one cell become ab,
                        // newline, c, with offset bases 0 and 3.
                        ++length;
                    }
                    m_out.placeByBlock.insert(block.blockNumber(), MinutesBlockPlace { paragraphPath, length });
                    const MinutesText text = readRuns(block);
                    paragraph.text.append(text);
                    length += text.length();
                    first = false;
                }
                // The type is still empty when the cell gave no valid block; a cell node gets one
                // paragraph in either case.
                if (paragraph.type.isEmpty())
                    paragraph = MinutesNode::make(minutes_node::paragraph);
                cellNode.children.push_back(std::move(paragraph));
                node.children.push_back(std::move(cellNode));
            }
        }
        blocks.push_back(std::move(node));
    }

    // A list item or quote that later blocks may hang under.
    struct Holder
    {
        MinutesPath path;
        QChar kind;
    };

    MinutesTextDocumentReading &m_out;
    // The last holder at each level, from the outermost.
    std::vector<Holder> m_holders;
};

} // namespace

void MinutesTextDocumentAdapter::render(const MinutesDocument &document, QTextDocument &target, const MinutesTextDocumentStyle &style)
{
    // Leaves the single empty block that a new Renderer expects. Readings taken before this no
    // longer match the document.
    target.clear();
    target.setDefaultFont(style.body);
    Renderer renderer(target, style);
    renderer.renderSiblings(document.blocks(), 0);
}

// The places are keyed by block number, so adding or removing blocks makes the reading stale and
// it has to be taken again.
MinutesTextDocumentReading MinutesTextDocumentAdapter::read(const QTextDocument &source)
{
    MinutesTextDocumentReading reading;
    Reader reader(reading);
    reader.readFrame(source.rootFrame());
    reading.document = MinutesDocument(std::move(reader.blocks));
    return reading;
}

std::optional<MinutesPosition> MinutesTextDocumentAdapter::minutesPosition(
    const QTextDocument &document, const MinutesTextDocumentReading &reading, int position)
{
    const QTextBlock block = document.findBlock(position);
    const auto place = reading.placeByBlock.constFind(block.blockNumber());
    if (!block.isValid() || place == reading.placeByBlock.cend())
        return std::nullopt;
    // For a block that starts at 10 with offset base 3, position 12 gives offset 5.
    return MinutesPosition { place->path, place->offsetBase + (position - block.position()) };
}

// The reverse of minutesPosition. Gives no value when no recorded block has the path, and keeps
// the offset within the block it finds.
std::optional<int> MinutesTextDocumentAdapter::documentPosition(
    const QTextDocument &document, const MinutesTextDocumentReading &reading, const MinutesPosition &position)
{
    MinutesPath path = position.path;
    // A table or a cell stands for the first block inside it.
    if (const MinutesNode *node = reading.document.nodeAt(path); node && !node->children.empty() && !node->hasText()) {
        // A table at path 2 becomes 2, 0, 0: the paragraph of its first cell.
        while (node && !node->hasText() && !node->children.empty()) {
            path.append(0);
            node = &node->children.front();
        }
    }
    std::optional<int> best;
    qsizetype bestBase = -1;
    for (auto it = reading.placeByBlock.cbegin(); it != reading.placeByBlock.cend(); ++it) {
        // Of the blocks that share the path, the one with the highest base not above the offset
        // wins, in whatever order they are visited. With bases 0 and 3, offset 4 lands in the
        // second block at 1 and offset 2 at the end of the first.
        if (it->path != path || it->offsetBase > position.offset || it->offsetBase < bestBase)
            continue;
        const QTextBlock block = document.findBlockByNumber(it.key());
        // The length of a block includes its separator, so length minus 1 is the last caret place;
        // an offset beyond the text ends there.
        const qsizetype within = std::min<qsizetype>(position.offset - it->offsetBase, std::max(0, block.length() - 1));
        best = block.position() + static_cast<int>(within);
        bestBase = it->offsetBase;
    }
    return best;
}

// One offset per quote around the block, from the outermost, and an empty list without quotes.
QList<double> MinutesTextDocumentAdapter::quoteBarOffsets(const QTextBlock &block, const MinutesTextDocumentStyle &style)
{
    const QTextBlockFormat format = block.blockFormat();
    QString holders = format.property(holdersProperty).toString();
    // The holders name only what surrounds the block, so a quote adds itself as the innermost.
    if (format.property(kindProperty).toString() == minutes_node::quote)
        holders += holderQuote;
    const double indentWidth = block.document() ? block.document()->indentWidth() : 40;
    QList<double> offsets;
    double items = 0;
    double quotes = 0;
    for (const QChar holder : holders) {
        if (holder == holderItem) {
            ++items;
            continue;
        }
        // Each bar stands behind the items and quotes outside it. For quote, item, quote with an
        // indent width of 40 and a quoteIndent of 16, the bars are at 0 and 56.
        offsets.append(items * indentWidth + quotes * style.quoteIndent);
        ++quotes;
    }
    return offsets;
}

// Gives next the place of format among items and quotes. Holders, indent and left margin move
// together, because Reader finds the parent by the first while the layout uses the other two. A
// block without holders leaves next as it is.
QTextBlockFormat MinutesTextDocumentAdapter::heldAs(const QTextBlockFormat &format, QTextBlockFormat next)
{
    if (!format.hasProperty(holdersProperty))
        return next;
    next.setProperty(holdersProperty, format.property(holdersProperty));
    next.setIndent(format.indent());
    next.setLeftMargin(format.leftMargin());
    return next;
}

} // namespace vexo
