#pragma once

#include "models/meeting_translation_turn_item.h"
#include "services/meeting/meeting_translation_target.h"
#include "services/recording/meeting_record_phase.h"
#include "widgets/base/vexo_virtual_list.h"
#include "widgets/record/meeting_record_transcript_placeholder.h"
#include "widgets/record/meeting_transcript_line_painter.h"

#include <QHash>
#include <QMap>

#include <optional>

namespace vexo {

class S;

// How the live translation column shows its rows.
struct MeetingLiveTranslationState
{
    MeetingTranslationTarget target = MeetingTranslationTarget::enUS;
    bool enabled = false;
    std::optional<QString> currentTurnId;
    QString footerText;
    MeetingRecordPhase phase = MeetingRecordPhase::idle;
    QString statusText;
};

// What the live translation column shows.
struct MeetingLiveTranslationInputs : MeetingLiveTranslationState
{
    QList<MeetingSegment> segments; // the translation tab's visible segments
    QHash<QString, MeetingTranslationTurnItem> items; // by segment id
};

// What changed in the column's inputs since the last update.
struct MeetingLiveTranslationUpdate : MeetingLiveTranslationState
{
    // The rows from this one on are `rows`; none: the rows stay.
    std::optional<int> firstRow;
    QList<MeetingSegment> rows;
    // Every translation, when `allItems`; else the translations of these segments (none: gone).
    bool allItems = false;
    QHash<QString, MeetingTranslationTurnItem> items;
    QHash<QString, std::optional<MeetingTranslationTurnItem>> changedItems;
};

// The translation tab's main column: each sentence with its speaker beside its translation (5 : 4),
// the footer notice last, the transcript placeholder while no sentence is visible. Painted rows,
// measured only when their sentence or translation changes. A drag selects through the rows in
// the side where it began: settled sentences, or translations.
class MeetingLiveTranslationColumn : public VexoVirtualList
{
    Q_OBJECT

public:
    explicit MeetingLiveTranslationColumn(QWidget *parent = nullptr);
    ~MeetingLiveTranslationColumn() override;

    // Rows keep their heights; only this many of the most recently used keep their laid-out texts (twice
    // as many before the older ones go), so a meeting of hours does not hold every row's layout.
    static constexpr int kLaidOutRows = 64;

    void setInputs(MeetingLiveTranslationInputs inputs);
    // Only what changed: a long meeting's rows are neither copied nor compared again.
    void update(MeetingLiveTranslationUpdate update);
    [[nodiscard]] const MeetingLiveTranslationInputs &inputs() const { return m_inputs; }
    [[nodiscard]] int laidOutRowCount() const { return int(m_rowLayouts.size()); }

    // The item map: later items for the same segment replace earlier ones; items without a segment id are skipped.
    [[nodiscard]] static QHash<QString, MeetingTranslationTurnItem> itemMap(const QList<MeetingTranslationTurnItem> &items);
    [[nodiscard]] static QString segmentSourceText(const MeetingSegment &segment);
    [[nodiscard]] static bool isFailedTranslation(const MeetingSegment &segment, const QHash<QString, MeetingTranslationTurnItem> &items);
    [[nodiscard]] static bool isPlaceholderTranslation(const MeetingSegment &segment,
                                                       const QHash<QString, MeetingTranslationTurnItem> &items);
    [[nodiscard]] static QString translationDisplayText(const S &s, const MeetingSegment &segment,
                                                        const QHash<QString, MeetingTranslationTurnItem> &items, bool enabled);
    [[nodiscard]] static QString translationLabelForSegment(const S &s, const MeetingSegment &segment,
                                                            const QHash<QString, MeetingTranslationTurnItem> &items, bool enabled,
                                                            MeetingTranslationTarget target);

    // The selectable texts of a row.
    static constexpr int kSourceLane = 0;
    static constexpr int kTranslationLane = 1;

protected:
    [[nodiscard]] int rowCount() const override;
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
    void changeEvent(QEvent *event) override;

private:
    struct RowLayout
    {
        MeetingTranscriptLineLayout source;
        std::shared_ptr<QTextLayout> translation;
        QString label;
        QColor color;
        double sourceWidth = 0;
        // Where each side starts in the row: the source at the start, the translation at the end,
        // so both swap sides in right-to-left text.
        double sourceX = 0;
        double translationX = 0;
        double translationWidth = 0;
        double height = 0;
        quint64 used = 0;
    };

    void restyle();
    [[nodiscard]] RowLayout layoutRow(int row, int width) const;
    // The row's layout at the current width; a footer row has none.
    [[nodiscard]] const RowLayout *laidOutRow(int row);
    // Keeps the row's layout as the most recently used, letting the least recently used others go.
    const RowLayout *keepLayout(int row, RowLayout layout);
    // A lane's laid-out text and its origin in the row; none when the row has no such text.
    [[nodiscard]] std::optional<std::pair<const QTextLayout *, QPointF>> laneText(int row, int lane);
    [[nodiscard]] bool hasFooter() const { return !m_inputs.footerText.trimmed().isEmpty(); }

    MeetingLiveTranslationInputs m_inputs;
    std::unique_ptr<MeetingTranscriptLinePainter> m_painter;
    MeetingRecordTranscriptPlaceholderTexts m_placeholderTexts;
    QMap<int, RowLayout> m_rowLayouts;
    quint64 m_layoutUses = 0;
    QHash<QString, int> m_rowBySegment;
    QFont m_labelFont;
    QFont m_footerFont;
    double m_gap = 32;
};

} // namespace vexo
