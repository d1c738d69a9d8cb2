#include "generated/l10n.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"

#include <benchmark/benchmark.h>

namespace {

// A text request of a loaded window: an index into the current catalogue, no hashing.
void BM_CatalogueLookup(benchmark::State &state)
{
    vexo::MessageFacility facility;
    const vexo::S s
        = vexo::S::load(facility, vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.commonCancel());
}
BENCHMARK(BM_CatalogueLookup);

void BM_CatalogueLookupWithArguments(benchmark::State &state)
{
    vexo::MessageFacility facility;
    const vexo::S s
        = vexo::S::load(facility, vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
    for (auto _ : state)
        benchmark::DoNotOptimize(s.archiveDurationHoursMinutes(1, 5));
}
BENCHMARK(BM_CatalogueLookupWithArguments);

// What each new window pays once: its facility and the load of its locale.
void BM_CatalogueLoadPerWindow(benchmark::State &state)
{
    const auto locale = vexo::InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN"));
    for (auto _ : state) {
        vexo::MessageFacility facility;
        benchmark::DoNotOptimize(vexo::S::load(facility, locale).commonCancel());
    }
}
BENCHMARK(BM_CatalogueLoadPerWindow);

} // namespace
