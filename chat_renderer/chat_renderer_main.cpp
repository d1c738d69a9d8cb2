// vexo-chat-renderer: hosts the app's hidden diagram page in a process of its own. It reads framed
// messages (platform/process/framed_messages.h) on standard input and answers on standard output:
//   in:  {kind: "open", html, url, nonce}   the page, once
//        {kind: "run", script}              a script for the page
//        {kind: "evaluate", reply, script, isolated}
//   out: {kind: "loaded", ok}  {kind: "answer", job, answerKind, body}  {kind: "refused", total}
//        {kind: "result", reply, value}
// It ends when its input closes: the app closes it once the page has been idle.

#include "app/common/engine_plugin.h"
#include "app/widgets/chat/chat_diagram_page.h"
#include "platform/process/framed_messages.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QUrl>

#include <cerrno>
#include <memory>

#include <unistd.h>

namespace {

using vexo::ChatDiagramPage;
namespace framed_messages = vexo::framed_messages;

class DiagramPageHost
{
public:
    explicit DiagramPageHost(int output)
        : m_output(output)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] { readInput(); });
    }

    ~DiagramPageHost() { m_page.reset(); }

private:
    void readInput()
    {
        char buffer[64 * 1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0 || !m_reader.append(QByteArray(buffer, got))) {
            finish();
            return;
        }
        while (const std::optional<QVariantMap> message = m_reader.next())
            handle(*message);
        if (m_reader.broken()) {
            qWarning("[ChatRenderer] the input is not messages; ending");
            finish();
        }
    }

    void finish()
    {
        m_input.setEnabled(false);
        QCoreApplication::quit();
    }

    void handle(const QVariantMap &message)
    {
        const QString kind = message.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("open") && !m_page) {
            open(message);
        } else if (kind == QLatin1String("run") && m_page) {
            m_page->runJavaScript(message.value(QStringLiteral("script")).toString());
        } else if (kind == QLatin1String("evaluate") && m_page) {
            const int reply = message.value(QStringLiteral("reply")).toInt();
            m_page->evaluate(message.value(QStringLiteral("script")).toString(),
                             message.value(QStringLiteral("isolated")).toBool(), [this, reply](const QString &value) {
                                 send({{QStringLiteral("kind"), QStringLiteral("result")},
                                       {QStringLiteral("reply"), reply},
                                       {QStringLiteral("value"), value}});
                             });
        }
    }

    void open(const QVariantMap &message)
    {
        const auto entry = reinterpret_cast<vexo::ChatDiagramPageEntry>(
            vexo::engine_plugin::resolve(vexo::engine_plugin::kDiagramLibrary, vexo::kChatDiagramPageEntry));
        if (!entry) {
            send({{QStringLiteral("kind"), QStringLiteral("loaded")}, {QStringLiteral("ok"), false}});
            return;
        }
        ChatDiagramPage::Hooks hooks;
        hooks.loaded = [this](bool ok) {
            send({{QStringLiteral("kind"), QStringLiteral("loaded")}, {QStringLiteral("ok"), ok}});
        };
        hooks.answered = [this](int job, const QString &kind, const QString &body) {
            send({{QStringLiteral("kind"), QStringLiteral("answer")},
                  {QStringLiteral("job"), job},
                  {QStringLiteral("answerKind"), kind},
                  {QStringLiteral("body"), body}});
        };
        hooks.refused = [this](int total) {
            send({{QStringLiteral("kind"), QStringLiteral("refused")}, {QStringLiteral("total"), total}});
        };
        m_page.reset(entry(message.value(QStringLiteral("html")).toString(), message.value(QStringLiteral("url")).toUrl(),
                           message.value(QStringLiteral("nonce")).toString(), &hooks));
    }

    // Blocks while the app reads: it reads as soon as anything arrives.
    void send(const QVariantMap &message)
    {
        const QByteArray bytes = framed_messages::frame(message);
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t wrote = ::write(m_output, bytes.constData() + written, size_t(bytes.size() - written));
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0) {
                finish(); // the app is gone
                return;
            }
            written += wrote;
        }
    }

    int m_output;
    QSocketNotifier m_input;
    framed_messages::Reader m_reader;
    std::unique_ptr<ChatDiagramPage> m_page;
};

} // namespace

int main(int argc, char *argv[])
{
    // Messages leave on a copy of standard output; whatever a library prints goes to standard error.
    const int output = ::dup(STDOUT_FILENO);
    if (output < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    // The web engine shares its GL resources with the application's context.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    int code = 0;
    {
        DiagramPageHost host(output);
        code = QGuiApplication::exec();
    }
    ::close(output);
    return code;
}
