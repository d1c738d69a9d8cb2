/*
 * Shows interpretation blocks as cards of Markdown text under their start times, or one centred
 * text when there are none. A change in the controller leads to refresh, which hands the order and
 * the blocks to the list if their revision moved. The list marks the changed rows, measures them,
 * lets a card whose text height changed glide to its new height on a timer, and paints from the
 * same card state. Text layouts are built on demand and only the recently used ones are kept, so
 * selection and painting both go through document().
 */
#include "widgets/record/meeting_desktop_interpret_column.h"

#include "generated/l10n.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vexo {


MeetingInterpretBlockList::MeetingInterpretBlockList(QWidget *parent) : VexoVirtualList(parent)
{
    setObjectName(QStringLiteral("meetingInterpretList"));
    setSelectionReach(VexoListSelectionReach::acrossRows);
    m_growTimer.setInterval(kGrowStepMs);
    connect(&m_growTimer, &QTimer::timeout, this, &MeetingInterpretBlockList::tick);
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
}

MeetingInterpretBlockList::~MeetingInterpretBlockList() = default;

void MeetingInterpretBlockList::restyle()
{
    const VexoTypeScale &type = vexoType(this);
    VexoTextStyle time = type.supportingMicro();
    time.fontFamily = type.monoFamily;
    time.fontFamilyFallback = VexoFontFallbacks::mono();
    m_timeFont = time.toFont();
    m_timeFont.setWeight(QFont::Medium);
    m_timeLine = std::ceil(time.lineHeightPx().value_or(16));
    m_timeFontHeight = QFontMetricsF(m_timeFont).height();
    m_bodyFont = type.bodyDefault().toFont();
    // No row is -1 wide, so the next measureRow sees a changed width and drops the layout made
    // with the old font. Until then textCard refuses these cards.
    for (Card &card : m_cards) {
        card.width = -1;
        card.time = QStaticText(); // its size, which places it in right-to-left rows, is the old font's
    }
    invalidateAllRows();
}

// Compares old and new rows by index, so this must run before m_order is replaced. Going from A, B
// to A, C, D keeps row 0 if its block is unchanged, invalidates row 1 and then reports one row
// inserted at 2.
void MeetingInterpretBlockList::setBlocks(const QStringList &order, const QHash<QString, MeetingInterpretBlockItem> &blocks)
{
    ++m_blockFeeds;
    const int oldCount = int(m_order.size());
    const int common = std::min<int>(oldCount, int(order.size()));
    for (int i = 0; i < common; ++i) {
        const auto before = m_blocks.constFind(m_order[i]);
        const auto after = blocks.constFind(order[i]);
        // The content is compared only after both sides are known to agree on whether the block
        // exists, so neither iterator is read at its end.
        const bool same = m_order[i] == order[i] && (before == m_blocks.constEnd()) == (after == blocks.constEnd())
                          && (after == blocks.constEnd() || (before->content == after->content
                                                             && before->segmentStartTime == after->segmentStartTime));
        if (!same)
            invalidateRow(i);
    }
    m_order = order;
    m_blocks = blocks;
    // Cards go with their blocks, but a card that stays keeps its shown height, which lets longer
    // text grow from there instead of jumping.
    for (auto it = m_cards.begin(); it != m_cards.end();)
        it = m_blocks.contains(it.key()) ? std::next(it) : m_cards.erase(it);
    if (oldCount != order.size())
        replaceRows(common, oldCount - common, int(order.size()) - common);
    // Must be rebuilt before the selection check below, since rowOfKey reads it. If an id occurs
    // twice, its last row wins.
    m_rowByBlock.clear();
    for (int i = 0; i < m_order.size(); ++i)
        m_rowByBlock.insert(m_order[i], i);
    // A selection whose block went away goes with it.
    if (const auto &selection = textSelection();
        selection && (rowOfKey(selection->anchor.rowKey) < 0 || rowOfKey(selection->cursor.rowKey) < 0))
        clearTextSelection();
}

double MeetingInterpretBlockList::topGap(int row) const
{
    return row == 0 ? 0 : vexoSpace(this).insetControl();
}

// The height on screen at this moment, which differs from the target while the card is growing; 0
// for a block that was never measured.
double MeetingInterpretBlockList::cardHeight(const QString &blockId) const
{
    const auto it = m_cards.constFind(blockId);
    return it == m_cards.constEnd() ? 0 : it->shown;
}

// Returns the height the row has now, not the one it is heading for. A new target starts the
// growth, and tick invalidates the row at each step so that this is asked again with a new shown
// height. An id without a block takes no height.
int MeetingInterpretBlockList::measureRow(int row, int width)
{
    const auto block = m_blocks.constFind(m_order[row]);
    if (block == m_blocks.constEnd())
        return 0;
    const VexoSpaceMetrics space = vexoSpace(this);
    Card &card = m_cards[block->blockId];
    const QString content = block->content.trimmed();
    // Everything derived from the text or its width is dropped together; the new layout is built
    // by document() just below, or not at all for empty text.
    if (card.content != content || card.width != width) {
        card.content = content;
        card.width = width;
        card.document.reset();
        card.grownText = QPixmap();
        card.grownFrom = nullptr;
    }
    const double inner = content.isEmpty() ? 0 : std::ceil(document(card).size().height());
    const double target = inner + 2 * space.insetControl();
    // A card measured for the first time takes its full height at once; only later changes are
    // animated.
    if (card.shown < 0) {
        card.shown = card.target = target;
    } else if (target != card.target) {
        // Growth starts from the height now shown, even in the middle of an earlier one. A card at
        // 55 on its way from 40 to 60 whose target becomes 80 goes on from 55, without a jump.
        card.from = card.shown;
        card.target = target;
        card.growing.start();
        if (!m_growTimer.isActive())
            m_growTimer.start();
    }
    return int(std::ceil(topGap(row) + m_timeLine + space.stackRelated() + card.shown));
}

int MeetingInterpretBlockList::laidOutCardCount() const
{
    return int(std::count_if(m_cards.cbegin(), m_cards.cend(), [](const Card &card) { return bool(card.document); }));
}

// Returns the card's layout, building it if it was dropped. The reference holds only until another
// card's layout is built, which may push this one out, so don't keep it across calls for other
// cards.
QTextDocument &MeetingInterpretBlockList::document(Card &card)
{
    // Stamped before the old layouts are dropped, so the card asked for is the most recently used
    // and survives its own call.
    card.used = ++m_uses;
    if (card.document)
        return *card.document;
    card.document = std::make_shared<QTextDocument>();
    card.document->setDefaultFont(m_bodyFont);
    card.document->setDocumentMargin(0);
    card.document->setMarkdown(card.content);
    card.document->setTextWidth(std::max(20.0, card.width - 2 * vexoSpace(this).insetControl()));
    std::vector<quint64> uses;
    for (const Card &other : std::as_const(m_cards)) {
        if (other.document)
            uses.push_back(other.used);
    }
    // Zero means nothing has to go. Otherwise cards last used before the returned stamp lose their
    // layout and picture but keep content, width and heights, so their rows don't move and the
    // layout can be rebuilt from the content.
    if (const quint64 oldestKept = oldestKeptUse(std::move(uses), kLaidOutCards)) {
        for (Card &other : m_cards) {
            if (other.used < oldestKept) {
                other.document.reset();
                other.grownText = QPixmap();
                other.grownFrom = nullptr;
            }
        }
    }
    return *card.document;
}

void MeetingInterpretBlockList::tick()
{
    // Nobody sees a hidden list grow (the translation tab is shown): its cards take their heights
    // at once and the frames stop.
    const bool hidden = !isVisible();
    bool running = false;
    for (int row = 0; row < m_order.size(); ++row) {
        auto it = m_cards.find(m_order[row]);
        if (it == m_cards.end() || !it->growing.isValid())
            continue;
        const double t = hidden ? 1.0 : std::min(1.0, double(it->growing.elapsed()) / kGrowMs);
        // The curve is fast at first: a card growing from 40 to 80 stands at 75 after half of
        // kGrowMs, as OutCubic gives 0.875 at 0.5. At 1 it lands exactly on the target.
        it->shown = it->from + (it->target - it->from) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        if (t >= 1.0) {
            it->growing.invalidate();
            it->grownText = QPixmap();
            it->grownFrom = nullptr;
        } else {
            running = true;
        }
        // Has the row measured again with the new shown height. The target is unchanged, so that
        // measurement doesn't restart the growth.
        invalidateRow(row);
    }
    if (!running)
        m_growTimer.stop();
}

// Draws the time, the card's box at its current height and the text within it. It relies on
// measureRow having made the card and draws nothing without one.
void MeetingInterpretBlockList::paintRow(QPainter &p, int row, const QRect &rect)
{
    const auto block = m_blocks.constFind(m_order[row]);
    if (block == m_blocks.constEnd())
        return;
    const auto card = m_cards.find(block->blockId);
    if (card == m_cards.end())
        return;
    const VexoColors &c = vexo(this);
    const VexoSpaceMetrics space = vexoSpace(this);
    double y = rect.top() + topGap(row);
    p.setFont(m_timeFont);
    p.setPen(c.textTertiary.toQColor());
    // The time is prepared only when it changes, and before its width is read below to place it in
    // right-to-left rows.
    if (card->time.text() != block->segmentStartTime) {
        card->time.setText(block->segmentStartTime);
        card->time.setTextFormat(Qt::PlainText);
        card->time.prepare(QTransform(), m_timeFont);
    }
    // The time stands at the row's start, the right edge in right-to-left windows, centred in its line.
    const double timeLeft = layoutDirection() == Qt::RightToLeft ? rect.left() + rect.width() - card->time.size().width()
                                                                 : rect.left();
    p.drawStaticText(QPointF(timeLeft, y + (m_timeLine - m_timeFontHeight) / 2), card->time);
    y += m_timeLine + space.stackRelated();
    const QRectF box(rect.left(), y, rect.width(), card->shown);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(meetingSoftAccentOnSurface(this));
    const double radius = vexoShape(this).containerCard();
    p.drawRoundedRect(box, radius, radius);
    if (card->content.isEmpty())
        return;
    p.save();
    // The text is laid out at its full height while the box may still be growing, so the part that
    // doesn't fit yet must be cut off.
    p.setClipRect(box.adjusted(0, 0, 0, 0));
    p.translate(box.topLeft() + QPointF(space.insetControl(), space.insetControl()));
    QTextDocument &text = document(*card);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, c.textPrimary.toQColor());
    // characterCount() includes the document's closing paragraph separator, which can't be
    // selected, hence one less.
    const VexoTextSpan span = selectedSpanIn(row, 0, text.characterCount() - 1);
    // A growing card repaints at every step, so its text comes from a picture made once. With a
    // selection the text is drawn directly, because the picture holds none.
    if (span.isEmpty() && card->growing.isValid()) {
        p.drawPixmap(QPointF(0, 0), grownText(*card, text, c.textPrimary.toQColor(), meetingSoftAccentOnSurface(this),
                                              p.device()->devicePixelRatioF()));
        p.restore();
        return;
    }
    if (!span.isEmpty()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(&text);
        selection.cursor.setPosition(span.start);
        selection.cursor.setPosition(span.end, QTextCursor::KeepAnchor);
        selection.format.setBackground(c.backgroundSelection.toQColor());
        const QColor selectionText = c.textSelection.toQColor();
        // A fully transparent selection colour means that the text keeps its usual colour.
        selection.format.setForeground(selectionText.alpha() == 0 ? c.textPrimary.toQColor() : selectionText);
        context.selections.append(selection);
    }
    text.documentLayout()->draw(&p, context);
    ++m_textRenders;
    p.restore();
}

// Renders the whole text once and returns that picture until the layout, either colour or the
// pixel ratio differs. Moving a window to a screen with another ratio therefore makes a new one.
const QPixmap &MeetingInterpretBlockList::grownText(Card &card, QTextDocument &text, const QColor &ink, const QColor &under,
                                                    qreal dpr)
{
    const std::pair<QRgb, QRgb> colors{ink.rgba(), under.rgba()};
    if (!card.grownText.isNull() && card.grownFrom == &text && card.grownColors == colors && card.grownText.devicePixelRatio() == dpr)
        return card.grownText;
    // On the card's own opaque colour the glyphs are smoothed exactly as when drawn on the card.
    const QSizeF size = text.size();
    // The size is in device pixels and at least 1 by 1, since a painter can't begin on a null
    // pixmap.
    card.grownText = QPixmap((size * dpr).toSize().expandedTo(QSize(1, 1)));
    card.grownText.setDevicePixelRatio(dpr);
    card.grownText.fill(under);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, ink);
    QPainter into(&card.grownText);
    text.documentLayout()->draw(&into, context);
    ++m_textRenders;
    card.grownFrom = &text;
    card.grownColors = colors;
    return card.grownText;
}

// The gate for all selection methods: a card it returns has text, a measured width and a layout,
// so callers may use card->document directly. Otherwise it returns null.
MeetingInterpretBlockList::Card *MeetingInterpretBlockList::textCard(int row)
{
    if (row < 0 || row >= m_order.size())
        return nullptr;
    const auto card = m_cards.find(m_order[row]);
    if (card == m_cards.end() || card->content.isEmpty() || card->width < 0 || !m_blocks.contains(m_order[row]))
        return nullptr;
    (void)document(*card);
    return &*card;
}

// The text's top left corner relative to its row. It repeats the steps paintRow takes down to the
// text, so a change to the spacing there must be made here too, or clicks land on the wrong
// characters.
QPointF MeetingInterpretBlockList::textOrigin(int row) const
{
    const double inset = vexoSpace(this).insetControl();
    return QPointF(inset, topGap(row) + m_timeLine + vexoSpace(this).stackRelated() + inset);
}

QString MeetingInterpretBlockList::rowKey(int row) const
{
    return m_order.value(row);
}

int MeetingInterpretBlockList::rowOfKey(const QString &key) const
{
    return m_rowByBlock.value(key, -1);
}

int MeetingInterpretBlockList::selectableLaneAt(int row, QPointF point)
{
    // The card's text, not the time above it.
    return textCard(row) && point.y() >= textOrigin(row).y() - vexoSpace(this).insetControl() ? 0 : -1;
}

int MeetingInterpretBlockList::selectableLength(int row, int lane)
{
    (void)rowHeight(row); // lays the card out
    Card *card = textCard(row);
    return card && lane == 0 ? card->document->characterCount() - 1 : -1;
}

// The nearest text position to a point in the row. Points above the text give 0 and points below
// it the full length, so a drag past either edge takes in everything up to it.
int MeetingInterpretBlockList::selectableOffsetAt(int row, int, QPointF point)
{
    Card *card = textCard(row);
    if (!card)
        return 0;
    const QPointF local = point - textOrigin(row);
    const int length = card->document->characterCount() - 1;
    if (local.y() < 0)
        return 0;
    if (local.y() > card->document->size().height())
        return length;
    return std::clamp(card->document->documentLayout()->hitTest(local, Qt::FuzzyHit), 0, length);
}

QString MeetingInterpretBlockList::selectableText(int row, int, VexoTextSpan span)
{
    Card *card = textCard(row);
    if (!card)
        return {};
    QTextCursor cursor(card->document.get());
    // Offsets count characters of the rendered text, not of the Markdown source, so markers such
    // as asterisks around bold words are neither counted nor copied.
    cursor.setPosition(span.start);
    cursor.setPosition(span.end, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

std::optional<QPointF> MeetingInterpretBlockList::selectableCaretPoint(int row, int, int offset)
{
    Card *card = textCard(row);
    if (!card)
        return std::nullopt;
    const QTextBlock block = card->document->findBlock(offset);
    if (!block.isValid() || !block.layout())
        return std::nullopt;
    // Lines are looked up by position within their paragraph: offset 15 in a paragraph starting at
    // 12 is position 3. The point returned is at mid-height of that line.
    const QTextLine line = block.layout()->lineForTextPosition(offset - block.position());
    if (!line.isValid())
        return std::nullopt;
    return textOrigin(row) + block.layout()->position()
           + QPointF(line.cursorToX(offset - block.position()), line.y() + line.height() / 2);
}

namespace {

// The generating or empty text, centred where the blocks would stand: clear of the scrollbar at
// the end and of the window's edge by the list's own bottom padding.
class MeetingInterpretEmptyText : public QWidget
{
public:
    // The text is passed as a function and asked for at each paint, so a new language or
    // generating state needs only an update().
    MeetingInterpretEmptyText(std::function<QString()> text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
    {
        setObjectName(QStringLiteral("meetingInterpretEmpty"));
    }

    [[nodiscard]] QRect textArea() const
    {
        const double gutter = vexoSpace(this).pageGutter();
        // The gutter is taken off the right edge and the result mirrored, which puts it on the
        // left in right-to-left windows.
        return QStyle::visualRect(layoutDirection(), rect(), rect().adjusted(0, 0, -int(gutter), -int(gutter)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(vexoType(this).bodyDefault().toFont());
        p.setPen(vexo(this).textSecondary.toQColor());
        p.drawText(textArea(), Qt::AlignCenter | Qt::TextWordWrap, m_text());
    }

private:
    std::function<QString()> m_text;
};

} // namespace

MeetingDesktopInterpretColumn::MeetingDesktopInterpretColumn(RealtimeInterpretController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller),
      m_title(new VexoText(QString(), {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold}, this)),
      m_list(new MeetingInterpretBlockList(this)), m_empty(new MeetingInterpretEmptyText([this] { return emptyText(); }, this))
{
    setObjectName(QStringLiteral("meetingInterpretColumn"));
    auto *layout = new QVBoxLayout(this); // owned by the column
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    layout->addSpacing(int(vexoSpace(this).insetControl()));
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty, 1);
    const VexoSpaceMetrics space = vexoSpace(this);
    syncTitlePadding();
    m_list->setPadding(0, int(space.pageGutter()), int(space.pageGutter()));
    m_list->setPaintsCanvas(true); // the column lies on the record shell's canvas
    bindWindowTexts(this, [this](const S &s) {
        m_title->setText(s.meetingTabRealtimeInterpret());
        m_empty->update();
    });
    if (controller)
        connect(controller, &RealtimeInterpretController::changed, this, &MeetingDesktopInterpretColumn::refresh);
    // Runs without a controller too, and then leaves the empty text showing.
    refresh();
}

// Contents margins are physical left and right, which Qt doesn't mirror, so the side of the gutter
// is chosen here and again when the direction changes.
void MeetingDesktopInterpretColumn::syncTitlePadding()
{
    const int gutter = int(vexoSpace(this).pageGutter());
    if (layoutDirection() == Qt::RightToLeft)
        m_title->setContentsMargins(gutter, 0, 0, 0);
    else
        m_title->setContentsMargins(0, 0, gutter, 0);
}

void MeetingDesktopInterpretColumn::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        syncTitlePadding();
}

void MeetingDesktopInterpretColumn::setGenerating(bool generating)
{
    if (m_generating == generating)
        return;
    m_generating = generating;
    m_empty->update();
}

void MeetingDesktopInterpretColumn::refresh()
{
    const RealtimeInterpretController *controller = m_controller.data();
    // The controller is part of the key because revisions of two controllers may be equal. When
    // the controller is destroyed the pair becomes null and 0, which clears the list at the next
    // refresh.
    const std::pair<const RealtimeInterpretController *, quint64> revision{controller, controller ? controller->blocksRevision() : 0};
    if (m_fedRevision != revision) {
        m_fedRevision = revision;
        QStringList order;
        QHash<QString, MeetingInterpretBlockItem> blocks;
        if (controller) {
            order = controller->blockOrder();
            for (const QString &id : order) {
                // An id without a block stays in the order, where the list gives it a row of
                // height 0.
                if (auto block = controller->block(id))
                    blocks.insert(id, *block);
            }
        }
        m_list->setBlocks(order, blocks);
    }
    const bool empty = m_list->blockCount() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    m_empty->update();
}

bool MeetingDesktopInterpretColumn::showsEmptyText() const
{
    return m_list->blockCount() == 0;
}

QString MeetingDesktopInterpretColumn::emptyText() const
{
    const S s = windowTexts(this);
    return m_generating ? s.meetingInterpretGenerating() : s.meetingInterpretEmptyPlaceholder();
}

void MeetingDesktopInterpretColumn::scrollToBottomNow()
{
    // Each request outdates the earlier ones: after a second call the timers of the first still
    // fire but find generation 2 instead of 1 and do nothing.
    const quint64 generation = ++m_scrollGeneration;
    const QPointer<MeetingDesktopInterpretColumn> self(this);
    auto jumpIfCurrent = [self, generation] {
        if (self && self->m_scrollGeneration == generation)
            self->m_list->jumpToBottom();
    };
    // The jump is tried on the next two turns of the event loop and once more after 240 ms, so row
    // heights that change in between still end at the bottom. jumpToBottom does nothing when
    // already there.
    QTimer::singleShot(0, this, [this, jumpIfCurrent] {
        jumpIfCurrent();
        QTimer::singleShot(0, this, jumpIfCurrent);
    });
    QTimer::singleShot(240, this, [this, jumpIfCurrent] { QTimer::singleShot(0, this, jumpIfCurrent); });
}

QRect MeetingDesktopInterpretColumn::emptyTextArea() const
{
    // isHidden() looks at this widget's own state, so the area is also given while the column
    // itself isn't on screen.
    if (m_empty->isHidden())
        return {};
    const QRect area = static_cast<const MeetingInterpretEmptyText *>(m_empty)->textArea();
    return area.translated(m_empty->pos());
}

} // namespace vexo
