#pragma once

#include "common/kept_answers.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vexo {

class ChatDiagramPage;

// One Mermaid diagram: Mermaid's SVG markup and that markup as a picture, or why there is none.
struct ChatDiagramDrawing
{
    QString svg;
    QImage image;  // null on failure; its pixel ratio is the scale asked for
    QString error; // Mermaid's message, the time limit, a page that did not load
    [[nodiscard]] bool ok() const { return !image.isNull(); }
};

// Turns Mermaid text into a picture with the bundled Mermaid (":/vexo/js/mermaid.min.js") in one
// hidden web page of an off-the-record profile, loaded on the first request in a helper process of
// ours (vexo-chat-renderer), so the web engine never loads into the app. The page reaches no
// network: every request that is not its own qrc: or data: content is refused (and counted), and
// Mermaid runs with securityLevel "strict", so a diagram's links, HTML and scripts do nothing.
// Mermaid's SVG relies on CSS, markers and em units that Qt's SVG renderer does not draw, so the
// page draws the SVG onto a canvas at the asked scale and hands back a PNG, which the app shows
// itself; the page is never shown. Diagrams render one at a time; one that takes longer than the
// time limit fails and the page is loaded afresh in a new helper. A page left idle is released
// and its helper has ended within a minute, so a reply's diagrams do not keep the web engine's memory for the
// rest of the session. A helper that crashes fails the diagram it was drawing, and the next diagram
// starts a new one. Each text is drawn once per colour scheme and scale. It sits on the window's
// root widget, which owns it. UI thread only.
class ChatDiagramRenderer : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{15000};
    // The page, and with it the helper and the web engine's processes, goes once no diagram was
    // asked for this long: short of a minute by the time the helper may take to end
    // (HelperProcess::kEndGrace at most), so that a minute after a reply's diagrams its memory is back.
    static constexpr std::chrono::milliseconds kDefaultIdleRelease{50000};
    static constexpr qsizetype kMaxDiagramChars = 20000;
    static constexpr int kMaxKeptDiagrams = 200;
    // Larger drawings (in pixels, either side) are refused: a runaway or hostile diagram.
    static constexpr int kMaxSidePixels = 12000;

    explicit ChatDiagramRenderer(QWidget *root);
    ~ChatDiagramRenderer() override;

    // The renderer at or above widget; none when no ancestor carries one.
    [[nodiscard]] static ChatDiagramRenderer *of(const QWidget *widget);
    // Whether this build carries the Mermaid bundle.
    [[nodiscard]] static bool bundleAvailable();
    // Whether the helper program that draws diagrams is installed beside the app.
    [[nodiscard]] static bool pageAvailable();

    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    void setIdleRelease(std::chrono::milliseconds idle) { m_idleRelease = idle; }
    // Whether the hidden page exists now (made on demand, released when idle).
    [[nodiscard]] bool hasPage() const { return m_engine != nullptr; }

    [[nodiscard]] const ChatDiagramDrawing *find(const QString &text, bool dark, qreal scale = 1) const;
    // done runs later, on the UI thread, and only while receiver lives.
    void render(const QString &text, bool dark, qreal scale, QObject *receiver,
                std::function<void(const ChatDiagramDrawing &)> done);

    // Requests of the page the network guard refused so far.
    [[nodiscard]] int refusedRequests() const;
    // The hidden page, once loaded and while it lasts (for the network guard's own checks).
    [[nodiscard]] ChatDiagramPage *page() const;

private:
    struct Job
    {
        QString key;
        QString text;
        bool dark = false;
        qreal scale = 1;
    };
    class Engine;

    void startNext();
    void pageAnswered(int jobId, const QString &kind, const QString &body);
    void finishCurrent(const ChatDiagramDrawing &result);

    std::unique_ptr<Engine> m_engine;
    std::deque<Job> m_queue;
    std::optional<Job> m_current;
    int m_currentId = 0;
    KeptAnswers<ChatDiagramDrawing> m_answers{kMaxKeptDiagrams};
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    std::chrono::milliseconds m_idleRelease = kDefaultIdleRelease;
    QTimer m_idleTimer;
};

} // namespace vexo
