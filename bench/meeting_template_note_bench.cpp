#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/meeting_detail/meeting_template_note_block_list.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

using namespace vexo;

// A template note of about `bytes` of Markdown, as a long meeting's note reads: sections of a
// heading, paragraphs, a list and now and then a table.
QString benchTemplateNote(int bytes)
{
    QString note;
    for (int section = 0; note.toUtf8().size() < bytes; ++section) {
        note += QStringLiteral("## 第 %1 部分：客户需求与下一步\n\n").arg(section);
        note += QStringLiteral("客户确认了第 %1 季度的预算，**希望在月底之前**看到试点方案；Daniel 会整理报价并发给采购。\n\n")
                    .arg(section);
        note += QStringLiteral("- 王芳：准备演示环境\n- Daniel Brooks: send the revised quote by Friday\n- 下次会议：周三 10:00\n\n");
        if (section % 4 == 0)
            note += QStringLiteral("| 项目 | 负责人 | 截止 |\n|---|---|---|\n| 报价 | Daniel | 周五 |\n| 演示 | 王芳 | 周三 |\n\n");
    }
    return note;
}

// A note that is one huge block: a list of n items (kind 0) or a table of n rows (kind 1), as a
// long meeting's action log or attendance table reads.
QString benchHugeBlockNote(int kind, int n)
{
    QString note = QStringLiteral("## 全部待办\n\n");
    if (kind == 1)
        note += QStringLiteral("| # | 事项 | 负责人 | 截止 |\n|---|---|---|---|\n");
    for (int i = 0; i < n; ++i) {
        if (kind == 0)
            note += QStringLiteral("%1. 王芳跟进客户第 %1 项反馈，**周五前**回复 Daniel Brooks and confirm the pilot scope\n").arg(i + 1);
        else
            note += QStringLiteral("| %1 | 跟进客户第 %1 项反馈并确认试点范围 | Daniel Brooks | 周%2 |\n").arg(i + 1).arg(i % 5 + 1);
    }
    return note + QStringLiteral("\n会后由王芳汇总。\n");
}

// A maximised window on a 2560×1440 display, the largest the detail page is shown at.
constexpr QSize kLargestWindow(2560, 1440);

// The detail page's template-note tab holding note, built and painted in a shown window; the
// open's time per iteration (until its blocks are drawn) and the event loop's longest gap while
// it opens.
void measureTemplateNoteOpen(benchmark::State &state, const QString &markdown)
{
    QWidget window;
    window.resize(kLargestWindow);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    window.show();
    QCoreApplication::processEvents();
    MeetingTemplateNote note;
    note.noteId = 7;
    note.status = MeetingTemplateNoteStatus::succeeded;
    note.markdownContent = markdown;
    QWidget *tab = nullptr;
    // What the click on the tab does: the tab is built and shown.
    const auto build = [&] {
        tab = createMeetingTemplateNoteView({ .note = note, .canEdit = true, .onEdit = [] {} }, &window);
        column->addWidget(tab);
        tab->show();
    };
    const auto shown = [&] {
        const auto *list = tab->findChild<MeetingTemplateNoteBlockList *>();
        return !list || list->blocksShown();
    };
    const auto open = [&] {
        build();
        QCoreApplication::processEvents();
        // A long note is parsed off the UI thread: the open ends when its blocks are drawn.
        while (!shown())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        tab->repaint();
    };
    const auto close = [&] {
        delete tab;
        tab = nullptr;
        QCoreApplication::processEvents();
    };
    for (auto _ : state) {
        open();
        state.PauseTiming();
        close();
        state.ResumeTiming();
    }
    // The loop's longest gap from the click until the note stands drawn: the build is one turn,
    // the rest (the parse landing, the layout, the paints) comes in the loop's own turns, not
    // in turns spun inside the step or a forced repaint of the bench's own.
    vexo::test::EventLoopGapMeter meter;
    state.counters["longest_gap_ms"] = double(meter.measure(build, 600));
    if (!shown())
        state.SkipWithError("the note did not show within the measured time");
    close();
}

// The tab holding a note of n bytes.
void BM_MeetingDetailTemplateNote(benchmark::State &state)
{
    measureTemplateNoteOpen(state, benchTemplateNote(int(state.range(0))));
}
BENCHMARK(BM_MeetingDetailTemplateNote)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tab holding one list of n items (kind 0) or one table of n rows (kind 1).
void BM_MeetingDetailTemplateNoteHugeBlock(benchmark::State &state)
{
    measureTemplateNoteOpen(state, benchHugeBlockNote(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_MeetingDetailTemplateNoteHugeBlock)
    ->Args({0, 3000})
    ->Args({1, 3000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
