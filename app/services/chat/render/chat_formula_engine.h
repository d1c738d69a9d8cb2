#pragma once

#include "common/kept_answers.h"
#include "services/chat/render/chat_formula_typesetter.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class QThread;

namespace vexo {

// Typesets TeX into SVG with the bundled MathJax (":/vexo/js/tex_svg.js") in one QJSEngine on a
// worker thread of its own; the engine comes from the formula plug-in, loaded on the first request. Each formula is typeset once: results,
// failures included, are kept and shared by every caller of the same formula. A formula longer
// than kMaxFormulaChars is refused unseen, and one that runs past the time limit is interrupted,
// so a hostile reply cannot hold the worker. Create, call and destroy on one (the UI) thread;
// answers arrive on that thread.
class ChatFormulaEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMaxFormulaChars = 4000;
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{8000};
    static constexpr int kMaxKeptFormulas = 2000;
    // The worker and its JavaScript engine end once no formula was typeset for this long; kept
    // answers stay, and the next new formula starts them again.
    static constexpr std::chrono::milliseconds kDefaultIdleRelease{60000};

    explicit ChatFormulaEngine(QObject *parent = nullptr);
    ~ChatFormulaEngine() override;

    // Whether this build carries the MathJax bundle.
    [[nodiscard]] static bool bundleAvailable();

    // Per formula, counted from when the worker starts it (loading the bundle is not counted).
    void setTimeLimit(std::chrono::milliseconds limit);

    // The kept answer for the formula, if it was typeset before.
    [[nodiscard]] const ChatFormulaSvg *find(const QString &tex, bool display) const;
    // Typesets the formula; done runs on this object's thread, later, and only while receiver lives.
    void typeset(const QString &tex, bool display, QObject *receiver, std::function<void(const ChatFormulaSvg &)> done);

    // Formulas handed to the engine so far (each typeset once however many wait for it).
    [[nodiscard]] int engineRuns() const { return m_engineRuns; }

    void setIdleRelease(std::chrono::milliseconds idle) { m_idleRelease = idle; }
    // Whether the worker thread, and the JavaScript engine on it, exist now.
    [[nodiscard]] bool hasWorker() const { return m_thread != nullptr; }

private:
    class Worker;

    void endWorker();

    std::unique_ptr<QThread> m_thread;
    Worker *m_worker = nullptr; // lives on m_thread, deleted when it ends
    KeptAnswers<ChatFormulaSvg> m_answers{kMaxKeptFormulas};
    int m_engineRuns = 0;
    // Formulas handed to the worker whose answers have not come back yet.
    int m_inFlight = 0;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    std::chrono::milliseconds m_idleRelease = kDefaultIdleRelease;
    QTimer m_idleTimer;
};

} // namespace vexo
