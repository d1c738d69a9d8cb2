#include "services/core/desktop_log_bridge.h"

#include "common/async_context.h"
#include "network/http_manager.h"
#include "services/core/desktop_log_file_sink.h"
#include "services/core/format_desktop_log_time.h"
#include "services/core/log_redaction.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <shared_mutex>
#include <vector>

namespace vexo {

namespace {

struct Route
{
    quint64 id;
    QByteArray category;
    DesktopLogFileSink *sink;
};

// The one piece of process-wide state Qt's message handler forces on us: which sinks exist.
struct Routes
{
    std::shared_mutex lock;
    std::vector<Route> routes;
    QtMessageHandler saved = nullptr;
    quint64 nextId = 1;
    // The claimed sink whose object is handling the UI thread's current event; null for none.
    std::atomic<DesktopLogFileSink *> eventOwner{nullptr};
};

Routes &routes()
{
    static Routes instance;
    return instance;
}

struct Claim
{
    const QObject *root;
    DesktopLogFileSink *sink;
};

bool isBookkeeping(QEvent::Type type)
{
    switch (type) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::ParentAboutToChange:
    case QEvent::ParentChange:
    case QEvent::ThreadChange:
    case QEvent::DynamicPropertyChange:
        return true;
    default:
        return false;
    }
}

// Sees every event of the UI thread before its receiver and notes whose window the receiver
// belongs to. UI thread only, like the claims.
class EventOwnerFilter : public QObject
{
public:
    std::vector<Claim> claims;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Object-tree bookkeeping is sent from inside other code (a child made or dropped while
        // a window's event runs): it starts no work of its own and must not take the line away.
        if (isBookkeeping(event->type()))
            return false;
        routes().eventOwner.store(ownerIn(watched), std::memory_order_relaxed);
        return false;
    }

    [[nodiscard]] DesktopLogFileSink *ownerIn(const QObject *watched) const
    {
        for (const QObject *object = watched; object && !claims.empty(); object = object->parent()) {
            for (const Claim &claim : claims) {
                if (claim.root == object)
                    return claim.sink;
            }
        }
        return nullptr;
    }
};

void dropClaims(DesktopLogFileSink *sink, const QObject *root);
bool onUiThread();
EventOwnerFilter *eventOwnerFilter(bool create);

// A timer made while a claimed window's object handles an event ends a wait of that window's
// code: its timeout is claimed for the same sink, so the line after the wait is still the window's.
void adoptTimerOfCurrentOwner(QObject &timer)
{
    if (!onUiThread())
        return;
    DesktopLogFileSink *owner = routes().eventOwner.load(std::memory_order_relaxed);
    EventOwnerFilter *filter = owner ? eventOwnerFilter(false) : nullptr;
    if (!filter)
        return;
    QObject *adopted = &timer;
    filter->claims.push_back({adopted, owner});
    QObject::connect(adopted, &QObject::destroyed, filter, [adopted] { dropClaims(nullptr, adopted); });
}

// Work carried from a claimed window's event (a coroutine resumed after its wait, a timer's end, a
// handler a socket's queued signal reaches) runs as that window's, whichever object delivers it.
void *currentOwner()
{
    return onUiThread() ? routes().eventOwner.load(std::memory_order_relaxed) : nullptr;
}

void runAsOwner(void *owner, void (*call)(void *), void *argument)
{
    // Only the UI thread's events have owners; elsewhere the call runs as it is.
    if (!onUiThread()) {
        call(argument);
        return;
    }
    struct Restore
    {
        DesktopLogFileSink *before;
        ~Restore() { routes().eventOwner.store(before, std::memory_order_relaxed); }
    } restore{routes().eventOwner.exchange(static_cast<DesktopLogFileSink *>(owner), std::memory_order_relaxed)};
    call(argument);
}

// The claimed sink whose tree holds object, nearest claim first; null for none.
DesktopLogFileSink *ownerOf(const QObject *object);

void runAsOwnerOfObject(const QObject &object, void (*call)(void *), void *argument)
{
    DesktopLogFileSink *owner = onUiThread() ? ownerOf(&object) : nullptr;
    if (!owner) {
        call(argument);
        return;
    }
    runAsOwner(owner, call, argument);
}

EventOwnerFilter *eventOwnerFilter(bool create)
{
    static QObject *installedOn = nullptr;
    static EventOwnerFilter *filter = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (installedOn != app) {
        if (!create)
            return nullptr;
        filter = new EventOwnerFilter; // a child of the application
        filter->setParent(app);
        app->installEventFilter(filter);
        installedOn = app;
        setAsyncContextHooks({&adoptTimerOfCurrentOwner, &currentOwner, &runAsOwner, &runAsOwnerOfObject});
    }
    return filter;
}

DesktopLogFileSink *ownerOf(const QObject *object)
{
    const EventOwnerFilter *filter = eventOwnerFilter(false);
    return filter ? filter->ownerIn(object) : nullptr;
}

void dropClaims(DesktopLogFileSink *sink, const QObject *root)
{
    if (EventOwnerFilter *filter = eventOwnerFilter(false)) {
        std::erase_if(filter->claims, [sink, root](const Claim &claim) {
            return (sink && claim.sink == sink) || (root && claim.root == root);
        });
    }
    if (sink) {
        DesktopLogFileSink *expected = sink;
        routes().eventOwner.compare_exchange_strong(expected, nullptr);
    }
}

bool onUiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The console copy is written by the sink's writer, masked with the file's line, so a caller pays
// for neither. A fatal message is printed (and written) before Qt aborts.
void bridgeHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Routes &r = routes();
    QtMessageHandler saved = nullptr;
    DesktopLogFileSink *written = nullptr;
    {
        std::shared_lock guard(r.lock);
        saved = r.saved;
        DesktopLogFileSink *target = nullptr;
        bool ownCategory = false;
        for (const Route &route : r.routes) {
            if (context.category && std::strcmp(context.category, route.category.constData()) == 0) {
                target = route.sink;
                ownCategory = true;
                break;
            }
        }
        if (!target) {
            DesktopLogFileSink *owner = r.eventOwner.load(std::memory_order_relaxed);
            if (owner && onUiThread()) {
                for (const Route &route : r.routes) {
                    if (route.sink == owner) {
                        target = owner;
                        break;
                    }
                }
            }
        }
        if (!target && !r.routes.empty())
            target = r.routes.front().sink;
        if (target && !message.isEmpty() && type != QtFatalMsg) {
            LogConsoleEcho echo;
            echo.handler = saved;
            echo.type = type;
            echo.line = context.line;
            echo.file = context.file;
            echo.function = context.function;
            if (ownCategory)
                echo.category = target->category().categoryName();
            else if (!context.category || std::strcmp(context.category, "default") == 0)
                echo.category = "default";
            else
                echo.ownedCategory = QByteArray(context.category);
            target->appendLine(message, echo);
            return;
        }
        if (target)
            target->appendLine(message);
        written = target;
    }
    if (saved)
        saved(type, context, FormatDesktopLogTime::stampLogLine(LogRedaction::mask(message)));
    if (type == QtFatalMsg && written && !written->onWriterThread())
        written->flushBlocking();
}

} // namespace

std::unique_ptr<DesktopLogBridge::Registration> DesktopLogBridge::install(DesktopLogFileSink &sink)
{
    Routes &r = routes();
    std::unique_lock guard(r.lock);
    for (auto it = r.routes.begin(); it != r.routes.end(); ++it) {
        if (it->sink == &sink) {
            r.routes.erase(it);
            break;
        }
    }
    const quint64 id = r.nextId++;
    r.routes.push_back({id, sink.categoryName(), &sink});
    if (!r.saved)
        r.saved = qInstallMessageHandler(bridgeHandler);
    return std::make_unique<Registration>(id);
}

void DesktopLogBridge::claimObjectTree(DesktopLogFileSink &sink, QObject *root)
{
    if (!root)
        return;
    EventOwnerFilter *filter = eventOwnerFilter(true);
    if (!filter)
        return;
    dropClaims(nullptr, root);
    filter->claims.push_back({root, &sink});
    QObject::connect(root, &QObject::destroyed, filter, [root] { dropClaims(nullptr, root); });
}

void DesktopLogBridge::claimHttpReplies(DesktopLogFileSink &sink, HttpManager &http)
{
    const auto claimCurrent = [&sink, &http] {
        claimObjectTree(sink, &http);
        claimObjectTree(sink, http.networkManager());
    };
    claimCurrent();
    // The sink as context: once it goes, a later rebuild claims nothing for it.
    QObject::connect(&http, &HttpManager::clientRebuilt, &sink, claimCurrent);
}

void DesktopLogBridge::passOn(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    Routes &r = routes();
    std::shared_lock guard(r.lock);
    if (r.routes.empty())
        return;
    DesktopLogFileSink *primary = r.routes.front().sink;
    for (const QString &line : lines)
        primary->appendLine(line);
}

QStringList DesktopLogBridge::openLogFiles()
{
    Routes &r = routes();
    std::shared_lock guard(r.lock);
    QStringList files;
    for (const Route &route : r.routes) {
        const QString path = route.sink->currentFilePath();
        if (!path.isEmpty())
            files << path;
    }
    return files;
}

DesktopLogBridge::Registration::~Registration()
{
    Routes &r = routes();
    std::unique_lock guard(r.lock);
    DesktopLogFileSink *leaving = nullptr;
    for (const Route &route : r.routes) {
        if (route.id == m_id)
            leaving = route.sink;
    }
    std::erase_if(r.routes, [this](const Route &route) { return route.id == m_id; });
    // A sink installed again keeps its claims; one that leaves for good takes them along.
    const bool stillRouted = std::any_of(r.routes.begin(), r.routes.end(),
                                         [leaving](const Route &route) { return route.sink == leaving; });
    if (leaving && !stillRouted && onUiThread())
        dropClaims(leaving, nullptr);
    if (r.routes.empty() && r.saved) {
        qInstallMessageHandler(r.saved);
        r.saved = nullptr;
    }
}

} // namespace vexo
