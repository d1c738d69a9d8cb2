#pragma once

#include <QLayout>
#include <QRect>

#include <array>
#include <functional>
#include <optional>
#include <utility>

#include <vector>

namespace vexo {

// The top-level blocks of one Markdown text, one under another at the full width, with a fixed
// gap between them. A box layout walks and places every block whenever any block changes; a long
// reply holds a thousand blocks and changes only at its end while it streams. This stack asks each
// block's height through its layout item, which keeps it until that block itself changes, and
// places only the blocks whose box moved or changed size: a growing last block places that block.
// Height left over below the blocks stays empty. A block not built yet holds its place at an
// estimated height; a block that shows nothing holds an empty place.
class ChatMarkdownBlockStack : public QLayout
{
public:
    explicit ChatMarkdownBlockStack(QWidget *parent);
    ~ChatMarkdownBlockStack() override;

    // One place per block, in order: its widget, or nothing when widget is null.
    void appendBlock(QWidget *widget);
    // A place for a block to be built later, estimated at heightAt(width).
    void appendPending(std::function<int(int)> heightAt);
    // Puts the built widget (or nothing) into the place of block index.
    void setBlock(size_t index, QWidget *widget);
    // Takes the widget of block index out of its place (the widget stays with its owner) and holds
    // the place at heightAt(width); the box it was placed in is kept, so nothing moves.
    void holdPlace(size_t index, std::function<int(int)> heightAt);
    // Forgets the places from index on; their widgets stay with their owner.
    void truncate(size_t index);
    [[nodiscard]] size_t blockCount() const { return m_entries.size(); }
    // The box block index was last given; empty before its first placement.
    [[nodiscard]] QRect placedBox(size_t index) const { return m_entries[index].placed; }

    void addItem(QLayoutItem *item) override;
    [[nodiscard]] QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    [[nodiscard]] int count() const override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

    // How many times a block was moved or resized since the stack was made.
    [[nodiscard]] qint64 placedCount() const { return m_placed; }

private:
    struct Entry
    {
        QLayoutItem *item = nullptr;
        QRect placed; // the box it was last given; empty before its first placement
    };
    struct Summary
    {
        QSize hint, minimum;
        Qt::Orientations expanding;
    };

    [[nodiscard]] const Summary &summary() const;
    [[nodiscard]] int gap() const;
    // Each block's height at an inner width (-1 for an empty place), kept until the next change.
    [[nodiscard]] const std::vector<int> &entryHeights(int width) const;

    std::vector<Entry> m_entries;
    mutable std::optional<Summary> m_summary;
    // The heights asked since the last change, per width: a layout pass asks at several widths.
    mutable std::array<std::pair<int, int>, 4> m_heights{};
    mutable size_t m_nextHeight = 0;
    // The block heights of the last two inner widths asked: a layout pass asks at two.
    struct EntryHeights
    {
        int width = -1;
        std::vector<int> heights;
    };
    mutable std::array<EntryHeights, 2> m_entryHeights{};
    mutable size_t m_nextEntryHeights = 0;
    qint64 m_placed = 0;
};

} // namespace vexo
