#pragma once

#include "models/calendar_entry_draft.h"
#include "models/calendar_models.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The meeting preparation: the brief's checklist, or its summary with a "preparing" notice and
// the deep preparation (target, agenda, risks). Shows nothing when there is nothing to show.
class ScheduleMeetingBriefCard : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<CalendarMeetingBrief> brief;
        std::optional<CalendarFocusDeep> focusDeep;
        bool loading = false;
        std::function<void()> onReload; // none: no reload button
    };

    explicit ScheduleMeetingBriefCard(Options options, QWidget *parent = nullptr);

    [[nodiscard]] bool rendersNothing() const { return m_empty; }

private:
    QWidget *scheduleBriefSummaryCard(QWidget *parent);
    QWidget *deepPrepSection(QWidget *parent);

    Options m_options;
    bool m_empty = false;
};

} // namespace vexo
