/*
 * Queues diagram texts and has a hidden page draw them one after another, keeping the results for
 * later requests. render() files a job, startNext() makes the page when needed and sends it the
 * front job, and pageAnswered() decodes the reply. finishCurrent() then hands the result to
 * whoever waits, for successes and failures alike. Engine bundles one page with its nonce, its
 * time limit and the flags loaded, ready and stuck, which startNext() reads to choose between
 * waiting, failing jobs and replacing the page. Hooks and timers lead back to startNext(), which
 * keeps the queue moving.
 */
#include "widgets/chat/chat_diagram_renderer.h"

#include "common/freed_memory.h"
#include "platform/process/helper_process.h"
#include "widgets/base/window_service_lookup.h"
#include "widgets/chat/chat_diagram_helper_page.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>

namespace vexo {

namespace {

// The constructor sets this as the object name and of() searches by it, so both must use the same
// constant.
const QString kDiagramRendererName = QStringLiteral("vexo-chat-diagram-renderer");
// With the default of 50 seconds this leaves the helper's end grace less than 10 seconds; raising
// either value too far stops the build.
static_assert(ChatDiagramRenderer::kDefaultIdleRelease + HelperProcess::kEndGrace < std::chrono::minutes(1),
              "an idle helper must have ended a minute after its last diagram");
const QString kMermaidBundle = QStringLiteral(":/vexo/js/mermaid.min.js");
// The page's relative "mermaid.min.js" resolves against this address to
// qrc:/vexo/js/mermaid.min.js, the same resource as kMermaidBundle. Move one and the other must
// follow.
const QUrl kDiagramPageUrl(QStringLiteral("qrc:/vexo/js/diagram.html"));

// The page's own script: Mermaid's configuration and one function per diagram, which answers
// through the console with the page's nonce, the job and either "ok:" with the drawing's size, the
// PNG (base64) and the SVG, or "error:" with Mermaid's message. The SVG is drawn through an image
// of its own markup (a data: URL) onto a canvas. The content policy is a second fence behind the
// request guard: scripts only from qrc: and the page itself, images only from data:.
const char kDiagramPageHtml[] = R"(<!doctype html>
<html><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src qrc: 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:">
<script src="mermaid.min.js"></script>
<script>
function vexoDiagramConfig(dark) {
  return {startOnLoad: false, securityLevel: 'strict', theme: dark ? 'dark' : 'default', htmlLabels: false,
          suppressErrorRendering: true, flowchart: {htmlLabels: false, useMaxWidth: false},
          sequence: {useMaxWidth: false}, gantt: {useMaxWidth: false}};
}
mermaid.initialize(vexoDiagramConfig(false));
function vexoRenderDiagram(nonce, id, text, dark, scale, maxSide) {
  var answer = function (kind, body) { console.info(nonce + ':' + id + ':' + kind + ':' + body); };
  var fail = function (error) { answer('error', (error && error.message) || String(error)); };
  var draw = function (svg) {
    var holder = document.createElement('div');
    holder.innerHTML = svg;
    var box = holder.firstElementChild.viewBox.baseVal;
    var width = Math.ceil(box.width), height = Math.ceil(box.height);
    if (!(width > 0 && height > 0) || width * scale > maxSide || height * scale > maxSide)
      return fail(new Error('the drawing is ' + width + ' x ' + height));
    var picture = new Image();
    picture.onload = function () {
      var canvas = document.createElement('canvas');
      canvas.width = Math.ceil(width * scale);
      canvas.height = Math.ceil(height * scale);
      var context = canvas.getContext('2d');
      context.scale(scale, scale);
      context.drawImage(picture, 0, 0, width, height);
      var png = canvas.toDataURL('image/png');
      answer('ok', width + ',' + height + ',' + png.slice(png.indexOf(',') + 1) + ',' + svg);
    };
    picture.onerror = function () { fail(new Error('the SVG could not be drawn')); };
    picture.src = 'data:image/svg+xml;base64,' + btoa(unescape(encodeURIComponent(svg)));
  };
  try {
    mermaid.initialize(vexoDiagramConfig(dark));
    mermaid.render('vexo-diagram-' + id, text).then(function (result) { draw(result.svg); }, fail);
  } catch (error) {
    fail(error);
  }
}
</script></head><body></body></html>)";

// For scale 2 in dark colours the key of "graph TD" is "2|D|graph TD". The text comes last, so
// nothing it contains can be taken for the scale or the colour scheme.
QString diagramKey(const QString &text, bool dark, qreal scale)
{
    return QString::number(scale) + (dark ? QStringLiteral("|D|") : QStringLiteral("|L|")) + text;
}

// The page's "ok" body: width, height, PNG in base64 and the SVG, comma-separated.
ChatDiagramDrawing diagramFromPage(const QString &body, qreal scale)
{
    // Only the first three commas separate fields, since the SVG may hold commas of its own while
    // base64 has none. In "120,80,iVBO,<svg>" they sit at 3, 6 and 11, so the PNG runs from 7 for
    // 4 characters and the SVG starts at 12. A missing comma carries -1 through to the check
    // below.
    const qsizetype widthEnd = body.indexOf(u',');
    const qsizetype heightEnd = widthEnd < 0 ? -1 : body.indexOf(u',', widthEnd + 1);
    const qsizetype pngEnd = heightEnd < 0 ? -1 : body.indexOf(u',', heightEnd + 1);
    if (pngEnd < 0)
        return {.svg = {}, .image = {}, .error = QStringLiteral("the page's answer is incomplete")};
    QImage image = QImage::fromData(QByteArray::fromBase64(QStringView(body).mid(heightEnd + 1, pngEnd - heightEnd - 1).toLatin1()), "PNG");
    if (image.isNull())
        return {.svg = {}, .image = {}, .error = QStringLiteral("the page's picture does not decode")};
    // A drawing 120 wide at scale 2 arrives as 240 pixels; with the ratio set, Qt lays it out 120
    // wide again and keeps the sharpness.
    image.setDevicePixelRatio(scale);
    return {.svg = body.mid(pngEnd + 1), .image = std::move(image), .error = {}};
}

QString helperProgram()
{
    return findHelperProgram(QString::fromLatin1(kChatRendererProgram));
}

// A factory that has been set wins over the helper program. The result is null when there is
// neither, which Engine treats as a page that did not load.
std::unique_ptr<ChatDiagramPage> makePage(const QString &html, const QUrl &url, const QString &nonce,
                                          ChatDiagramPage::Hooks hooks)
{
    if (const ChatDiagramPageFactory &factory = chatDiagramPageFactory())
        return factory(html, url, nonce, std::move(hooks));
    const QString program = helperProgram();
    if (program.isEmpty())
        return nullptr;
    return std::make_unique<ChatDiagramHelperPage>(program, html, url, nonce, std::move(hooks));
}

} // namespace

// The page, made on the first diagram and again after a stuck one.
class ChatDiagramRenderer::Engine
{
public:
    explicit Engine(ChatDiagramRenderer &owner)
    {
        ChatDiagramPage::Hooks hooks;
        hooks.loaded = [this, &owner](bool ok) {
            loaded = true;
            ready = ok;
            if (!ok)
                qWarning("[ChatDiagram] the diagram page did not load");
            // Queued because startNext() may destroy this engine, and with it the page that is
            // still running this hook.
            QMetaObject::invokeMethod(&owner, &ChatDiagramRenderer::startNext, Qt::QueuedConnection);
        };
        hooks.answered = [&owner](int id, const QString &kind, const QString &body) {
            owner.pageAnswered(id, kind, body);
        };
        // What the end means depends on the flags: before loading it counts as a failed load, on a
        // loaded page it fails the current diagram, and after a time limit that diagram has
        // already been answered.
        hooks.ended = [this, &owner](const QString &why) {
            timer.stop();
            if (!loaded) {
                // As a page that did not load: the diagrams waiting for it fail, the next gets a new one.
                loaded = true;
                ready = false;
                qWarning("[ChatDiagram] the diagram page did not load: %s", qPrintable(why));
            } else if (!stuck) {
                stuck = true; // the next diagram gets a fresh helper
                owner.finishCurrent({.svg = {}, .image = {}, .error = QStringLiteral("the diagram process ended (%1)").arg(why)});
            }
            QMetaObject::invokeMethod(&owner, &ChatDiagramRenderer::startNext, Qt::QueuedConnection);
        };
        timer.setSingleShot(true);
        // Runs when the page has not answered in time. Setting stuck first makes pageAnswered()
        // ignore a late reply, and the queued startNext() then discards the engine.
        QObject::connect(&timer, &QTimer::timeout, &owner, [this, &owner] {
            qWarning("[ChatDiagram] a diagram took longer than %lld ms; loading the page again",
                     static_cast<long long>(owner.m_timeLimit.count()));
            // The page may be stuck in the diagram's script: the next diagram gets a fresh one.
            stuck = true;
            owner.finishCurrent({.svg = {}, .image = {}, .error = QStringLiteral("time limit of %1 ms passed").arg(owner.m_timeLimit.count())});
            QMetaObject::invokeMethod(&owner, &ChatDiagramRenderer::startNext, Qt::QueuedConnection);
        });
        page = makePage(QString::fromUtf8(kDiagramPageHtml), kDiagramPageUrl, nonce, std::move(hooks));
        // No hook will ever report for a null page, so the failed state is set here and
        // startNext() is called to fail the waiting diagrams.
        if (!page) {
            loaded = true;
            ready = false;
            QMetaObject::invokeMethod(&owner, &ChatDiagramRenderer::startNext, Qt::QueuedConnection);
        }
    }

    // Only the page's own script knows it; the console says nothing else we act on.
    const QString nonce = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Declared before page, so it is destroyed after it: the page's ended hook stops this timer.
    QTimer timer;
    std::unique_ptr<ChatDiagramPage> page;
    bool loaded = false;
    bool ready = false;
    bool stuck = false;
};

ChatDiagramRenderer::ChatDiagramRenderer(QWidget *root)
    : QObject(root)
{
    setObjectName(kDiagramRendererName);
    m_idleTimer.setSingleShot(true);
    // The conditions are checked again on timeout, so a page with work waiting is kept. The engine
    // goes first, so that its memory is among what is returned to the system.
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (!m_current && m_queue.empty() && m_engine) {
            m_engine.reset();
            returnFreedMemoryToSystem();
        }
    });
}

// Defined here, where Engine is complete, as unique_ptr needs that to delete it.
ChatDiagramRenderer::~ChatDiagramRenderer() = default;

ChatDiagramRenderer *ChatDiagramRenderer::of(const QWidget *widget)
{
    return findWindowService<ChatDiagramRenderer>(widget, kDiagramRendererName);
}

bool ChatDiagramRenderer::bundleAvailable()
{
    return QFile::exists(kMermaidBundle);
}

bool ChatDiagramRenderer::pageAvailable()
{
    return chatDiagramPageFactory() || !helperProgram().isEmpty();
}

// The count belongs to the present page, so it reads 0 once that page has been released.
int ChatDiagramRenderer::refusedRequests() const
{
    return m_engine && m_engine->page ? m_engine->page->refusedRequests() : 0;
}

ChatDiagramPage *ChatDiagramRenderer::page() const
{
    return m_engine && m_engine->ready && !m_engine->stuck ? m_engine->page.get() : nullptr;
}

const ChatDiagramDrawing *ChatDiagramRenderer::find(const QString &text, bool dark, qreal scale) const
{
    return m_answers.find(diagramKey(text, dark, scale));
}

void ChatDiagramRenderer::render(const QString &text, bool dark, qreal scale, QObject *receiver,
                                 std::function<void(const ChatDiagramDrawing &)> done)
{
    // Clamped before the key is built, so scales 0.5 and 1 share one drawing, as do 4 and 6.
    scale = std::clamp<qreal>(scale, 1, 4);
    const QString key = diagramKey(text, dark, scale);
    // A kept answer is tried first, and done is moved only after that has failed. When either call
    // settles the request, no second job is queued for the same key.
    if (m_answers.answerLaterFromKept(this, key, receiver, done) || !m_answers.wait(key, receiver, std::move(done)))
        return;
    // Stopped now rather than in startNext(), so the page is not released between this request and
    // its turn.
    m_idleTimer.stop();
    m_queue.push_back({key, text, dark, scale});
    // Answers come later even when there is nothing to render.
    QMetaObject::invokeMethod(this, &ChatDiagramRenderer::startNext, Qt::QueuedConnection);
}

// Safe to call at any time: it does nothing while a diagram is being drawn or the page is loading.
// Jobs that fail at once are worked off in the loop, and a job given to the page ends it until the
// answer, the time limit or the end of the process calls back.
void ChatDiagramRenderer::startNext()
{
    if (m_engine && m_engine->stuck)
        m_engine.reset();
    while (!m_current && !m_queue.empty()) {
        const Job &next = m_queue.front();
        // A streamed diagram asks for every text it passes through; only the shown ones count.
        if (!m_answers.awaited(next.key)) {
            m_answers.drop(next.key);
            m_queue.pop_front();
            continue;
        }
        // Tested before an engine is made, so a diagram that cannot be drawn does not start a
        // helper. A text of exactly 20000 UTF-16 units still passes.
        if (!bundleAvailable() || !pageAvailable() || next.text.size() > kMaxDiagramChars) {
            // finishCurrent() answers only the job in m_current, so a failing job has to pass
            // through there too. From here on next refers to a removed element and must not be
            // used.
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            const QString why = !bundleAvailable() ? QStringLiteral("the Mermaid bundle is not part of this build")
                                : !pageAvailable() ? QStringLiteral("this program draws no diagrams")
                                                   : QStringLiteral("longer than %1 characters").arg(kMaxDiagramChars);
            finishCurrent({.svg = {}, .image = {}, .error = why});
            continue;
        }
        if (!m_engine) {
            m_engine = std::make_unique<Engine>(*this); // its load calls back here, later
            return;
        }
        // The job stays queued while the page loads; the loaded or ended hook calls startNext()
        // again.
        if (!m_engine->loaded)
            return;
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        if (!m_engine->ready) {
            finishCurrent({.svg = {}, .image = {}, .error = QStringLiteral("the diagram page did not load")});
            continue;
        }
        // Jobs that fail without reaching the page take no number. The count runs on across
        // engines, so a number is not used again for a new page.
        ++m_currentId;
        // The order must match the parameters of vexoRenderDiagram. As JSON, quotes and line
        // breaks in the text stay inside a string literal and cannot end the call. The last value
        // is the limit the page checks after scaling: 7000 wide at scale 2 would be 14000, above
        // 12000, and is answered as an error.
        const QJsonArray arguments{m_engine->nonce, m_currentId, m_current->text, m_current->dark, m_current->scale,
                                   kMaxSidePixels};
        // Time spent in the queue or loading the page does not count towards the limit, as the
        // clock starts only when the script is sent.
        m_engine->timer.start(m_timeLimit);
        m_engine->page->runJavaScript(QStringLiteral("vexoRenderDiagram.apply(null, %1);")
                                          .arg(QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact))));
        return;
    }
    // A page that did not load is not kept: the next diagram tries a new one.
    if (!m_current && m_engine && m_engine->loaded && !m_engine->ready) {
        m_engine.reset();
        return;
    }
    // Starting a running timer restarts it, so the idle time counts from the last time the queue
    // ran empty.
    if (!m_current && m_engine)
        m_idleTimer.start(m_idleRelease);
}

void ChatDiagramRenderer::pageAnswered(int jobId, const QString &kind, const QString &body)
{
    // An answer counts only for the job now being drawn; one that comes after its time limit finds
    // the engine stuck or gone, or another number current.
    if (!m_current || jobId != m_currentId || !m_engine || m_engine->stuck)
        return;
    m_engine->timer.stop();
    if (kind == QLatin1String("ok"))
        finishCurrent(diagramFromPage(body, m_current->scale));
    else
        finishCurrent({.svg = {}, .image = {}, .error = body.isEmpty() ? QStringLiteral("no answer") : body});
    startNext();
}

void ChatDiagramRenderer::finishCurrent(const ChatDiagramDrawing &result)
{
    if (!m_current)
        return;
    // The slot is emptied before the answer goes out, so code that runs during answer() finds no
    // current job and a second finishCurrent() for it does nothing.
    const Job job = std::exchange(m_current, std::nullopt).value();
    if (!result.ok())
        qInfo("[ChatDiagram] a diagram shows as code: %s", qPrintable(result.error.left(200)));
    else
        qInfo("[ChatDiagram] drew a diagram of %d x %d pixels", result.image.width(), result.image.height());
    m_answers.answer(job.key, result);
}

} // namespace vexo
