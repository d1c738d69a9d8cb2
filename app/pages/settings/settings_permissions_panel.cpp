/*
 * Shows a row for each permission in kRows with its current state, and leads a tap to the system's
 * settings. A timer, the app or its window coming to the front, and the steps after opening the
 * settings all call refreshStatuses, which lets one query run at a time and calls render when
 * something changed. A tap runs its own query, then opens the settings directly or asks first.
 * Each flow has its own busy flag, and the callbacks check that the panel still lives before
 * touching it.
 */
#include "pages/settings/settings_permissions_panel.h"

#include "app/app_context.h"
#include "pages/settings/settings_panel_frame.h"
#include "pages/settings/settings_rows.h"
#include "providers/desktop_service_providers.h"
#include "providers/provider_container.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

struct PermissionRowTexts
{
    DesktopPermissionKind kind;
    QString (S::*title)() const;
    QString (S::*description)() const;
};

// The order here is the order on screen. The texts are kept as member pointers, not strings, so
// render can read them from whichever S is current.
constexpr PermissionRowTexts kRows[] = {
    {DesktopPermissionKind::microphone, &S::settingsPermissionMic, &S::settingsPermissionMicDesc},
    {DesktopPermissionKind::camera, &S::settingsPermissionCamera, &S::settingsPermissionCameraDesc},
    {DesktopPermissionKind::location, &S::settingsPermissionLocation, &S::settingsPermissionLocationDesc},
    {DesktopPermissionKind::notifications, &S::settingsPermissionNotifications, &S::settingsPermissionNotificationsDesc},
    {DesktopPermissionKind::calendar, &S::settingsPermissionCalendar, &S::settingsPermissionCalendarDesc},
};

// Where the permissions are managed: the two systems' own settings apps by name, elsewhere the
// desktop's settings, which the rows open.
QString permissionIntro(const S &s)
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return s.settingsPermissionIntro();
#else
    return s.settingsPermissionIntroLinux();
#endif
}

// The checks after the settings were opened: 0.3 s, 1.3 s and 3.3 s after.
constexpr int kAfterOpeningMs[] = {300, 1000, 2000};

} // namespace

SettingsPermissionsPanel::SettingsPermissionsPanel(AppContext &context, QWidget *parent)
    : QWidget(parent), m_permissions(context.providers().read(desktopPermissionsProvider))
{
    setObjectName(QStringLiteral("settingsPermissionsPanel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *intro = new VexoText(QString(), {.variant = VexoTextVariant::body, .tone = VexoTextTone::secondary}, this);
    intro->setObjectName(QStringLiteral("settingsPermissionIntro"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *section = new SettingsPanelSection(this);
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const DesktopPermissionKind kind = kRows[i].kind;
        auto *tile = new SettingsValueTile([this, kind] { tapRow(kind); }, false, section);
        tile->setObjectName(QStringLiteral("settingsPermission_") + permissionKindName(kind));
        // A divider goes under each row but the last: with five rows, after indexes 0 to 3.
        section->addRow(tile, i + 1 < std::size(kRows));
        m_rows.append({kind, tile});
    }
    layout->addWidget(section);
    layout->addStretch(1);
    // Bound after the rows exist: render looks up a tile for each entry of kRows and uses it
    // unchecked.
    bindWindowTexts(this, [this, intro](const S &s) {
        intro->setText(permissionIntro(s));
        render();
    });
    // Polling picks up a change made while the app stays in front, when no activation event comes.
    m_timer = new QTimer(this);
    m_timer->setInterval(kRecheckMs);
    connect(m_timer, &QTimer::timeout, this, &SettingsPermissionsPanel::refreshStatuses);
    m_timer->start();
    // Back from the desktop's settings: the app comes to the front again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshStatuses();
    });
    refreshStatuses();
}

// A status query may answer after the panel is gone. Its callback holds m_alive weakly and gives
// up when the flag is false or already freed.
SettingsPermissionsPanel::~SettingsPermissionsPanel()
{
    *m_alive = false;
}

// Null for a kind that has no row.
SettingsValueTile *SettingsPermissionsPanel::row(DesktopPermissionKind kind) const
{
    for (const auto &[rowKind, tile] : m_rows) {
        if (rowKind == kind)
            return tile;
    }
    return nullptr;
}

void SettingsPermissionsPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The panel can be built before it stands in its final window, so the window is looked up when
    // shown. The old one is let go first, so its activations no longer trigger queries here.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool SettingsPermissionsPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Moving between two windows of the app leaves the application state active, so the signal
    // connected in the constructor stays silent; this event covers that case.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        refreshStatuses();
    return QWidget::eventFilter(watched, event);
}

void SettingsPermissionsPanel::refreshStatuses()
{
    if (m_refreshing || !m_permissions)
        return;
    // Set before the call, so that a callback run at once can clear it again. Requests made
    // meanwhile are dropped, not queued.
    m_refreshing = true;
    std::weak_ptr<bool> alive = m_alive;
    m_permissions->checkAllStatuses([this, alive](DesktopPermissionStatuses statuses) {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        m_refreshing = false;
        bool changed = m_firstLoad;
        // -1 marks a kind missing from a map, so one that appears or vanishes counts as a change
        // and one absent from both does not. The first answer counts even when empty, because
        // changed starts out as m_firstLoad.
        for (const DesktopPermissionKind kind : allDesktopPermissionKinds())
            changed = changed || m_statuses.value(kind, DesktopPermissionStatus(-1)) != statuses.value(kind, DesktopPermissionStatus(-1));
        if (!changed)
            return;
        m_statuses = std::move(statuses);
        m_firstLoad = false;
        ++m_redraws;
        render();
    });
}

void SettingsPermissionsPanel::render()
{
    const S s = windowTexts(this);
    for (const PermissionRowTexts &texts : kRows) {
        SettingsValueTile *tile = row(texts.kind);
        // This text stays for a kind the answer left out, as well as before the first answer.
        QString value = s.settingsPermissionChecking();
        if (!m_firstLoad && m_statuses.contains(texts.kind)) {
            switch (m_statuses.value(texts.kind)) {
            case DesktopPermissionStatus::granted:
                value = s.settingsPermissionGranted();
                break;
            case DesktopPermissionStatus::denied:
                value = s.settingsPermissionDenied();
                break;
            case DesktopPermissionStatus::unavailable:
                value = s.settingsPermissionUnavailable();
                break;
            }
        }
        tile->setTexts((s.*texts.title)(), value, (s.*texts.description)());
    }
}

void SettingsPermissionsPanel::tapRow(DesktopPermissionKind kind)
{
    if (m_tapBusy || !m_permissions)
        return;
    // Held until the settings were opened or the dialog was answered, so a double tap can't stack
    // two dialogs. Each way out on a living panel has to release it, or later taps on all rows are
    // ignored.
    m_tapBusy = true;
    std::weak_ptr<bool> alive = m_alive;
    m_permissions->getTccStatus(kind, [this, alive, kind](DesktopPermissionTccStatus status) {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        if (status == DesktopPermissionTccStatus::granted || status == DesktopPermissionTccStatus::limited) {
            openSettings(kind);
            m_tapBusy = false;
            refreshStatuses();
            return;
        }
        // Kept as a member pointer so the dialog's text function can build the title from the S it
        // is given.
        QString (S::*rowTitle)() const = nullptr;
        for (const PermissionRowTexts &texts : kRows) {
            if (texts.kind == kind)
                rowTitle = texts.title;
        }
        VexoConfirmationOptions options;
        options.confirmVariant = VexoButtonVariant::confirm;
        options.cancelVariant = VexoButtonVariant::ghost;
        // The dialog's answer may come after the panel was destroyed.
        QPointer<SettingsPermissionsPanel> self(this);
        VexoDialogRoute *route = showVexoConfirmationDialog(
            this,
            [rowTitle](const S &s) {
                return VexoConfirmationTexts{s.settingsPermissionDeniedTitle(rowTitle ? (s.*rowTitle)() : QString()),
                                             s.settingsPermissionOpenSettingsMessage(), s.settingsPermissionGoNow(),
                                             s.settingsPermissionLater()};
            },
            options, [self, kind](std::optional<bool> go) {
                if (!self)
                    return;
                // No value counts as a no: the settings stay closed, but the tap is still released
                // below.
                if (go.value_or(false))
                    self->openSettings(kind);
                self->m_tapBusy = false;
                self->refreshStatuses();
            });
        if (route) {
            route->setObjectName(QStringLiteral("settingsPermissionDeniedDialog"));
        } else {
            // Without a route no answer is waited for, so the tap is released here.
            m_tapBusy = false;
            refreshStatuses();
        }
    });
}

void SettingsPermissionsPanel::openSettings(DesktopPermissionKind kind)
{
    if (!m_permissions->openSystemSettings(kind))
        showVexoToast(window(), windowTexts(this).settingsPermissionOpenSettingsMessage());
    // Runs even when the opening failed, as the user may still go to the settings by hand.
    checkAfterOpening(0);
}

void SettingsPermissionsPanel::checkAfterOpening(int step)
{
    // Each step schedules the next once it has fired, which is why the table holds gaps rather
    // than times from the start. Step 3 is past its end and stops the chain.
    if (step >= int(std::size(kAfterOpeningMs)))
        return;
    QPointer<SettingsPermissionsPanel> self(this);
    QTimer::singleShot(kAfterOpeningMs[step], this, [self, step] {
        if (!self)
            return;
        self->refreshStatuses();
        self->checkAfterOpening(step + 1);
    });
}

} // namespace vexo
