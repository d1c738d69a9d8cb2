/*
 * Builds the meeting preparation section from its options in one pass of the constructor. With
 * nothing to show it hides itself and stops; otherwise a heading is followed by one of two bodies:
 * the checklist when the brief has items, or the summary card. The summary card stacks the
 * preparing notice, the summary and, through deepPrepSection(), the deep preparation or a loading
 * bar in its place. The helpers read m_options, which therefore has to be set before they run, and
 * nothing is refreshed afterwards.
 */
#include "widgets/calendar/schedule_meeting_brief_card.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/schedule_text_card.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A thin bar saying that something loads: the tone on its soft tint.
class ScheduleLoadingBar : public QWidget
{
public:
    ScheduleLoadingBar(int height, bool warning, QWidget *parent) : QWidget(parent), m_warning(warning)
    {
        setObjectName(QStringLiteral("calendar-schedule-loading-bar"));
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VexoColors &c = vexo(this);
        QPainter painter(this);
        painter.fillRect(rect(), (m_warning ? c.statusWarningSoft : c.actionAccentSoft).toQColor());
        // A still picture, not an animation: the left third is filled in the strong tone. At a
        // width of 300 that is 100 px, and the integer division rounds down.
        painter.fillRect(QRect(0, 0, width() / 3, height()), (m_warning ? c.statusWarning : c.actionAccent).toQColor());
    }

private:
    bool m_warning;
};

VexoText *briefBodyText(const QString &text, QWidget *parent, VexoTextTone tone = VexoTextTone::primary,
                        std::optional<double> lineHeight = std::nullopt)
{
    auto *label = new VexoText(text, {.variant = VexoTextVariant::body, .tone = tone, .lineHeight = lineHeight}, parent);
    label->setWordWrap(true);
    return label;
}

// A brief in status 1 counts even with no summary or items, because the summary card then has its
// preparing notice to show. No brief at all gives false.
bool briefHasContent(const std::optional<CalendarMeetingBrief> &brief)
{
    return brief && (!brief->summary.isEmpty() || !brief->items.isEmpty() || brief->meetingBriefStatus == 1);
}

} // namespace

ScheduleMeetingBriefCard::ScheduleMeetingBriefCard(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("calendar-schedule-meeting-brief"));
    auto *column = new QVBoxLayout(this); // owned by this
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool deep = m_options.focusDeep && m_options.focusDeep->hasContent();
    // Loading alone is enough to show the card, as the loading bar needs a place. The explicit
    // hide() also keeps the card hidden when its parent is shown later, and m_empty lets the owner
    // ask through rendersNothing().
    if (!briefHasContent(m_options.brief) && !deep && !m_options.loading) {
        m_empty = true;
        hide();
        return;
    }
    const S s = windowTexts(parent ? parent : this);
    column->addWidget(new VexoSectionLabel(s.calendarPrepTitle(), 24, 8, this));
    // A checklist takes the whole body: the early return means that summary, preparing notice and
    // deep preparation are not built beside it.
    if (m_options.brief && !m_options.brief->items.isEmpty()) {
        auto *list = new VexoSurface({.radius = 12}, this);
        auto *rows = new QWidget(list);
        auto *rowColumn = new QVBoxLayout(rows); // owned by rows
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(rounded(vexoSpace(this).stackRelated()));
        for (const CalendarMeetingBriefItem &item : m_options.brief->items) {
            auto *row = briefBodyText((item.completed ? QStringLiteral("☑ ") : QStringLiteral("☐ ")) + item.text, rows,
                                 item.completed ? VexoTextTone::secondary : VexoTextTone::primary);
            row->setObjectName(QStringLiteral("calendar-schedule-brief-item"));
            rowColumn->addWidget(row);
        }
        list->setChild(rows);
        column->addWidget(list);
        return;
    }
    column->addWidget(scheduleBriefSummaryCard(this));
}

QWidget *ScheduleMeetingBriefCard::scheduleBriefSummaryCard(QWidget *parent)
{
    const S s = windowTexts(parent);
    const int inset = rounded(vexoSpace(parent).insetControl());
    auto *surface = new VexoSurface({.padding = QMargins(inset, inset, inset, inset), .radius = 12}, parent);
    auto *content = new QWidget(surface);
    auto *column = new QVBoxLayout(content); // owned by content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a brief the status is 0, so a card with deep preparation alone shows no preparing
    // notice.
    const qint64 status = m_options.brief ? m_options.brief->meetingBriefStatus : 0;
    if (status == 1) {
        column->addWidget(new ScheduleLoadingBar(3, true, content));
        column->addSpacing(8);
        column->addWidget(briefBodyText(s.calendarPrepPreparingMessage(), content, VexoTextTone::secondary));
    }
    const bool summary = m_options.brief && !m_options.brief->summary.isEmpty();
    if (summary)
        column->addWidget(briefBodyText(m_options.brief->summary, content, VexoTextTone::primary, kScheduleTextLineHeight));
    // The loading bar stands in while there is no deep content yet. Once there is, loading shows
    // on the reload button instead, provided onReload is set.
    if (m_options.focusDeep && m_options.focusDeep->hasContent()) {
        if (summary)
            column->addSpacing(12);
        column->addWidget(deepPrepSection(content));
    } else if (m_options.loading) {
        column->addSpacing(8);
        column->addWidget(new ScheduleLoadingBar(2, false, content));
    }
    surface->setChild(content);
    return surface;
}

// Call with focusDeep set; scheduleBriefSummaryCard() tests this first. Heading and reload button
// share the first line, then come summary, agenda and risks, with empty parts left out along with
// their gaps.
QWidget *ScheduleMeetingBriefCard::deepPrepSection(QWidget *parent)
{
    const S s = windowTexts(parent);
    const CalendarFocusDeep &deep = *m_options.focusDeep;
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section); // owned by section
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout(); // owned by column
    head->addWidget(new VexoText(s.calendarDeepPrepTitle(),
                                 {.variant = VexoTextVariant::label, .weight = VexoTextWeight::semibold}, section),
                    1);
    if (m_options.onReload) {
        // While loading, the button stays visible but is disabled and carries no handler, so a
        // reload cannot be started twice from here.
        auto *reload = new VexoButton(m_options.loading ? s.calendarStatusInProgress() : s.calendarDeepPrepLoad(),
                                      m_options.loading ? std::function<void()>() : m_options.onReload,
                                      {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, section);
        reload->setObjectName(QStringLiteral("calendar-schedule-deep-reload"));
        reload->setEnabled(!m_options.loading);
        head->addWidget(reload);
    }
    column->addLayout(head);
    if (!deep.summary.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(briefBodyText(deep.summary, section, VexoTextTone::primary, kScheduleTextLineHeight));
    }
    for (const QString &entry : deep.agendaList) {
        column->addSpacing(8);
        column->addWidget(briefBodyText(QStringLiteral("· ") + entry, section));
    }
    if (!deep.riskActionList.isEmpty()) {
        column->addSpacing(8);
        column->addWidget(new VexoText(s.calendarRiskActions(),
                                       {.variant = VexoTextVariant::label, .tone = VexoTextTone::secondary}, section));
        for (const CalendarFocusDeepRisk &risk : deep.riskActionList) {
            column->addSpacing(8);
            // "Late venue" with the action "Call the hotel" reads "Late venue — Call the hotel";
            // with no action the title stands without a dash.
            auto *line = briefBodyText(risk.action.isEmpty() ? risk.title : risk.title + QStringLiteral(" — ") + risk.action,
                                  section);
            line->setObjectName(QStringLiteral("calendar-schedule-deep-risk"));
            column->addWidget(line);
        }
    }
    return section;
}

} // namespace vexo
