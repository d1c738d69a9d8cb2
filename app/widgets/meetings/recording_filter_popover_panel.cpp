/*
 * Builds the filter menu as one column, a heading above a row for each filter, and reports the row
 * that is picked. Everything is created in the constructor, where the current filter decides which
 * row is ticked. A picked row calls choose(), which emits the signal and then runs the close
 * callback.
 */
#include "widgets/meetings/recording_filter_popover_panel.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_popover_item.h"
#include "widgets/base/window_texts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The transcribed filter takes the text named meetingFilterAll, while allRecordings has its own. A
// value outside the enum gives an empty label.
QString recordingFilterLabel(const S &s, RecordingListFilter filter)
{
    switch (filter) {
    case RecordingListFilter::allRecordings:
        return s.meetingFilterAllRecordings();
    case RecordingListFilter::transcribed:
        return s.meetingFilterAll();
    case RecordingListFilter::processing:
        return s.meetingFilterProcessingPlain();
    case RecordingListFilter::meeting:
        return s.meetingFilterMeeting();
    case RecordingListFilter::device:
        return s.meetingFilterDevice();
    }
    return {};
}

// A menu row with its tick column; the chosen filter also keeps the accent's soft fill.
class RecordingFilterOption : public VexoPopoverItem
{
public:
    using VexoPopoverItem::VexoPopoverItem;

    [[nodiscard]] VexoColor backgroundColor() const override
    {
        // An unset selected flag counts as not chosen, and the base class then picks the fill.
        return action().selected.value_or(false) ? vexo(this).actionAccentSoft : VexoPopoverItem::backgroundColor();
    }
};

} // namespace

RecordingFilterPopoverPanel::RecordingFilterPopoverPanel(RecordingListFilter selected, std::function<void()> close,
                                                         QWidget *parent)
    : QWidget(parent), m_close(std::move(close))
{
    setObjectName(QStringLiteral("meeting-filter-menu"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    const S s = windowTexts(parent);
    auto *heading = new QLabel(s.meetingFilterGeneralTitle(), this);
    heading->setContentsMargins(8, 4, 8, 4);
    column->addWidget(heading);
    // The order here is the order on screen. A new filter needs an entry in this list and a case
    // in recordingFilterLabel().
    for (const RecordingListFilter filter : {RecordingListFilter::allRecordings, RecordingListFilter::transcribed,
                                             RecordingListFilter::processing, RecordingListFilter::meeting,
                                             RecordingListFilter::device}) {
        // The filter is captured by value because the loop variable is gone when the row is
        // clicked.
        auto *option = new RecordingFilterOption({.label = recordingFilterLabel(s, filter), .selected = filter == selected},
                                                 [this, filter] { choose(filter); }, this);
        option->setObjectName(QStringLiteral("meeting-filter-") + recordingListFilterName(filter));
        column->addWidget(option);
    }
    VexoThemeScope::follow(this, [this, heading] {
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, vexo(this).textTertiary.toQColor());
        heading->setPalette(palette);
        update();
    });
}

void RecordingFilterPopoverPanel::choose(RecordingListFilter filter)
{
    // Listeners connected directly hear the choice before the menu starts to close. An empty
    // callback is skipped.
    emit selected(filter);
    if (m_close)
        m_close();
}

void RecordingFilterPopoverPanel::paintEvent(QPaintEvent *)
{
    paintVexoPopoverSurface(this);
}

} // namespace vexo
