#include "tests/support/event_loop_gap_meter.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"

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

// The detail page's template-note tab holding a note of n bytes, built and painted in a shown window.
void BM_MeetingDetailTemplateNote(benchmark::State &state)
{
    QWidget window;
    window.resize(1280, 860);
    auto *column = new QVBoxLayout(&window);
    new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    window.show();
    QCoreApplication::processEvents();
    MeetingTemplateNote note;
    note.noteId = 7;
    note.status = MeetingTemplateNoteStatus::succeeded;
    note.markdownContent = benchTemplateNote(int(state.range(0)));
    QWidget *tab = nullptr;
    const auto open = [&] {
        tab = createMeetingTemplateNoteView({ .note = note, .canEdit = true, .onEdit = [] {} }, &window);
        column->addWidget(tab);
        tab->show();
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
    vexo::test::EventLoopGapMeter meter;
    state.counters["longest_gap_ms"] = double(meter.measure(open, 300));
    close();
}
BENCHMARK(BM_MeetingDetailTemplateNote)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
