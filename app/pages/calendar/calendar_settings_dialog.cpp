#include "pages/calendar/calendar_settings_dialog.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "services/calendar/calendar_display_preferences.h"
#include "theme/vexo_theme_scope.h"
#include "utils/calendar_lunar_locale.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_preference_row.h"

#include <QVBoxLayout>

namespace vexo {

namespace {

// The small heading over a group: monospace, accent, semibold.
QWidget *calendarSettingsSectionLabel(const QString &text, QWidget *parent)
{
    return new VexoMonoLabel(text, VexoTextTone::accent, VexoTextWeight::semibold, std::nullopt, parent);
}

} // namespace

CalendarSettingsPage::CalendarSettingsPage(ProviderContainer &providers, CalendarSettingsCallbacks callbacks,
                                           std::function<void()> close, QWidget *parent)
    : QWidget(parent), m_providers(providers), m_callbacks(std::move(callbacks)), m_close(std::move(close))
{
    setObjectName(QStringLiteral("calendar-settings-page"));
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    if (const auto preferences = m_providers.read(calendarDisplayPreferencesProvider)) {
        connect(preferences.get(), &StateHolderBase::changed, this, [this, preferences = preferences.get()] {
            // Values change in place: the control that was pressed is still on the stack.
            if (m_weekStart)
                m_weekStart->setValue(qint64(preferences->state().firstDayOfWeek == 0 ? 0 : 1));
            if (m_lunar)
                m_lunar->setOptions({.value = preferences->state().showLunarCalendar,
                                     .label = windowTexts(this).calendarShowLunar()});
        });
    }
    // Another language may add or drop the lunar row.
    if (const auto locale = m_providers.read(localeProvider))
        connect(locale.get(), &StateHolderBase::changed, this, [this] { rebuild(); });
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
}

CalendarSettingsPage::~CalendarSettingsPage() { *m_alive = false; }

void CalendarSettingsPage::rebuild()
{
    const S s = windowTexts(this);
    if (m_panel) {
        // Deferred: a control of the old panel may be the one that asked for this.
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_weekStart = nullptr;
    m_lunar = nullptr;
    const auto close = [this] {
        if (m_close)
            m_close();
    };
    m_panel = new VexoDesktopDialogPanel(
        {.title = s.calendarSettingsTitle(),
         .message = s.calendarSettingsDescription(),
         .onClose = close,
         .closeLabel = s.calendarSettingsClose(),
         .body = buildBody(this),
         .primaryAction = VexoDesktopDialogAction{.label = s.calendarDone(),
                                                  .onPressed = close,
                                                  .buttonKey = QStringLiteral("calendar-settings-done")},
         .width = VexoDesktopDialogWidth::standard},
        this);
    m_panel->setObjectName(QStringLiteral("calendar-settings-panel"));
    layout()->addWidget(m_panel);
}

QWidget *CalendarSettingsPage::buildBody(QWidget *parent)
{
    const S s = windowTexts(parent);
    const auto space = vexoSpace(parent);
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    const CalendarDisplayPreferences values = preferences ? preferences->state() : CalendarDisplayPreferences{};
    const auto locale = m_providers.read(localeProvider);
    const bool lunarOffered = locale && calendarLocaleTagSupportsLunarDisplay(locale->state());

    auto *body = new QWidget(parent);
    auto *column = new QVBoxLayout(body); // owned by the body
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rounded(space.stackRelated()));
    column->addWidget(calendarSettingsSectionLabel(s.calendarDisplayPrefs(), body));

    auto *surface = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins()}, body);
    auto *rows = new QWidget(surface);
    auto *rowColumn = new QVBoxLayout(rows); // owned by rows
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);

    m_weekStart = new VexoSegmentedControl(
        {{qint64(0), s.calendarWeekdaySun()}, {qint64(1), s.calendarWeekdayMon()}},
        qint64(values.firstDayOfWeek == 0 ? 0 : 1), VexoSegmentedSize::compact,
        [this](const QVariant &value) { chooseFirstDayOfWeek(value.toLongLong()); }, nullptr);
    m_weekStart->setObjectName(QStringLiteral("calendar-settings-week-start"));
    rowColumn->addWidget(
        new CalendarPreferenceRow(s.calendarWeekStartsOn(), s.calendarWeekStartsOnDesc(), m_weekStart, lunarOffered, rows));
    if (lunarOffered) {
        m_lunar = new VexoSwitch({.value = values.showLunarCalendar, .label = s.calendarShowLunar()},
                                 [this](bool flag) { chooseShowLunar(flag); }, nullptr);
        m_lunar->setObjectName(QStringLiteral("calendar-settings-lunar-toggle"));
        rowColumn->addWidget(new CalendarPreferenceRow(s.calendarShowLunar(), s.calendarShowLunarDesc(), m_lunar, false, rows));
    }
    surface->setChild(rows);
    column->addWidget(surface);
    return body;
}

QCoro::Task<void> CalendarSettingsPage::chooseFirstDayOfWeek(qint64 value)
{
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    if (!preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> error = co_await preferences->setFirstDayOfWeek(value);
    if (!*alive)
        co_return;
    reportSaveFailure(error);
    if (m_callbacks.onPreferencesChanged)
        m_callbacks.onPreferencesChanged(false);
}

QCoro::Task<void> CalendarSettingsPage::chooseShowLunar(bool flag)
{
    const auto preferences = m_providers.read(calendarDisplayPreferencesProvider);
    if (!preferences)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    const std::optional<QString> error = co_await preferences->setShowLunarCalendar(flag);
    if (!*alive)
        co_return;
    reportSaveFailure(error);
    if (m_callbacks.onPreferencesChanged)
        m_callbacks.onPreferencesChanged(false);
}

void CalendarSettingsPage::reportSaveFailure(const std::optional<QString> &error)
{
    // The choice stays on screen for now; the next load brings back what the server holds.
    if (error && !error->trimmed().isEmpty())
        showVexoToast(this, *error, {.tone = VexoTone::warning});
}

VexoDialogRoute *showCalendarSettingsDialog(QWidget *context, ProviderContainer &providers,
                                            CalendarSettingsCallbacks callbacks)
{
    return showVexoDialog(
        context,
        [&providers, callbacks](VexoDialogRoute *route) -> QWidget * {
            QPointer<VexoDialogRoute> guard(route);
            return new CalendarSettingsPage(providers, callbacks, [guard] {
                if (guard)
                    guard->close();
            }, route);
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard, .maxHeightFactor = 0.85});
}

} // namespace vexo
