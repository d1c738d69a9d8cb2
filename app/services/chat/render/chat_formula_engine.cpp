/*
 * Answers formula requests from kept results where it can and otherwise typesets them on a worker
 * thread started on demand. typeset() registers the caller with m_answers and queues the job to
 * the Worker; the result returns as a queued call that hands it to m_answers on this object's
 * thread. The counters, the timer and m_answers are touched on that thread alone, while the
 * worker's m_running is atomic because interrupt() crosses threads. When the last job is back the
 * idle timer starts, and its timeout ends the worker until a new formula needs one.
 */
#include "services/chat/render/chat_formula_engine.h"

#include "common/engine_plugin.h"
#include "common/freed_memory.h"

#include <QFile>
#include <QPointer>
#include <QThread>

#include <atomic>

namespace vexo {

namespace {

const QString kTexBundle = QStringLiteral(":/vexo/js/tex_svg.js");

// The prefix keeps the two layouts of one source apart: x^2 is kept as D:x^2 for display and as
// I:x^2 inline.
QString formulaKey(const QString &tex, bool display)
{
    return (display ? QStringLiteral("D:") : QStringLiteral("I:")) + tex;
}

} // namespace

// Holds the plug-in's typesetter; everything but interrupt() runs on the worker thread, so the
// plug-in and its JavaScript engine load there, away from the UI thread.
class ChatFormulaEngine::Worker : public QObject
{
public:
    ChatFormulaSvg typeset(const QString &tex, bool display, std::chrono::milliseconds limit)
    {
        // The plug-in is looked up on the first formula; after a failure m_typesetter stays null,
        // so the next formula tries again.
        if (!m_typesetter && !create())
            return {.svg = {}, .error = QStringLiteral("the formula engine is not part of this installation")};
        return m_typesetter->typeset(tex, display, limit);
    }

    // Any thread: stops the formula running now (the engine is closing).
    void interrupt()
    {
        if (ChatFormulaTypesetter *typesetter = m_running.load())
            typesetter->interrupt();
    }

    ~Worker() override
    {
        // Cleared before the typesetter is destroyed, so a later load finds null instead of a dead
        // object.
        m_running = nullptr;
        m_typesetter.reset();
    }

private:
    bool create()
    {
        const auto factory = reinterpret_cast<ChatFormulaTypesetterFactory>(
            engine_plugin::resolve(engine_plugin::kFormulaLibrary, kChatFormulaTypesetterEntry));
        if (!factory)
            return false;
        m_typesetter.reset(factory());
        m_running = m_typesetter.get();
        return m_typesetter != nullptr;
    }

    std::unique_ptr<ChatFormulaTypesetter> m_typesetter;
    std::atomic<ChatFormulaTypesetter *> m_running{nullptr};
};

ChatFormulaEngine::ChatFormulaEngine(QObject *parent)
    : QObject(parent)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_inFlight != 0)
            return;
        endWorker();
        returnFreedMemoryToSystem();
    });
}

ChatFormulaEngine::~ChatFormulaEngine()
{
    endWorker();
}

void ChatFormulaEngine::endWorker()
{
    if (!m_thread)
        return;
    // Interrupting first keeps wait() from lasting until the formula's time limit. The worker is
    // deleted through the thread's finished signal, so m_worker is merely set to null here.
    m_worker->interrupt();
    m_thread->quit();
    // Blocks until the formula under way (interrupted above) has returned.
    m_thread->wait();
    m_thread.reset();
    m_worker = nullptr;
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
    // Either call can end the request. done is moved only into the second, which runs after the
    // first has declined it.
    if (m_answers.answerLaterFromKept(this, key, receiver, done) || !m_answers.wait(key, receiver, std::move(done)))
        return;
    if (tex.size() > kMaxFormulaChars) {
        const ChatFormulaSvg refused{.svg = {}, .error = QStringLiteral("longer than %1 characters").arg(kMaxFormulaChars)};
        // Queued so that even a refusal arrives after typeset() has returned. 4000 characters
        // still pass, 4001 do not.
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
    ++m_inFlight;
    m_idleTimer.stop();
    // Copied now, so a later setTimeLimit() does not change formulas already queued.
    const std::chrono::milliseconds limit = m_timeLimit;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, self = QPointer<ChatFormulaEngine>(this), key, tex, display, limit] {
            const ChatFormulaSvg result = worker->typeset(tex, display, limit);
            // The engine outlives this call: its destructor waits for the worker thread.
            QMetaObject::invokeMethod(
                self.data(), [self, key, result] {
                    if (!self)
                        return;
                    // With three formulas queued the count goes 3, 2, 1, 0, and only the last
                    // return starts the idle countdown.
                    if (--self->m_inFlight == 0)
                        self->m_idleTimer.start(self->m_idleRelease);
                    self->m_answers.answer(key, result);
                }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
}

} // namespace vexo
