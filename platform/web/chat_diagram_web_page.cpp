/*
 * Runs one off-the-record web page from given HTML and lets the caller drive it by script. Loading
 * starts in the constructor, and once a load has finished no further navigation is accepted.
 * Scripts go in through runJavaScript or evaluate; the page answers with console messages that
 * carry a nonce, which are parsed and passed to the answered hook. A request guard on the profile
 * blocks what is neither qrc: nor data:, counts the refusals and posts each new total to the
 * refused hook.
 */
#include "app/widgets/chat/chat_diagram_page.h"
#include "platform/web/web_engine_gl_context.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>

namespace vexo {

namespace {

// Lets the page load only its own content; each refusal is reported on the page's thread.
class DiagramNetworkGuard : public QWebEngineUrlRequestInterceptor
{
public:
    explicit DiagramNetworkGuard(std::function<void(int)> onRefused)
        : m_onRefused(std::move(onRefused))
    {
    }

    // A request with any other scheme, http and file among them, is blocked before it is sent.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
            return;
        info.block(true);
        // The total is captured by value, so the third refusal reports 3 even if a fourth comes in
        // before the report is delivered.
        const int total = ++m_refused;
        qInfo("[ChatDiagram] refused a %s request of the diagram page", qPrintable(scheme));
        // Queued, so the hook runs from the event loop and not inside the engine's request
        // callback.
        QMetaObject::invokeMethod(&m_context, [this, total] {
            if (m_onRefused)
                m_onRefused(total);
        }, Qt::QueuedConnection);
    }

    // May already include refusals whose queued reports have not been delivered yet.
    [[nodiscard]] int refused() const { return m_refused.load(); }

private:
    std::atomic<int> m_refused{0};
    std::function<void(int)> m_onRefused;
    QObject m_context; // made on the page's thread; queued reports die with the guard
};

// Answers come through the console, and the page navigates nowhere but its own content.
class DiagramWebEnginePage : public QWebEnginePage
{
public:
    DiagramWebEnginePage(QWebEngineProfile *profile, QUrl ownUrl, QString nonce,
                         std::function<void(int, const QString &, const QString &)> onAnswer)
        : QWebEnginePage(profile)
        , m_ownUrl(std::move(ownUrl))
        , m_nonce(std::move(nonce))
        , m_onAnswer(std::move(onAnswer))
    {
    }

    // One way only: it is called after a finished load, successful or not, and from then on
    // acceptNavigationRequest refuses everything.
    void markLoaded() { m_loaded = true; }

protected:
    // Reads messages of the form nonce:id:kind:body and drops other console output. With the nonce
    // N, "N:7:svg:a:b" gives id 7, kind "svg" and body "a:b"; only the first two colons after the
    // prefix split, so the body may hold more.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int, const QString &) override
    {
        const QString prefix = m_nonce + u':';
        if (!message.startsWith(prefix))
            return;
        const qsizetype idEnd = message.indexOf(u':', prefix.size());
        // Without the test on idEnd, a missing colon would make this search start at 0 and find
        // the colon of the prefix.
        const qsizetype kindEnd = idEnd < 0 ? -1 : message.indexOf(u':', idEnd + 1);
        if (kindEnd < 0)
            return;
        bool numeric = false;
        const int id = QStringView(message).mid(prefix.size(), idEnd - prefix.size()).toInt(&numeric);
        // An empty or non-numeric id is dropped here, as it could not be matched to a request.
        if (!numeric)
            return;
        m_onAnswer(id, message.mid(idEnd + 1, kindEnd - idEnd - 1), message.mid(kindEnd + 1));
    }

    // Only the page's own load (setHtml goes through a data: URL); nothing after it.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Sub-frame navigations fail the first test, even while the page itself is still loading.
        return isMainFrame && !m_loaded && (url.scheme() == QLatin1String("data") || url == m_ownUrl);
    }

private:
    bool m_loaded = false;
    QUrl m_ownUrl;
    QString m_nonce;
    std::function<void(int, const QString &, const QString &)> m_onAnswer;
};

class WebChatDiagramPage final : public ChatDiagramPage
{
public:
    // Sets up guard, profile, page and settings in that order and starts the load last. The
    // lambdas read m_hooks when they are called, and an empty hook is skipped.
    WebChatDiagramPage(const QString &html, const QUrl &url, const QString &nonce, Hooks hooks)
        : m_hooks(std::move(hooks))
        , m_guard([this](int total) {
            if (m_hooks.refused)
                m_hooks.refused(total);
        })
        , m_profile(std::make_unique<QWebEngineProfile>()) // no storage name: off the record
    {
        // The profile does not own the interceptor, so the guard is a member that has to outlive
        // it.
        m_profile->setUrlRequestInterceptor(&m_guard);
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        m_page = std::make_unique<DiagramWebEnginePage>(
            m_profile.get(), url, nonce, [this](int id, const QString &kind, const QString &body) {
                if (m_hooks.answered)
                    m_hooks.answered(id, kind, body);
            });
        QWebEngineSettings *settings = m_page->settings();
        // Needed for both directions: requests are scripts, and answers are console messages
        // written by scripts.
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        // The drawing goes through an image of its own markup; the guard keeps images to data: URLs.
        settings->setAttribute(QWebEngineSettings::AutoLoadImages, true);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
        settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, m_page.get(), [this](bool ok) {
            m_page->markLoaded();
            if (m_hooks.loaded)
                m_hooks.loaded(ok);
        });
        // Comes after the connection and the settings, so the page loads under those settings and
        // the end of the load cannot be missed.
        m_page->setHtml(html, url);
    }

    ~WebChatDiagramPage() override
    {
        // The page goes before its profile.
        m_page.reset();
        m_profile.reset();
    }

    void runJavaScript(const QString &script) override { m_page->runJavaScript(script); }
    // An isolated script sees the same document but not the page's own JavaScript variables. The
    // result arrives as a string, and a value with no string form, such as an object, arrives
    // empty. The callback is called without a test and must not be empty.
    void evaluate(const QString &script, bool isolated, std::function<void(const QString &)> done) override
    {
        m_page->runJavaScript(script, isolated ? QWebEngineScript::ApplicationWorld : QWebEngineScript::MainWorld,
                              [done = std::move(done)](const QVariant &result) { done(result.toString()); });
    }
    [[nodiscard]] int refusedRequests() const override { return m_guard.refused(); }

private:
    // The order of these members matters: the guard is built before the profile that uses it, and
    // in destruction the page goes first, then the profile, then the guard and the hooks it calls.
    Hooks m_hooks;
    DiagramNetworkGuard m_guard;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<DiagramWebEnginePage> m_page;
};

} // namespace

} // namespace vexo

// The diagram plug-in's one entry.
extern "C" Q_DECL_EXPORT vexo::ChatDiagramPage *vexo_chat_diagram_create_page(const QString &html, const QUrl &url,
                                                                              const QString &nonce,
                                                                              vexo::ChatDiagramPage::Hooks *hooks)
{
    // Has to run before the constructor below, which makes a profile.
    vexo::ensureGlobalShareContext();
    // The hooks are moved out of the caller's object, so the pointer must not be null and the
    // object should not be used for its old contents afterwards.
    return new vexo::WebChatDiagramPage(html, url, nonce, std::move(*hooks)); // owned by the caller
}
