#pragma once

#include "models/meeting_segment.h"
#include "widgets/base/vexo_virtual_list.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <utility>

class QTextDocument;

namespace vexo {

class RealtimeInterpretController;
class VexoText;

// The live interpretation blocks as painted cards: the block's time, then its Markdown on the
// soft accent. A card that grows while its block streams expands over 220 ms from its top. A drag
// selects through the cards' texts. Only the most recently used cards keep their laid-out text; a
// card past them lays its text out again when it is shown or selected, so a long meeting's
// cards cost what a few screenfuls cost.
class MeetingInterpretBlockList : public VexoVirtualList
{
    Q_OBJECT

public:
    static constexpr int kGrowMs = 220;
    // Each step of a growth lays the card out, repaints it and moves the rows under it; at 30
    // steps a second the growth reads the same and costs half of what 60 cost.
    static constexpr int kGrowStepMs = 33;
    static constexpr int kLaidOutCards = 32;

    explicit MeetingInterpretBlockList(QWidget *parent = nullptr);
    ~MeetingInterpretBlockList() override;

    // Blocks in arrival order; an id without a block is an empty row.
    void setBlocks(const QStringList &order, const QHash<QString, MeetingInterpretBlockItem> &blocks);
    [[nodiscard]] int blockCount() const { return int(m_order.size()); }
    // The card's drawn height now (animating) and where it is going.
    [[nodiscard]] double cardHeight(const QString &blockId) const;
    // A card is growing: the animation's frames run only then.
    [[nodiscard]] bool growing() const { return m_growTimer.isActive(); }
    // How many cards hold their laid-out text now.
    [[nodiscard]] int laidOutCardCount() const;
    // How many times a card's text has been rendered since the list was made.
    [[nodiscard]] int cardTextRenders() const { return m_textRenders; }
    // How many times blocks were handed over: each compares every block, so a long meeting's
    // list is handed its blocks only when they changed.
    [[nodiscard]] int blockFeeds() const { return m_blockFeeds; }

protected:
    [[nodiscard]] int rowCount() const override { return int(m_order.size()); }
    [[nodiscard]] int measureRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;

private:
    struct Card
    {
        QString content;
        int width = -1;
        // The block's time, shaped once: every frame of a growing card draws it again.
        QStaticText time;
        std::shared_ptr<QTextDocument> document;
        double target = 0;
        double from = 0;
        double shown = -1;
        QElapsedTimer growing;
        quint64 used = 0; // when its text was last laid out or read
        // While the card grows its text stands still: rendered once, then copied into each frame.
        QPixmap grownText;
        const QTextDocument *grownFrom = nullptr;
        std::pair<QRgb, QRgb> grownColors;
    };

    void restyle();
    [[nodiscard]] double topGap(int row) const;
    // The card's rendered text (laid out again when it was let go) and where it starts in the
    // row; none for a row without text.
    [[nodiscard]] Card *textCard(int row);
    // Lays the card's text out at its width when it has none, and lets the least recently used
    // other cards' texts go.
    QTextDocument &document(Card &card);
    [[nodiscard]] QPointF textOrigin(int row) const;
    // The card's text as the growth's frames copy it, rendered again only when its text, colours
    // or pixel ratio changed.
    const QPixmap &grownText(Card &card, QTextDocument &text, const QColor &ink, const QColor &under, qreal dpr);
    void tick();

    QStringList m_order;
    QHash<QString, MeetingInterpretBlockItem> m_blocks;
    QHash<QString, Card> m_cards;
    QHash<QString, int> m_rowByBlock;
    quint64 m_uses = 0;
    QTimer m_growTimer;
    QFont m_timeFont;
    QFont m_bodyFont;
    double m_timeLine = 16;
    double m_timeFontHeight = 16;
    int m_textRenders = 0;
    int m_blockFeeds = 0;
};

// The side column of live interpretation: its title, then the blocks, or the generating or empty
// text. Takes the controller's blocks again when they changed and keeps its newest block in view.
class MeetingDesktopInterpretColumn : public QWidget
{
    Q_OBJECT

public:
    MeetingDesktopInterpretColumn(RealtimeInterpretController *controller, QWidget *parent = nullptr);

    // Recording or paused: blocks are on their way.
    void setGenerating(bool generating);
    void refresh();
    // Jumps to the end twice after the next frames and once more 240 ms later; a newer call ends an older one.
    void scrollToBottomNow();
    [[nodiscard]] MeetingInterpretBlockList *list() const { return m_list; }
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] bool showsEmptyText() const;
    // Where the generating or empty text is centred, in the column's coordinates; empty while blocks show.
    [[nodiscard]] QRect emptyTextArea() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    // The title keeps clear of the scrollbar at the end side, which is the left in right-to-left text.
    void syncTitlePadding();

    QPointer<RealtimeInterpretController> m_controller;
    // The controller's blocks the list was last handed, so a page rebuilt for other reasons
    // (each new sentence, each status change) does not copy them all again.
    std::optional<std::pair<const RealtimeInterpretController *, quint64>> m_fedRevision;
    VexoText *m_title;
    MeetingInterpretBlockList *m_list;
    QWidget *m_empty;
    bool m_generating = false;
    quint64 m_scrollGeneration = 0;
};

} // namespace vexo
