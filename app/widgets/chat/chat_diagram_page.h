#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace vexo {

// The hidden web page that runs Mermaid for ChatDiagramRenderer. The web engine behind it is large,
// so the page comes from the diagram plug-in, which only the app's helper process
// (vexo-chat-renderer) opens; the app speaks to the page through that process. Without the helper
// or the plug-in diagrams show as their code.
class ChatDiagramPage
{
public:
    struct Hooks
    {
        std::function<void(bool ok)> loaded;                                           // once
        std::function<void(int jobId, const QString &kind, const QString &body)> answered; // per job
        std::function<void(int total)> refused; // each time the network guard refuses a request
        std::function<void(const QString &why)> ended; // the page is gone (its process ended); once
    };

    virtual ~ChatDiagramPage() = default;

    virtual void runJavaScript(const QString &script) = 0;
    // Runs script in the page's own world, or in an isolated one, and hands back its result as
    // text (for the page's own checks).
    virtual void evaluate(const QString &script, bool isolated, std::function<void(const QString &result)> done) = 0;
    // Requests of the page its network guard refused so far.
    [[nodiscard]] virtual int refusedRequests() const = 0;
};

// Makes a page that loads html at url and reports through hooks; answers are console lines of the
// page starting with nonce.
using ChatDiagramPageFactory = std::function<std::unique_ptr<ChatDiagramPage>(
    const QString &html, const QUrl &url, const QString &nonce, ChatDiagramPage::Hooks hooks)>;

// The diagram plug-in's entry (the web engine): a new page as the factory makes it, owned by the
// caller.
using ChatDiagramPageEntry = ChatDiagramPage *(*)(const QString &html, const QUrl &url, const QString &nonce,
                                                  ChatDiagramPage::Hooks *hooks);
inline constexpr char kChatDiagramPageEntry[] = "vexo_chat_diagram_create_page";

// The helper program that hosts the page, in data/ beside the app.
inline constexpr char kChatRendererProgram[] = "vexo-chat-renderer";

// A factory that stands in for the helper's pages (tests); none by default.
inline ChatDiagramPageFactory &chatDiagramPageFactory()
{
    static ChatDiagramPageFactory factory;
    return factory;
}

} // namespace vexo
