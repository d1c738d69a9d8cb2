#pragma once

#include "widgets/chat/chat_diagram_page.h"

#include <QHash>

#include <memory>

namespace vexo {

class HelperProcess;

// The diagram page as the app sees it: the page itself lives in a helper process of ours
// (vexo-chat-renderer), started here and ended when this goes, so the app never maps the web
// engine. Hooks run on the UI thread, each from a later turn of the event loop than the call that
// caused it; ended runs once, when the helper did not start, crashed or exited. UI thread only.
class ChatDiagramHelperPage final : public ChatDiagramPage
{
public:
    ChatDiagramHelperPage(const QString &program, const QString &html, const QUrl &url, const QString &nonce,
                          Hooks hooks);
    ~ChatDiagramHelperPage() override;

    void runJavaScript(const QString &script) override;
    void evaluate(const QString &script, bool isolated, std::function<void(const QString &)> done) override;
    [[nodiscard]] int refusedRequests() const override { return m_refused; }

    // The helper's process id, 0 before it runs.
    [[nodiscard]] qint64 processId() const;

private:
    void received(const QVariantMap &message);

    Hooks m_hooks;
    std::unique_ptr<HelperProcess> m_process;
    QHash<int, std::function<void(const QString &)>> m_evaluations;
    int m_nextReply = 0;
    int m_refused = 0;
    bool m_loaded = false;
};

} // namespace vexo
