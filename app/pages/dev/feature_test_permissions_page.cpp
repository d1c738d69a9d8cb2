/*
 * Shows one card per permission and keeps its status current while the user changes things in the
 * system settings. refresh() gathers a full round of statuses through chained callbacks,
 * collectMapped() stores them, and render() draws the cards from the members. A button press goes
 * through request() to askOrExplain(), which opens the settings, asks the system or shows a
 * dialog, and then ends in finishRequest(). Two separate guards apply: m_refreshing allows one
 * status round at a time, and m_requesting one request across all cards. The callbacks may arrive
 * after the page is gone, so they test m_alive, or a QPointer for the dialog, before using it.
 */
#include "pages/dev/feature_test_permissions_page.h"

#include "pages/dev/feature_test_page_frame.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

struct PermissionSpec
{
    DesktopPermissionKind kind;
    QString (S::*label)() const;
    const char *icon;
};

// One table drives the cards, their labels and the order of the status queries, so a new row adds
// a card and a query together.
constexpr PermissionSpec kSpecs[] = {
    {DesktopPermissionKind::microphone, &S::settingsPermissionMic, "assets/icons/vexo/mic.svg"},
    {DesktopPermissionKind::camera, &S::settingsPermissionCamera, "assets/icons/vexo/camera.svg"},
    {DesktopPermissionKind::photos, &S::devPermissionsPhotos, "assets/icons/vexo/album.svg"},
    {DesktopPermissionKind::location, &S::settingsPermissionLocation, "assets/icons/vexo/globe.svg"},
    {DesktopPermissionKind::notifications, &S::settingsPermissionNotifications, "assets/icons/vexo/bell.svg"},
    {DesktopPermissionKind::calendar, &S::settingsPermissionCalendar, "assets/icons/vexo/calendar.svg"},
};

void toast(QWidget *context, const QString &text, VexoTone tone)
{
    VexoToastOptions options;
    options.tone = tone;
    showVexoToast(context, text, options);
}

// Limited access counts as granted, both before asking and when judging the answer.
bool grantedOrLimited(DesktopPermissionTccStatus status)
{
    return status == DesktopPermissionTccStatus::granted || status == DesktopPermissionTccStatus::limited;
}

} // namespace

FeatureTestPermissionsPage::FeatureTestPermissionsPage(std::shared_ptr<DesktopPermissions> permissions, QWidget *parent)
    : QWidget(parent)
    , m_permissions(std::move(permissions))
    , m_poll(new QTimer(this))
{
    setObjectName(QStringLiteral("featureTestPermissionsPage"));
    const FeatureTestPageFrame frame = buildFeatureTestPageFrame(this, [this] { emit backRequested(); }, 12);
    m_back = frame.back;
    m_title = frame.title;
    // Starts without a handler; render() sets one once the first round of statuses is in.
    m_refresh = new VexoIconButton(QStringLiteral("assets/icons/vexo/refresh.svg"), QString(), {}, {}, this);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    frame.header->addWidget(m_refresh);
    QWidget *body = frame.body;
    QVBoxLayout *list = frame.list;
    m_caption = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, body);
    list->addWidget(m_caption);
    for (const PermissionSpec &spec : kSpecs) {
        auto *card = new VexoSurface({.variant = VexoSurfaceVariant::elevated, .border = true}, body);
        card->setObjectName(QStringLiteral("permission:") + permissionKindName(spec.kind));
        auto *content = new QWidget(card);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *icon = new VexoIcon(QString::fromLatin1(spec.icon), content);
        icon->setSize(20);
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // The entry holds plain pointers for render() and recolor(); the widgets belong to the
        // card's content.
        Card entry{spec.kind};
        entry.icon = icon;
        entry.label = new VexoText(QString(), {VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold}, content);
        entry.status = new VexoText(QString(), {VexoTextVariant::caption, VexoTextTone::secondary, VexoTextWeight::regular}, content);
        // The names "status", "request" and "settings" repeat on each card, so a lookup has to
        // start from the card's own "permission:" object name.
        entry.status->setObjectName(QStringLiteral("status"));
        texts->addWidget(entry.label);
        texts->addWidget(entry.status);
        row->addLayout(texts, 1);
        // The spinner shares the row with both buttons; render() shows either the spinner or the
        // buttons.
        entry.spinner = new VexoSpinner(content);
        entry.spinner->setSize(18);
        entry.request = new VexoButton(QString(), [this, kind = spec.kind] { request(kind); }, {}, content);
        entry.request->setObjectName(QStringLiteral("request"));
        entry.settings = new VexoButton(QString(), [this, kind = spec.kind] { openSettings(kind); },
                                        {.variant = VexoButtonVariant::secondary}, content);
        entry.settings->setObjectName(QStringLiteral("settings"));
        row->addWidget(entry.spinner, 0, Qt::AlignVCenter);
        row->addWidget(entry.request, 0, Qt::AlignVCenter);
        row->addWidget(entry.settings, 0, Qt::AlignVCenter);
        card->setChild(content);
        list->addWidget(card);
        m_cards.append(entry);
    }
    list->addStretch(1);

    // Only the interval is set here. The timer starts with the first show.
    m_poll->setInterval(kPollMs);
    connect(m_poll, &QTimer::timeout, this, &FeatureTestPermissionsPage::refresh);
    // Returning to the application refreshes at once instead of waiting for the next poll, since
    // the user may have just changed a permission in the settings.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    // Both callbacks walk m_cards, so they are bound after the loop has filled it.
    bindWindowTexts(this, [this](const S &) { render(); });
    VexoThemeScope::follow(this, [this] { recolor(); });
    recolor();
}

void FeatureTestPermissionsPage::recolor()
{
    // Icons and spinners are given a colour value, so a theme change reaches them only when this
    // runs again.
    const VexoColor accent = vexo(this).actionAccent;
    for (const Card &card : std::as_const(m_cards)) {
        card.icon->setColor(accent);
        card.spinner->setColor(accent);
    }
}

// Callbacks hold a weak pointer to m_alive. The false value stops one that arrives while the page
// is being destroyed, and a failed lock() stops those that come later.
FeatureTestPermissionsPage::~FeatureTestPermissionsPage()
{
    *m_alive = false;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void FeatureTestPermissionsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    recolor();
    // The page can be shown in a different window than before. The filter moves along, so that
    // only the current window's activation triggers a refresh.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // Starting the poll comes with an immediate refresh, so the first statuses don't wait a whole
    // interval. With the poll already running, a show adds no refresh of its own.
    if (!m_poll->isActive()) {
        m_poll->start();
        refresh();
    }
}

bool FeatureTestPermissionsPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate)
        refresh();
    // The event is only observed; passing it on leaves the window's own handling as it was.
    return QWidget::eventFilter(watched, event);
}

QString FeatureTestPermissionsPage::label(DesktopPermissionKind kind) const
{
    const S s = windowTexts(this);
    for (const PermissionSpec &spec : kSpecs) {
        if (spec.kind == kind)
            return (s.*spec.label)();
    }
    // A kind that is not in the table falls back to its plain name instead of a translated label.
    return permissionKindName(kind);
}

QString FeatureTestPermissionsPage::statusLine(DesktopPermissionKind kind) const
{
    const S s = windowTexts(this);
    QString display = s.devPermissionsChecking();
    // Until the first round is stored, the line says that the check is running. Later rounds keep
    // showing the previous values until the new ones replace them.
    if (!m_loading && m_display.contains(kind)) {
        switch (m_display.value(kind)) {
        case DesktopPermissionStatus::granted: display = s.devPermissionsGranted(); break;
        case DesktopPermissionStatus::denied: display = s.settingsPermissionDenied(); break;
        case DesktopPermissionStatus::unavailable: display = s.settingsPermissionUnavailable(); break;
        }
    }
    // The mapped status comes from a separate query, so the line carries both; a dash stands in
    // while that one is unknown.
    const QString mapped = m_mapped.contains(kind) ? tccStatusName(m_mapped.value(kind)) : QStringLiteral("—");
    return s.devPermissionsStatusLine(display, mapped);
}

void FeatureTestPermissionsPage::render()
{
    const S s = windowTexts(this);
    m_back->setSemanticLabel(s.commonBack());
    m_title->setText(s.devFeatureTestPermissionsTitle());
    m_refresh->setSemanticLabel(s.devUserInfoRefresh());
    // Only the first round disables the button this way. Presses during a later round are dropped
    // by the guard in refresh().
    m_refresh->setOnPressed(m_loading ? std::function<void()>{} : [this] { refresh(); });
    m_caption->setText(s.devPermissionsCaption());
    for (const Card &card : std::as_const(m_cards)) {
        // An empty m_requesting equals no kind, so without a request no card is busy. During one,
        // the other cards keep their buttons, but request() ignores a press on theirs.
        const bool busy = m_requesting == card.kind;
        card.label->setText(label(card.kind));
        card.status->setText(statusLine(card.kind));
        card.spinner->setVisible(busy);
        card.request->setVisible(!busy);
        card.settings->setVisible(!busy);
        card.request->setLabel(s.devPermissionsRequest());
        card.settings->setLabel(s.devPermissionsSettings());
    }
}

void FeatureTestPermissionsPage::refresh()
{
    // Poll, window activation, application state and button can all call this close together;
    // calls during a running round are dropped, not queued.
    if (m_refreshing || !m_permissions)
        return;
    m_refreshing = true;
    std::weak_ptr<bool> alive = m_alive;
    m_permissions->checkAllStatuses([this, alive](DesktopPermissionStatuses display) {
        // `this` is captured as a raw pointer, so nothing of the page may be used before this
        // check.
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        collectMapped(std::move(display), 0, std::make_shared<QMap<DesktopPermissionKind, DesktopPermissionTccStatus>>());
    });
}

// One kind after another, in the cards' order.
void FeatureTestPermissionsPage::collectMapped(DesktopPermissionStatuses display, int next,
                                               std::shared_ptr<QMap<DesktopPermissionKind, DesktopPermissionTccStatus>> mapped)
{
    // The chain ends when `next` reaches the table's size: with six rows, 0 to 5 each query a kind
    // and 6 stores the result. Both maps are replaced in the same step, so a card does not mix the
    // statuses of two rounds.
    if (next == int(std::size(kSpecs))) {
        m_display = std::move(display);
        m_mapped = std::move(*mapped);
        m_loading = false;
        m_refreshing = false;
        ++m_refreshes;
        render();
        return;
    }
    const DesktopPermissionKind kind = kSpecs[next].kind;
    std::weak_ptr<bool> alive = m_alive;
    // The lambda is mutable because it moves its captured `display` and `mapped` on to the next
    // step.
    m_permissions->getTccStatus(kind, [this, alive, kind, next, display = std::move(display), mapped](DesktopPermissionTccStatus status) mutable {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        // The answer is stored before `mapped` is moved away, and only then is the next kind
        // queried, so one query of the round is open at a time.
        mapped->insert(kind, status);
        collectMapped(std::move(display), next + 1, std::move(mapped));
    });
}

void FeatureTestPermissionsPage::openSettings(DesktopPermissionKind kind)
{
    if (!m_permissions)
        return;
    const bool opened = m_permissions->openSystemSettings(kind);
    const S s = windowTexts(this);
    // The toast reports whether the settings opened, not whether the permission changed. A changed
    // status shows up with a later refresh.
    toast(this, opened ? s.devPermissionsSettingsOpened() : s.devPermissionsSettingsFailed(),
          opened ? VexoTone::success : VexoTone::danger);
}

void FeatureTestPermissionsPage::request(DesktopPermissionKind kind)
{
    if (m_requesting || !m_permissions)
        return;
    m_requesting = kind;
    // Drawn before the query, so the spinner is visible while the status is awaited.
    render();
    std::weak_ptr<bool> alive = m_alive;
    // Asks for the current status instead of using m_mapped, which may date from the last poll.
    m_permissions->getTccStatus(kind, [this, alive, kind](DesktopPermissionTccStatus status) {
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        askOrExplain(kind, status);
    });
}

void FeatureTestPermissionsPage::askOrExplain(DesktopPermissionKind kind, DesktopPermissionTccStatus status)
{
    // With access already given there is nothing left to ask for, so the press leads to the
    // settings, where it can be changed.
    if (grantedOrLimited(status)) {
        openSettings(kind);
        finishRequest();
        return;
    }
    // This branch alone makes the system ask. finishRequest() waits for the answer, so the card
    // stays busy until then.
    if (status == DesktopPermissionTccStatus::notDetermined) {
        std::weak_ptr<bool> alive = m_alive;
        m_permissions->request(kind, [this, alive, kind](DesktopPermissionTccStatus answer) {
            const auto living = alive.lock();
            if (!living || !*living)
                return;
            // Read anew when the answer arrives, so the toast follows a language switch made in
            // the meantime.
            const S s = windowTexts(this);
            if (grantedOrLimited(answer))
                toast(this, s.devPermissionsAuthorized(label(kind)), VexoTone::success);
            else
                toast(this, s.devPermissionsNotAuthorized(label(kind), tccStatusName(answer)), VexoTone::warning);
            finishRequest();
        });
        return;
    }
    // Denied, restricted or unknown: the system shows no prompt, so point at its settings.
    const S s = windowTexts(this);
    // The dialog may report its result after the page was destroyed; the pointer is then null and
    // the result is dropped.
    QPointer<FeatureTestPermissionsPage> self(this);
    VexoDialogOptions options;
    options.width = 420;
    VexoDialogRoute *route = showVexoDialog(
        this,
        [s, title = s.devPermissionsCannotAskTitle(label(kind))](VexoDialogRoute *route) -> QWidget * {
            // Created without a parent and returned to the dialog. The lambda has its own copies
            // of the texts and does not use the page.
            auto *body = new QWidget;
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(24, 24, 24, 20);
            column->setSpacing(12);
            auto *heading = new VexoText(title, {VexoTextVariant::title, VexoTextTone::primary, VexoTextWeight::semibold}, body);
            heading->setWordWrap(true);
            auto *text = new VexoText(s.devPermissionsCannotAskText(), {VexoTextVariant::body, VexoTextTone::secondary}, body);
            text->setWordWrap(true);
            column->addWidget(heading);
            column->addWidget(text);
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            // The two buttons differ only in the value they close with: false here, true for
            // opening the settings.
            auto *later = new VexoButton(s.devPermissionsLater(), route->closer(QVariant(false)),
                                         {.variant = VexoButtonVariant::secondary}, body);
            later->setObjectName(QStringLiteral("later"));
            auto *open = new VexoButton(s.devPermissionsOpenSettings(), route->closer(QVariant(true)), {}, body);
            open->setObjectName(QStringLiteral("openSettings"));
            actions->addWidget(later);
            actions->addWidget(open);
            column->addLayout(actions);
            return body;
        },
        options, [self, kind](std::optional<QVariant> result) {
            if (!self)
                return;
            // A dialog closed without a value counts like the "later" button: no settings are
            // opened, but the request still ends.
            if (result && result->toBool())
                self->openSettings(kind);
            self->finishRequest();
        });
    // A null route means no dialog opened. The request is then finished here, since m_requesting
    // would otherwise stay set and block further requests on all cards.
    if (route)
        route->setObjectName(QStringLiteral("featureTestPermissionDialog"));
    else
        finishRequest();
}

// Clears the busy state first, so render() brings the buttons back at once with the known
// statuses; refresh() then fetches new ones. If a round is already running, that call does nothing
// and the next poll catches up.
void FeatureTestPermissionsPage::finishRequest()
{
    m_requesting.reset();
    render();
    refresh();
}

} // namespace vexo
