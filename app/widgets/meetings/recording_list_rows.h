#pragma once

#include "models/meeting_list_item.h"
#include "services/meeting/recording_upload_tasks.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPainter;

namespace vexo {

struct VexoColors;
class VexoIconCache;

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

    // A card answers a tap (the pressable look) only in selection mode or when it opens a meeting.
    [[nodiscard]] bool interactive() const { return kind == Kind::meeting && (selectionMode || opensDetail); }
    // The card shows its action button: outside selection mode, with a label.
    [[nodiscard]] bool showsAction() const { return kind == Kind::meeting && !selectionMode && !actionLabel.isEmpty(); }
    // Whether two entries draw the same (what is not drawn, a meeting's summary say, is left out).
    [[nodiscard]] bool looksSame(const RecordingListEntry &other) const;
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

// The fonts the rows are set in and their line heights.
struct RecordingRowStyle
{
    QFont title;
    QFont caption;
    QFont micro;
    int titleLine = 0;
    int captionLine = 0;

    [[nodiscard]] static RecordingRowStyle fromTypeScale();
};

// What a row draws with besides its entry.
struct RecordingRowPaint
{
    const VexoColors &colors;
    const RecordingRowStyle &style;
    const RecordingRowTexts &texts;
    VexoIconCache &icons;
    double devicePixelRatio = 1;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// How the pointer and the keyboard stand on a row.
struct RecordingRowState
{
    bool hovered = false;
    bool pressed = false;
    bool focused = false; // the keyboard's ring
    QRect hoveredButton;  // the button under the pointer, in the row's coordinates; empty for none
};

// Rows stand this far apart; the gap is the bottom of each row.
inline constexpr int kRecordingCardGap = 6;

// The small section label ("Processing", "This week", ...): the type scale's micro style in the
// tertiary text colour.
class RecordingSectionMicroLabel
{
public:
    static constexpr int kHeight = 28;
    static void paint(QPainter &p, const RecordingRowPaint &with, const QString &text, const QRect &rect);
};

// The card of one meeting: the leading mark (its recording source, or the tick box in selection
// mode), the title in at most two lines, the status line, the date and duration line, and a retry
// button for a failed processing meeting. Laid out once per width and what it shows.
class RecordingMeetingListRow
{
public:
    struct Layout
    {
        QStringList titleLines;
        QString statusLine;
        QString meta;
        int height = 0; // the card's, without the gap below it
    };

    [[nodiscard]] static Layout layOut(const RecordingListEntry &entry, const RecordingRowTexts &texts,
                                       const RecordingRowStyle &style, int width);
    // The action button inside a card.
    [[nodiscard]] static QRect actionRect(const QRect &card);
    // Where the spinner of a running action turns: just before its label in reading order.
    [[nodiscard]] static QRect busySpinnerRect(const RecordingRowPaint &with, const RecordingListEntry &entry, const QRect &card);
    static constexpr int kBusySpinner = 14;
    static void paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry, const Layout &layout,
                      const QRect &card, RecordingRowState state);
    // The status colour of a processing word.
    [[nodiscard]] static QColor statusColor(const VexoColors &colors, const QString &status);

private:
    static void paintLeadingMark(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry, const QRectF &box);
};

// The card of an audio file being imported: file name, status with its percentage and source,
// the date, and its retry and cancel buttons. Not pressable itself.
class RecordingUploadListRow
{
public:
    struct Layout
    {
        QStringList nameLines;
        int height = 0; // the card's, without the gap below it
    };

    [[nodiscard]] static Layout layOut(const RecordingListEntry &entry, const RecordingRowStyle &style, int width);
    [[nodiscard]] static bool hasActions(const RecordingUploadTask &task);
    // The buttons: retry and cancel side by side in reading order when the import failed, one
    // cancel while it runs.
    [[nodiscard]] static std::optional<QRect> retryRect(const RecordingUploadTask &task, const QRect &card,
                                                        Qt::LayoutDirection direction);
    [[nodiscard]] static std::optional<QRect> cancelRect(const RecordingUploadTask &task, const QRect &card,
                                                         Qt::LayoutDirection direction);
    static void paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry, const Layout &layout,
                      const QRect &card, RecordingRowState state);
};

// The load-more footer: a spinner while the next page loads (drawn by the list's own spinner), a
// retry button with the error after a failed load, else a blank gap.
class RecordingPaginationFooter
{
public:
    static constexpr int kHeight = 44;
    static constexpr int kSpinner = 22;
    [[nodiscard]] static bool showsRetry(const RecordingListEntry &entry) { return !entry.loadingMore && entry.loadMoreError.has_value(); }
    [[nodiscard]] static QRect retryRect(const RecordingListEntry &entry, const RecordingRowPaint &with, const QRect &rect);
    [[nodiscard]] static QRect spinnerRect(const QRect &rect);
    static void paint(QPainter &p, const RecordingRowPaint &with, const RecordingListEntry &entry, const QRect &rect,
                      RecordingRowState state);
};

} // namespace vexo
