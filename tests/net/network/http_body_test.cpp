/*
 * Checks how the client turns the bytes and head of an answer into an HttpResponse. A body
 * declared as JSON that holds an object or array goes into json, other text goes into data, and
 * the two are not filled together. HttpJson then reads envelopes from that tree. Most tests add a
 * route to the gateway and request it through http(); where one route serves several answers, the
 * test rewrites a shared value before each request.
 */
#include "common/json_read.h"
#include "common/wire_tree.h"
#include "network/http_client.h"
#include "network/http_json.h"
#include "tests/net/network/http_test_support.h"
#include "tools/gateway/gateway_envelope.h"

#include <QHttpServerResponder>
#include <QJsonObject>

#include <algorithm>
#include <memory>

using namespace vexo;

namespace {

const QString kJsonPath = QStringLiteral("/quarnasst-account/tokens");
const QString kTextPath = QStringLiteral("/outside/text");

} // namespace

// How the client reads an answer's body: JSON once into the kind-keeping tree, other text as text.
class HttpBodyTest : public vexo::test::HttpManagerFixture
{
protected:
    void SetUp() override
    {
        // The routes below are added to the base fixture's gateway, so its setup has to run first.
        HttpManagerFixture::SetUp();
        gateway().addRoute(gateway::GatewayServer::Method::Get, kJsonPath,
                           [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                               // writeOk wraps the object in an envelope, which is why the tests
                               // look for id and count under resContent.
                               gateway::writeOk(responder, QJsonObject{{"id", "t-1"}, {"count", 3}});
                           });
        gateway().addRoute(gateway::GatewayServer::Method::Get, kTextPath,
                           [](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                               // The body would parse as JSON, so only the declared type can keep
                               // it as text.
                               responder.write(QByteArray(R"({"looks": "like json"})"), "text/plain");
                           });
    }
};

TEST_F(HttpBodyTest, AJsonAnswerIsReadOnceIntoTheTreeTheEnvelopeUses)
{
    const HttpResult result = run(http().get(kJsonPath));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error->describe());
    const HttpResponse &response = *result.response;
    ASSERT_TRUE(response.json);
    // The parsed body is held in one form only. hasBody still answers true, because the tree
    // counts as a body.
    EXPECT_FALSE(response.data.has_value());
    EXPECT_TRUE(response.hasBody());

    // The envelope reads the client's tree instead of parsing the bytes again.
    const HttpWireEnvelope envelope = HttpJson::wireEnvelope(result);
    EXPECT_EQ(envelope.tree, response.json);
    EXPECT_TRUE(envelope.isOk());
    const json::WireValue content = envelope.content().value();
    EXPECT_EQ(json::textOrEmpty(content[QLatin1String("id")]), QStringLiteral("t-1"));
    // The count keeps its integer kind in the tree, which a plain double would lose.
    EXPECT_TRUE(content[QLatin1String("count")].isInteger());

    // Code on Qt's types still gets the body in those.
    EXPECT_EQ(HttpJson::asMap(result).value("resContent").toObject().value("count").toInteger(), 3);
    EXPECT_TRUE(HttpJson::isOk(HttpJson::asMap(result)));
}

TEST_F(HttpBodyTest, TextNotDeclaredJsonStaysText)
{
    const HttpResult result = run(http().get(kTextPath));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error->describe());
    EXPECT_FALSE(result.response->json);
    ASSERT_TRUE(result.response->data.has_value());
    EXPECT_EQ(result.response->data->toString(), QStringLiteral(R"({"looks": "like json"})"));
    // Text is not parsed on demand, even when it looks like JSON, so the map is empty.
    EXPECT_TRUE(HttpJson::asMap(result).isEmpty());
}

TEST(HttpBodyDecoding, DeclaredJsonThatIsNoObjectOrArrayIsText)
{
    // All five bodies are declared as JSON. "12" and a quoted string are valid JSON but neither
    // object nor array, and "{broken" does not parse, so these three stay text.
    const struct
    {
        const char *body;
        bool tree;
    } cases[] = {
        {R"({"resCode": "OK"})", true},
        {"[1, 2.0]", true},
        {"12", false},
        {R"("text")", false},
        {"{broken", false},
    };
    for (const auto &c : cases) {
        HttpResponse response;
        // No request is made here, so the head is filled in by hand. The charset after the type
        // must not keep the body from being read as JSON.
        response.headers = {{QStringLiteral("Content-Type"), QStringLiteral("application/json; charset=utf-8")}};
        response.rawBody = QByteArray(c.body);
        decodeBody(response, HttpResponseType::json);
        EXPECT_EQ(bool(response.json), c.tree) << c.body;
        EXPECT_EQ(response.data.has_value(), !c.tree) << c.body;
        if (!c.tree) {
            // The text is the body as sent, so "text" keeps its quotes instead of being unwrapped
            // as a JSON string.
            EXPECT_EQ(response.data->toString(), QString::fromUtf8(c.body)) << c.body;
        }
        // Read again as bytes, the body leaves nothing of the earlier reading behind.
        decodeBody(response, HttpResponseType::bytes);
        EXPECT_FALSE(response.hasBody()) << c.body;
    }
}

// The declared type decides how the body is read, whatever the case it is written in.
TEST_F(HttpBodyTest, TheDeclaredTypeIsReadWithoutRegardToCase)
{
    const QString path = QStringLiteral("/outside/typed");
    // Shared with the route's handler, which reads it at each request. One route can so declare a
    // different type for each case, and the handler's own share keeps the value alive.
    auto type = std::make_shared<QByteArray>();
    gateway().addRoute(gateway::GatewayServer::Method::Get, path,
                       [type](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           responder.write(QByteArray(R"({"a": 1})"), type->constData());
                       });
    // The body is the same throughout, so only the type can change the outcome. A type ending in
    // +json counts as JSON just like application/json.
    const struct
    {
        const char *type;
        bool tree;
    } cases[] = {
        {"application/json", true},
        {"Application/JSON; charset=UTF-8", true},
        {"application/problem+Json", true},
        {"text/plain", false},
        {"TEXT/HTML", false},
    };
    for (const auto &c : cases) {
        *type = c.type;
        const HttpResult result = run(http().get(path));
        ASSERT_TRUE(result.ok()) << c.type;
        EXPECT_EQ(bool(result.response->json), c.tree) << c.type;
        EXPECT_EQ(result.response->data.has_value(), !c.tree) << c.type;
    }
}

// Answers in a row whose heads differ line by line: each result holds the lines its own answer sent,
// however much of the head before it they repeat.
TEST_F(HttpBodyTest, EachAnswerHoldsItsOwnHeadWhateverTheAnswerBeforeSent)
{
    using Lines = QList<QPair<QByteArray, QByteArray>>;
    const QString path = QStringLiteral("/outside/heads");
    // The lines the handler sends next; the loop below replaces them before each request.
    auto next = std::make_shared<Lines>();
    gateway().addRoute(gateway::GatewayServer::Method::Get, path,
                       [next](const gateway::GatewayRequest &, QHttpServerResponder &&responder) {
                           const QByteArray body = R"({"a": 1})";
                           // The head is written line by line, which leaves the order and spelling
                           // of the names to the test.
                           responder.writeStatusLine();
                           for (const auto &[name, value] : std::as_const(*next))
                               responder.writeHeader(name, value);
                           // Tells the client where the body ends, so the connection need not be
                           // closed to mark it.
                           responder.writeHeader("Content-Length", QByteArray::number(body.size()));
                           responder.writeBody(body);
                       });
    // The order of the entries matters, since each is made to differ from the one before it. The
    // third, for example, follows two JSON answers with a plain text one that also moves X-Turn
    // down.
    const QList<Lines> heads = {
        {{"Content-Type", "application/json"}, {"X-Turn", "1"}, {"X-Kind", "a"}},
        {{"Content-Type", "application/json"}, {"X-Turn", "2"}, {"X-Kind", "a"}},  // a value changes in place
        {{"Content-Type", "text/plain"}, {"X-Extra", "e"}, {"X-Turn", "3"}},       // lines move down
        {{"Content-Type", "application/json"}},                                     // fewer lines
        {{"content-type", "application/json"}, {"x-turn", "5"}, {"X-Kind", "b"}},   // names in other cases
    };
    for (qsizetype turn = 0; turn < heads.size(); ++turn) {
        SCOPED_TRACE(turn);
        *next = heads[turn];
        const HttpResult result = run(http().get(path));
        ASSERT_TRUE(result.ok()) << result.error->describe().toStdString();
        const HttpHeaders &got = result.response->headers;
        // The search for each line starts after the last match, so the lines must arrive in the
        // order sent. If X-Turn is found at index 2, X-Kind is looked for from 3 on. Lines the
        // server adds in between are passed over.
        qsizetype from = 0;
        for (const auto &[name, value] : heads[turn]) {
            // This comparison minds the case, so the fifth answer must really show "x-turn" and
            // not the "X-Turn" of an earlier head.
            const auto at = std::find_if(got.begin() + from, got.end(),
                                         [&](const auto &line) { return line.first == QString::fromLatin1(name); });
            ASSERT_NE(at, got.end()) << name.constData() << " missing or out of order";
            EXPECT_EQ(at->second.toStdString(), value.toStdString()) << name.constData();
            from = at - got.begin() + 1;
        }
        // headerValue ignores the case of names, so it finds both spellings. Only turn 3 sends no
        // such line; a value there would be left over from the answer before.
        EXPECT_EQ(headerValue(got, QStringLiteral("x-turn")).has_value(), turn != 3);
        // Relies on the content type being the first line of every head in the list.
        const bool json = heads[turn].first().second == "application/json";
        EXPECT_EQ(bool(result.response->json), json) << "the body read by the type this answer declared";
        EXPECT_EQ(result.response->data.has_value(), !json);
    }
}
