/*
 * Fetches the agreement pages from a gateway run by the fixture and checks status, content type
 * and body text. Each fetch is one blocking GET that returns a Page by value, so the tests compare
 * plain data and hold no network objects.
 */
#include "tests/support/gateway_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using vexo::test::GatewayFixture;
using vexo::test::waitUntil;

namespace {

struct Page
{
    // Stays 0 when no HTTP answer came, because a missing status attribute converts to 0.
    int status = 0;
    QString contentType;
    QString body;
};

class AgreementRoutes : public GatewayFixture
{
protected:
    Page get(const QString &pathAndQuery)
    {
        QNetworkAccessManager nam;
        // The reply is declared after its manager and so is deleted first; the manager owns its
        // replies and would otherwise delete this one before the pointer did.
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(baseUrl().resolved(QUrl(pathAndQuery)))));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toString(), QString::fromUtf8(reply->readAll())};
    }
};

} // namespace

TEST_F(AgreementRoutes, ServesTheThreeAgreementPagesAsHtml)
{
    for (const char *slug : {"user", "privacy", "record"}) {
        SCOPED_TRACE(slug);
        const Page page = get(QStringLiteral("/share/agreement/%1?environment=domestic&lang=zh-CN").arg(slug));
        EXPECT_EQ(page.status, 200);
        EXPECT_TRUE(page.contentType.startsWith(QStringLiteral("text/html"))) << page.contentType.toStdString();
        EXPECT_TRUE(page.body.contains(QStringLiteral("<html lang=\"zh-CN\">")));
        EXPECT_TRUE(page.body.contains(QStringLiteral("<h1>")));
    }
    // The three pages are three documents.
    EXPECT_NE(get("/share/agreement/user").body, get("/share/agreement/privacy").body);
    EXPECT_NE(get("/share/agreement/privacy").body, get("/share/agreement/record").body);
}

TEST_F(AgreementRoutes, UnknownSlugsAndQueryTextAreHandledSafely)
{
    EXPECT_EQ(get("/share/agreement/terms").status, 404);
    EXPECT_EQ(get("/share/agreement/").status, 404);
    EXPECT_EQ(get("/share/agreement/user/extra").status, 404);
    // What the link carries is written back escaped, never as markup.
    const Page page = get("/share/agreement/user?lang=%3Cscript%3E&environment=%22x%22");
    // Odd query values still give the normal page, so the escaping is checked on a real answer.
    EXPECT_EQ(page.status, 200);
    EXPECT_FALSE(page.body.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.body.contains(QStringLiteral("&lt;script&gt;")));
}
