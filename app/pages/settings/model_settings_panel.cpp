/*
 * Shows which model serves each scenario, lets the user pick another, and lists the billing plans.
 * Two providers feed it, the model settings and the subscription status, and a change in either
 * runs render, which shows a loading, an error or a full body. Tapping a scenario opens a sheet of
 * its options; pick sends a choice to the settings notifier, and the new state comes back through
 * that same change signal. Options and plans above the user's plan lead to openUpgrade instead.
 */
#include "pages/settings/model_settings_panel.h"

#include "app/app_context.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/billing_providers.h"
#include "providers/provider_container.h"
#include "services/billing/billing_texts.h"
#include "services/billing/plan_cta.h"
#include "services/settings/model_settings_notifier.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QCborValue>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// Made without a parent and handed at once to a row's setAccessory. Each row needs its own, as a
// widget can sit in one place only.
VexoBadge *upgradeChip(const S &s)
{
    auto *chip = new VexoBadge(s.settingsModelUpgradeUnlock(), VexoTone::accent);
    chip->setObjectName(QStringLiteral("settingsModelUpgradeChip"));
    return chip;
}

VexoText *hint(const QString &text, QWidget *parent)
{
    auto *label = new VexoText(text, {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Subscribes to both providers before the first render. The connections use this as context, so Qt
// drops them with the panel.
ModelSettingsPanel::ModelSettingsPanel(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("modelSettingsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (auto models = m_context.providers().read(modelSettingsProvider)) {
        // Connected before build is called, so that a change made during the load is not missed.
        connect(models.get(), &CachedStateHolder::changed, this, [this] { render(); });
        // The model settings load on demand.
        if (!models->value())
            models->build();
    }
    // The upgrade chips depend on the user's plan, so a new subscription status has to redraw the
    // rows.
    if (auto status = m_context.providers().read(subscriptionStatusProvider))
        connect(status.get(), &CachedStateHolder::changed, this, [this] { render(); });
    followWindowTexts(this, [this] {
        // Matches no kind of body, so render also rebuilds a loading or error body, which it would
        // otherwise keep with its old texts.
        m_shownKind = -1;
        render();
    });
    render();
}

// Known scenario keys have their own title; one not listed here gets the generic title with the
// scenario's label.
QString ModelSettingsPanel::scenarioSheetTitle(const S &s, const ModelScenarioItem &scenario)
{
    if (scenario.key == QLatin1String("chat"))
        return s.settingsModelPickChat();
    if (scenario.key == QLatin1String("minutes"))
        return s.settingsModelPickMinutes();
    if (scenario.key == QLatin1String("translate"))
        return s.settingsModelPickTranslate();
    if (scenario.key == QLatin1String("asr"))
        return s.settingsModelPickAsr();
    if (scenario.key == QLatin1String("tts"))
        return s.settingsModelPickTts();
    return s.settingsModelPickGeneric(scenario.label);
}

// True for a locked option whose lowest plan is above the current one. A locked option whose plan
// is not above it gives false, and the sheet then disables its row.
bool ModelSettingsPanel::showsOptionUpgradeUnlock(const ModelOptionItem &option, std::optional<BillingPlanCode> current)
{
    return !option.unlocked && isBillingPlanCodeAboveCurrent(option.minPlan, current);
}

// Uses the last known status, so the plan stays available while a newer status is not. An empty
// result means the plan is unknown, and it is passed on to the plan comparisons as such.
std::optional<BillingPlanCode> ModelSettingsPanel::currentPlan() const
{
    const auto status = m_context.providers().read(subscriptionStatusProvider);
    if (!status || !status->lastKnownValue())
        return std::nullopt;
    return status->lastKnownValue()->planCode;
}

// Swaps the panel's whole content. The new body must not be null. The row lists are cleared
// because their rows belong to the old body and go with it.
void ModelSettingsPanel::replaceBody(QWidget *body)
{
    if (m_body) {
        // A tap inside the old body may be what brought this change.
        m_body->hide();
        m_body->deleteLater();
    }
    m_scenarioRows.clear();
    m_planRows.clear();
    m_body = body;
    layout()->addWidget(body);
    body->show();
}

// Brings the body in line with the provider's state. Loading and error bodies are kept while their
// kind stays the same; the full body is rebuilt on each call, so its scroll position starts at the
// top again.
void ModelSettingsPanel::render()
{
    const auto models = m_context.providers().read(modelSettingsProvider);
    if (!models)
        return;
    const auto &state = models->state();
    // A value wins over an error: if a reload fails while earlier settings are still held, those
    // stay on screen. Kind 2 is data, 1 an error without data, 0 still loading.
    const int kind = state.value ? 2 : state.status == AsyncState<ModelSettingsData>::Status::error ? 1 : 0;
    if (kind == 0) {
        if (m_shownKind != 0)
            replaceBody(new SettingsPanelLoading(this));
        m_shownKind = 0;
        return;
    }
    if (kind == 1) {
        if (m_shownKind != 1) {
            QPointer<ModelSettingsPanel> self(this);
            replaceBody(new SettingsPanelError(
                [self] { return self ? windowTexts(self).settingsModelLoadFailed() : QString(); },
                [self] {
                    if (!self)
                        return;
                    // The provider is read again at the tap, so the retry works on the holder of
                    // that moment.
                    if (auto holder = self->m_context.providers().read(modelSettingsProvider))
                        holder->build();
                },
                this));
        }
        m_shownKind = 1;
        return;
    }
    m_shownKind = 2;
    const ModelSettingsData &data = *state.value;
    const std::optional<BillingPlanCode> current = currentPlan();
    const S s = windowTexts(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 24);
    columnLayout->setSpacing(12);
    scroll->setWidget(column);
    makeScrollAreaSeeThrough(scroll);
    // Has to come before the rows are made, since it clears m_scenarioRows and m_planRows, which
    // are filled below.
    replaceBody(scroll);

    columnLayout->addWidget(hint(s.settingsModelScenarioHint(), column));
    auto *scenarios = new SettingsPanelSection(column);
    scenarios->setObjectName(QStringLiteral("settingsModelScenarios"));
    QPointer<ModelSettingsPanel> self(this);
    for (qsizetype i = 0; i < data.scenarios.size(); ++i) {
        const ModelScenarioItem &scenario = data.scenarios[i];
        // Copied for the callback, which runs long after data, a reference into the provider's
        // state, has gone out of scope.
        const QString key = scenario.key;
        auto *row = new SettingsValueTile(
            [self, key] {
                if (self)
                    self->openScenarioSheet(key);
            },
            false, scenarios);
        row->setObjectName(QStringLiteral("settingsModelScenario_") + key);
        row->setTexts(scenario.label, scenario.categoryLabel, scenario.selectedLabel);
        // The flag is true for each row but the last: with three rows it is true, true, false.
        scenarios->addRow(row, i + 1 < data.scenarios.size());
        m_scenarioRows << row;
    }
    columnLayout->addWidget(scenarios);

    // Without plans the title is left out along with the section.
    if (!data.plans.isEmpty()) {
        columnLayout->addSpacing(8);
        columnLayout->addWidget(new VexoText(settingsModelPlansSectionTitle(s, current),
                                             {.variant = VexoTextVariant::label, .tone = VexoTextTone::secondary,
                                              .weight = VexoTextWeight::medium},
                                             column));
        auto *plans = new SettingsPanelSection(column);
        plans->setObjectName(QStringLiteral("settingsModelPlans"));
        for (qsizetype i = 0; i < data.plans.size(); ++i) {
            const ModelPlanItem &plan = data.plans[i];
            const bool above = isBillingPlanAboveCurrent(parseBillingPlanCode(QCborValue(plan.code)), current);
            // Stays empty for the user's own plan and those below it, so their rows have no tap
            // action and get no chip.
            std::function<void()> upgrade;
            if (above)
                upgrade = [this] { openUpgrade(); };
            auto *row = new SettingsValueTile(std::move(upgrade), false, plans);
            row->setObjectName(QStringLiteral("settingsModelPlan_") + plan.code);
            row->setTexts(plan.label, QString(), plan.description);
            row->setChevronShown(false);
            if (above)
                row->setAccessory(upgradeChip(s));
            plans->addRow(row, i + 1 < data.plans.size());
            m_planRows << row;
        }
        columnLayout->addWidget(plans);
    }
    columnLayout->addStretch(1);
}

// Opens the option sheet for one scenario. Nothing happens if the settings are not loaded, the key
// is no longer among them, or a sheet is still open.
void ModelSettingsPanel::openScenarioSheet(const QString &key)
{
    const auto models = m_context.providers().read(modelSettingsProvider);
    if (!models || !models->value() || (m_sheet && !m_sheet->isClosed()))
        return;
    const auto found = std::find_if(models->value()->scenarios.cbegin(), models->value()->scenarios.cend(),
                                    [&key](const ModelScenarioItem &s) { return s.key == key; });
    if (found == models->value()->scenarios.cend())
        return;
    // A copy, so the sheet is built from one consistent state whatever happens to the provider's
    // value.
    const ModelScenarioItem scenario = *found;
    const std::optional<BillingPlanCode> current = currentPlan();
    QWidget *window = VexoOverlayRoot::of(this);
    if (!window)
        return;
    QPointer<ModelSettingsPanel> self(this);
    auto *route = new VexoDialogRoute(window, true, {}); // owned by window
    m_sheet = route;
    const S s = windowTexts(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *section = new SettingsPanelSection(body);
    section->setObjectName(QStringLiteral("settingsModelOptions"));
    for (qsizetype i = 0; i < scenario.options.size(); ++i) {
        const ModelOptionItem &option = scenario.options[i];
        const QString id = option.id;
        std::function<void()> tap;
        // The tap copies the key and the id, because the local scenario is gone when this method
        // returns.
        if (option.unlocked) {
            tap = [self, key = scenario.key, id] {
                if (self)
                    self->pick(key, id);
            };
        }
        auto *row = new SettingsCheckableRow(std::move(tap), section);
        row->setObjectName(QStringLiteral("settingsModelOption_") + id);
        row->setTexts(option.label, option.subtitle);
        // The scenario's selectedModelId decides if it is set; the option's own flag counts only
        // when that id is empty. With selectedModelId "a", an option "b" marked as selected stays
        // unchecked.
        row->setChecked(option.id == scenario.selectedModelId || (scenario.selectedModelId.isEmpty() && option.selected));
        // There are three cases: an unlocked option can be picked, a locked one above the user's
        // plan gets the chip and opens the upgrade, and any other locked one is disabled.
        const bool upgrade = showsOptionUpgradeUnlock(option, current);
        if (upgrade) {
            row->setAccessory(upgradeChip(s));
            // Fills in the tap that was left empty above, since a locked option gets no pick
            // action.
            row->setOnTap([self] {
                if (self)
                    self->openUpgrade();
            });
        } else if (!option.unlocked) {
            row->setEnabledFlag(false);
        }
        // A locked model no plan above the user's unlocks is shown dimmed.
        if (!option.unlocked && !upgrade)
            row->setDrawOpacity(0.5);
        section->addRow(row, i + 1 < scenario.options.size());
    }
    column->addWidget(section);
    column->addWidget(hint(s.settingsModelPickHint(), body));
    auto *panel = new VexoDesktopDialogPanel({.title = scenarioSheetTitle(s, scenario),
                                              .onClose = route->closer(),
                                              .closeLabel = s.settingsModelPickClose(),
                                              .body = body,
                                              .width = VexoDesktopDialogWidth::standard},
                                             route);
    panel->setObjectName(QStringLiteral("settingsModelSheet"));
    route->setPanel(panel); // owned by route
}

// Closes the sheet first, then sends the choice, so the user does not wait on the server with the
// sheet open. A failure is reported by a toast on the window.
void ModelSettingsPanel::pick(const QString &scenarioKey, const QString &modelId)
{
    if (m_sheet && !m_sheet->isClosed())
        m_sheet->close();
    const auto models = m_context.providers().read(modelSettingsProvider);
    if (!models || !models->value())
        return;
    for (const ModelScenarioItem &scenario : models->value()->scenarios) {
        if (scenario.key == scenarioKey && scenario.selectedModelId == modelId)
            return; // the current choice again: nothing to send
    }
    // The coroutine holds the notifier by shared_ptr, so it stays alive until the answer comes,
    // even if the panel goes. The key and the id are its own copies.
    [](QPointer<ModelSettingsPanel> self, std::shared_ptr<ModelSettingsNotifier> models, QString key,
       QString id) -> QCoro::Task<> {
        // The model id goes first and the scenario key second, the other way round from pick.
        QCoro::Task<std::optional<QString>> selecting = models->selectScenarioModel(id, key);
        const std::optional<QString> refused = co_await std::move(selecting);
        // No value means the choice was accepted. Nothing is redrawn here; that is left to the
        // notifier's change signal.
        if (!refused || !self)
            co_return;
        // An empty refusal carries no reason, so a general message takes its place; otherwise the
        // text is shown as it came.
        const QString message = refused->isEmpty() ? windowTexts(self).settingsModelSaveFailed() : *refused;
        showVexoToast(self->window(), message, {.tone = VexoTone::danger});
    }(QPointer<ModelSettingsPanel>(this), models, scenarioKey, modelId);
}

// A locked model or plan above the user's: the sheet goes and the plans open.
void ModelSettingsPanel::openUpgrade()
{
    // A plan row gets here without a sheet, an option row with one open, so the close depends on
    // it.
    if (m_sheet && !m_sheet->isClosed())
        m_sheet->close();
    openFirstPayCashierOrUpgradeDialog(this, m_context.providers());
}

} // namespace vexo
