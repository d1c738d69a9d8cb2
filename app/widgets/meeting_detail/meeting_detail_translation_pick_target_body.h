#pragma once

#include "models/meeting_translation_turn_item.h"
#include "services/meeting/meeting_translation_target.h"
#include "widgets/meeting_detail/meeting_painted_row_list.h"

#include <QAbstractButton>
#include <QFont>
#include <QStaticText>

#include <functional>
#include <optional>

class QTextLayout;

namespace vexo {

// The source transcript beside the translation languages to choose from, shown until a target
// language is known: the recognised transcript (with the detected language when there is one) at
// the start, five parts of the width, the ten languages after it, four parts. The detected source
// language is listed but cannot be chosen; no language is drawn as chosen.
class MeetingDetailTranslationPickTargetBody : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QList<MeetingTranslationTurnItem> items; // a fixed copy of the controller's
        std::function<void(MeetingTranslationTarget)> onSelectTarget;
        std::optional<MeetingTranslationTarget> detectedSource;
    };

    explicit MeetingDetailTranslationPickTargetBody(Inputs inputs, QWidget *parent = nullptr);

    // The language rows in the order they are listed.
    [[nodiscard]] const QList<class MeetingTranslationTargetPickRow *> &targetRows() const { return m_rows; }

private:
    Inputs m_inputs;
    QList<MeetingTranslationTargetPickRow *> m_rows;
};

// One language to choose: an empty circle and the label, the whole row faint when it cannot be
// chosen and lighter while pressed or hovered. Its label is what assistive technology reads.
class MeetingTranslationTargetPickRow : public QAbstractButton
{
    Q_OBJECT

public:
    MeetingTranslationTargetPickRow(const QString &label, std::function<void()> onTap, bool disabled, QWidget *parent = nullptr);

    [[nodiscard]] bool isDisabledChoice() const { return m_disabled; }
    // The opacity the row is drawn at now.
    [[nodiscard]] double drawnOpacity() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_disabled = false;
    bool m_hovered = false;
};

// The recognised transcript of the pick body: each turn's speaker over its text with a line
// below, painted rows measured once per width, so a long meeting opens as fast as a short one. A
// selection running over a turn takes its speaker along.
class MeetingTranslationSourceList : public MeetingPaintedRowList
{
    Q_OBJECT

public:
    explicit MeetingTranslationSourceList(QList<MeetingTranslationTurnItem> items, QWidget *parent = nullptr);
    ~MeetingTranslationSourceList() override;

    [[nodiscard]] const QList<MeetingTranslationTurnItem> &items() const { return m_items; }

protected:
    [[nodiscard]] int rowCount() const override { return int(m_items.size()); }
    [[nodiscard]] std::unique_ptr<MeetingPaintedRow> layRowOut(int row, int width) override;
    [[nodiscard]] int estimateUnlaid(int row, int width) override;
    [[nodiscard]] std::pair<const QTextLayout *, QPointF> laneLayout(int row, int lane) override;
    void styleTaken() override;
    [[nodiscard]] QString rowAccessibleName(int row) override;
    void activateRow(int, bool) override {}
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    [[nodiscard]] int selectableLaneAt(int row, QPointF point) override;
    [[nodiscard]] int selectableLength(int row, int lane) override;
    [[nodiscard]] QString selectableText(int row, int lane, VexoTextSpan span) override;
    [[nodiscard]] QString selectableHeading(int row, int lane) override;

private:
    struct RowLayout : MeetingPaintedRow
    {
        QPointF speakerOrigin;
        QPointF sourceOrigin;
        std::shared_ptr<QTextLayout> speaker;
        std::shared_ptr<QTextLayout> source;
    };

    [[nodiscard]] RowLayout *layoutOf(int row) { return paintedRowAs<RowLayout>(row); }

    QList<MeetingTranslationTurnItem> m_items;
    QFont m_speakerFont;
    double m_stack = 8;
    double m_tight = 4;
};

} // namespace vexo
