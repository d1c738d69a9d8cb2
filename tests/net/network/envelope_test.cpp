/*
 * Pins how the envelope of an answer is judged and how its values are read. The success rules are
 * not interchangeable: HttpJson::isOk and isApiSuccess accept 200 and a padded lower-case ok,
 * while ApiResponse turns both down. The later tests start from raw bytes, where 200 and 200.0
 * remain different kinds of number, and check that code and content agree. No request is sent; the
 * responses are built by hand.
 */
#include "common/json_wire.h"
#include "network/api_response.h"
#include "network/http_json.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

// One code value with the verdict expected from each of the three rules.
struct EnvelopeCase
{
    // Also the suffix of the generated test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    QJsonValue resCode;
    bool httpJsonOk;
    bool apiSuccess;      // isApiSuccess on the text form
    bool apiResponseOk;   // ApiResponse read from the text form
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnvelopeCase. Without it a failure would print the bytes of the struct.
void PrintTo(const EnvelopeCase &c, std::ostream *os)
{
    *os << c.name;
}

class EnvelopeSuccessRules : public ::testing::TestWithParam<EnvelopeCase>
{
};

} // namespace

TEST_P(EnvelopeSuccessRules, HttpJsonAndApiResponseDiffer)
{
    const EnvelopeCase &c = GetParam();
    // Message and content are the same in each case, so the code alone decides the outcome.
    QJsonObject envelope{{"resMessage", "m"}, {"resContent", QJsonObject{{"a", 1}}}};
    // Undefined stands for a missing key, which keeps the "absent" case apart from the "null" one.
    if (!c.resCode.isUndefined())
        envelope.insert("resCode", c.resCode);
    EXPECT_EQ(HttpJson::isOk(envelope), c.httpJsonOk);
    // Content is present in every case here, so a missing result means it was withheld because of
    // the code.
    EXPECT_EQ(HttpJson::content(envelope).has_value(), c.httpJsonOk);
    const QString text = jsonValueText(envelope.value("resCode"));
    EXPECT_EQ(isApiSuccess(text), c.apiSuccess);
    const ApiResponse response{text, {}, {}};
    EXPECT_EQ(response.isSuccess(), c.apiResponseOk);
}

// A real 200.0 held in a QJsonValue reads as the text "200" and passes the first two rules. Read
// from bytes it keeps its kind and fails, as the wire envelope cases further down show.
INSTANTIATE_TEST_SUITE_P(Codes, EnvelopeSuccessRules,
                         ::testing::Values(EnvelopeCase{"OK", "OK", true, true, true},
                                           EnvelopeCase{"spacedLowerOk", " ok ", true, true, false},
                                           EnvelopeCase{"text200", "200", true, true, false},
                                           EnvelopeCase{"number200", 200, true, true, false},
                                           EnvelopeCase{"real200", 200.0, true, true, false},
                                           EnvelopeCase{"failure", "FAIL", false, false, false},
                                           EnvelopeCase{"null", QJsonValue::Null, false, false, false},
                                           EnvelopeCase{"absent", QJsonValue::Undefined, false, false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IsApiSuccess, AbsentIsFailure)
{
    EXPECT_FALSE(isApiSuccess(std::nullopt));
}

TEST(HttpJsonResCode, TrimsAndUpperCases)
{
    EXPECT_EQ(HttpJson::resCode(QJsonObject{{"resCode", " ok "}}), QStringLiteral("OK"));
    // A missing code reads as an empty string, so callers can compare it without checking first.
    EXPECT_EQ(HttpJson::resCode(QJsonObject{}), QString());
}

TEST(HttpJsonAsMap, OnlyObjectBodiesCount)
{
    HttpResponse list;
    list.data = QJsonValue(QJsonArray{1, 2});
    HttpResponse object;
    object.data = QJsonValue(QJsonObject{{"a", 1}});
    // An array body or a missing response gives an empty object, so key lookups on it just find
    // nothing.
    EXPECT_TRUE(HttpJson::asMap(list).isEmpty());
    EXPECT_TRUE(HttpJson::asMap(std::optional<HttpResponse>{}).isEmpty());
    EXPECT_EQ(HttpJson::asMap(object), (QJsonObject{{"a", 1}}));
}

TEST(HttpJsonServiceUnavailable, OnlyA503Response)
{
    HttpResponse r503;
    r503.statusCode = 503;
    HttpResponse r502;
    r502.statusCode = 502;
    EXPECT_TRUE(HttpJson::isHttpServiceUnavailable(HttpError{HttpErrorKind::badResponse, "x", {}, r503}));
    EXPECT_FALSE(HttpJson::isHttpServiceUnavailable(HttpError{HttpErrorKind::badResponse, "x", {}, r502}));
    // A timeout has no response and so no status to look at; it must not be taken for a 503.
    EXPECT_FALSE(HttpJson::isHttpServiceUnavailable(HttpError{HttpErrorKind::receiveTimeout, "x", {}, std::nullopt}));
    EXPECT_FALSE(HttpJson::isHttpServiceUnavailable(std::nullopt));
}

TEST(EnvelopeText, NumbersKeepEveryDigit)
{
    // This number lies far above 2^53, about 9.007e15, so a detour through double would change its
    // last digits.
    EXPECT_EQ(jsonValueText(QJsonValue(qint64(1834567890123456789))), QStringLiteral("1834567890123456789"));
    EXPECT_EQ(jsonValueText(QJsonValue(200)), QStringLiteral("200"));
    EXPECT_EQ(jsonValueText(QJsonValue(0.1)), QStringLiteral("0.1"));
    EXPECT_EQ(jsonValueText(QJsonValue(2.5e-7)), QStringLiteral("2.5e-7"));
    EXPECT_EQ(jsonValueText(QJsonValue()), QString());
}

TEST(HttpJsonWireContent, ReadsTheContentOfAnOkBodyWithNumberKinds)
{
    // Builds an answer as if it had been received, with the raw bytes next to their parsed form.
    // Bytes that do not parse give an undefined value instead of stopping the helper.
    const auto answer = [](const char *body) {
        HttpResponse response;
        response.statusCode = 200;
        response.rawBody = QByteArray(body);
        response.data = json::parseWire(response.rawBody).value_or(QCborValue()).toJsonValue();
        return HttpResult{response, std::nullopt};
    };
    const auto content = HttpJson::wireContent(answer(R"({"resCode": "OK", "resContent": {"b": 12.0, "a": 12}})"));
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(content->toMap().value(QLatin1String("b")).isDouble());
    EXPECT_TRUE(content->toMap().value(QLatin1String("a")).isInteger());
    // Writing the content back gives the same bytes without the blanks: b still comes before a,
    // and 12.0 is not shortened to 12.
    EXPECT_EQ(json::writeWire(*content), QByteArray(R"({"b":12.0,"a":12})"));

    EXPECT_FALSE(HttpJson::wireContent(answer(R"({"resCode": "FAIL", "resContent": {}})")).has_value());
    // An array has no place for a code, so it has no content either; the same goes for a missing
    // response below.
    EXPECT_FALSE(HttpJson::wireContent(answer("[1]")).has_value());
    EXPECT_FALSE(HttpJson::wireContent(HttpResult{std::nullopt, std::nullopt}).has_value());
    // An OK envelope without content reads as absent content, not as a failure.
    const auto empty = HttpJson::wireContent(answer(R"({"resCode": "200"})"));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isUndefined());
}

// The envelope of an answer read from its bytes alone: code and content come from one kind-keeping
// tree, so a real 200.0 is "200.0" by the text-form rule, not the integer 200.
TEST(HttpJsonWireEnvelope, CodeAndContentComeFromTheSameTree)
{
    // A code inside an array does not count, and text that is no JSON has none; both read as an
    // empty code and a failure. A null code and a missing one end the same way.
    const struct
    {
        const char *body;
        const char *code;
        bool ok;
    } cases[] = {
        {R"({"resCode": "OK", "resContent": {"a": 1}})", "OK", true},
        {R"({"resCode": " ok ", "resContent": {"a": 1}})", "OK", true},
        {R"({"resCode": 200, "resContent": {"a": 1}})", "200", true},
        {R"({"resCode": "200", "resContent": {"a": 1}})", "200", true},
        {R"({"resCode": 200.0, "resContent": {"a": 1}})", "200.0", false},
        {R"({"resCode": null, "resContent": {"a": 1}})", "", false},
        {R"({"resContent": {"a": 1}})", "", false},
        {R"({"resCode": "FAIL", "resContent": {"a": 1}})", "FAIL", false},
        {R"([{"resCode": "OK"}])", "", false},
        {"not json", "", false},
    };
    for (const auto &c : cases) {
        HttpResponse response;
        response.statusCode = 200;
        // Only the raw bytes are set and data stays empty, so the envelope has to come from the
        // bytes.
        response.rawBody = QByteArray(c.body);
        const HttpResult answer{response, std::nullopt};
        const HttpWireEnvelope envelope = HttpJson::wireEnvelope(answer);
        EXPECT_EQ(envelope.resCode(), QString::fromLatin1(c.code)) << c.body;
        EXPECT_EQ(envelope.isOk(), c.ok) << c.body;
        const auto content = HttpJson::wireContent(answer);
        // wireContent must agree with isOk in each case: content comes back exactly when the code
        // is a success.
        ASSERT_EQ(content.has_value(), c.ok) << c.body;
        if (content) {
            EXPECT_TRUE(content->toMap().value(QLatin1String("a")).isInteger()) << c.body;
        }
    }
}
