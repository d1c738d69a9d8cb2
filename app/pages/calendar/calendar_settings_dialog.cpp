#include "pages/calendar/calendar_settings_dialog.h"

#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "common/next_signal.h"
#include "providers/provider_container.h"
#include "services/calendar/calendar_account_description.h"
#include "services/calendar/calendar_sync_repository.h"
#include "services/calendar/calendar_display_preferences.h"
#include "services/calendar/calendar_sync_message.h"
#include "services/calendar/calendar_sync_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "utils/calendar_lunar_locale.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/calendar/calendar_account_row.h"
#include "widgets/calendar/calendar_preference_row.h"
#include "widgets/calendar/external_calendar_selection_dialog.h"

#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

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
    m_sync = m_providers.read(calendarSyncProvider);
    if (m_sync) {
        m_previous = m_sync->state();
        connect(m_sync.get(), &StateHolderBase::changed, this, [this] { followSyncState(); });
    }
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
    // After the first frame: the rows read "querying" until the accounts are known.
    QTimer::singleShot(0, this, [this] { start(); });
}

CalendarSettingsPage::~CalendarSettingsPage()
{
    *m_alive = false;
    abandonSignIn();
}

void CalendarSettingsPage::abandonSignIn()
{
    // A browser sign-in left running would end on its own much later with no one to show it.
    if (m_sync)
        m_sync->cancelPendingAuthorization();
}

QCoro::Task<void> CalendarSettingsPage::start()
{
    if (!m_sync) {
        m_loading = false;
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    sync->clearStaleSelectionSyncingFlags();
    co_await sync->reconcile(false);
    if (!*alive)
        co_return;
    m_loading = false;
    rebuild();
    maybeShowRecoveryToast();
}

void CalendarSettingsPage::calendarsChanged()
{
    if (m_callbacks.onCalendarsChanged)
        m_callbacks.onCalendarsChanged(false);
}

void CalendarSettingsPage::toastMessage(const QString &message)
{
    if (!message.trimmed().isEmpty())
        showVexoToast(this, localizeCalendarSyncMessage(windowTexts(this), message));
}

void CalendarSettingsPage::maybeShowRecoveryToast()
{
    if (!m_sync)
        return;
    const CalendarSyncState &state = m_sync->state();
    if (state.recoveryKind == CalendarSyncRecoveryKind::none || state.recoveryToastAcknowledged
        || state.recoveryProvider != CalendarSyncProvider::outlook)
        return;
    const S s = windowTexts(this);
    QString text = s.calendarOutlookAuthFailedMessage();
    if (state.recoveryKind == CalendarSyncRecoveryKind::expired)
        text = s.calendarOutlookExpiredMessage();
    else if (state.recoveryKind == CalendarSyncRecoveryKind::syncFailed)
        text = s.calendarOutlookSyncFailedMessage();
    const std::shared_ptr<bool> alive = m_alive;
    showVexoToast(this, text,
                  {.tone = VexoTone::warning,
                   .actionLabel = state.recoveryKind == CalendarSyncRecoveryKind::expired ? s.calendarReauthorize()
                                                                                          : s.calendarRetry(),
                   .onAction = [this, alive] {
                       if (*alive)
                           handleRecover();
                   }});
    m_sync->acknowledgeRecoveryToast();
}

void CalendarSettingsPage::followSyncState()
{
    const CalendarSyncState previous = m_previous;
    const CalendarSyncState next = m_sync->state();
    m_previous = next;
    rebuild();
    const std::optional<QString> &message = next.lastMessage;
    const std::shared_ptr<bool> alive = m_alive;
    if (message == CalendarSyncNotifier::kOutlookSelect) {
        if (previous.lastMessage != message) {
            QTimer::singleShot(0, this, [this, alive] {
                if (*alive && !m_selectionOpen)
                    openSelection(m_sync->state().outlookCalendars, false);
            });
        }
        return;
    }
    const bool newRecovery = next.recoveryKind != CalendarSyncRecoveryKind::none && !next.recoveryToastAcknowledged
        && (next.recoveryKind != previous.recoveryKind || next.recoveryProvider != previous.recoveryProvider);
    if (newRecovery) {
        QTimer::singleShot(0, this, [this, alive] {
            if (*alive && !m_loading)
                maybeShowRecoveryToast();
        });
        return;
    }
    if (message && message != previous.lastMessage) {
        QTimer::singleShot(0, this, [this, alive] {
            if (!*alive || m_selectionOpen || !m_sync->state().lastMessage)
                return;
            toastMessage(*m_sync->state().lastMessage);
            m_sync->clearMessage();
        });
    }
}

QCoro::Task<void> CalendarSettingsPage::handleConnect()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    co_await sync->connect(CalendarSyncProvider::outlook);
    if (!*alive)
        co_return;
    const CalendarSyncState &state = sync->state();
    if (state.lastMessage == CalendarSyncNotifier::kOutlookSelect)
        co_return;
    if (state.recoveryKind != CalendarSyncRecoveryKind::none && !state.recoveryToastAcknowledged) {
        maybeShowRecoveryToast();
        co_return;
    }
    if (state.lastMessage) {
        toastMessage(*state.lastMessage);
        sync->clearMessage();
    }
    if (sync->state().outlookConnected())
        calendarsChanged();
}

QCoro::Task<void> CalendarSettingsPage::handleDisconnect()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    co_await sync->disconnect(CalendarSyncProvider::outlook);
    if (!*alive)
        co_return;
    if (sync->state().lastMessage) {
        toastMessage(*sync->state().lastMessage);
        sync->clearMessage();
    }
    calendarsChanged();
}

QCoro::Task<void> CalendarSettingsPage::handleRecover()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    const CalendarSyncState &state = sync->state();
    if (state.recoveryKind != CalendarSyncRecoveryKind::syncFailed
        && state.outlookStatus != CalendarProviderAuthStatus::syncFailed) {
        sync->clearRecovery();
        co_await handleConnect();
        co_return;
    }
    const CalendarSyncActionResult synced = co_await sync->syncOutlookCalendarNow();
    if (!*alive || !synced.success)
        co_return;
    showVexoToast(this, windowTexts(this).calendarGoogleSyncSuccess());
    calendarsChanged();
}

void CalendarSettingsPage::confirmDisconnect()
{
    const S s = windowTexts(this);
    const std::shared_ptr<bool> alive = m_alive;
    showVexoConfirmationDialog(this, s.calendarDisconnectOutlookTitle(), s.calendarDisconnectConfirmMessage(),
                               s.calendarCancelConnect(),
                               {.cancelLabel = s.calendarCancel(), .confirmVariant = VexoButtonVariant::danger,
                                .width = VexoDesktopDialogWidth::compact},
                               [this, alive](std::optional<bool> confirmed) {
                                   if (*alive && confirmed.value_or(false))
                                       handleDisconnect();
                               });
}

QCoro::Task<void> CalendarSettingsPage::openSelection(QList<ExternalCalendarInfo> calendars, bool alreadyConnected)
{
    if (m_selectionOpen || !m_sync)
        co_return;
    m_selectionOpen = true;
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<CalendarSyncNotifier> sync = m_sync;
    const auto done = [&] {
        if (*alive) {
            m_selectionOpen = false;
            sync->clearMessage();
        }
    };
    if (calendars.isEmpty()) {
        calendars = sync->state().outlookCalendars;
        if (calendars.isEmpty() || !alreadyConnected) {
            const auto listed = co_await sync->refreshExternalCalendars(CalendarSyncProvider::outlook);
            if (!*alive)
                co_return;
            if (listed)
                calendars = *listed;
        }
    }
    auto answered = std::make_shared<std::optional<ExternalCalendarSelectionResult>>();
    QPointer<CalendarSettingsPage> page(this);
    showExternalCalendarSelectionDialog(this, CalendarSyncProvider::outlook, calendars, alreadyConnected,
                                        [answered, page](ExternalCalendarSelectionResult result) {
                                            *answered = std::move(result);
                                            if (page)
                                                emit page->selectionAnswered();
                                        });
    co_await nextSignal(this, &CalendarSettingsPage::selectionAnswered);
    if (!*alive || !*answered)
        co_return;
    const ExternalCalendarSelectionResult result = **answered;
    if (result.action == ExternalCalendarSelectionAction::disconnect) {
        done();
        confirmDisconnect();
        co_return;
    }
    if (result.action != ExternalCalendarSelectionAction::saved) {
        done();
        co_return;
    }
    const CalendarSyncActionResult saved
        = co_await sync->completeExternalCalendarSelection(CalendarSyncProvider::outlook, result.calendarIds, calendars);
    if (!*alive)
        co_return;
    done();
    const S s = windowTexts(this);
    if (saved.success) {
        showVexoToast(this, alreadyConnected ? s.calendarSaveSuccess() : s.calendarConnectSuccess());
        sync->clearOutlookSelectionSyncing();
        calendarsChanged();
    } else {
        toastMessage(saved.resMessage.value_or(CalendarSyncRepository::kSaveSyncScopeFailed));
    }
}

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
    m_outlookRow = nullptr;
    if (m_sync) {
        column->addWidget(calendarSettingsSectionLabel(s.calendarAccounts(), body));
        auto *accounts = new VexoSurface({.variant = VexoSurfaceVariant::outline, .padding = QMargins()}, body);
        accounts->setChild(buildOutlookRow(accounts));
        column->addWidget(accounts);
        column->addSpacing(rounded(space.stackRelated()));
    }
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

QWidget *CalendarSettingsPage::buildOutlookRow(QWidget *parent)
{
    const S s = windowTexts(parent);
    const CalendarSyncState &state = m_sync->state();
    const CalendarProviderAuthStatus status = state.outlookStatus;
    const bool connected = state.outlookConnected()
        && (status == CalendarProviderAuthStatus::authorized || status == CalendarProviderAuthStatus::syncFailed);
    const bool authorising = status == CalendarProviderAuthStatus::authorizing;
    const bool disconnecting = state.outlookDisconnecting;
    const qsizetype selected = std::count_if(state.outlookCalendars.begin(), state.outlookCalendars.end(),
                                             [](const ExternalCalendarInfo &calendar) { return calendar.selected; });

    const QString caption = calendarAccountStatusCaption(s, status);
    const QString description = calendarAccountDescription(s, {.connectedText = s.calendarMicrosoftAccount(),
                                                               .idleText = s.calendarMicrosoftAccount(),
                                                               .email = state.outlookEmail,
                                                               .selectedCount = selected,
                                                               .status = status});

    CalendarAccountRow::Options row{.iconAsset = QStringLiteral("assets/icons/vexo/brand-outlook.svg"),
                                    .title = s.calendarOutlookExchange(),
                                    .description = description};
    const std::shared_ptr<bool> alive = m_alive;
    if (m_loading) {
        row.actionLabel = s.calendarQuerying();
        row.actionTone = VexoTextTone::disabled;
        row.enabled = false;
    } else if (!caption.isEmpty()) {
        row.error = true;
        row.actionLabel = status == CalendarProviderAuthStatus::expired ? s.calendarReauthorize() : s.calendarRetry();
        row.enabled = !disconnecting;
        if (!disconnecting)
            row.onPressed = [this, alive] {
                if (*alive)
                    handleRecover();
            };
    } else if (connected) {
        row.statusText = disconnecting ? s.calendarDisconnecting()
            : state.outlookSyncingSelection ? s.calendarSyncing()
                                            : s.calendarConnected();
        row.enabled = !disconnecting && !state.outlookSyncingSelection;
        row.chevron = row.enabled;
        row.onPressed = [this, alive] {
            if (*alive)
                openSelection(m_sync->state().outlookCalendars, true);
        };
    } else {
        row.actionLabel = authorising ? s.calendarConnecting() : s.calendarConnect();
        row.actionTone = authorising ? VexoTextTone::disabled : VexoTextTone::accent;
        row.enabled = !authorising && !disconnecting;
        if (!authorising)
            row.onPressed = [this, alive] {
                if (*alive)
                    handleConnect();
            };
    }
    m_outlookRow = new CalendarAccountRow(row, parent);
    m_outlookRow->setObjectName(QStringLiteral("calendar-settings-outlook"));
    return m_outlookRow;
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
            auto *page = new CalendarSettingsPage(providers, callbacks, [guard] {
                if (guard)
                    guard->close();
            }, route);
            // However it closes: done, the close button or the barrier.
            QObject::connect(route, &VexoDialogRoute::closed, page, &CalendarSettingsPage::abandonSignIn);
            return page;
        },
        {.barrierDismissible = true, .dialogWidth = VexoDesktopDialogWidth::standard, .maxHeightFactor = 0.85});
}

} // namespace vexo
