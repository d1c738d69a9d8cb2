/*
 * Fixes the exact text and headers that OSS V1 request signing produces, then the XML and progress
 * arithmetic of multipart uploads. The signer checks build up from the date and canonical resource
 * to the full string to sign and the final authorization header. They share one key and one
 * moment, so the expected strings can be written out in full. The multipart checks need no
 * network: they call the document and progress helpers directly.
 */
#include "services/upload/oss_multipart_upload.h"
#include "services/upload/oss_v1_signer.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace vexo;

namespace {

constexpr qint64 kAt = 1'700'086'400'000; // Wed, 15 Nov 2023 22:13:20 GMT
// Expires one millisecond after kAt, so it is still valid when signing, and the expiry test can
// probe the exact boundary.
const OssCredentialRecord kKey{QStringLiteral("STS.id"), QStringLiteral("secret"), QStringLiteral("tok"), kAt + 1};

// Takes the request by value, because sign adds headers to it and the case tables must stay as
// written. The string is then rebuilt from the signed headers, so it includes the date and
// security token that sign put in.
QString signedText(OssRequest request)
{
    oss_v1::sign(request, kKey, kAt);
    return oss_v1::stringToSign(request.method, request.headers,
                                oss_v1::canonicalResource(request.bucket, request.objectKey, request.subresources));
}

} // namespace

TEST(OssV1Signer, DateIsRfc1123InGmtWhateverTheLocale)
{
    // A default-constructed QLocale copies the current default. That default is shared by the
    // whole process, so it is put back at the end; the checks use EXPECT, which carries on after a
    // failure and still reaches that line.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(oss_v1::rfc1123Date(kAt), "Wed, 15 Nov 2023 22:13:20 GMT");
    // Five seconds past midnight shows that day, hour and second are padded to two digits.
    EXPECT_EQ(oss_v1::rfc1123Date(1'704'067'200'000 + 5'000), "Mon, 01 Jan 2024 00:00:05 GMT");
    QLocale::setDefault(saved);
}

TEST(OssV1Signer, CanonicalQueryKeepsSignedSubresourcesSortedAndUnencoded)
{
    // foo is dropped because it is not a signed subresource, partNumber moves ahead of uploadId,
    // and "a+b/c" stays raw. Encoding it here would change the signature.
    EXPECT_EQ(oss_v1::canonicalQuery({{"uploadId", "a+b/c"}, {"partNumber", "3"}, {"foo", "x"}}),
              "?partNumber=3&uploadId=a+b/c");
    // An empty value is written as the bare name, without "=".
    EXPECT_EQ(oss_v1::canonicalQuery({{"uploads", ""}}), "?uploads");
    // With nothing left to sign there is no "?" either.
    EXPECT_EQ(oss_v1::canonicalQuery({{"foo", "1"}}), "");
    EXPECT_EQ(oss_v1::canonicalResource("b", "k/x.pcm", {{"uploads", ""}}), "/b/k/x.pcm?uploads");
    // Without a bucket the path still begins with a single slash.
    EXPECT_EQ(oss_v1::canonicalResource("", "k/x.pcm", {}), "/k/x.pcm");
}

// The string every request kind signs, line by line.
TEST(OssV1Signer, EveryRequestKindSignsItsCanonicalString)
{
    const QString date = QStringLiteral("Wed, 15 Nov 2023 22:13:20 GMT");
    const QString common = "x-oss-date:" + date + "\n";
    // The expected text has the method, an empty Content-MD5 line, the content type, the date, the
    // x-oss- headers and the resource. Those headers are in lower case and sorted by name, so the
    // token added by sign lands between object-acl and storage-class. content-length appears in
    // some requests but is not signed. A request without a content type keeps its empty line,
    // hence "PUT\n\n\n".
    struct Case
    {
        const char *kind;
        OssRequest request;
        QString expected;
    };
    const Case cases[] = {
        {"single put",
         {"PUT", "vexo-standin", "quarnasst/a.pcm", {},
          {{"content-type", "application/octet-stream"}, {"content-length", "10"}, {"x-oss-forbid-overwrite", "false"},
           {"x-oss-object-acl", "default"}, {"X-OSS-Storage-Class", "Standard"}}},
         "PUT\n\napplication/octet-stream\n" + date + "\n" + common
             + "x-oss-forbid-overwrite:false\nx-oss-object-acl:default\nx-oss-security-token:tok\n"
               "x-oss-storage-class:Standard\n/vexo-standin/quarnasst/a.pcm"},
        {"initiate",
         {"POST", "b", "k.mp3", {{"uploads", ""}}, {{"content-type", "audio/mpeg"}}},
         "POST\n\naudio/mpeg\n" + date + "\n" + common + "x-oss-security-token:tok\n/b/k.mp3?uploads"},
        {"part",
         {"PUT", "b", "k.mp3", {{"partNumber", "2"}, {"uploadId", "U1"}}, {{"content-length", "5242880"}}},
         "PUT\n\n\n" + date + "\n" + common + "x-oss-security-token:tok\n/b/k.mp3?partNumber=2&uploadId=U1"},
        {"complete",
         {"POST", "b", "k.mp3", {{"uploadId", "U1"}}, {{"content-type", "application/xml"}, {"content-length", "120"}}},
         "POST\n\napplication/xml\n" + date + "\n" + common + "x-oss-security-token:tok\n/b/k.mp3?uploadId=U1"},
        {"abort",
         {"DELETE", "b", "k.mp3", {{"uploadId", "U1"}}, {}},
         "DELETE\n\n\n" + date + "\n" + common + "x-oss-security-token:tok\n/b/k.mp3?uploadId=U1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(signedText(c.request), c.expected) << c.kind;
}

TEST(OssV1Signer, AuthorizationCarriesKeyIdAndHmacSha1OfTheString)
{
    OssRequest request{"PUT", "vexo-standin", "quarnasst/a.pcm", {},
                       {{"content-type", "application/octet-stream"}, {"x-oss-forbid-overwrite", "false"},
                        {"x-oss-object-acl", "default"}, {"x-oss-storage-class", "Standard"}}};
    oss_v1::sign(request, kKey, kAt);
    // Computed independently of this code.
    EXPECT_EQ(headerValue(request.headers, "authorization"), "OSS STS.id:u3qLOug6NaQyoMIuLBTGAGhxrk4=");
    EXPECT_EQ(headerValue(request.headers, "x-oss-security-token"), "tok");
    // Signing twice replaces the headers rather than adding copies.
    oss_v1::sign(request, kKey, kAt);
    // Names are compared without regard to case, so a second copy spelled differently would be
    // counted too.
    EXPECT_EQ(std::count_if(request.headers.begin(), request.headers.end(),
                            [](const auto &h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; }),
              1);
}

TEST(OssV1Signer, CredentialsExpireOnlyAfterTheirExpiry)
{
    // The moment of expiry itself, kAt + 1, still counts as valid; one millisecond later does not.
    EXPECT_FALSE(kKey.isExpiredAt(kAt + 1));
    EXPECT_TRUE(kKey.isExpiredAt(kAt + 2));
    EXPECT_EQ(kKey.expirationText(), "2023-11-15T22:13:20.001Z");
}

TEST(OssMultipartDocument, CompletionDocumentQuotesAndEscapesEtags)
{
    // The three etags arrive quoted, padded with spaces and with XML characters. All end up
    // trimmed, with one pair of quotes, and escaped: the already quoted ABC does not get a second
    // pair.
    const QByteArray document =
        ossCompleteMultipartDocument({{1, QStringLiteral("\"ABC\"")}, {2, QStringLiteral(" DEF ")}, {3, QStringLiteral("a&<b>")}});
    EXPECT_EQ(document.toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<CompleteMultipartUpload>\n"
              "<Part><PartNumber>1</PartNumber><ETag>&quot;ABC&quot;</ETag></Part>\n"
              "<Part><PartNumber>2</PartNumber><ETag>&quot;DEF&quot;</ETag></Part>\n"
              "<Part><PartNumber>3</PartNumber><ETag>&quot;a&amp;&lt;b&gt;&quot;</ETag></Part>\n"
              "</CompleteMultipartUpload>\n");
}

TEST(OssMultipartDocument, UploadIdIsTheFirstElementTrimmed)
{
    EXPECT_EQ(ossUploadIdFromInitiateAnswer("<?xml version=\"1.0\"?><InitiateMultipartUploadResult><Bucket>b</Bucket>"
                                            "<UploadId> 0004B9 </UploadId><UploadId>x</UploadId></InitiateMultipartUploadResult>"),
              "0004B9");
    // A missing element gives empty text, the same as an empty answer, so callers have to check
    // for an empty id.
    EXPECT_EQ(ossUploadIdFromInitiateAnswer("<InitiateMultipartUploadResult><Bucket>b</Bucket></InitiateMultipartUploadResult>"), "");
    EXPECT_EQ(ossUploadIdFromInitiateAnswer(""), "");
}

TEST(OssMultipartProgress, PartsAndProgressCoverTheFileExactly)
{
    // 12,000,000 bytes: 5,242,880 + 5,242,880 + 1,514,240.
    EXPECT_EQ(ossDonePartBytes({1, 2}, kOssPartSize, 12'000'000), 10'485'760);
    // The last part counts with its real size, 12,000,000 - 2 × 5,242,880 = 1,514,240, and not as
    // a full part.
    EXPECT_EQ(ossDonePartBytes({3}, kOssPartSize, 12'000'000), 1'514'240);
    EXPECT_EQ(ossDonePartBytes({1, 2, 3}, kOssPartSize, 12'000'000), 12'000'000);

    QList<std::pair<qint64, qint64>> seen;
    const auto handler = [&seen](qint64 uploaded, qint64 total) { seen.append({uploaded, total}); };
    // The bytes of finished parts are added to those sent of the current one: 10,485,760 + 500 =
    // 10,486,260. The sent amount is held between 0 and the part's expected size, so 9,999,999
    // counts as 1,514,240 and gives exactly the total, while -5 counts as 0.
    reportOssMultipartFileProgress(10'485'760, 12'000'000, handler, 500, 1'514'240);
    reportOssMultipartFileProgress(10'485'760, 12'000'000, handler, 9'999'999, 1'514'240); // sent past expected
    reportOssMultipartFileProgress(10'485'760, 12'000'000, handler, -5, 1'514'240);
    reportOssMultipartFileProgress(0, 0, handler, 5, 5); // no total: nothing
    // An ASSERT, since the lines below index into the list. Three entries for four calls show that
    // a zero total does not reach the handler.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], std::make_pair(qint64(10'486'260), qint64(12'000'000)));
    EXPECT_EQ(seen[1], std::make_pair(qint64(12'000'000), qint64(12'000'000)));
    EXPECT_EQ(seen[2], std::make_pair(qint64(10'485'760), qint64(12'000'000)));
}
