/*
 * Answers GET requests under one path prefix with a placeholder HTML page when the rest of the
 * path is a known agreement slug, taking language and environment from the query, and with a 404
 * page for other slugs; no state is kept between requests.
 */
#include "tools/gateway/gateway_server.h"

#include <QHttpServerResponder>

namespace vexo::gateway {

namespace {

const QString kAgreementPrefix = QStringLiteral("/share/agreement/");

struct Agreement
{
    const char *slug;
    const char *title;
};

// The three documents the sign-in page links to.
constexpr Agreement kAgreements[] = {
    {"user", "Vexo 服务协议"},
    {"privacy", "Vexo 隐私政策"},
    {"record", "Vexo 生物信息处理规则"},
};

QByteArray agreementPage(const Agreement &agreement, const QString &language, const QString &environment)
{
    const QString title = QString::fromUtf8(agreement.title);
    const QString lang = language.isEmpty() ? QStringLiteral("zh-CN") : language;
    // The three-argument arg() fills the placeholders in one pass, so a query value that itself
    // contains "%2" stays plain text. Escaping keeps the language inside its quoted attribute.
    return QStringLiteral("<!doctype html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title></head>\n"
                          "<body><h1>%2</h1>\n<p>本页由本地测试网关生成（%3），仅用于开发与测试。</p>\n"
                          "<p>正式文本以发布时的版本为准。</p></body></html>\n")
        .arg(lang.toHtmlEscaped(), title.toHtmlEscaped(), environment.toHtmlEscaped())
        .toUtf8();
}

} // namespace

// The web front-end's agreement pages: /share/agreement/<slug>?environment=...&lang=...
void register_agreement_routes(GatewayServer &server)
{
    server.addPrefixRoute(
        GatewayServer::Method::Get, kAgreementPrefix, [](const GatewayRequest &request, QHttpServerResponder &&responder) {
            // The prefix ends in a slash, so "/share/agreement/privacy" leaves "privacy". The
            // match is exact: an empty slug or "privacy/x" falls through to the 404 page.
            const QString slug = request.path().mid(kAgreementPrefix.size());
            for (const Agreement &agreement : kAgreements) {
                if (slug == QLatin1String(agreement.slug)) {
                    responder.write(agreementPage(agreement, request.queryValue(QStringLiteral("lang")),
                                                  request.queryValue(QStringLiteral("environment"))),
                                    "text/html; charset=utf-8", QHttpServerResponder::StatusCode::Ok);
                    return;
                }
            }
            responder.write(QByteArray("<!doctype html><title>Not found</title><p>No such agreement.</p>"),
                            "text/html; charset=utf-8", QHttpServerResponder::StatusCode::NotFound);
        });
}

} // namespace vexo::gateway
