/*
 * Times the minutes editor's conversion between markdown and its document form, one direction per
 * run. Both directions work from the same generated text: import parses it on each pass, while
 * export writes out a document that was parsed from it before the timing starts.
 */
#include "services/minutes/meeting_minutes_editor_bridge.h"

#include <benchmark/benchmark.h>

namespace {

// A long meeting's minutes: 2,000 lines of topics, points, paragraphs, lists and 20 tables.
QString longMinutes()
{
    QStringList lines;
    int table = 0;
    // The length is tested only before a pass, so the last one runs past 2,000: 148 passes and 19
    // tables of 12 lines each make 2,004.
    for (int i = 0; lines.size() < 2000; ++i) {
        const int n = int(lines.size());
        lines << QStringLiteral("## 议题 %1").arg(n) << QString() << QStringLiteral("### 要点 %1").arg(n)
              << QStringLiteral("本周我们确认了**上线时间**，并把 _风险_ 与 `接口` 变更同步给各方。")
              << QStringLiteral("第二行说明 [链接](https://x.test/%1) 与 <u>重点</u>。").arg(n) << QString()
              << QStringLiteral("- 事项一") << QStringLiteral("  - 子事项") << QStringLiteral("1. 步骤一")
              << QStringLiteral("2. 步骤二") << QStringLiteral("- [ ] 待办") << QString();
        if (table < 20 && i % 8 == 0) {
            lines << QStringLiteral("<!-- vexo-table:header-column -->") << QStringLiteral("| 负责人 | 事项 | 时间 |")
                  << QStringLiteral("| --- | --- | --- |");
            for (int r = 0; r < 8; ++r)
                lines << QStringLiteral("| 王%1 | 完成<br>评审 \\| 复核 | 周%2 |").arg(r).arg(r % 5 + 1);
            lines << QString();
            ++table;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void BM_MinutesRoundTrip(benchmark::State &state)
{
    const QString markdown = longMinutes();
    const vexo::MinutesDocument document = vexo::MeetingMinutesEditorBridge::documentFromMarkdown(markdown);
    const bool import = state.range(0) == 0;
    for (auto _ : state) {
        if (import)
            benchmark::DoNotOptimize(vexo::MeetingMinutesEditorBridge::documentFromMarkdown(markdown));
        else
            benchmark::DoNotOptimize(vexo::MeetingMinutesEditorBridge::markdownFromDocument(document));
    }
    state.SetLabel(import ? "import" : "export");
    // QString counts UTF-16 units of two bytes, so 1,000 units count as 2,000 bytes. Export is
    // rated by the same markdown size.
    state.SetBytesProcessed(qint64(state.iterations()) * markdown.size() * 2);
}
BENCHMARK(BM_MinutesRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
