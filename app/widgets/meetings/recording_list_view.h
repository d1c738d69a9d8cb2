#pragma once

#include "models/meeting_list_item.h"
#include "services/meeting/recording_upload_tasks.h"
#include "widgets/meetings/recording_pull_gesture.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace vexo {

class VexoSpinner;

// One line of the recordings master list, as the page hands it over.
struct RecordingListEntry
{
    enum class Kind { label, upload, meeting, footer };
    Kind kind = Kind::meeting;
    QString label;                  // section label text
    MeetingListItem item;           // meeting rows
    QString dateText;               // the row's date-time (meetings, uploads)
    bool active = false;
    bool selectionMode = false;
    bool checked = false;
    bool opensDetail = false;
    QString actionLabel;            // empty: no action button
    bool actionBusy = false;
    RecordingUploadTask task;       // upload rows
    bool loadingMore = false;       // footer
    std::optional<QString> loadMoreError;
};

// The texts the painted rows need, read from the window's catalogue by the page.
struct RecordingRowTexts
{
    QString untitled;
    QString uploading;
    QString uploadFailed;
    QString uploadSource;
    QString retry;
    QString cancel;
    std::function<QString(const QString &)> loadMoreFailed;
    std::function<QString(const QString &)> statusLine; // empty for no line
};

// The recordings master list: section labels, upload cards, meeting cards and the load-more footer,
// painted in one viewport so a list of thousands redraws only what is visible. Each card's geometry is
// kept per meeting and measured again only when what it shows changes. Element keys ("meeting-card-"
// + id, "meeting-processing-action-" + id, "meeting-upload-row-" + id, "meeting-list-load-more-retry")
// address the drawn parts.
class RecordingListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit RecordingListView(QWidget *parent = nullptr);

    void setTexts(RecordingRowTexts texts);
    // Keeps the scroll offset; a shorter list only clamps it.
    void setEntries(QList<RecordingListEntry> entries);
    [[nodiscard]] const QList<RecordingListEntry> &entries() const { return m_entries; }
    [[nodiscard]] int contentHeight() const { return m_contentHeight; }

    // The drawn rectangle of a key in viewport coordinates; none when the list holds no such part.
    [[nodiscard]] std::optional<QRect> keyRect(const QString &key) const;
    [[nodiscard]] QStringList keys() const;
    // The title lines a meeting card draws at the current width, the last cut with an ellipsis when
    // the title runs on; none for other entries.
    [[nodiscard]] QStringList titleLinesOf(int entry) const;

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
    // Distance from the visible end to the end of the content, after every scroll or layout.
    void scrolled(double remaining);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What a meeting card was measured from, so an unchanged card is not measured again.
    struct LayoutInputs
    {
        QString title;
        QString status;
        QString dateText;
        qint64 totalDuration = 0;
        bool action = false;
        int width = 0;
        [[nodiscard]] bool operator==(const LayoutInputs &) const = default;
    };
    struct Layout
    {
        int height = 0;
        QStringList titleLines;
        QString statusLine;
        QString meta;
        LayoutInputs inputs;
    };
    enum class PartKind { meetingCard, processingAction, uploadRow, uploadRetry, uploadCancel, loadMoreRetry };
    // A tappable part; its element key is spelled only when asked for, so a relayout builds no texts.
    struct Part
    {
        PartKind kind = PartKind::meetingCard;
        QRect rect; // content coordinates
        int entry = -1;
    };

    void relayout();
    [[nodiscard]] int measure(const RecordingListEntry &entry, int index);
    [[nodiscard]] LayoutInputs inputsOf(const RecordingListEntry &entry, int width) const;
    [[nodiscard]] QString keyOf(const Part &part) const;
    void paintMeeting(QPainter &p, const RecordingListEntry &entry, const Layout &layout, const QRect &rect, bool hovered);
    void paintUpload(QPainter &p, const RecordingListEntry &entry, const QRect &rect);
    void paintFooter(QPainter &p, const RecordingListEntry &entry, const QRect &rect);
    [[nodiscard]] int entryAt(int contentY) const;
    [[nodiscard]] std::optional<Part> partAt(const QPoint &viewportPos) const;
    void activate(const Part &part);
    void emitScrolled();
    [[nodiscard]] bool atTop() const;
    void startRefresh();
    void paintPull(QPainter &p);

    RecordingRowTexts m_texts;
    QList<RecordingListEntry> m_entries;
    QList<int> m_tops;
    QHash<QString, Layout> m_layouts; // by meeting id or task id
    QList<Layout> m_entryLayouts;
    QList<Part> m_parts;
    int m_contentHeight = 0;
    int m_hovered = -1;
    QString m_pressedKey; // the part a press landed on, until it turns into a drag
    QPoint m_pressPos;
    RecordingPullGesture m_pull;
    QTimer m_pullSettle; // a wheel pull that pauses springs back
    bool m_refreshing = false;
    VexoSpinner *m_refreshSpinner = nullptr;
};

} // namespace vexo
