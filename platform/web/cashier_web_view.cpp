/*
 * Shows a payment page's HTML in an off-the-record web view, holds its requests and navigations to
 * one policy, and reports back through hooks. Loading new HTML resets the per-load state,
 * announces the page's own data URL and then hands the HTML over. The first finished load may
 * submit the page's form by script; a finished load also starts a timer whose probe script asks
 * whether anything is visible. That answer is reported once per loaded HTML, as content found or
 * as the time limit passed. The exported function at the end makes the view.
 */
#include "app/widgets/billing/cashier_view.h"
#include "platform/web/web_engine_gl_context.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <QtDebug>

namespace vexo {

namespace {

// Every request of the page, sub-resources included, is held to the policy.
class CashierRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    CashierRequestGuard(CashierNavigationPolicy policy, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_policy(std::move(policy))
    {
    }

    // Returning without a call on info lets the request go on; only block(true) stops it. A
    // refusal here is logged but does not reach the refused hook, which CashierWebPage calls for
    // navigations.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (m_policy.allows(info.requestUrl()))
            return;
        // The cashier HTML itself arrives as a data URL; the page lets only that one through.
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
            && info.requestUrl().scheme() == QLatin1String("data"))
            return;
        info.block(true);
        // Only scheme and host are logged, so the path and query of a payment address stay out of
        // the log.
        qInfo().noquote() << "[PAY] cashier request refused scheme=" + info.requestUrl().scheme()
                + " host=" + info.requestUrl().host();
    }

private:
    CashierNavigationPolicy m_policy;
};

class CashierWebPage : public QWebEnginePage
{
public:
    CashierWebPage(QWebEngineProfile *profile, CashierNavigationPolicy policy, std::function<void(const QUrl &)> refused,
                   QObject *parent)
        : QWebEnginePage(profile, parent), m_policy(std::move(policy)), m_refused(std::move(refused))
    {
    }

    // The next main-frame load is the cashier HTML itself, which the engine loads as a data URL.
    void expectOwnHtml() { m_ownHtmlPending = true; }

protected:
    // Decides navigations in frames as well as in the main frame. The page's own HTML is let in
    // once, the policy decides the rest, and a refusal goes to the log and to m_refused.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && m_ownHtmlPending && url.scheme() == QLatin1String("data")) {
            // The permission is used up by the first data URL, so a later data: navigation has to
            // pass the policy like any other address.
            m_ownHtmlPending = false;
            return true;
        }
        if (m_policy.allows(url))
            return true;
        qInfo().noquote() << "[PAY] cashier navigation refused scheme=" + url.scheme() + " host=" + url.host();
        if (m_refused)
            m_refused(url);
        return false;
    }

    // Pop-ups are denied.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    CashierNavigationPolicy m_policy;
    std::function<void(const QUrl &)> m_refused;
    bool m_ownHtmlPending = false;
};

// Whether the page shows anything: text, or an element with a box of its own.
const QString kProbeScript = QStringLiteral(
    "(function(){var b=document.body;if(!b)return 0;var n=(b.innerText||'').trim().length;"
    "var all=b.querySelectorAll('img,canvas,iframe,svg,button,input,select,video');"
    "for(var i=0;i<all.length;i++){var r=all[i].getBoundingClientRect();if(r.width>0&&r.height>0)n++;}return n;})()");

class WebCashierView final : public CashierView
{
public:
    // The view belongs to the given parent; profile, page and timer are children of the view.
    // Policy copies go to both the request guard and the page, so the two checks apply the same
    // rules.
    WebCashierView(QWidget *parent, CashierNavigationPolicy policy, Hooks hooks)
        : m_hooks(std::move(hooks)), m_view(new QWebEngineView(parent)), m_probe(new QTimer(m_view))
    {
        // A profile without a storage name keeps nothing on disk.
        auto *profile = new QWebEngineProfile(m_view);
        // The profile does not take ownership of its interceptor, so the guard is made its child
        // and lives as long as it does.
        profile->setUrlRequestInterceptor(new CashierRequestGuard(policy, profile));
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Through the view, so hooks handed over later reach the page too.
        m_page = new CashierWebPage(
            profile, policy,
            [this](const QUrl &url) {
                if (m_hooks.refused)
                    m_hooks.refused(url);
            },
            m_view);
        QWebEngineSettings *settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_probe->setInterval(kProbeIntervalMs);
        // Both connections have the view as their context, so Qt drops them when the view is
        // destroyed.
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_view, [this](bool ok) { onLoadFinished(ok); });
        QObject::connect(m_probe, &QTimer::timeout, m_view, [this] { probe(); });
    }

    ~WebCashierView() override
    {
        // The page goes before the profile it was made on, which dies with the view.
        delete m_page;
        delete m_view.data();
    }

    QWidget *widget() override { return m_view; }

    void setHooks(Hooks hooks) override { m_hooks = std::move(hooks); }

    // Starts a fresh cycle: the form may be submitted again, and one more render report may
    // follow. The old probe timer stops first, so its ticks do not count towards the new page.
    void loadCashierHtml(const QString &html) override
    {
        m_firstLoadDone = false;
        m_reported = false;
        m_probeElapsedMs = 0;
        m_probe->stop();
        // HTML with a script tag in any letter case, such as "<SCRIPT>", is left to submit its own
        // form; a second submit from onLoadFinished could send it twice.
        m_submitsItself = html.contains(QLatin1String("<script"), Qt::CaseInsensitive);
        // Twelve hex digits, the first six bytes of the hash, let two loads be compared in the log
        // without writing out the HTML.
        const QByteArray digest = QCryptographicHash::hash(html.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        qInfo().noquote() << QStringLiteral("[PAY] cashier load length=%1 sha256=%2 script=%3")
                                 .arg(html.size())
                                 .arg(QString::fromLatin1(digest))
                                 .arg(m_submitsItself ? "yes" : "no");
        // Must come before setHtml, since acceptNavigationRequest reads the flag when that load
        // asks for permission.
        m_page->expectOwnHtml();
        m_page->setHtml(html, QUrl(QStringLiteral("about:blank")));
    }

    void setScale(double scale) override
    {
        // The page is never enlarged, and a scale of zero or less becomes 0.01.
        const double bounded = qBound(0.01, scale, 1.0);
        if (bounded >= 0.25) {
            m_page->setZoomFactor(bounded);
            return;
        }
        // Below the view's own smallest zoom the page is scaled by CSS.
        m_page->setZoomFactor(0.25);
        // The two factors multiply: for a scale of 0.1 the view stays at 0.25 and the CSS zoom is
        // 0.1 / 0.25 = 0.4, which gives 0.1 again.
        m_page->runJavaScript(QStringLiteral("document.documentElement.style.zoom='%1'").arg(bounded / 0.25));
    }

    void runScript(const QString &script, std::function<void(const QVariant &)> done) override
    {
        m_page->runJavaScript(script, [done = std::move(done)](const QVariant &value) {
            // An empty callback is allowed; the script still runs and its result is dropped.
            if (done)
                done(value);
        });
    }

    QUrl currentUrl() const override { return m_page->url(); }

private:
    // Runs for each finished load, including the page that a submitted form leads to.
    void onLoadFinished(bool ok)
    {
        if (m_hooks.loadFinished)
            m_hooks.loadFinished(ok);
        // Only the first load may submit a form. Without the flag, the form on the page that
        // follows would be sent off too, before the user filled it in.
        if (!m_firstLoadDone) {
            m_firstLoadDone = true;
            if (ok && !m_submitsItself)
                m_page->runJavaScript(QStringLiteral("(function(){var f=document.forms[0];if(f){f.submit();return true;}return false;})()"));
        }
        // The result of the load is not tested, so a failed load that shows nothing still ends in
        // a report. A probe already running keeps its count across a redirect.
        if (!m_reported && !m_probe->isActive())
            m_probe->start();
    }

    void probe()
    {
        // Time is counted in timer ticks, not read from a clock: the third tick stands for three
        // intervals, even if the ticks came late.
        m_probeElapsedMs += kProbeIntervalMs;
        QPointer<QWebEngineView> alive(m_view);
        m_page->runJavaScript(kProbeScript, [this, alive](const QVariant &value) {
            // The script answers later. The view pointer is tested first because members may be
            // touched only while it lives; m_reported drops answers of earlier ticks that arrive
            // after the report.
            if (!alive || m_reported)
                return;
            // Content is tested before the limit, so a page that appears on the last tick still
            // counts as shown. A script that yields no number reads as 0.
            if (value.toInt() > 0) {
                report(true);
                return;
            }
            if (m_probeElapsedMs >= kProbeLimitMs)
                report(false);
        });
    }

    void report(bool hasContent)
    {
        // State is settled before the hook runs, so a hook that loads new HTML does not have its
        // reset overwritten.
        m_reported = true;
        m_probe->stop();
        qInfo().noquote() << QStringLiteral("[PAY] cashier render probe content=%1 after=%2ms")
                                 .arg(hasContent ? "yes" : "no")
                                 .arg(m_probeElapsedMs);
        if (m_hooks.rendered)
            m_hooks.rendered(hasContent);
    }

    Hooks m_hooks;
    // Declared before m_probe, whose initialiser takes the view as its parent.
    QPointer<QWebEngineView> m_view;
    CashierWebPage *m_page = nullptr;
    QTimer *m_probe;
    bool m_firstLoadDone = false;
    bool m_submitsItself = false;
    bool m_reported = false;
    int m_probeElapsedMs = 0;
};

} // namespace

} // namespace vexo

// Policy and hooks are dereferenced at once and must not be null. The policy is copied, while the
// hooks are moved out of the caller's object.
extern "C" Q_DECL_EXPORT vexo::CashierView *vexo_cashier_create_view(QWidget *parent,
                                                                     const vexo::CashierNavigationPolicy *policy,
                                                                     vexo::CashierView::Hooks *hooks)
{
    // The engine's shared GL context comes before its first profile, whichever plug-in asks first.
    vexo::ensureGlobalShareContext();
    return new vexo::WebCashierView(parent, *policy, std::move(*hooks)); // owned by the caller
}
