#pragma once

#include "widgets/base/vexo_list_text_selection.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QVariantAnimation;

namespace vexo {

// Whether lists follow their end as new rows arrive. Lists that show the same rows in turn (a
// transcript and its translation) hold one, so scrolling away in either stops both.
struct VexoListFollowMode
{
    bool pinned = true;
};

// A list painted in one viewport: rows are measured once per content or width change and only the
// visible ones are painted, so thousands of rows cost what a screenful costs. Subclasses tell which
// rows changed; the list keeps their heights and tops. Follows the bottom while the user stays
// within 48 px of it (lists that open at their start unpin). A subclass that names its rows'
// selectable texts gets mouse and keyboard selection, copying and the usual context menu. One
// trailing widget (a feedback prompt, a button) may stand after the last row. UI thread.
class VexoVirtualList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kNearBottomPx = 48;
    static constexpr int kFollowAnimationMs = 200;

    explicit VexoVirtualList(QWidget *parent = nullptr);
    ~VexoVirtualList() override;

    // Start padding of the rows; the end keeps room for the scrollbar (space.pageGutter).
    void setPadding(int start, int end, int bottom);
    // For a list laid straight on the window's canvas: it paints the canvas under its rows itself, in
    // the colour the window fills it with, so a row that changes repaints the list alone rather than
    // every widget beneath it too, a scroll moves the pixels already drawn and paints only the strip
    // it uncovers, and rows put in or taken out move the rows below them the same way. Where the
    // window shows no single opaque colour there (a picture, a see-through window) the list stays
    // see-through and repaints instead.
    void setPaintsCanvas(bool paints);
    // Whether the list paints its own opaque canvas now.
    [[nodiscard]] bool paintsOwnCanvas() const { return m_canvas.isValid(); }
    // The colour of that canvas; invalid while the list is see-through.
    [[nodiscard]] QColor canvasColor() const { return m_canvas; }
    // The view is about to be moved to this row, this far into it, once its content reaches there
    // (a rebuilt view kept at the reader's place): a list that lays its rows out ahead of showing
    // them lays out those instead of its first screen.
    virtual void willLandAt(int row, int intoRow)
    {
        Q_UNUSED(row);
        Q_UNUSED(intoRow);
    }
    [[nodiscard]] int contentHeight();
    [[nodiscard]] int rowTop(int row);
    [[nodiscard]] int rowHeight(int row);
    [[nodiscard]] int rowAtContentY(int y);
    // The row's box in viewport coordinates; empty for no row.
    [[nodiscard]] QRect rowRect(int row);
    // The rows' width: the viewport less the paddings.
    [[nodiscard]] int rowWidth() const;
    [[nodiscard]] int rowLeft() const;

    // A list that reads from its start (a finished transcript) never follows its end.
    void setFollowsEnd(bool follows);
    [[nodiscard]] bool followsEnd() const { return m_followsEnd; }
    // Stands gap px after the last row, as wide as the rows, as tall as it asks for; taken over.
    // None removes the one shown.
    void setTrailingWidget(QWidget *widget, int gap);
    [[nodiscard]] QWidget *trailingWidget() const { return m_trailing; }
    // Scrolls so that the row's top stands at fraction of the viewport's height, as far as the list
    // can scroll.
    void scrollRowTo(int row, double fraction);
    // Scrolls as little as shows the content from top to bottom (a focused row, with what must come
    // into view with it); nothing when it shows already.
    void scrollSpanIntoView(int top, int bottom);

    // Within 48 px of the end, or nothing to scroll yet.
    [[nodiscard]] bool isNearBottom() const;
    [[nodiscard]] bool pinnedToBottom() const { return m_follow->pinned; }
    void setPinnedToBottom(bool pinned) { m_follow->pinned = pinned; }
    // Follows together with the other lists holding mode; a list shown again while it is pinned
    // stands at its end.
    void shareFollowMode(std::shared_ptr<VexoListFollowMode> mode);
    [[nodiscard]] const std::shared_ptr<VexoListFollowMode> &followMode() const { return m_follow; }
    [[nodiscard]] bool autoScrolling() const { return m_autoScrolling; }
    // One animated follow after the next frame while pinned; repeated requests before it runs are one.
    void scrollToBottomNow();
    // The follow's steps come at most this often (0: at every tick of the animation clock). Each
    // step moves the viewport's pixels, whose cost is the viewport's size, however few rows moved.
    void setFollowStepMs(int ms) { m_followStepMs = std::max(0, ms); }
    // Pins and follows after the next frame, whatever the user did: a notice is always brought into view.
    void scrollToBottomForNotice();
    // Jumps to the end without animation when 1 px or more away.
    void jumpToBottom();
    // A selection of some text keeps the list where it is, so new rows do not carry it away, until
    // the user scrolls back to the end or the selection goes.
    [[nodiscard]] bool selectionHoldsFollow() const;

    // Selects from one text position to another as a pointer drag from the first to the second
    // would, within the column's reach; ignored when either end is not selectable text.
    void selectText(const VexoListTextPoint &from, const VexoListTextPoint &to);
    void clearTextSelection();
    // Whether a selection is under way, also one collapsed where a press fell.
    [[nodiscard]] bool hasTextSelection() const { return m_selection.has_value(); }
    // Whether some text is selected: a selection that is not collapsed.
    [[nodiscard]] bool hasSelectedText() const;
    // The two ends as the user made them; none without a selection.
    [[nodiscard]] const std::optional<VexoListTextSelection> &textSelection() const { return m_selection; }
    // The selected text, one line per row it covers.
    [[nodiscard]] QString selectedText();
    // Puts the selected text on the clipboard; nothing when none is selected.
    void copySelection();
    // Where a text position is drawn, in viewport coordinates; none when it is not shown text.
    [[nodiscard]] std::optional<QPoint> textPoint(const VexoListTextPoint &at);

    // For a selection that runs on from the texts around the list into its rows and out again.
    [[nodiscard]] bool selectsText() const { return m_reach.has_value(); }
    // The lane a selection reaching into the list takes: the one under the viewport point, else
    // the lane of the list's own selection, else the first.
    [[nodiscard]] int laneNear(QPoint viewportPos);
    // The first (atStart) or last position of a lane's text over all rows, laid out or not; none
    // without such text.
    [[nodiscard]] std::optional<VexoListTextPoint> textEdge(bool atStart, int lane);
    // The position of a lane's text nearest to a viewport point, on any row (one scrolled away
    // too); none without such text.
    [[nodiscard]] std::optional<VexoListTextPoint> nearestTextPoint(QPoint viewportPos, int lane);
    // Selects a lane's whole text through every row the list's reach allows.
    void selectWholeLane(int lane);
    // A drag that began in the list went on outside it: its end stands here until the pointer
    // comes back.
    void moveDragEnd(const VexoListTextPoint &to);
    // Ends such a drag where it was left (the release came outside the list).
    void endDrag();

signals:
    // The user scrolled (not the view's own follow).
    void userScrolled();

protected:
    [[nodiscard]] virtual int rowCount() const = 0;
    [[nodiscard]] virtual int measureRow(int row, int width) = 0;
    // A quick height for a row not measured yet (no text layout), or -1 to measure it at once.
    // Estimated rows are measured as they come into view and the rest a few at a time while the
    // loop is idle; what the reader sees stays where it is as the heights settle.
    [[nodiscard]] virtual int estimateRow(int row, int width);
    // rect: the row's box in viewport coordinates.
    virtual void paintRow(QPainter &p, int row, const QRect &rect) = 0;
    // Drawn when there is no row.
    virtual void paintEmpty(QPainter &p, const QRect &rect);
    // For rows that keep their laid-out text only while recently used: the use mark of the oldest of
    // the `kept` most recent among `uses` (each row's last use, all different); rows used before it
    // let their text go. 0 when there are no more than `kept`.
    [[nodiscard]] static quint64 oldestKeptUse(std::vector<quint64> uses, int kept);

    // Text selection. A row's selectable texts are its lanes (0, 1, ...); a lane without text in a
    // row has length -1 there. Points are relative to the row's top left.
    void setSelectionReach(VexoListSelectionReach reach);
    [[nodiscard]] virtual QString rowKey(int row) const;
    [[nodiscard]] virtual int rowOfKey(const QString &key) const;
    [[nodiscard]] virtual int selectableLaneAt(int row, QPointF point);
    [[nodiscard]] virtual int selectableLength(int row, int lane);
    // The position nearest to a point, clamped into the text.
    [[nodiscard]] virtual int selectableOffsetAt(int row, int lane, QPointF point);
    [[nodiscard]] virtual QString selectableText(int row, int lane, VexoTextSpan span);
    // The text drawn above a lane's text in a row (its speaker), which a selection running over it
    // takes whole, painted and copied; empty for none. Its place is offset -1, before the text.
    [[nodiscard]] virtual QString selectableHeading(int row, int lane);
    [[nodiscard]] virtual std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset);
    // A drag ended, a word was double-clicked, or the keyboard or menu changed the selection.
    virtual void selectionSettled();
    // A press outside the selected text while one is shown, before the selection is dropped.
    virtual void pressedOutsideSelection();
    [[nodiscard]] std::optional<VexoListSelectionRange> selectionRange() const;
    // The selected part of a row's lane, for painting.
    [[nodiscard]] VexoTextSpan selectedSpanIn(int row, int lane, int length) const;
    // Whether the heading above a row's lane text is selected, for painting.
    [[nodiscard]] bool headingSelectedIn(int row, int lane) const;
    [[nodiscard]] bool pointerSelecting() const { return m_pointerSelecting; }
    // Replaces the selection without any report (a subclass enforcing its own rules).
    void setTextSelection(std::optional<VexoListTextSelection> selection);

    // The rows [first, first + removed) became [first, first + inserted).
    void replaceRows(int first, int removed, int inserted);
    void invalidateRow(int row);
    void invalidateAllRows();
    // A row whose look changed but not its size (a colour) is painted again, alone.
    void repaintRow(int row);

    // What the reader sees, to keep in place while rows change: the end, or a row (by its key; none:
    // the rows' end) and where its top stands in the viewport. Read from the layout as it stands,
    // before the change.
    struct ShownPlace
    {
        bool known = false;
        bool atEnd = false;
        QString rowKey;
        int y = 0;
    };
    // A reader at the end is at the end; any other is at the first row that starts on screen, or at
    // the row across the screen's top when that grows at its end. Rows without a key are passed over.
    [[nodiscard]] ShownPlace shownPlace() const;
    // Lays out what changed and scrolls so the place stands where it stood (a reader at the end stays
    // there), as the list's own move, not the user's. Rows that paint themselves on an opaque canvas
    // paint what waits first, so the move copies their pixels (paintFirst; pointless when the rows on
    // screen were all just built).
    void keepShownPlace(const ShownPlace &place, bool paintFirst = true);
    // A row that grows at its end (a reply streaming in): across the screen's top it keeps its top, so
    // what it shows stays where it is while it grows.
    [[nodiscard]] virtual bool growsAtItsEnd(int row) const;
    // Rows that are widgets paint themselves where they move: a changed row repaints nothing of the list.
    void setRowsPaintThemselves(bool paint) { m_rowsPaintThemselves = paint; }
    // Estimated rows wait until they come into view instead of being measured while the loop is
    // idle (rows whose estimate is the height they had, which a restyle seldom changes).
    void setSettlesWhileIdle(bool settles) { m_settlesWhileIdle = settles; }

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RowSlot
    {
        int height = 0;
        bool valid = false;
        bool exact = false;
    };

    void ensureLayout();
    // The nearest ancestor that fills its background, whose fill shows under the rows; none where a
    // style sheet or a see-through window leaves that unknown.
    [[nodiscard]] QWidget *canvasSource() const;
    // Its fill, when that is one opaque colour.
    [[nodiscard]] QColor canvasUnder() const;
    void syncCanvas();
    // A change of rows [first, first + removed) into [first, first + inserted): with an opaque canvas the
    // pixels below it move once the new heights are known and only the changed rows are painted.
    void noteRowsChanged(int first, int removed, int inserted);
    void applyPendingShift();
    // Moves the drawn pixels of area (viewport coordinates) by dx, dy; what they uncover is painted.
    void scrollPixels(int dx, int dy, const QRect &area);
    // Measures the estimated rows in [first, last] and moves the tops after them; the first row on
    // screen keeps its place. Returns whether a height changed. With a clock, stops after the row
    // that used up budgetMs (one row at least) and leaves in *stoppedAt the row after it.
    bool settleRows(int first, int last, const QElapsedTimer *clock = nullptr, qint64 budgetMs = 0,
                    int *stoppedAt = nullptr);
    void settleVisibleRows();
    void scheduleIdleSettling();
    void settleSomeWhileIdle();
    // Repaints the viewport from the row's top down.
    void updateFromRow(int row);
    void updateScrollRange();
    [[nodiscard]] int trailingHeight() const;
    void placeTrailing();
    void animateToBottom();
    void glidePaced(int from, int to);
    void stepPacedGlide();
    // The selectable text under a viewport point: on a press only the text itself counts; while
    // dragging, the nearest position the column's reach allows.
    [[nodiscard]] std::optional<VexoListTextPoint> textAt(QPoint viewportPos, bool dragging);
    [[nodiscard]] QPointF inRow(int row, QPoint viewportPos);
    // The first or last row holding text in a lane at or after / before a row.
    [[nodiscard]] int rowWithText(int from, int lane, int step);
    // Where a row's lane begins: before its heading when it has one.
    [[nodiscard]] int laneStart(int row, int lane);
    void selectWholeText();

    QList<RowSlot> m_slots;
    QList<int> m_tops; // m_slots.size() + 1 entries once laid out
    int m_firstDirtyTop = 0;
    int m_firstInvalid = 0; // rows before it are measured
    int m_firstEstimated = 0; // rows before it are measured exactly
    bool m_idleSettling = false;
    QRect m_paintingRect; // what the paint under way draws, while it settles the visible rows
    int m_measuredWidth = -1;
    int m_padStart = 0;
    int m_padEnd = 0;
    int m_padBottom = 0;
    bool m_paintsCanvas = false;
    QColor m_canvas; // valid while the list paints its own opaque canvas
    QPointer<QWidget> m_canvasSource; // watched for a new palette
    struct PendingShift
    {
        int top = 0; // content y of the first changed row
        int oldBottom = 0; // content y where the rows after the change stood
        int afterRow = 0; // the first row after the change, as the rows are numbered now
    };
    std::optional<PendingShift> m_shift;
    bool m_shiftScheduled = false;
    std::shared_ptr<VexoListFollowMode> m_follow = std::make_shared<VexoListFollowMode>();
    bool m_followsEnd = true;
    QPointer<QWidget> m_trailing;
    int m_trailingGap = 0;
    bool m_autoScrolling = false;
    bool m_scrollScheduled = false;
    bool m_settingRange = false;
    QPointer<QVariantAnimation> m_animation;
    int m_followStepMs = 0;
    // With a follow step set, the glide runs on a timer at the step's pace rather than on the
    // animation clock, whose 60 ticks a second would wake the thread twice for each step it takes.
    QTimer *m_glide = nullptr;
    QElapsedTimer m_glideClock;
    int m_glideFrom = 0;
    int m_glideTo = 0;
    std::optional<VexoListSelectionReach> m_reach;
    std::optional<VexoListTextSelection> m_selection;
    bool m_pointerSelecting = false;
    // The user scrolled to the end while the current selection was shown.
    bool m_backAtEndSinceSelection = false;
    QPoint m_dragPos; // where the pointer last picked the selection's end, in viewport coordinates
    bool m_rowsPaintThemselves = false;
    bool m_settlesWhileIdle = true;
};

} // namespace vexo
