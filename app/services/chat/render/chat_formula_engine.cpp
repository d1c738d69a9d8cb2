#include "services/chat/render/chat_formula_engine.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexo {

namespace {

const QString kTexBundle = QStringLiteral(":/vexo/js/tex_svg.js");

QString formulaKey(const QString &tex, bool display)
{
    return (display ? QStringLiteral("D:") : QStringLiteral("I:")) + tex;
}

// The script compiler reports every forward use of a bundled name, dozens of lines per load; the
// app runs no QML of its own, so that category says nothing about our code.
QLoggingCategory::CategoryFilter formulaPreviousLogFilter = nullptr;
void formulaQuietScriptCompiler(QLoggingCategory *category)
{
    if (formulaPreviousLogFilter)
        formulaPreviousLogFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// Interrupts the engine when one formula runs past its limit. Its own thread, so a formula
// stuck in a loop is stopped even while the UI thread is busy.
class FormulaWatchdog
{
public:
    explicit FormulaWatchdog(QJSEngine &engine)
        : m_engine(engine)
        , m_thread([this] { watch(); })
    {
    }
    ~FormulaWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void arm(std::chrono::milliseconds limit)
    {
        {
            std::lock_guard lock(m_mutex);
            m_deadline = std::chrono::steady_clock::now() + limit;
            m_armed = true;
        }
        m_wake.notify_all();
    }
    // True when the engine was interrupted for this run.
    bool disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
        const bool fired = m_fired;
        m_fired = false;
        return fired;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && !m_fired
                && std::chrono::steady_clock::now() >= m_deadline) {
                m_fired = true;
                m_engine.setInterrupted(true);
            }
            if (m_fired)
                m_wake.wait(lock, [this] { return m_stop || !m_armed; });
        }
    }

    QJSEngine &m_engine;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_fired = false;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace

// Owns the JavaScript engine; every call runs on the worker thread.
class ChatFormulaEngine::Worker : public QObject
{
public:
    ChatFormulaSvg typeset(const QString &tex, bool display, std::chrono::milliseconds limit)
    {
        if (!load())
            return {.svg = {}, .error = m_loadError};
        m_watchdog->arm(limit);
        const QJSValue value = m_texToSvg.call({tex, display});
        const bool interrupted = m_watchdog->disarm();
        m_engine->setInterrupted(false);
        if (interrupted)
            return {.svg = {}, .error = QStringLiteral("time limit of %1 ms passed").arg(limit.count())};
        if (value.isError() || m_engine->hasError()) {
            const QJSValue error = value.isError() ? value : m_engine->catchError();
            return {.svg = {}, .error = error.property(QStringLiteral("message")).toString()};
        }
        QString svg = value.toString();
        if (!svg.startsWith(QLatin1String("<svg")))
            return {.svg = {}, .error = QStringLiteral("no SVG in the answer")};
        return {.svg = std::move(svg), .error = {}};
    }

    // Any thread: stops the formula running now (the engine is closing).
    void interrupt()
    {
        if (QJSEngine *engine = m_running.load())
            engine->setInterrupted(true);
    }

    ~Worker() override
    {
        m_running = nullptr;
        m_watchdog.reset();
        m_texToSvg = QJSValue();
        m_engine.reset();
    }

private:
    bool load()
    {
        if (m_engine)
            return m_texToSvg.isCallable();
        static std::once_flag quiet;
        std::call_once(quiet, [] { formulaPreviousLogFilter = QLoggingCategory::installFilter(formulaQuietScriptCompiler); });
        m_engine = std::make_unique<QJSEngine>();
        m_running = m_engine.get();
        m_watchdog = std::make_unique<FormulaWatchdog>(*m_engine);
        QFile file(kTexBundle);
        if (!file.open(QIODevice::ReadOnly)) {
            m_loadError = QStringLiteral("the MathJax bundle is not part of this build");
            return false;
        }
        const QJSValue loaded = m_engine->evaluate(QString::fromUtf8(file.readAll()), kTexBundle);
        m_texToSvg = m_engine->globalObject().property(QStringLiteral("vexoTexToSvg"));
        if (loaded.isError() || !m_texToSvg.isCallable()) {
            m_loadError = QStringLiteral("the MathJax bundle did not load: ") + loaded.toString();
            qWarning("[ChatFormula] %s", qPrintable(m_loadError));
            return false;
        }
        return true;
    }

    std::unique_ptr<QJSEngine> m_engine;
    std::atomic<QJSEngine *> m_running{nullptr};
    std::unique_ptr<FormulaWatchdog> m_watchdog;
    QJSValue m_texToSvg;
    QString m_loadError;
};

ChatFormulaEngine::ChatFormulaEngine(QObject *parent)
    : QObject(parent)
{
}

ChatFormulaEngine::~ChatFormulaEngine()
{
    if (m_thread) {
        m_worker->interrupt();
        m_thread->quit();
        m_thread->wait();
    }
}

bool ChatFormulaEngine::bundleAvailable()
{
    return QFile::exists(kTexBundle);
}

void ChatFormulaEngine::setTimeLimit(std::chrono::milliseconds limit)
{
    m_timeLimit = limit;
}

const ChatFormulaSvg *ChatFormulaEngine::find(const QString &tex, bool display) const
{
    return m_answers.find(formulaKey(tex, display));
}

void ChatFormulaEngine::typeset(const QString &tex, bool display, QObject *receiver,
                                std::function<void(const ChatFormulaSvg &)> done)
{
    const QString key = formulaKey(tex, display);
    if (m_answers.answerLaterFromKept(this, key, receiver, done) || !m_answers.wait(key, receiver, std::move(done)))
        return;
    if (tex.size() > kMaxFormulaChars) {
        const ChatFormulaSvg refused{.svg = {}, .error = QStringLiteral("longer than %1 characters").arg(kMaxFormulaChars)};
        QMetaObject::invokeMethod(this, [this, key, refused] { m_answers.answer(key, refused); }, Qt::QueuedConnection);
        return;
    }
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("vexo-formulas"));
        m_worker = new Worker; // deleted on its thread when the thread ends
        m_worker->moveToThread(m_thread.get());
        connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
        m_thread->start(QThread::LowPriority);
    }
    ++m_engineRuns;
    const std::chrono::milliseconds limit = m_timeLimit;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, self = QPointer<ChatFormulaEngine>(this), key, tex, display, limit] {
            const ChatFormulaSvg result = worker->typeset(tex, display, limit);
            // The engine outlives this call: its destructor waits for the worker thread.
            QMetaObject::invokeMethod(
                self.data(), [self, key, result] {
                    if (self)
                        self->m_answers.answer(key, result);
                }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
}

} // namespace vexo
