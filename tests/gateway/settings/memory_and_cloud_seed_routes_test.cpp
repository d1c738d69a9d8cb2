// What a seeded stand-in tells a signed-in user about their memories and their cloud space: the
// server's own labels in the language the request asks for, and usage figures that agree.

#include "tests/support/gateway_fixture.h"
#include "tools/gateway/cloud_file_catalog.h"
#include "tools/gateway/memory_import_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cmath>

using vexo::test::waitUntil;

namespace {

const QString kMemoryBase = QStringLiteral("/quarnasst-management/api/user/memory");

// Each test starts with a gateway switched to seeded data and one signed-in user. The tests read
// their answers through call(), which hands back just resContent, so a refused or malformed answer
// shows up as an empty object and fails on its missing values, not on a status code.
class SeededMemoryAndCloudRoutes : public vexo::test::GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        gateway().setSeeded(true);
        token = issueToken(kUser);
    }

    // The envelope's content of a signed-in call asking for its texts in a language.
    QJsonObject call(const QString &path, const QByteArray &acceptLanguage, const QJsonObject *body = nullptr)
    {
        // The manager is declared before the reply so that the reply is destroyed first. A manager
        // deletes the replies it still owns as children, and the reverse order would delete this
        // one twice.
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setRawHeader("x-platform-type", "5");
        request.setRawHeader("x-user-id", kUser.toUtf8());
        request.setRawHeader("x-user-token", token.toUtf8());
        request.setRawHeader("accept-language", acceptLanguage);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // The body pointer selects the verb: null sends a GET, anything else a POST with that
        // object as JSON.
        std::unique_ptr<QNetworkReply> reply(body ? network.post(request, QJsonDocument(*body).toJson())
                                                  : network.get(request));
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        return QJsonDocument::fromJson(reply->readAll()).object().value("resContent").toObject();
    }

    // The seeded memory of one dimension, as the list gives it in that language.
    QJsonObject listed(const QByteArray &acceptLanguage, const QString &dimension)
    {
        // Takes the first row of the filtered list. The import test counts on this too: the memory
        // it adds must come ahead of the seeded habit to be found here.
        const QJsonArray rows = call(kMemoryBase + "/list?pageId=1&pageSize=50&dimension=" + dimension, acceptLanguage)
                                    .value("pageContent")
                                    .toArray();
        // An empty object stands for "no such memory", which callers can test with isEmpty().
        return rows.isEmpty() ? QJsonObject() : rows.first().toObject();
    }

    const QString kUser = QStringLiteral("u-labels");
    QString token;
};

TEST_F(SeededMemoryAndCloudRoutes, MemoryLabelsComeInTheLanguageTheRequestAsksFor)
{
    // The seeded habit came from the user's schedule.
    const struct
    {
        // Sent as it stands in the accept-language header, so a row may hold a weighted list such
        // as "es-MX,es;q=0.9". Both labels are needed to tell the languages apart: Traditional
        // Chinese and Japanese share the dimension label 習慣 and differ in 日程 and 予定, while the two
        // Chinese scripts share 日程 and differ in 習慣 and 习惯.
        const char *acceptLanguage;
        const char *dimensionLabel;
        const char *sourceLabel;
    } cases[] = {
        {"en-US", "Habits", "Schedule"},
        {"ar-AE", "العادات", "جدول المواعيد"},
        {"zh-CN", "习惯", "日程"},
        {"zh-Hant-HK", "習慣", "日程"},
        {"ja-JP", "習慣", "予定"},
        {"es-MX,es;q=0.9", "Hábitos", "Agenda"},
        {"fil-PH", "Mga gawi", "Iskedyul"},
        {"fr-FR", "习惯", "日程"}, // a language the app does not ship: the home market's
    };
    for (const auto &c : cases) {
        const QJsonObject memory = listed(c.acceptLanguage, QStringLiteral("habit"));
        // Stops the whole test, because the detail request below needs the itemId of this row.
        ASSERT_FALSE(memory.isEmpty()) << c.acceptLanguage;
        EXPECT_EQ(memory.value("dimensionLabel").toString(), QString::fromUtf8(c.dimensionLabel)) << c.acceptLanguage;
        EXPECT_EQ(memory.value("generationBasis").toObject().value("sourceLabel").toString(),
                  QString::fromUtf8(c.sourceLabel))
            << c.acceptLanguage;
        // The detail of the same memory speaks the same language.
        const QJsonObject detail =
            call(kMemoryBase + "/detail?itemId=" + memory.value("itemId").toString(), c.acceptLanguage);
        EXPECT_EQ(detail.value("dimensionLabel").toString(), QString::fromUtf8(c.dimensionLabel)) << c.acceptLanguage;
        EXPECT_EQ(detail.value("generationBasis").toObject().value("sourceLabel").toString(),
                  QString::fromUtf8(c.sourceLabel))
            << c.acceptLanguage;
    }
    // What the stand-in answers is only what the list's wire format holds.
    const QStringList keys = listed("en-US", QStringLiteral("habit")).keys();
    // Compared as sets, so the order of the keys does not matter, but an extra key fails just as a
    // missing one does. The inner parentheses keep the commas of the braced list from splitting
    // the macro's arguments.
    EXPECT_EQ(QSet<QString>(keys.cbegin(), keys.cend()),
              (QSet<QString>{"itemId", "content", "dimension", "dimensionLabel", "recordTime", "generationBasis"}));
}

TEST_F(SeededMemoryAndCloudRoutes, AnImportsPreviewAndTheMemoriesItAddsFollowTheLanguage)
{
    // The material says zh-CN, the request that starts the job en-US and the poll ar-AE. With
    // three different languages in play, an Arabic title can only come from the header of the poll
    // itself.
    const QJsonObject material{{"source", "paste"}, {"language", "zh-CN"}, {"text", "I usually run every morning"}};
    const QJsonObject job = call(kMemoryBase + "/import/process", "en-US", &material);
    const QString session = job.value("sessionId").toString();
    ASSERT_FALSE(session.isEmpty());
    // The finished job, polled in Arabic after the window switched its language.
    QJsonObject finished;
    // Each try overwrites finished, so once the wait succeeds it holds the very answer that
    // reported SUCCESS, and its items can be read without another request.
    ASSERT_TRUE(waitUntil([&] {
        finished = call(kMemoryBase + "/import/status?sessionId=" + session, "ar-AE");
        return finished.value("status").toString() == QLatin1String("SUCCESS");
    }));
    const QJsonArray items = finished.value("items").toArray();
    // The pasted text is a single sentence, and recognition gives one item per sentence.
    ASSERT_EQ(items.size(), 1);
    // The preview's title is the dimension label, the same Arabic word the label test expects for
    // habits.
    EXPECT_EQ(items.first().toObject().value("title").toString(), QStringLiteral("العادات"));

    const QJsonObject confirm{{"sessionId", session},
                              {"selectedIds", QJsonArray{items.first().toObject().value("id")}}};
    ASSERT_EQ(call(kMemoryBase + "/import/confirm", "ar-AE", &confirm).value("importedCount").toInt(), 1);
    // Confirmed in Arabic but listed in English: the source label follows the language of this
    // request, while the content stays as it was pasted. "Typed text" also tells this row from the
    // seeded habit, whose source reads "Schedule".
    const QJsonObject added = listed("en-US", QStringLiteral("habit"));
    EXPECT_EQ(added.value("content").toString(), QStringLiteral("I usually run every morning"));
    EXPECT_EQ(added.value("generationBasis").toObject().value("sourceLabel").toString(), QStringLiteral("Typed text"));
}

TEST_F(SeededMemoryAndCloudRoutes, TheStorageSummarysCategoriesAddUpToWhatIsUsed)
{
    const QJsonObject summary =
        call(QStringLiteral("/quarnasst-management/api/v0/private-cloud/space/home/storage-summary"), "en-US");
    const QJsonArray categories = summary.value("usageCategories").toArray();
    ASSERT_EQ(categories.size(), 3);
    QStringList names;
    double used = 0;
    double percent = 0;
    for (const QJsonValue &value : categories) {
        const QJsonObject category = value.toObject();
        names << category.value("category").toString();
        // Each category must hold something, or a summary with all its usage in one category would
        // still add up.
        EXPECT_GT(category.value("usedGb").toDouble(), 0) << names.last().toStdString();
        used += category.value("usedGb").toDouble();
        percent += category.value("percentOfQuota").toDouble();
    }
    // A list comparison, so the order of the categories is checked along with their names.
    EXPECT_EQ(names, (QStringList{"recording", "file", "other"}));
    // The usedGb figures are summed and compared with usedBytes without any conversion, so the two
    // fields have to carry the same unit. The small tolerance is for rounding when doubles are
    // added.
    EXPECT_NEAR(used, summary.value("usedBytes").toDouble(), 1e-9);
    EXPECT_NEAR(percent, summary.value("usedPercent").toDouble(), 1e-9);
    EXPECT_GT(summary.value("usedBytes").toDouble(), 0);
}

// The file list comes in the order asked for, across the kinds of rows: newest or oldest first by
// creation time, largest or smallest first by size.
TEST_F(SeededMemoryAndCloudRoutes, TheFileListComesInTheOrderAskedFor)
{
    // Turns the displayed size back into a number: "1.8 MB" becomes 1.8 × 1024², about 1,887,437.
    // A row without a size splits into one empty part and counts as 0, so it belongs at the small
    // end. The text is already rounded to one decimal, so two close sizes may compare as equal.
    const auto bytes = [](const QJsonObject &row) {
        const QStringList parts = row.value("groupSize").toString().split(u' ');
        const QString unit = parts.size() > 1 ? parts.at(1) : QString();
        const int power = unit == QStringLiteral("GB") ? 3 : unit == QStringLiteral("MB") ? 2 : unit == QStringLiteral("KB") ? 1 : 0;
        return parts.first().toDouble() * std::pow(1024.0, power);
    };
    // The times are compared as text, which matches their real order only while the format runs
    // from year down to the smallest unit at fixed widths.
    const auto time = [](const QJsonObject &row) { return row.value("createTime").toString(); };
    for (const char *sort : {"timeDesc", "timeAsc", "sizeDesc", "sizeAsc"}) {
        SCOPED_TRACE(sort);
        const QJsonObject body{{"sortBy", sort}, {"page", 1}, {"pageSize", 50}};
        const QJsonArray rows =
            call(QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/files/list"), "en-US", &body)
                .value("pageContent")
                .toArray();
        // With an empty or one-row list the loop below would check nothing and pass.
        ASSERT_GE(rows.size(), 5);
        // Comparing neighbours is enough to prove the order of the whole list, and the non-strict
        // comparisons let ties stand either way round.
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QJsonObject before = rows.at(i - 1).toObject();
            const QJsonObject row = rows.at(i).toObject();
            const QString name = row.value("groupName").toString();
            // sort is a char pointer, so it is wrapped to compare the characters and not the
            // addresses.
            if (QLatin1String(sort) == QLatin1String("timeDesc"))
                EXPECT_GE(time(before), time(row)) << name.toStdString();
            else if (QLatin1String(sort) == QLatin1String("timeAsc"))
                EXPECT_LE(time(before), time(row)) << name.toStdString();
            else if (QLatin1String(sort) == QLatin1String("sizeDesc"))
                EXPECT_GE(bytes(before), bytes(row)) << name.toStdString();
            else
                EXPECT_LE(bytes(before), bytes(row)) << name.toStdString();
        }
    }
}

} // namespace

// A row's size reads in the unit that fits it: a 12 KB glossary is not "0.0 MB".
TEST_F(SeededMemoryAndCloudRoutes, EachRowsSizeReadsInTheUnitThatFitsIt)
{
    const QJsonObject body{{"sortBy", "timeDesc"}, {"page", 1}, {"pageSize", 50}};
    const QJsonArray rows =
        call(QStringLiteral("/quarnasst-management/api/v0/private-cloud/group/files/list"), "en-US", &body)
            .value("pageContent")
            .toArray();
    // Keyed by name, so the expectations do not depend on where a row stands in the list.
    QHash<QString, QString> sizeByName;
    for (const QJsonValue &row : rows)
        sizeByName.insert(row.toObject().value("groupName").toString(), row.toObject().value("groupSize").toString());
    const struct
    {
        const char *name;
        const char *size;
    } cases[] = {
        {"术语表.md", "12.0 KB"},
        {"会议纪要模板.docx", "250.0 KB"},
        {"2026 Q4 规划.pdf", "1.8 MB"},
        {"客户访谈 · 华东区", "30.0 MB"},
        {"https://www.example.com/vexo/release-notes", ""},
    };
    // The fallback "(missing)" keeps a row that is not there apart from a row whose size is empty,
    // which is what the link's row expects.
    for (const auto &c : cases)
        EXPECT_EQ(sizeByName.value(QString::fromUtf8(c.name), QStringLiteral("(missing)")), QString::fromUtf8(c.size)) << c.name;
}

TEST(CloudGroupSizeText, EachSizeTakesTheLargestUnitItFills)
{
    // The unit is chosen from the exact byte count before rounding: 1,048,575 is one byte short of
    // a megabyte, so it stays in KB and rounds up to "1024.0 KB". Below 1024 the bytes are shown
    // without a decimal, and 0 gives no text at all. The last size, 5 × 1024³, no longer fits in
    // 32 bits.
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, ""}, {1023, "1023 B"}, {1024, "1.0 KB"}, {12'288, "12.0 KB"}, {1'048'575, "1024.0 KB"},
        {1'048'576, "1.0 MB"}, {1'073'741'824, "1.0 GB"}, {5'368'709'120, "5.0 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vexo::gateway::groupSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

// Pasted text becomes one item per sentence, English sentences ended by a full stop among them.
TEST(MemoryImportRecognition, PastedTextGivesOneItemPerSentence)
{
    // A full stop between characters does not end a sentence, so "1.5" and "vexo.cn" stay whole,
    // while the dots followed by a space after "vexo.cn" do. The Chinese marks split without a
    // space after them. Pieces with nothing left after trimming are dropped, so the last row gives
    // no items.
    const struct
    {
        const char *text;
        QStringList sentences;
    } cases[] = {
        {"我每天早上跑步。我的目标是学日语；我喜欢爬山", {"我每天早上跑步", "我的目标是学日语", "我喜欢爬山"}},
        {"I run every morning. My goal is to learn Japanese.\nI like hiking",
         {"I run every morning", "My goal is to learn Japanese", "I like hiking"}},
        {"Meetings take 1.5 hours. Notes go to vexo.cn... Fine!", {"Meetings take 1.5 hours", "Notes go to vexo.cn", "Fine"}},
        {"Which plan? The Pro one; yearly.", {"Which plan", "The Pro one", "yearly"}},
        {"  .  \n ", {}},
    };
    for (const auto &c : cases) {
        int nextId = 1;
        QStringList got;
        for (const QJsonObject &item : vexo::gateway::recogniseMemoryItems(QStringLiteral("paste"), QString::fromUtf8(c.text), {}, nextId))
            got << item.value("description").toString();
        // Joining the items compares their number, order and text in one step, and a failure
        // prints the whole list.
        EXPECT_EQ(got.join(QStringLiteral(" | ")).toStdString(), c.sentences.join(QStringLiteral(" | ")).toStdString()) << c.text;
    }
    // An English password is as sensitive as a Chinese one.
    int nextId = 1;
    // The sensitive sentence is still returned, marked by its filter value, so both sentences
    // count and the harmless one beside it is unaffected.
    const QList<QJsonObject> items =
        vexo::gateway::recogniseMemoryItems(QStringLiteral("paste"), QStringLiteral("My password is hunter2. I like tea."), {}, nextId);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).value("filter").toString(), "sensitive");
    EXPECT_EQ(items.at(1).value("filter").toString(), "added");
}
