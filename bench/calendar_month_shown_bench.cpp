#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_month_view.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vexo;

// A month of a busy calendar: n schedules spread over its days, an hour each.
CalendarAgenda benchMonthAgenda(int count, const QDate &month)
{
    CalendarAgenda agenda;
    for (int i = 0; i < count; ++i) {
        CalendarSchedule schedule;
        schedule.scheduleId = QStringLiteral("s%1").arg(i);
        schedule.title = QStringLiteral("Review %1 with the product team").arg(i);
        schedule.type = 1;
        const QDate day = month.addDays(i % month.daysInMonth());
        schedule.startTime = QDateTime(day, QTime(8 + i % 10, 0));
        schedule.endTime = schedule.startTime.addSecs(3600);
        agenda.scheduleList.append(schedule);
    }
    return agenda;
}

// The month view filling a shown window at a large desktop size.
struct BenchMonthWindow
{
    MessageFacility messages;
    QWidget window;
    MonthCalendarView *view = nullptr;

    BenchMonthWindow()
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
        window.resize(1600, 1000);
        new WindowTextsScope(&window, messages);
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MonthCalendarView({}, &window);
        layout->addWidget(view);
        window.show();
        QCoreApplication::processEvents();
    }

    void show(const CalendarAgenda &agenda, const QDateTime &at)
    {
        view->setState(at, agenda, {}, at, false, 1);
        QCoreApplication::processEvents();
        window.repaint();
    }
};

// A month of n schedules handed to the shown view again, as each reload of the page does, to the
// next paint.
void BM_CalendarMonthShown(benchmark::State &state)
{
    const QDateTime at(QDate(2026, 12, 1), QTime(12, 0));
    const CalendarAgenda agenda = benchMonthAgenda(int(state.range(0)), at.date());
    BenchMonthWindow bench;
    bench.show(agenda, at);
    for (auto _ : state)
        bench.show(agenda, at);
    state.counters["schedules"] = double(state.range(0));
}
BENCHMARK(BM_CalendarMonthShown)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
