#pragma once

#include "services/chat/render/chat_markdown_stream_parser.h"
#include "utils/external_url.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <unordered_map>
#include <vector>

class QAbstractScrollArea;

namespace vexo {

class ChatMarkdownBlockStack;
struct ChatMarkdownBuildContext;
struct ChatMarkdownConfig;

// One Markdown text as a vertical stack of formatted blocks: the body of an assistant reply
// (soft line breaks off) and each text block of the read-only minutes (soft line breaks on).
// Every change prepares the whole text again but parses only what may have changed: a reply that
// grows keeps its finished blocks and parses from the start of its last block. Blocks equal to
// the ones already shown keep their widgets, and the block that grows takes its new text in its
// own widget (a table or list keeps its finished rows), so a chunk builds no widget unless it
// starts a block; only blocks whose box changed are placed again. The blocks stand in sections of a
// few dozen, each section its own widget: a change at the end lays out that section and the
// column of sections, so a chunk of a thousand-block reply costs about what a short reply's does.
// A text given at once that is taller than its window (a long reply opened from history) builds
// the blocks at its end, where the list opens, and holds the places of the others at an estimated
// height; those are built while the loop is idle, a few milliseconds at a time, the ones on
// screen first. Read in a scroll area, only the blocks within a screen of what it shows are built,
// and blocks more than two screens from it are let go again, their places held at the heights they
// had: every widget a window holds is walked again when its theme changes, so a long text keeps a
// few screens' worth whatever its length. Links open only http, https and mailto addresses, through
// the desktop. UI thread only.
class ChatMarkdown : public QWidget
{
    Q_OBJECT

public:
    explicit ChatMarkdown(QWidget *parent = nullptr);
    // expectedWidth: the width it will be shown at, when known before it is shown (0: not
    // known), so its texts are laid out there from the start.
    ChatMarkdown(const QString &data, bool softLineBreaks, QWidget *parent = nullptr, int expectedWidth = 0);
    ~ChatMarkdown() override;

    void setData(const QString &data);
    void setSoftLineBreaks(bool on);
    [[nodiscard]] const QString &data() const { return m_data; }
    [[nodiscard]] bool softLineBreaks() const { return m_softLineBreaks; }

    // Where activated links go; the desktop's handler by default. Disallowed schemes never reach it.
    void setLinkLauncher(ExternalUrlLauncher launcher);

    [[nodiscard]] const std::vector<ChatMarkdownBlock> &blocks() const { return m_parser.blocks(); }
    // The widget of top-level block index (none when the block shows nothing).
    [[nodiscard]] QWidget *blockWidget(size_t index) const;
    // How many top-level block widgets the last change built anew.
    [[nodiscard]] int lastRebuiltBlockCount() const { return m_lastRebuilt; }
    // How many block widgets the last change brought up to date in place (the block a chunk grew).
    [[nodiscard]] int lastUpdatedBlockCount() const { return m_lastUpdated; }
    // How many leading blocks the last change took over without parsing their text again.
    [[nodiscard]] size_t lastReusedBlockCount() const { return m_parser.reusedBlockCount(); }
    // How many times a block was moved or resized since this text was made.
    [[nodiscard]] qint64 placedBlockCount() const;
    // How many blocks still wait to be built (or, read in a scroll area, were let go).
    [[nodiscard]] size_t pendingBlockCount() const { return m_pendingCount; }
    // How many blocks have a widget now.
    [[nodiscard]] size_t builtBlockCount() const;
    // Whether blocks are still to be built or let go while the loop is idle.
    [[nodiscard]] bool hasIdleWork() const { return m_pendingTimer.isActive(); }
    // Whether a long text given at once is still being parsed off the UI thread.
    [[nodiscard]] bool isParsing() const { return m_parse != nullptr; }
    // How many sections of blocks it shows.
    [[nodiscard]] size_t sectionCount() const { return m_sections.size(); }
    // Whether sections it no longer shows, or a parse, are still to be done with.
    [[nodiscard]] bool isDropping() const { return m_parse != nullptr || !m_dropped.empty(); }
    // Builds every block still waiting, now (after the parse under way, if any).
    void buildPendingBlocks();

    // A text given at once that is longer than this is parsed on a worker thread: its parse takes
    // more than a frame's share of the UI thread.
    static constexpr qsizetype kParsedAsideChars = 32 * 1024;

protected:
    bool event(QEvent *event) override;

private:
    void rebuild(bool force);
    // The window's theme changed: every block is built again in it, the ones on screen at once.
    void restyle();
    // Shows the blocks the parser holds: the same leading ones keep their widgets (none when
    // force), and the widget of the last one shown may take growing, its earlier form, in place.
    void showBlocks(size_t same, bool force, std::optional<ChatMarkdownBlock> growing);
    // Takes the parse that finished off the UI thread and shows the newest text.
    void takeParse();
    void openLink(const QString &target);
    void buildBlock(size_t index, const ChatMarkdownBuildContext &context);
    void buildPendingSlice();
    // Lets the widget of block index go and holds its place at the height it was placed at.
    void releaseBlock(size_t index, const ChatMarkdownConfig &config);
    // Follows the scroll area the text is read in, if any, to build and let go as it scrolls.
    void followScrollArea();
    // What the scroll area shows, grown by screens of its height above and below, in this widget's
    // coordinates; none outside a scroll area.
    [[nodiscard]] std::optional<QRect> readBand(int screens) const;
    // The stack of the section holding block index, made when it is the first of a new section.
    ChatMarkdownBlockStack &sectionOf(size_t index);
    // Drops the places of the blocks from index on, and the sections left without any.
    void truncateBlocks(size_t index);
    // The box of block index in this widget's coordinates, as last placed.
    [[nodiscard]] QRect placedBox(size_t index) const;
    // A section without a shown block takes no gap.
    void showSection(size_t section);
    // The width the blocks are shown at; 0 while that is not known.
    [[nodiscard]] int shownWidth() const;
    // The selections of the blocks about to be built again in another theme, given back to the
    // blocks that replace them (a text changed in the meantime takes none).
    void keepSelections();
    void giveBackSelection(size_t index, QWidget *widget);

    QString m_data;
    bool m_softLineBreaks = false;
    int m_expectedWidth = 0;
    ChatMarkdownBlockStack *m_layout = nullptr; // the sections, one under another
    struct Section
    {
        QWidget *box = nullptr;
        ChatMarkdownBlockStack *stack = nullptr;
    };
    std::vector<Section> m_sections;
    qint64 m_placedInDroppedSections = 0;
    ChatMarkdownStreamParser m_parser;
    QFutureWatcher<ChatMarkdownStreamParser> *m_parse = nullptr; // the parse under way, if any
    QString m_parsedAside; // the prepared text it parses
    std::vector<QPointer<QWidget>> m_widgets;
    std::vector<bool> m_pending;
    size_t m_pendingCount = 0;
    QTimer m_pendingTimer;
    QPointer<QAbstractScrollArea> m_area; // the scroll area it is read in, if any
    std::vector<QPointer<QWidget>> m_dropped; // sections no longer shown, deleted one a turn
    QTimer m_dropTimer;
    ExternalUrlLauncher m_launcher;
    int m_lastRebuilt = 0;
    int m_lastUpdated = 0;
    // Block index → the selection state of each of its selectable texts, in their order.
    std::unordered_map<size_t, QVariantList> m_keptSelections;
    bool m_restyling = false;
};

} // namespace vexo
