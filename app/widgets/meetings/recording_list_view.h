#pragma once

#include "widgets/base/vexo_virtual_list.h"
#include "widgets/meetings/recording_list_rows.h"
#include "widgets/meetings/recording_pull_gesture.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vexo {

class VexoSpinner;

// The recordings master list: section labels, upload cards, meeting cards and the load-more footer
// as rows of one virtual list, so a list of thousands paints only what is visible. A new set of
// entries keeps every row it already has, measured and in place: only rows that came, went or
// draw differently are measured and painted again. Hover and press looks, a row the keyboard is
// on (Up, Down, Home, End; Enter or Space taps it or runs its button, F2 its other button), which
// is what assistive technology reads, dragging with any pointer (the mouse too: a press that moves
// past the drag distance scrolls, one that does not taps) and pull-to-refresh. Element keys ("meeting-card-" + id,
// "meeting-processing-action-" + id, "meeting-upload-row-" + id, "meeting-list-load-more-retry")
// address the drawn parts.
class RecordingListView : public VexoVirtualList
{
    Q_OBJECT

public:
    explicit RecordingListView(QWidget *parent = nullptr);
    ~RecordingListView() override;

    void setTexts(RecordingRowTexts texts);
    // Keeps the scroll offset; a shorter list only clamps it.
    void setEntries(QList<RecordingListEntry> entries);
    [[nodiscard]] const QList<RecordingListEntry> &entries() const { return m_entries; }
    // The title lines a meeting row was laid out with; none for another row or one not laid out.
    [[nodiscard]] QStringList titleLinesOf(int row) const;

    // The drawn rectangle of a key in viewport coordinates; none when the list holds no such part.
    [[nodiscard]] std::optional<QRect> keyRect(const QString &key);
    [[nodiscard]] QStringList keys();
    // Rows laid out since the list was built: new entries lay out only the rows that changed.
    [[nodiscard]] int rowsLaidOut() const { return m_rowsLaidOut; }
    // The element key of the row the keyboard is on; empty before it moved.
    [[nodiscard]] QString focusedKey();

    // Pull-to-refresh: the page ends the refresh it asked for.
    void setRefreshing(bool refreshing);
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] double pullDistance() const { return m_pull.distance(); }

signals:
    void meetingTapped(const MeetingListItem &item);
    void meetingActionTapped(const QString &meetingId);
    void uploadCancelTapped(const QString &taskId);
    void uploadRetryTapped(const QString &taskId);
    void loadMoreRetryTapped();
    // The list was pulled down past its top (wheel or drag); it shows a spinner until setRefreshing(false).
    void refreshRequested();
    // Distance from the visible end to the end of the content, after every scroll or new entries.
    void scrolled(double remaining);

protected:
    [[nodiscard]] int rowCount() const override { return int(m_entries.size()); }
    [[nodiscard]] int measureRow(int row, int width) override;
    [[nodiscard]] int estimateRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;

    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What a row's picture was drawn for besides its entry and layout (state.hoveredButton relative
    // to the row).
    struct PictureKey
    {
        QSize size;
        QRgb canvas = 0;
        qreal devicePixelRatio = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool hovered = false;
        bool pressed = false;
        bool focused = false;
        QRect hoveredButton;
        bool operator==(const PictureKey &) const = default;
    };
    // A row's layout at the width it was made for (-1: none yet); out of date once the row's entry,
    // the texts or the look changed, when it still gives the height the row stands at until shown.
    // With it the row as last drawn on the list's canvas, so a row that looks the same is copied,
    // not shaped and drawn again.
    struct RowLayout
    {
        int width = -1;
        bool current = false;
        std::variant<std::monostate, RecordingMeetingListRow::Layout, RecordingUploadListRow::Layout> parts;
        QPixmap picture;
        PictureKey pictureKey;
        quint64 pictureUse = 0;

        void markOutOfDate()
        {
            current = false;
            picture = QPixmap();
        }
    };
    enum class PartKind { meetingCard, processingAction, uploadRow, uploadRetry, uploadCancel, loadMoreRetry };
    struct Part
    {
        PartKind kind = PartKind::meetingCard;
        QRect rect; // viewport coordinates
    };

    [[nodiscard]] static int cardHeight(const RowLayout &layout);
    [[nodiscard]] static bool sameRow(const RecordingListEntry &a, const RecordingListEntry &b);
    [[nodiscard]] static QString identityOf(const RecordingListEntry &entry);
    [[nodiscard]] RecordingRowPaint painting();
    [[nodiscard]] RecordingRowState rowState(int row);
    void drawRow(QPainter &p, int row, const QRect &rect, const RecordingRowState &state);
    // Lets the pictures of the rows drawn longest ago go once they take more than a few screenfuls.
    void keepRecentPictures();
    void restyle();
    // The card of a row (without the gap below it and, for the first row, the list's top margin).
    [[nodiscard]] QRect cardOf(int row, const QRect &rowRect) const;
    [[nodiscard]] std::vector<Part> partsOf(int row);
    [[nodiscard]] std::optional<std::pair<int, Part>> partAt(const QPoint &viewportPos);
    [[nodiscard]] QString keyOf(int row, PartKind kind) const;
    void activate(int row, PartKind kind);
    // The row's button the keyboard runs: its main one, or with other its second.
    void activateRow(int row, bool other);
    [[nodiscard]] bool focusable(int row) const;
    void focusRow(int row, int step);
    void announce(int row);
    void updateRow(int row);
    void setHovered(int row);
    void placeSpinners();
    void queueScrolled();
    [[nodiscard]] bool atTop() const;
    void startRefresh();
    void paintPull(QPainter &p);

    RecordingRowTexts m_texts;
    RecordingRowStyle m_style;
    QList<RecordingListEntry> m_entries;
    std::vector<RowLayout> m_layouts;
    QHash<QString, int> m_meetingRow; // meeting id → its first row
    QHash<QString, int> m_uploadRow;  // task id → row
    int m_rowsLaidOut = 0;
    quint64 m_pictureUses = 0;
    int m_picturesMade = 0; // since the pictures were last counted
    int m_hovered = -1;
    QPoint m_pointer{-1, -1}; // where the pointer last stood over the viewport
    int m_pressedRow = -1;
    QString m_pressedKey; // the part a press landed on, until it turns into a drag
    QPoint m_pressPos;
    int m_focusRow = -1;
    bool m_focusShown = false;
    bool m_scrolledQueued = false;
    RecordingPullGesture m_pull;
    QTimer m_pullSettle; // a wheel pull that pauses springs back
    bool m_refreshing = false;
    VexoSpinner *m_refreshSpinner = nullptr;
    VexoSpinner *m_footerSpinner = nullptr;
    VexoSpinner *m_actionSpinner = nullptr;
    std::unique_ptr<VexoIconCache> m_unscopedIcons;
};

} // namespace vexo
