#pragma once

#include "services/recording/meeting_record_phase.h"
#include "services/recording/meeting_transcript_timeline_store.h"
#include "widgets/base/vexo_virtual_list.h"
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"
#include "widgets/record/meeting_record_transcript_placeholder.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

namespace vexo {

// The live transcript: one painted row per sentence, notice rows between them, and the phase's
// placeholder while there is neither. Text of a settled sentence can be selected with the mouse or
// the keyboard (one sentence at a time); every selection change is reported with the toolbar's
// anchor in window coordinates. A sentence still streaming is drawn but cannot be selected.
class MeetingTranscriptListView : public VexoVirtualList
{
    Q_OBJECT

public:
    explicit MeetingTranscriptListView(QWidget *parent = nullptr);
    ~MeetingTranscriptListView() override;

    // Only rows that differ from the shown ones are measured again.
    void setRows(QList<TranscriptRow> rows, std::optional<QString> currentTurnId);
    // The rows from firstRow on become these; the ones before it stay as they are, measured.
    void replaceRowsFrom(int firstRow, QList<TranscriptRow> rows, std::optional<QString> currentTurnId);
    // The sentence drawn as the one being spoken; none for none.
    void setCurrentTurn(std::optional<QString> currentTurnId);
    [[nodiscard]] const QList<TranscriptRow> &rows() const { return m_rows; }
    void setPlaceholder(MeetingRecordPhase phase, QString statusText);
    [[nodiscard]] MeetingRecordPhase placeholderPhase() const { return m_phase; }
    // The text the placeholder shows for the current phase (title for idle).
    [[nodiscard]] QString placeholderText() const;

    // Reports carry this generation; a report built under an older one is stale for the page.
    void setSelectionGeneration(int generation) { m_generation = generation; }
    void setOnSelectionChanged(std::function<void(const DesktopTranscriptSelectionChange &)> callback);
    // A tap outside the selected sentence.
    void setOnClearSelection(std::function<void()> callback);
    // The page dropped this sentence's selection (a selection elsewhere, a clear).
    void dropSelection(const QString &segmentId);
    // Selects [start, end) of a settled sentence's text as a pointer drag ending there would.
    void selectSpan(const QString &segmentId, int start, int end);
    [[nodiscard]] std::optional<QString> selectedSegmentId() const;
    // The sentence's row box in viewport coordinates; none when it is not a row.
    [[nodiscard]] std::optional<QRect> segmentRect(const QString &segmentId);
    // Where a text position of a sentence is drawn, in viewport coordinates.
    using VexoVirtualList::textPoint;
    [[nodiscard]] std::optional<QPoint> textPoint(const QString &segmentId, int position);

protected:
    [[nodiscard]] int rowCount() const override { return int(m_rows.size()); }
    [[nodiscard]] int measureRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    void paintEmpty(QPainter &p, const QRect &rect) override;
    [[nodiscard]] QString rowKey(int row) const override;
    [[nodiscard]] int rowOfKey(const QString &key) const override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] int selectableOffsetAt(int row, int lane, QPointF point) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] std::optional<QPointF> selectableCaretPoint(int row, int lane, int offset) override;
    void selectionSettled() override;
    void pressedOutsideSelection() override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void restyle();
    // After the rows changed: the selection, the speaker dots and the spinner follow them.
    void rowsChanged();
    [[nodiscard]] std::shared_ptr<MeetingTranscriptLineLayout> lineLayout(int row);
    [[nodiscard]] int rowOfSegment(const QString &segmentId) const;
    [[nodiscard]] const MeetingSegment *segmentAt(int row) const;
    void report();
    void reportCleared(const QString &segmentId);
    // Drops the selection here and tells the page.
    void dropOwnSelection();
    // Re-anchors the shown selection after scrolling or layout; clears it when it left the view.
    void reanchor();
    struct SelectionAnchor
    {
        QPointF point; // the end of the selection's last line, window coordinates
        double top = 0; // window y of the selection's first line
        bool endIsClear = true; // the selection ends its sentence on one line
    };
    [[nodiscard]] std::optional<SelectionAnchor> anchorOf(bool requireVisible);
    void tickDots();
    // The speaker's round picture once the window's image cache has it; asks for it the first time.
    [[nodiscard]] const QPixmap *speakerPicture(const MeetingSegment &segment);
    // Repaints the avatars of the shown rows whose speaker has this picture.
    void repaintSpeaker(const QString &url);

    QList<TranscriptRow> m_rows;
    QHash<QString, int> m_rowBySegment;
    std::optional<QString> m_currentTurnId;
    MeetingRecordPhase m_phase = MeetingRecordPhase::idle;
    QString m_statusText;
    MeetingRecordTranscriptPlaceholderTexts m_placeholderTexts;
    std::unique_ptr<MeetingTranscriptLinePainter> m_painter;
    QCache<QString, std::shared_ptr<MeetingTranscriptLineLayout>> m_layouts;
    QFont m_noticeFont;
    double m_noticeLineHeight = 16;
    QString m_reportedFullText; // the sentence when its selection was last reported
    int m_generation = 0;
    std::function<void(const DesktopTranscriptSelectionChange &)> m_onSelectionChanged;
    std::function<void()> m_onClearSelection;
    QTimer m_dotsTimer;
    QTimer m_spinnerTimer;
    qint64 m_animationStartMs = 0;
    QList<QRect> m_dotRects;
    // One load per picture address, whatever number of lines show it.
    QSet<QString> m_requestedPictures;
    QHash<QString, QImage> m_pictures;
    QHash<QString, QPixmap> m_roundPictures; // at the painter's avatar size and the screen's ratio
};

} // namespace vexo
