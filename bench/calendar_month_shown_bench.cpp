#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_month_view.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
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

    explicit BenchMonthWindow(QSize size = QSize(1600, 1000))
    {
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("en"), QStringLiteral("US")));
        window.resize(size);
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

    // A reload as the page hands it over, to the frame that draws what it left to draw (a forced
    // whole repaint would hide what is spared).
    void reload(const CalendarAgenda &agenda, const QDateTime &at)
    {
        view->setState(at, agenda, {}, at, false, 1);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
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

// A month of n entries a day in a maximised 2560×1440 window; each reload brings one entry more
// on one day: the time to the next paint, and the day cells built again per reload beside it (the
// one whose day changed, never the other 41).
void BM_CalendarMonthNewEntry(benchmark::State &state)
{
    const QDateTime at(QDate(2026, 12, 1), QTime(12, 0));
    const int perDay = int(state.range(0));
    CalendarAgenda agenda = benchMonthAgenda(perDay * at.date().daysInMonth(), at.date());
    BenchMonthWindow bench(QSize(2560, 1440));
    bench.show(agenda, at);
    bench.reload(agenda, at);
    qint64 rebuilt = 0;
    int added = 0;
    for (auto _ : state) {
        CalendarSchedule schedule = agenda.scheduleList.first();
        schedule.scheduleId = QStringLiteral("new%1").arg(++added);
        schedule.startTime = QDateTime(at.date().addDays(added % at.date().daysInMonth()), QTime(20, 0));
        schedule.endTime = schedule.startTime.addSecs(1800);
        agenda.scheduleList.append(schedule);
        const QList<CalendarTapArea *> before = bench.view->cells();
        bench.reload(agenda, at);
        const QList<CalendarTapArea *> after = bench.view->cells();
        for (int i = 0; i < after.size(); ++i)
            rebuilt += i >= before.size() || before.at(i) != after.at(i);
    }
    state.counters["cells_built_per_reload"] = double(rebuilt) / double(std::max(1, added));
    state.counters["schedules"] = double(agenda.scheduleList.size());
}
BENCHMARK(BM_CalendarMonthNewEntry)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
