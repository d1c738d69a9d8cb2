#include "widgets/chat/markdown/chat_markdown.h"


#include "services/chat/render/chat_markdown_document.h"
#include "services/chat/render/chat_markdown_prepare.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_selectable_text.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/chat/markdown/chat_markdown_block_stack.h"
#include "widgets/chat/markdown/chat_markdown_blocks.h"
#include "widgets/chat/markdown/chat_markdown_styles.h"
#include "widgets/desktop_url_launcher.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vexo {

namespace {

// Fewer new blocks than this are always built at once (a streamed chunk adds one or two).
constexpr size_t kAlwaysBuilt = 8;
// How long one idle slice builds waiting blocks.
constexpr qint64 kSliceMs = 4;
// How long the layout is given to place blocks built on screen before the next slice.
constexpr int kSettleMs = 2;
// Blocks per section: Qt walks every item of a layout, and paints by walking every sibling, on
// each change; sections keep both walks to a few dozen whatever the length of the text.
constexpr size_t kSectionBlocks = 32;
// Read in a scroll area: blocks within this many screens of what it shows are built, and blocks
// further than the second are let go, so a reader scrolling a little does not build them again.
constexpr int kBuiltScreens = 1;
constexpr int kKeptScreens = 2;

// What an estimate of a block's height is made of: fixed pixels, whole lines, and characters that
// wrap at the width.
struct BlockEstimate
{
    double fixed = 0;
    double lines = 0;
    double ems = 0; // the wrapping text's width in font sizes
    double fontSize = 14;
    double lineHeight = 1.6; // a multiple of the font size
};

// Full-width letters take about a font size, Latin ones about half.
double inlineEms(const ChatMarkdownInlines &inlines)
{
    double ems = 0;
    for (const ChatMarkdownInline &piece : inlines) {
        for (const QChar letter : piece.text)
            ems += letter.unicode() >= 0x2E80 ? 1.0 : 0.5;
    }
    return ems;
}

void addEstimate(const ChatMarkdownBlock &block, const ChatMarkdownConfig &config, BlockEstimate &out)
{
    switch (block.kind) {
    case ChatMarkdownBlockKind::paragraph:
    case ChatMarkdownBlockKind::heading:
        out.lines += 1;
        out.ems += inlineEms(block.inlines);
        break;
    case ChatMarkdownBlockKind::code:
        out.lines += double(block.code.count(QLatin1Char('\n')) + 1);
        out.fixed += 2 * config.codePadding;
        break;
    case ChatMarkdownBlockKind::table:
        out.lines += double(block.rows.size());
        out.fixed += 2 * config.codePadding * double(block.rows.size());
        break;
    case ChatMarkdownBlockKind::rule:
        out.fixed += config.ruleHeight + 2 * config.blockMargin;
        break;
    case ChatMarkdownBlockKind::quote:
    case ChatMarkdownBlockKind::list:
    case ChatMarkdownBlockKind::item:
        for (const ChatMarkdownBlock &child : block.children)
            addEstimate(child, config, out);
        out.fixed += config.itemGap * double(block.children.size());
        break;
    }
}

BlockEstimate estimateOf(const ChatMarkdownBlock &block, const ChatMarkdownConfig &config)
{
    BlockEstimate estimate;
    estimate.fontSize = config.paragraph.fontSize.value_or(estimate.fontSize);
    estimate.lineHeight = config.paragraph.height.value_or(estimate.lineHeight);
    addEstimate(block, config, estimate);
    return estimate;
}

// A whole text not parsed yet: its letters wrap at the width, each paragraph break adds a line.
BlockEstimate estimateOfText(const QString &text, const ChatMarkdownConfig &config)
{
    BlockEstimate estimate;
    estimate.fontSize = config.paragraph.fontSize.value_or(estimate.fontSize);
    estimate.lineHeight = config.paragraph.height.value_or(estimate.lineHeight);
    for (const QChar letter : text) {
        if (letter == QLatin1Char('\n'))
            estimate.lines += 0.5;
        else
            estimate.ems += letter.unicode() >= 0x2E80 ? 1.0 : 0.5;
    }
    return estimate;
}

int estimatedHeight(const BlockEstimate &estimate, int width)
{
    const double size = estimate.fontSize;
    const double line = size * estimate.lineHeight;
    const double wrapped = estimate.ems * size / std::max(width, 1);
    return int(std::ceil(estimate.fixed + (estimate.lines + std::floor(wrapped)) * line));
}

} // namespace

ChatMarkdown::ChatMarkdown(QWidget *parent)
    : QWidget(parent)
    , m_layout(new ChatMarkdownBlockStack(this))
    , m_launcher(desktopUrlLauncher())
{
    setObjectName(QStringLiteral("chat-markdown"));
    // Neither it nor its sections paint: a text that grows at its end paints only its growing block
    // and what it added, not all the finished blocks on screen again.
    setAttribute(Qt::WA_StaticContents);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_pendingTimer.setSingleShot(true);
    m_pendingTimer.setInterval(0);
    connect(&m_pendingTimer, &QTimer::timeout, this, [this] { buildPendingSlice(); });
    m_dropTimer.setSingleShot(true);
    m_dropTimer.setInterval(0);
    connect(&m_dropTimer, &QTimer::timeout, this, [this] {
        while (!m_dropped.empty() && !m_dropped.back())
            m_dropped.pop_back();
        if (m_dropped.empty())
            return;
        delete m_dropped.back().data();
        m_dropped.pop_back();
        m_dropTimer.start();
    });
    // Another theme changes every block's look.
    VexoThemeScope::follow(this, [this] { restyle(); });
}

ChatMarkdown::ChatMarkdown(const QString &data, bool softLineBreaks, QWidget *parent, int expectedWidth)
    : ChatMarkdown(parent)
{
    m_expectedWidth = std::max(0, expectedWidth);
    m_data = data;
    m_softLineBreaks = softLineBreaks;
    rebuild(true);
}

ChatMarkdown::~ChatMarkdown() = default;

void ChatMarkdown::setData(const QString &data)
{
    if (data == m_data)
        return;
    m_data = data;
    m_keptSelections.clear();
    rebuild(false);
}

void ChatMarkdown::setSoftLineBreaks(bool on)
{
    if (on == m_softLineBreaks)
        return;
    m_softLineBreaks = on;
    rebuild(false);
}

void ChatMarkdown::setLinkLauncher(ExternalUrlLauncher launcher)
{
    m_launcher = std::move(launcher);
}

qint64 ChatMarkdown::placedBlockCount() const
{
    qint64 placed = m_placedInDroppedSections;
    for (const Section &section : m_sections)
        placed += section.stack->placedCount();
    return placed;
}

ChatMarkdownBlockStack &ChatMarkdown::sectionOf(size_t index)
{
    const size_t wanted = index / kSectionBlocks;
    while (m_sections.size() <= wanted) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("chat-markdown-section"));
        box->setAttribute(Qt::WA_StaticContents);
        auto *stack = new ChatMarkdownBlockStack(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(m_layout->spacing());
        // At its width and shown from the start, so its blocks are placed once, where they stay,
        // and it counts in the column's height before the loop runs again.
        box->resize(width(), 0);
        box->show();
        m_layout->appendBlock(box);
        m_sections.push_back({box, stack});
    }
    return *m_sections[wanted].stack;
}

void ChatMarkdown::truncateBlocks(size_t index)
{
    const size_t sections = (index + kSectionBlocks - 1) / kSectionBlocks;
    if (sections < m_sections.size()) {
        m_layout->truncate(sections);
        // A text started over (a retry's first chunk on a long reply) drops hundreds of blocks:
        // their sections are hidden now and deleted one a turn, so the window does not wait.
        for (size_t s = sections; s < m_sections.size(); ++s) {
            m_placedInDroppedSections += m_sections[s].stack->placedCount();
            m_sections[s].box->hide();
            m_dropped.emplace_back(m_sections[s].box);
        }
        m_sections.resize(sections);
        m_dropTimer.start();
    }
    if (!m_sections.empty())
        m_sections.back().stack->truncate(index - (m_sections.size() - 1) * kSectionBlocks);
}

QRect ChatMarkdown::placedBox(size_t index) const
{
    const Section &section = m_sections[index / kSectionBlocks];
    const QRect inSection = section.stack->placedBox(index % kSectionBlocks);
    return inSection.isEmpty() ? inSection : inSection.translated(section.box->pos());
}

void ChatMarkdown::showSection(size_t section)
{
    const size_t first = section * kSectionBlocks;
    const size_t end = std::min(first + kSectionBlocks, m_widgets.size());
    bool shows = false;
    for (size_t i = first; i < end && !shows; ++i)
        shows = m_pending[i] || m_widgets[i];
    QWidget *box = m_sections[section].box;
    if (!shows)
        box->hide();
    else if (box->isHidden() && box->testAttribute(Qt::WA_WState_ExplicitShowHide))
        box->show();
}

int ChatMarkdown::shownWidth() const
{
    // Before it is shown its width is not yet the one it will have; the one it was told it will
    // have stands in.
    return isVisible() ? width() : m_expectedWidth;
}

size_t ChatMarkdown::builtBlockCount() const
{
    return size_t(std::count_if(m_widgets.begin(), m_widgets.end(), [](const QPointer<QWidget> &w) { return !w.isNull(); }));
}

QWidget *ChatMarkdown::blockWidget(size_t index) const
{
    return index < m_widgets.size() ? m_widgets[index].data() : nullptr;
}

void ChatMarkdown::openLink(const QString &target)
{
    openExternalUrl(m_launcher, target, ExternalUrlKind::WebOrMail);
}

void ChatMarkdown::rebuild(bool force)
{
    // The parse under way shows the newest text when it lands.
    if (m_parse)
        return;
    QString prepared = m_data.isEmpty() ? QString() : prepareChatMarkdownSource(m_data, m_softLineBreaks);
    // A long text given at once (a reply opened from history) is parsed off the UI thread; a text
    // that grows is parsed here from its last block, which costs little.
    if (m_parser.blocks().empty() && m_widgets.empty() && prepared.size() > kParsedAsideChars) {
        // The parser's extensions are registered here, so never by two threads at a time.
        (void)parseExtractedChatMarkdown(u"x", {});
        // Meanwhile the text holds its place at about the height it will take, so what stands
        // around it (the rows of a list read from its end) is not built for a place it will fill.
        m_layout->appendPending([estimate = estimateOfText(prepared, ChatMarkdownConfig::of(this))](int width) {
            return estimatedHeight(estimate, width);
        });
        m_parsedAside = prepared;
        m_parse = new QFutureWatcher<ChatMarkdownStreamParser>(this);
        connect(m_parse, &QFutureWatcherBase::finished, this, [this] { takeParse(); });
        m_parse->setFuture(QtConcurrent::run([prepared = std::move(prepared)] {
            ChatMarkdownStreamParser parser;
            parser.parse(prepared);
            return parser;
        }));
        return;
    }
    // The last block is the one a chunk grows: its widget can take the grown block in place.
    std::optional<ChatMarkdownBlock> growing;
    if (!force && !m_widgets.empty() && m_widgets.back() && !m_pending.back())
        growing = m_parser.blocks().back();
    const size_t same = m_parser.parse(prepared);
    showBlocks(same, force, std::move(growing));
}

void ChatMarkdown::restyle()
{
    // A parse under way builds its blocks in the theme of the moment it lands.
    if (m_parse)
        return;
    keepSelections();
    const QScopedValueRollback restyling(m_restyling, true);
    if (m_widgets.size() <= kAlwaysBuilt) {
        rebuild(true);
        return;
    }
    // A long text builds its blocks again the way a text opened from history builds its held
    // places: the ones on screen now, the others a slice a turn, each in the place the old one
    // stood in until it is replaced.
    const ChatMarkdownConfig config = ChatMarkdownConfig::of(this);
    const int margin = int(config.blockMargin);
    m_layout->setSpacing(2 * margin);
    m_layout->setContentsMargins(0, margin, 0, margin);
    for (const Section &section : m_sections) {
        if (section.stack->spacing() != 2 * margin)
            section.stack->setSpacing(2 * margin);
    }
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        if (m_widgets[i] && !m_pending[i]) {
            m_pending[i] = true;
            ++m_pendingCount;
        }
    }
    const ChatMarkdownBuildContext context{config, [this](const QString &target) { openLink(target); }, {}, 0, shownWidth()};
    const QRect shown = visibleRegion().boundingRect();
    if (!shown.isEmpty()) {
        for (size_t i = 0; i < m_pending.size(); ++i) {
            if (m_pending[i] && placedBox(i).intersects(shown))
                buildBlock(i, context);
        }
    }
    updateGeometry();
    m_pendingTimer.stop();
    m_pendingTimer.setInterval(0);
    // Read in a scroll area, blocks far from what it shows are let go as well.
    if (m_pendingCount > 0 || m_area)
        m_pendingTimer.start();
}

void ChatMarkdown::takeParse()
{
    if (!m_parse)
        return;
    m_parser = m_parse->result();
    m_parse->deleteLater();
    m_parse = nullptr;
    m_layout->truncate(0); // the place held for the text
    const QString prepared = m_data.isEmpty() ? QString() : prepareChatMarkdownSource(m_data, m_softLineBreaks);
    // The text may have changed meanwhile: the parser goes on from the one it parsed.
    if (prepared != m_parsedAside)
        m_parser.parse(prepared);
    m_parsedAside.clear();
    showBlocks(0, true, std::nullopt);
}

void ChatMarkdown::showBlocks(size_t same, bool force, std::optional<ChatMarkdownBlock> growing)
{
    const std::vector<ChatMarkdownBlock> &blocks = m_parser.blocks();
    size_t keep = force ? 0 : std::min(same, m_widgets.size());
    m_lastRebuilt = 0;
    m_lastUpdated = 0;
    std::optional<ChatMarkdownConfig> config;
    if (growing && keep + 1 == m_widgets.size() && keep < blocks.size()) {
        config = ChatMarkdownConfig::of(this);
        const ChatMarkdownBuildContext context{*config, [this](const QString &target) { openLink(target); }, {}, 0, shownWidth()};
        if (updateChatMarkdownBlock(*m_widgets[keep], *growing, blocks[keep], context)) {
            m_widgets[keep]->updateGeometry();
            ++keep;
            m_lastUpdated = 1;
        }
    }
    // The blocks of whole sections that go are deleted with their sections.
    const size_t ownEnd = std::min(m_widgets.size(), (keep + kSectionBlocks - 1) / kSectionBlocks * kSectionBlocks);
    for (size_t i = keep; i < ownEnd; ++i)
        delete m_widgets[i].data();
    truncateBlocks(keep);
    m_widgets.resize(keep);
    m_pending.resize(keep);
    m_pendingCount = size_t(std::count(m_pending.begin(), m_pending.end(), true));
    if (keep < blocks.size()) {
        if (!config)
            config = ChatMarkdownConfig::of(this);
        const int margin = int(config->blockMargin);
        m_layout->setSpacing(2 * margin);
        m_layout->setContentsMargins(0, margin, 0, margin);
        for (const Section &section : m_sections) {
            if (section.stack->spacing() != 2 * margin)
                section.stack->setSpacing(2 * margin);
        }
        const ChatMarkdownBuildContext context{*config, [this](const QString &target) { openLink(target); }, {}, 0, shownWidth()};
        // The end of the text is what a list opened at its end shows: build from there until a
        // window's height is built, and hold the places of the blocks above.
        size_t builtFrom = keep;
        if (blocks.size() - keep > kAlwaysBuilt) {
            const int atWidth = std::max(this->width(), std::min(window()->width(), 750));
            const int wanted = std::max(window()->height(), 480);
            int estimated = 0;
            builtFrom = blocks.size();
            while (builtFrom > keep && estimated < wanted)
                estimated += estimatedHeight(estimateOf(blocks[--builtFrom], *config), atWidth);
        }
        // Showing a section lays out the column of sections at once; while many are made, the
        // column waits and is laid out once after the last.
        const bool manySections = (blocks.size() - 1) / kSectionBlocks > m_sections.size();
        if (manySections)
            m_layout->setEnabled(false);
        for (size_t i = keep; i < blocks.size(); ++i) {
            if (i < builtFrom) {
                m_widgets.emplace_back(nullptr);
                m_pending.push_back(true);
                ++m_pendingCount;
                sectionOf(i).appendPending([estimate = estimateOf(blocks[i], *config)](int width) {
                    return estimatedHeight(estimate, width);
                });
                continue;
            }
            ChatMarkdownBlockStack &section = sectionOf(i);
            QWidget *widget = buildChatMarkdownBlock(blocks[i], context, section.parentWidget());
            m_widgets.emplace_back(widget);
            m_pending.push_back(false);
            section.appendBlock(widget);
            giveBackSelection(i, widget);
            if (widget)
                ++m_lastRebuilt;
        }
        if (manySections) {
            m_layout->setEnabled(true);
            m_layout->invalidate();
        }
    }
    for (size_t section = keep / kSectionBlocks; section < m_sections.size(); ++section)
        showSection(section);
    if (blocks.empty())
        m_layout->setContentsMargins(0, 0, 0, 0);
    m_pendingTimer.stop();
    m_pendingTimer.setInterval(0);
    // Read in a scroll area, blocks far from what it shows are let go as well.
    if (m_pendingCount > 0 || m_area)
        m_pendingTimer.start();
    updateGeometry();
}

void ChatMarkdown::buildBlock(size_t index, const ChatMarkdownBuildContext &context)
{
    const Section &section = m_sections[index / kSectionBlocks];
    QWidget *widget = buildChatMarkdownBlock(m_parser.blocks()[index], context, section.box);
    // A block built again in another style replaces its old widget, which goes once its place has.
    const QPointer<QWidget> old = m_widgets[index];
    m_widgets[index] = widget;
    m_pending[index] = false;
    --m_pendingCount;
    section.stack->setBlock(index % kSectionBlocks, widget);
    delete old.data();
    giveBackSelection(index, widget);
    if (!widget)
        showSection(index / kSectionBlocks);
}

void ChatMarkdown::buildPendingSlice()
{
    followScrollArea();
    QElapsedTimer clock;
    clock.start();
    const ChatMarkdownConfig config = ChatMarkdownConfig::of(this);
    const std::optional<QRect> near = readBand(kBuiltScreens);
    bool more = false;
    if (m_pendingCount > 0) {
        const ChatMarkdownBuildContext context{config, [this](const QString &target) { openLink(target); }, {}, 0, shownWidth()};
        // The places on screen first, then upward from the end, the way the list is read.
        const QRect shown = visibleRegion().boundingRect();
        bool builtShown = false;
        if (!shown.isEmpty()) {
            for (size_t i = 0; i < m_pending.size() && clock.elapsed() < kSliceMs; ++i) {
                if (m_pending[i] && placedBox(i).intersects(shown)) {
                    buildBlock(i, context);
                    builtShown = true;
                }
            }
        }
        // Built blocks on screen move the places around them: let the layout settle and look again.
        if (builtShown) {
            updateGeometry();
            if (m_pendingCount > 0) {
                m_pendingTimer.setInterval(kSettleMs);
                m_pendingTimer.start();
            }
            return;
        }
        bool built = false;
        for (size_t i = m_pending.size(); i-- > 0 && m_pendingCount > 0;) {
            if (!m_pending[i])
                continue;
            // A place not laid out yet may well be near.
            const QRect box = placedBox(i);
            if (near && !box.isEmpty() && !box.intersects(*near))
                continue;
            if (clock.elapsed() >= kSliceMs) {
                more = true;
                break;
            }
            buildBlock(i, context);
            built = true;
        }
        if (built)
            updateGeometry();
    }
    // Blocks far from what is read go, and so do blocks of an earlier theme outside the screens
    // that are built again; the ones holding the keyboard's focus or selected text stay.
    if (const std::optional<QRect> kept = readBand(kKeptScreens)) {
        const QWidget *focus = QApplication::focusWidget();
        for (size_t i = 0; i < m_widgets.size(); ++i) {
            QWidget *widget = m_widgets[i].data();
            if (!widget)
                continue;
            const QRect box = placedBox(i);
            const bool far = !box.intersects(*kept) || (m_pending[i] && near && !box.intersects(*near));
            if (box.isEmpty() || !far || (focus && (focus == widget || widget->isAncestorOf(focus))) || holdsSelectedText(widget))
                continue;
            if (clock.elapsed() >= kSliceMs) {
                more = true;
                break;
            }
            releaseBlock(i, config);
        }
    }
    m_pendingTimer.setInterval(0);
    if (more)
        m_pendingTimer.start();
}

void ChatMarkdown::releaseBlock(size_t index, const ChatMarkdownConfig &config)
{
    const Section &section = m_sections[index / kSectionBlocks];
    const size_t place = index % kSectionBlocks;
    const QRect box = section.stack->placedBox(place);
    // Exact at the width it was placed at; at another width its estimate scaled by how far the
    // estimate was off there.
    const BlockEstimate estimate = estimateOf(m_parser.blocks()[index], config);
    const int placedWidth = box.width();
    const int placedHeight = box.height();
    const int estimatedThere = std::max(1, estimatedHeight(estimate, placedWidth));
    section.stack->holdPlace(place, [estimate, placedWidth, placedHeight, estimatedThere](int width) {
        if (width == placedWidth)
            return placedHeight;
        return int(std::lround(double(placedHeight) * estimatedHeight(estimate, width) / estimatedThere));
    });
    QWidget *widget = m_widgets[index].data();
    m_widgets[index] = nullptr;
    if (!m_pending[index]) {
        m_pending[index] = true;
        ++m_pendingCount;
    }
    delete widget;
}

void ChatMarkdown::followScrollArea()
{
    QAbstractScrollArea *area = nullptr;
    for (QWidget *up = parentWidget(); up && !area; up = up->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(up);
    if (area == m_area)
        return;
    if (m_area)
        m_area->verticalScrollBar()->disconnect(this);
    m_area = area;
    if (!area)
        return;
    // What is read changes with the scroll place and with the range (rows above growing).
    const auto look = [this] {
        if (!m_pendingTimer.isActive()) {
            m_pendingTimer.setInterval(0);
            m_pendingTimer.start();
        }
    };
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, look);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, look);
}

std::optional<QRect> ChatMarkdown::readBand(int screens) const
{
    if (!m_area)
        return std::nullopt;
    const QWidget *viewport = m_area->viewport();
    if (!viewport || !viewport->isAncestorOf(this))
        return std::nullopt;
    const QRect view(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    const int grow = screens * view.height();
    return view.adjusted(0, -grow, 0, grow);
}

bool ChatMarkdown::event(QEvent *event)
{
    // Placed under a scroll area or shown there: what it reads decides what is built.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        followScrollArea();
        if (m_area && !m_pendingTimer.isActive()) {
            m_pendingTimer.setInterval(0);
            m_pendingTimer.start();
        }
    }
    return QWidget::event(event);
}

void ChatMarkdown::keepSelections()
{
    for (size_t i = 0; i < m_widgets.size(); ++i) {
        if (!m_widgets[i])
            continue;
        if (QVariantList kept = keptSelectionOf(m_widgets[i]); !kept.isEmpty())
            m_keptSelections[i] = std::move(kept);
    }
}

void ChatMarkdown::giveBackSelection(size_t index, QWidget *widget)
{
    const auto kept = m_keptSelections.find(index);
    if (kept == m_keptSelections.end())
        return;
    // A block built turns after the switch takes its part back only while the selection it
    // belonged to stands: a press since then dropped it.
    if (const VexoSelectionArea *area = VexoSelectionArea::of(this); !m_restyling && area && !area->hasSelection()) {
        m_keptSelections.clear();
        return;
    }
    const QVariantList states = std::move(kept->second);
    m_keptSelections.erase(kept);
    if (widget)
        vexo::giveBackSelection(widget, states);
}

void ChatMarkdown::buildPendingBlocks()
{
    if (m_parse) {
        m_parse->waitForFinished();
        takeParse();
    }
    if (m_pendingCount == 0)
        return;
    const ChatMarkdownConfig config = ChatMarkdownConfig::of(this);
    const ChatMarkdownBuildContext context{config, [this](const QString &target) { openLink(target); }, {}, 0, shownWidth()};
    for (size_t i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i])
            buildBlock(i, context);
    }
    m_pendingTimer.stop();
    updateGeometry();
}

} // namespace vexo
