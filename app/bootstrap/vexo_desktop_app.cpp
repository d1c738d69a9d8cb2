#include "bootstrap/vexo_desktop_app.h"

#include "app/app_context.h"
#include "bootstrap/app_modules.h"
#include "bootstrap/bootstrap_texts.h"
#include "bootstrap/dev_tools_entry.h"
#include "bootstrap/signed_in_home.h"
#include "common/freed_memory.h"
#include "pages/settings/billing_addon_checkout.h"
#include "pages/settings/m16_first_pay_cashier_dialog.h"
#include "providers/app_providers.h"
#include "services/core/vexo_desktop_window_facade.h"
#include "services/recording/meeting_record_exit_bridge.h"
#include "theme/vexo_theme_scope.h"
#include "theme/vexo_type_scale.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_ime.h"
#include "widgets/desktop_keyboard_focus.h"
#include "widgets/vexo_desktop_window_close_guard.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The busy bar takes its height from the page's font, so it is made only once the page is on
// screen, after the window has shown, and once the font list is read beside the window's first
// frame: a page replaced before that (a signed-out start) reads no font for it, the window shows
// before anything reads the font database, and the start-up goes on meanwhile.
class BusyProgressPage : public QWidget
{
public:
    explicit BusyProgressPage(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("vexoProgressPage"));
        new QVBoxLayout(this); // owned by this
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_busy || m_busyQueued)
            return;
        m_busyQueued = true;
        // Queued: the show event comes before the window maps. Dropped with the page.
        QMetaObject::invokeMethod(this, [this] { whenFontsRead(); }, Qt::QueuedConnection);
    }

private:
    void whenFontsRead()
    {
        auto *reading = new QFutureWatcher<void>(this); // owned by this until it reports
        connect(reading, &QFutureWatcherBase::finished, this, [this, reading] {
            reading->deleteLater();
            addBusyBar();
        });
        reading->setFuture(readInstalledFontsBeside());
    }

    void addBusyBar()
    {
        m_busyQueued = false;
        if (m_busy || !isVisible())
            return; // replaced meanwhile: the next show queues it again
        m_busy = new QProgressBar(this); // owned by this
        m_busy->setRange(0, 0);
        m_busy->setTextVisible(false);
        m_busy->setFixedWidth(160);
        // Its height comes from a font: the body type (built-in before the window's theme is on),
        // whose face the first page opens anyway, rather than the system's.
        m_busy->setFont(vexoType(this).bodyDefault().toFont());
        static_cast<QVBoxLayout *>(layout())->addWidget(m_busy, 0, Qt::AlignCenter);
    }

    QProgressBar *m_busy = nullptr;
    bool m_busyQueued = false;
};

} // namespace

QWidget *createProgressPage(QWidget *parent)
{
    return new BusyProgressPage(parent);
}

QWidget *createMessagePage(const QString &text, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(text, page);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("vexoMessageText"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    return page;
}

VexoDesktopApp::VexoDesktopApp(AppContext &context, const AppModules &modules, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_modules(modules)
    , m_routes(new QWidget(this))
    , m_stack(new QStackedLayout(m_routes))
    , m_progress(createProgressPage(m_routes))
    , m_settledTimer(newSettledScreenTimer(this))
{
    setObjectName(QStringLiteral("vexoDesktopApp"));
    setWindowTitle(QStringLiteral("Vexo"));
    m_stack->addWidget(m_progress);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QWidget *wrapped = m_modules.wrapRoutes ? m_modules.wrapRoutes(m_context, m_routes, this) : nullptr;
    QWidget *content = wrapped ? wrapped : m_routes;
    // The window's close button goes through the guard, so an open recording is never cut off.
    if (engine::WindowManager *windows = m_context.windows()) {
        content = new VexoDesktopWindowCloseGuard(*windows, content, [this] { onCloseRequested(); },
                                                  this); // owned by this
        qInfo("[VexoDesktopApp] the window's close button goes through the close guard");
    }
    outer->addWidget(content);
    m_devTools = new DevToolsEntry(m_context, this, *m_stack); // owned by this
    if (m_context.isMainWindow() && m_context.windows()) {
        connect(&MeetingRecordExitBridge::ensure(m_context), &MeetingRecordExitBridge::billingRequested, this,
                &VexoDesktopApp::onBillingRequested);
    }

    // Keyboard state first, then the input method that reads it; torn down in the same order.
    m_keyboard = std::make_unique<DesktopKeyboardFocus>(this);
    m_keyboard->install();
    m_ime = std::make_unique<DesktopIme>(m_context.messenger(), *m_keyboard);
    m_ime->installFocusSync();

    const auto auth = m_context.providers().read(authStateProvider);
    m_lastStatus = auth->state().status;
    m_lastEnvironment = auth->state().environment;
    connect(auth.get(), &AuthStateNotifier::changed, this, &VexoDesktopApp::onAuthChanged);
    showHomeForState();
    if (m_modules.askBesideSessionCheck)
        m_modules.askBesideSessionCheck(m_context);
    // Restore after the first frame, so the progress page is what shows first.
    QTimer::singleShot(0, this, [this] {
        if (auto holder = m_context.providers().read(authStateProvider))
            holder->restore();
    });
}

VexoDesktopApp::~VexoDesktopApp()
{
    m_keyboard->uninstall();
    m_ime->uninstallFocusSync();
}

QWidget *VexoDesktopApp::currentPage() const
{
    return m_stack->currentWidget();
}

void showPage(QStackedLayout &stack, QWidget *page)
{
    if (stack.indexOf(page) < 0)
        stack.addWidget(page);
    stack.setCurrentWidget(page);
}

void VexoDesktopApp::show(QWidget *page)
{
    showPage(*m_stack, page);
}

QCoro::Task<void> VexoDesktopApp::onCloseRequested()
{
    QPointer<VexoDesktopApp> self(this);
    if (m_modules.focusMeetingRecordWindowAndRequestStop) {
        const bool recordingOpen = co_await m_modules.focusMeetingRecordWindowAndRequestStop(m_context);
        if (!self)
            co_return;
        if (recordingOpen) {
            qInfo("[VexoDesktopApp] close asked while a meeting-record window is open; it was asked to stop");
            co_return;
        }
    }
    engine::WindowManager *windows = m_context.windows();
    if (!windows)
        co_return;
    qInfo("[VexoDesktopApp] close asked; closing the main window");
    VexoDesktopWindowFacade facade(*windows);
    facade.setPreventClose(false);
    facade.closeCurrentWindow();
}

void VexoDesktopApp::onBillingRequested(bool openPaywall, bool openRecordingPack)
{
    if (openPaywall) {
        openFirstPayCashierOrUpgradeDialog(this, m_context.providers());
        return;
    }
    if (openRecordingPack) {
        openRecordingPackDialog(this, m_context.providers());
        return;
    }
    qInfo("[VexoDesktopApp] billing asked by the recording window with nothing to open");
    showVexoToast(this, windowTexts(this).meetingBillingUnavailable());
}

void VexoDesktopApp::onAuthChanged()
{
    const AuthState state = m_context.providers().read(authStateProvider)->state();
    if (state.status != m_lastStatus || state.environment != m_lastEnvironment) {
        m_lastStatus = state.status;
        m_lastEnvironment = state.environment;
        resetOverlays();
        QPointer<VexoDesktopApp> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->resetOverlays();
        });
    }
    showHomeForState();
}

void VexoDesktopApp::resetOverlays()
{
    QWidget *top = window();
    dismissAllVexoToasts(top);
    for (VexoDialogRoute *route : top->findChildren<VexoDialogRoute *>()) {
        if (!route->isClosed())
            route->close();
    }
}

void VexoDesktopApp::showHomeForState()
{
    const AuthState state = m_context.providers().read(authStateProvider)->state();
    if (state.status != AuthStatus::signedIn && m_home) {
        // Nothing of the previous session survives.
        m_home->deleteLater();
        m_home = nullptr;
        m_homeKey.clear();
    }
    switch (state.status) {
    case AuthStatus::unknown:
        show(m_progress);
        return;
    case AuthStatus::signedOut:
        if (!m_login) {
            m_login = m_modules.createLoginPage ? m_modules.createLoginPage(m_context, m_routes)
                                                : createMessagePage(bootstrap_texts::signInPending(), m_routes);
        }
        show(m_login);
        m_settledTimer->start();
        return;
    case AuthStatus::signedIn: {
        // The next sign-out starts from a fresh sign-in page.
        m_settledTimer->stop();
        if (m_login) {
            m_login->deleteLater();
            m_login = nullptr;
        }
        const QString key = vexo::signedInHomeKey(state);
        if (m_home && key == m_homeKey) {
            show(m_home);
            return;
        }
        if (m_home)
            m_home->deleteLater();
        m_homeKey = key;
        if (!m_onboardingCheckInstalled && m_modules.useFirstOnboardingCheck) {
            m_onboardingCheckInstalled = true;
            m_modules.useFirstOnboardingCheck(m_context);
        }
        m_home = new SignedInHome(m_context, m_modules.createSignedInHome, m_modules.createOnboardingPage, m_routes);
        show(m_home);
        return;
    }
    }
}

} // namespace vexo
