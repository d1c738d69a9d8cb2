/*
 * Forwards page calls to a helper process as maps tagged with a "kind", and turns the maps that
 * come back into hook calls. The constructor starts the process and sends "open" ahead of other
 * messages. Script results are matched to their callbacks by a reply number, while diagram answers
 * go straight to the answered hook.
 */
#include "widgets/chat/chat_diagram_helper_page.h"

#include "platform/process/helper_process.h"

#include <QUrl>
#include <QVariantMap>

namespace vexo {

ChatDiagramHelperPage::ChatDiagramHelperPage(const QString &program, const QString &html, const QUrl &url,
                                             const QString &nonce, Hooks hooks)
    : m_hooks(std::move(hooks))
    , m_process(std::make_unique<HelperProcess>(program))
{
    // Both signals are connected before start(), so an early message or failure is not missed.
    QObject::connect(m_process.get(), &HelperProcess::received, m_process.get(),
                     [this](const QVariantMap &message) { received(message); });
    QObject::connect(m_process.get(), &HelperProcess::ended, m_process.get(), [this](const QString &why) {
        // Results can no longer arrive, so the waiting callbacks are dropped without being called.
        m_evaluations.clear();
        if (m_hooks.ended)
            m_hooks.ended(why);
    });
    m_process->start();
    m_process->send({{QStringLiteral("kind"), QStringLiteral("open")},
                     {QStringLiteral("html"), html},
                     {QStringLiteral("url"), url},
                     {QStringLiteral("nonce"), nonce}});
}

// Defined here because unique_ptr needs the complete HelperProcess to delete it, and the header
// only declares it.
ChatDiagramHelperPage::~ChatDiagramHelperPage() = default;

void ChatDiagramHelperPage::runJavaScript(const QString &script)
{
    m_process->send({{QStringLiteral("kind"), QStringLiteral("run")}, {QStringLiteral("script"), script}});
}

void ChatDiagramHelperPage::evaluate(const QString &script, bool isolated, std::function<void(const QString &)> done)
{
    // Numbers start at 1, so a result without a reply number reads as 0 and matches no callback.
    const int reply = ++m_nextReply;
    m_evaluations.insert(reply, std::move(done));
    m_process->send({{QStringLiteral("kind"), QStringLiteral("evaluate")},
                     {QStringLiteral("reply"), reply},
                     {QStringLiteral("script"), script},
                     {QStringLiteral("isolated"), isolated}});
}

qint64 ChatDiagramHelperPage::processId() const
{
    return m_process->processId();
}

void ChatDiagramHelperPage::received(const QVariantMap &message)
{
    const QString kind = message.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("loaded") && !m_loaded) {
        m_loaded = true;
        if (m_hooks.loaded)
            m_hooks.loaded(message.value(QStringLiteral("ok")).toBool());
    } else if (kind == QLatin1String("answer")) {
        if (m_hooks.answered)
            m_hooks.answered(message.value(QStringLiteral("job")).toInt(), message.value(QStringLiteral("answerKind")).toString(),
                             message.value(QStringLiteral("body")).toString());
    } else if (kind == QLatin1String("refused")) {
        // The message carries a running total, not an increment: after 3, a 2 leaves the count at
        // 3.
        m_refused = std::max(m_refused, message.value(QStringLiteral("total")).toInt());
        if (m_hooks.refused)
            m_hooks.refused(m_refused);
    } else if (kind == QLatin1String("result")) {
        // take() removes the callback and yields an empty one for an unknown number, so a repeated
        // result does nothing.
        if (auto done = m_evaluations.take(message.value(QStringLiteral("reply")).toInt()))
            done(message.value(QStringLiteral("value")).toString());
    }
}

} // namespace vexo
