#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>

class QVariantAnimation;

namespace vexo {

// A column list painted in one viewport: rows are measured once per content or width change and
// only the visible ones are painted, so a transcript of thousands of sentences costs what a
// screenful costs. Subclasses tell which rows changed; the view keeps their heights and tops.
// Follows the bottom while the user stays within 48 px of it. UI thread.
class MeetingColumnListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kNearBottomPx = 48;
    static constexpr int kFollowAnimationMs = 200;

    explicit MeetingColumnListView(QWidget *parent = nullptr);
    ~MeetingColumnListView() override;

    // Start padding of the rows; the end keeps room for the scrollbar (space.pageGutter).
    void setPadding(int start, int end, int bottom);
    [[nodiscard]] int contentHeight();
    [[nodiscard]] int rowTop(int row);
    [[nodiscard]] int rowHeight(int row);
    [[nodiscard]] int rowAtContentY(int y);
    // The rows' width: the viewport less the paddings.
    [[nodiscard]] int rowWidth() const;
    [[nodiscard]] int rowLeft() const;

    // Within 48 px of the end, or nothing to scroll yet.
    [[nodiscard]] bool isNearBottom() const;
    [[nodiscard]] bool pinnedToBottom() const { return m_pinned; }
    void setPinnedToBottom(bool pinned) { m_pinned = pinned; }
    [[nodiscard]] bool autoScrolling() const { return m_autoScrolling; }
    // One animated follow after the next frame while pinned; repeated requests before it runs are one.
    void scrollToBottomNow();
    // Pins and follows after the next frame, whatever the user did: a notice is always brought into view.
    void scrollToBottomForNotice();
    // Jumps to the end without animation when 1 px or more away.
    void jumpToBottom();

signals:
    // The user scrolled (not the view's own follow).
    void userScrolled();

protected:
    [[nodiscard]] virtual int rowCount() const = 0;
    [[nodiscard]] virtual int measureRow(int row, int width) = 0;
    // rect: the row's box in viewport coordinates.
    virtual void paintRow(QPainter &p, int row, const QRect &rect) = 0;
    // Drawn when there is no row.
    virtual void paintEmpty(QPainter &p, const QRect &rect);

    // The rows [first, first + removed) became [first, first + inserted).
    void replaceRows(int first, int removed, int inserted);
    void invalidateRow(int row);
    void invalidateAllRows();

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct RowSlot
    {
        int height = 0;
        bool valid = false;
    };

    void ensureLayout();
    void updateScrollRange();
    void animateToBottom();

    QList<RowSlot> m_slots;
    QList<int> m_tops; // m_slots.size() + 1 entries once laid out
    int m_firstDirtyTop = 0;
    bool m_anyInvalid = true;
    int m_measuredWidth = -1;
    int m_padStart = 0;
    int m_padEnd = 0;
    int m_padBottom = 0;
    bool m_pinned = true;
    bool m_autoScrolling = false;
    bool m_scrollScheduled = false;
    bool m_settingRange = false;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace vexo
