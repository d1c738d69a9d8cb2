#include "app/services/chat/render/chat_formula_typesetter.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vexo {

namespace {

const QString kTexBundle = QStringLiteral(":/vexo/js/tex_svg.js");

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
        bool fired = false;
        {
            std::lock_guard lock(m_mutex);
            m_armed = false;
            fired = m_fired;
            m_fired = false;
        }
        // A watchdog that fired sleeps until it is disarmed; without this wake it would sleep
        // through the next arm and never stop a later formula.
        m_wake.notify_all();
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

// Owns the JavaScript engine; every call but interrupt() runs on the formula worker thread.
class JsFormulaTypesetter final : public ChatFormulaTypesetter
{
public:
    ChatFormulaSvg typeset(const QString &tex, bool display, std::chrono::milliseconds limit) override
    {
        if (!load())
            return {.svg = {}, .error = m_loadError};
        m_watchdog->arm(limit);
        std::optional<ChatFormulaSvg> answer = run(tex, display);
        if (!answer) {
            // A run stopped part-way can leave the typesetter's state and the engine's compiled
            // code half-changed: the next formula gets a fresh engine.
            unload();
            return {.svg = {}, .error = QStringLiteral("time limit of %1 ms passed").arg(limit.count())};
        }
        return std::move(*answer);
    }

    void interrupt() override
    {
        std::lock_guard lock(m_runningLock);
        if (m_running)
            m_running->setInterrupted(true);
    }

    ~JsFormulaTypesetter() override
    {
        unload();
    }

private:
    // The answer, or nothing when the watchdog stopped the run. Every value of the engine made
    // here is gone when it returns, so the engine may be dropped after it.
    std::optional<ChatFormulaSvg> run(const QString &tex, bool display)
    {
        const QJSValue value = m_texToSvg.call({tex, display});
        const bool interrupted = m_watchdog->disarm();
        m_engine->setInterrupted(false);
        if (interrupted)
            return std::nullopt;
        if (value.isError() || m_engine->hasError()) {
            const QJSValue error = value.isError() ? value : m_engine->catchError();
            return ChatFormulaSvg{.svg = {}, .error = error.property(QStringLiteral("message")).toString()};
        }
        QString svg = value.toString();
        if (!svg.startsWith(QLatin1String("<svg")))
            return ChatFormulaSvg{.svg = {}, .error = QStringLiteral("no SVG in the answer")};
        return ChatFormulaSvg{.svg = std::move(svg), .error = {}};
    }

    void unload()
    {
        {
            // interrupt() may be reaching for the engine from another thread.
            std::lock_guard lock(m_runningLock);
            m_running = nullptr;
        }
        m_watchdog.reset();
        m_texToSvg = QJSValue();
        m_engine.reset();
    }

    bool load()
    {
        if (m_engine)
            return m_texToSvg.isCallable();
        static std::once_flag quiet;
        std::call_once(quiet, [] { formulaPreviousLogFilter = QLoggingCategory::installFilter(formulaQuietScriptCompiler); });
        m_engine = std::make_unique<QJSEngine>();
        {
            std::lock_guard lock(m_runningLock);
            m_running = m_engine.get();
        }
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
    std::mutex m_runningLock;
    QJSEngine *m_running = nullptr; // guarded by m_runningLock
    std::unique_ptr<FormulaWatchdog> m_watchdog;
    QJSValue m_texToSvg;
    QString m_loadError;
};

} // namespace

} // namespace vexo

// The formula plug-in's one entry.
extern "C" Q_DECL_EXPORT vexo::ChatFormulaTypesetter *vexo_chat_formula_create_typesetter()
{
    return new vexo::JsFormulaTypesetter; // owned by the caller
}
