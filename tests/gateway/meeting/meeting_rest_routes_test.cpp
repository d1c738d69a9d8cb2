/*
 * Drives the meeting REST routes as signed-in user u-1: listing, signed recording addresses, file
 * import and task edits. Tests put meetings or recordings straight into the gateway's state, call
 * the routes over HTTP and read the result back through list or detail calls, so what is checked
 * is what a client would see. An import moves from list status 0 to status 1 in stages, which the
 * tests advance with control calls. The status and content type of the latest request are kept in
 * the fixture and must be read before the next one is sent.
 */
#include "tests/gateway/meeting/signed_in_user_fixture.h"
#include "tools/gateway/meeting_state.h"
#include "tools/gateway/object_store_state.h"

#include <QDataStream>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace vexo::gateway {
namespace {


// A PCM WAV file of silence: the canonical 44-byte RIFF header and the samples.
QByteArray wavBytes(int rate, int channels, qint64 milliseconds)
{
    // At 44,100 Hz, 2,500 ms give 110,250 frames, and two channels of two-byte samples make
    // 441,000 bytes. The product is computed in 64 bits because milliseconds is a qint64; a part
    // of a frame is cut off.
    const quint32 frames = quint32(rate * milliseconds / 1000);
    const quint32 data = frames * quint32(channels) * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    // The casts fix the width of each field, since the stream writes as many bytes as the type
    // has. For 16 kHz mono the byte rate is 32,000 and the block size 2; for 44.1 kHz stereo they
    // are 176,400 and 4.
    out << quint32(16) << quint16(1) << quint16(channels) << quint32(rate) << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    // The samples are appended behind the stream's back, so nothing may be written through it
    // afterwards: its position is still 44 and it would overwrite them.
    bytes.append(QByteArray(qsizetype(data), '\0'));
    return bytes;
}

// Constant-bit-rate MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz, 1,152 samples a frame).
QByteArray mp3Bytes(int frames)
{
    // A frame takes 144 * 128000 / 44100 = 417.96 bytes, which is 417 without a padding byte.
    // Another size would put the next frame's header where a reader does not look for it.
    QByteArray frame(417, '\0');
    frame[0] = char(0xff);
    frame[1] = char(0xfb);
    frame[2] = char(0x90);
    frame[3] = char(0x64);
    QByteArray bytes;
    for (int i = 0; i < frames; ++i)
        bytes.append(frame);
    return bytes;
}

// A signed-in user's calls to the meeting REST interface, and meetings stored for them.
class MeetingRestRoutes : public test::SignedInUserFixture
{
protected:
    // Stores the meetings so the first given is the store's latest.
    void store(const QList<MeetingState::Meeting> &meetings)
    {
        // Added from last to first, because the meeting added last counts as the latest. The index
        // is signed, so an empty list ends the loop at once.
        for (qsizetype i = meetings.size() - 1; i >= 0; --i) {
            MeetingState::Meeting meeting = meetings.at(i);
            meeting.userId = QStringLiteral("u-1");
            gateway().areaState<MeetingState>().add(std::move(meeting));
        }
    }

    // Adds the user id to ordinary requests, replacing any the caller gave. Control paths get the
    // body as it is, so a control call that needs a user has to name one itself.
    QJsonObject post(const QString &path, QJsonObject body)
    {
        if (!path.startsWith(QLatin1String("/__control/")))
            body.insert(QStringLiteral("userId"), QStringLiteral("u-1"));
        return QJsonDocument::fromJson(send("POST", QUrl(path), QJsonDocument(body).toJson(QJsonDocument::Compact))).object();
    }

    QJsonObject list(const QJsonObject &body) { return post(QStringLiteral("/quarnasst-meeting/v0/meeting/list"), body); }

    // The client's own list request.
    QJsonObject clientList(int summaryStatus)
    {
        // Status 0 asks for meetings still being processed and 1 for finished ones.
        return list({{"pageId", 1}, {"pageSize", 20}, {"sortField", "createdAt"}, {"sortOrder", "desc"},
                     {"summaryStatus", summaryStatus}});
    }

    // The signed address the gateway answers for a recording path; empty when it answers none.
    QString signedAddressOf(const QString &path, bool session = true)
    {
        // The path is encoded whole, so a space, a non-ASCII letter or an ampersand in it cannot
        // break or split the query.
        QUrl url(QStringLiteral("/quarnasst-management/api/v0/storage/extend-sign"));
        url.setQuery(QStringLiteral("path=") + QString::fromLatin1(QUrl::toPercentEncoding(path)));
        const QJsonObject answer = QJsonDocument::fromJson(send("GET", url, {}, session)).object();
        return answer.value("resContent").toObject().value("getUrl").toString();
    }

    // Keeps the order of the rows, which the paging tests compare; an answer without content gives
    // an empty list.
    static QStringList idsOf(const QJsonObject &answer)
    {
        QStringList ids;
        for (const QJsonValue &row : answer.value(QStringLiteral("resContent")).toObject().value(QStringLiteral("pageContent")).toArray())
            ids << row.toObject().value(QStringLiteral("meetingId")).toString();
        return ids;
    }

    // The title repeats the id and the meeting lasts one minute. It counts as finished unless a
    // status of 0 is passed.
    static MeetingState::Meeting meeting(const char *id, const char *createdAt, qint64 startTime, int summaryStatus = 1)
    {
        MeetingState::Meeting m;
        m.meetingId = QString::fromLatin1(id);
        m.title = m.meetingId;
        m.createdAt = QString::fromLatin1(createdAt);
        m.startTime = startTime;
        m.endTime = startTime + 60'000;
        m.summaryStatus = summaryStatus;
        return m;
    }

};

// Pages of two, walked to the end: each page holds the next rows of the whole list in the asked order.
TEST_F(MeetingRestRoutes, PagesFollowTheAskedSortFieldAndOrder)
{
    // The meeting named busy has status 0 and the latest times, so it would lead both descending
    // lists if the status filter failed. Meetings b and e share a date, so their order depends on
    // the time of day.
    store({meeting("a", "2026-12-01 09:00:00", 5000), meeting("b", "2026-12-03 09:00:00", 1000),
           meeting("c", "2026-11-30 23:59:59", 4000), meeting("busy", "2026-12-04 09:00:00", 9000, 0),
           meeting("d", "2026-12-02 10:00:00", 3000), meeting("e", "2026-12-03 08:00:00", 2000)});
    struct Case
    {
        const char *field;
        const char *order;
        QList<QStringList> pages;
    };
    // By createdAt descending the five finished meetings run b, e, d, a, c, and pages of two cut
    // that into b e, d a and c. The startTime values give a different order, so sorting by the
    // wrong field shows.
    const QList<Case> cases = {
        {"createdAt", "desc", {{"b", "e"}, {"d", "a"}, {"c"}}},
        {"createdAt", "asc", {{"c", "a"}, {"d", "e"}, {"b"}}},
        {"startTime", "desc", {{"a", "c"}, {"d", "e"}, {"b"}}},
    };
    for (const Case &c : cases) {
        for (int pageId = 1; pageId <= c.pages.size(); ++pageId) {
            const QJsonObject answer = list({{"pageId", pageId}, {"pageSize", 2}, {"sortField", c.field},
                                             {"sortOrder", c.order}, {"summaryStatus", 1}});
            EXPECT_EQ(idsOf(answer), c.pages.at(pageId - 1)) << c.field << ' ' << c.order << " page " << pageId;
            // The total counts all finished meetings, not the rows of the page, so it is 5 even on
            // the last page with its single row.
            EXPECT_EQ(answer.value("resContent").toObject().value("totalCount").toInt(), 5);
        }
    }
}

// The client's own first page: twenty rows, newest first, whatever order the store holds them in.
TEST_F(MeetingRestRoutes, TheClientsFirstPageHoldsTheNewestTwenty)
{
    // The store's latest is the oldest meeting: store order and date order are opposite.
    QList<MeetingState::Meeting> meetings;
    for (int day = 1; day <= 25; ++day) {
        MeetingState::Meeting m = meeting("", "", 0);
        m.meetingId = QStringLiteral("m%1").arg(day);
        // The day is padded to two digits so that the text sorts like the date; unpadded, 9 would
        // come after 10.
        m.createdAt = QStringLiteral("2026-12-%1 08:00:00").arg(day, 2, 10, QLatin1Char('0'));
        meetings.append(m);
    }
    store(meetings);
    const QStringList ids = idsOf(clientList(1));
    ASSERT_EQ(ids.size(), 20);
    EXPECT_EQ(ids.first(), QStringLiteral("m25"));
    // Days 25 down to 6 are twenty rows; m5 to m1 are left for the second page.
    EXPECT_EQ(ids.last(), QStringLiteral("m6"));
}

TEST_F(MeetingRestRoutes, AnUnknownSortFieldOrOrderIsRefused)
{
    store({meeting("a", "2026-12-01 09:00:00", 0)});
    // Each pair has one bad value beside a good one, so each check has to refuse on its own.
    for (const auto &[field, order] : QList<QPair<const char *, const char *>>{{"title", "desc"}, {"createdAt", "sideways"}}) {
        const QJsonObject answer = list({{"pageId", 1}, {"pageSize", 20}, {"sortField", field}, {"sortOrder", order},
                                         {"summaryStatus", 1}});
        EXPECT_EQ(answer.value("resCode").toString(), QStringLiteral("PARAM_INVALID")) << field << ' ' << order;
    }
}

// The address the gateway answers for a recording serves the stored bytes, and only while its
// signature and expiry hold.
TEST_F(MeetingRestRoutes, TheSignedAddressOfARecordingServesItsBytes)
{
    const QByteArray audio = QByteArray("ID3") + QByteArray(4096, '\x5a');
    // A reference, so the insert below goes into the gateway's own state. The name hides the
    // fixture's store() within this test.
    auto &store = gateway().areaState<ObjectStoreState>();
    const QString key = QStringLiteral("quarnasst/quarn/meeting/u-1/周会 录音.mp3");
    store.objects.insert(key, {audio, "audio/mpeg", ossEtagOf(audio)});

    // The detail's reference may be the key, the store's https address or its legacy form.
    const QStringList references{key, QStringLiteral("https://vexo-standin.oss-cn-standin.aliyuncs.com/") + key,
                                 QStringLiteral("aliyun://vexo-standin/") + key};
    for (const QString &reference : references) {
        const QUrl address(signedAddressOf(reference));
        // A refused request gives an empty address, which is not a valid URL, so it stops here.
        ASSERT_TRUE(address.isValid()) << reference.toStdString();
        // Sent without the session: the signature in the address is all the access it needs.
        EXPECT_EQ(send("GET", address, {}, false), audio) << reference.toStdString();
        EXPECT_EQ(lastStatus, 200);
        EXPECT_EQ(lastContentType, QStringLiteral("audio/mpeg"));
    }

    const QUrl address(signedAddressOf(key));
    QUrl otherKey = address;
    // Only the path changes; the query still carries the signature made for the first key.
    otherKey.setPath(QStringLiteral("/vexo-standin/quarnasst/quarn/meeting/u-1/other.mp3"));
    // Signed for the right key but with an expiry one minute ago, so the time alone is the reason
    // for refusal.
    const QUrl expired = ObjectStoreState::signedGetUrl(baseUrl(), key, QDateTime::currentSecsSinceEpoch() - 60);
    struct Case
    {
        const char *name;
        QUrl url;
        int status;
        const char *code;
    };
    const QList<Case> refused = {
        {"signature of another key", otherKey, 403, "SignatureDoesNotMatch"},
        {"no signature", address.adjusted(QUrl::RemoveQuery), 403, "AccessDenied"},
        {"expired", expired, 403, "AccessDenied"},
    };
    for (const Case &c : refused) {
        const QByteArray body = send("GET", c.url, {}, false);
        EXPECT_EQ(lastStatus, c.status) << c.name;
        EXPECT_TRUE(body.contains(QByteArray("<Code>") + c.code + "</Code>")) << c.name << ": " << body.toStdString();
    }

    // Signed, but nothing is stored there.
    const QByteArray missing = send("GET", QUrl(signedAddressOf(QStringLiteral("quarnasst/none.mp3"))), {}, false);
    // Signing did not look for the object; its absence shows only when the address is fetched.
    EXPECT_EQ(lastStatus, 404);
    EXPECT_TRUE(missing.contains("<Code>NoSuchKey</Code>")) << missing.toStdString();

    // Without a session no address is given out. The status check must follow directly, before
    // another request replaces it.
    EXPECT_TRUE(signedAddressOf(key, false).isEmpty());
    EXPECT_EQ(lastStatus, 401);
}

// An imported file is transcribed and then analysed, one stage at a time, until it leaves the
// processing list for the finished one, where its recording can be played.
TEST_F(MeetingRestRoutes, AnImportedFileIsProcessedToTheFinishedList)
{
    // A stage of 3,600,000 ms lasts an hour, so during the test only the jump calls move the
    // meeting on.
    post(QStringLiteral("/__control/meeting/processing/import-stage"), {{"stageMs", 3'600'000}});
    const QString object = QStringLiteral("https://vexo-standin.oss-cn-standin.aliyuncs.com/quarnasst/quarn/meeting/a.mp3"
                                          "?Expires=1&OSSAccessKeyId=x&Signature=y");
    const QJsonObject registered = post(QStringLiteral("/quarnasst-meeting/v1/meeting/import/register-from-oss"),
                                        {{"ossUrlOrObjectKey", object}, {"name", "周会.mp3"}});
    ASSERT_EQ(registered.value("resCode").toString(), QStringLiteral("OK"));

    const auto rowsOf = [](const QJsonObject &answer) {
        return answer.value("resContent").toObject().value("pageContent").toArray();
    };
    const QJsonArray processing = rowsOf(clientList(0));
    ASSERT_EQ(processing.size(), 1);
    const QString meetingId = processing.at(0).toObject().value("meetingId").toString();
    EXPECT_EQ(processing.at(0).toObject().value("status").toString(), QStringLiteral("Transcribing"));

    // Names the user itself, because post() adds no user id on control paths.
    const QJsonObject jump{{"userId", "u-1"}, {"meetingId", meetingId}};
    ASSERT_EQ(post(QStringLiteral("/__control/meeting/processing/jump"), jump).value("resCode").toString(), QStringLiteral("OK"));
    EXPECT_EQ(rowsOf(clientList(0)).at(0).toObject().value("status").toString(), QStringLiteral("Analyzing"));
    EXPECT_TRUE(rowsOf(clientList(1)).isEmpty());

    // The first jump went from Transcribing to Analyzing; this one completes the meeting and moves
    // it from list 0 to list 1.
    post(QStringLiteral("/__control/meeting/processing/jump"), jump);
    EXPECT_TRUE(rowsOf(clientList(0)).isEmpty());
    const QJsonArray finished = rowsOf(clientList(1));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).toObject().value("status").toString(), QStringLiteral("Completed"));
    EXPECT_EQ(finished.at(0).toObject().value("summaryStatus").toInt(), 1);

    const QJsonObject detail = QJsonDocument::fromJson(send("GET", QUrl(QStringLiteral("/quarnasst-meeting/v0/meeting/") + meetingId)))
                                   .object()
                                   .value("resContent")
                                   .toObject();
    EXPECT_FALSE(detail.value("segments").toArray().isEmpty());
    // The reference comes back exactly as registered, query string included.
    EXPECT_EQ(detail.value("ossUrl").toString(), object);
}

// An imported meeting is as long as the file that was uploaded for it, as the server reads it; a
// file it cannot read (or one never stored) keeps the made-up length.
TEST_F(MeetingRestRoutes, AnImportedMeetingTakesItsLengthFromTheUploadedFile)
{
    // No stored bytes means that the import names a file which was never uploaded. The tolerance
    // is for lengths that may be estimated.
    struct Case
    {
        const char *name;
        std::optional<QByteArray> stored;
        qint64 lengthMs;
        qint64 toleranceMs;
    };
    // The mp3 case expects 383 * 1152 * 1000 / 44100 = 10,004 ms. Reckoned from its size, 383 *
    // 417 bytes at 128 kbit/s, it would be about 9,981 ms, which the tolerance of 60 also accepts.
    // The wav lengths must match exactly, and the two unreadable cases share 120,000 ms.
    const QList<Case> cases = {
        {"wav, 16 kHz mono, 90 s", wavBytes(16000, 1, 90'000), 90'000, 0},
        {"wav, 44.1 kHz stereo, 2.5 s", wavBytes(44100, 2, 2'500), 2'500, 0},
        {"mp3, 383 frames", mp3Bytes(383), 383 * 1152 * 1000 / 44100, 60},
        {"not audio", QByteArray("just some text, no recording at all"), 120'000, 0},
        {"never stored", std::nullopt, 120'000, 0},
    };
    auto &objects = gateway().areaState<ObjectStoreState>().objects;
    int number = 0;
    for (const Case &c : cases) {
        // Each case gets its own key, so the case that was never stored cannot find an earlier
        // file.
        const QString key = QStringLiteral("quarnasst/quarn/meeting/u-1/import-%1.bin").arg(++number);
        // The content type is the same for wav, mp3 and plain text, so it cannot tell the server
        // how to read the length.
        if (c.stored)
            objects.insert(key, ObjectStoreState::Object(*c.stored, "audio/mpeg", QStringLiteral("etag")));
        const QString object = QStringLiteral("https://vexo-standin.oss-cn-standin.aliyuncs.com/") + key;
        const QJsonObject registered = post(QStringLiteral("/quarnasst-meeting/v1/meeting/import/register-from-oss"),
                                            {{"ossUrlOrObjectKey", object}, {"name", QString::fromLatin1(c.name)}});
        ASSERT_EQ(registered.value("resCode").toString(), QStringLiteral("OK")) << c.name;
        const QJsonArray rows = clientList(0).value("resContent").toObject().value("pageContent").toArray();
        ASSERT_FALSE(rows.isEmpty()) << c.name;
        // The jumps at the end of each round finish that meeting, so the first processing row is
        // the one just imported; the title check confirms it.
        const QJsonObject row = rows.at(0).toObject();
        ASSERT_EQ(row.value("title").toString(), QString::fromLatin1(c.name));
        EXPECT_NEAR(double(row.value("totalDuration").toInteger()), double(c.lengthMs), double(c.toleranceMs)) << c.name;

        // Transcribed and analysed: the detail then carries the transcript.
        const QJsonObject jump{{"userId", "u-1"}, {"meetingId", row.value("meetingId").toString()}};
        // Two jumps, one for each stage; after a single one the meeting would still be in
        // analysis.
        post(QStringLiteral("/__control/meeting/processing/jump"), jump);
        post(QStringLiteral("/__control/meeting/processing/jump"), jump);
        const QJsonObject detail =
            QJsonDocument::fromJson(send("GET", QUrl(QStringLiteral("/quarnasst-meeting/v0/meeting/")
                                                     + row.value("meetingId").toString())))
                .object()
                .value("resContent")
                .toObject();
        const QJsonArray segments = detail.value("segments").toArray();
        ASSERT_FALSE(segments.isEmpty()) << c.name;
        EXPECT_EQ(segments.first().toObject().value("startTime").toInteger(), 0) << c.name;
        EXPECT_EQ(segments.last().toObject().value("endTime").toInteger(), row.value("totalDuration").toInteger())
            << c.name << ": the transcript ends where the recording does";
    }
}

// Saving the minutes' tasks: a task written in the editor comes without an id and is stored with one
// of the server's, so the next detail lists it with that id and it can be ticked off; a task sent
// with its id keeps its done flag, which the edit does not carry. The save answers the bare envelope.
TEST_F(MeetingRestRoutes, AnEditedTaskListGivesNewTasksIdsAndKeepsTheDoneFlags)
{
    MeetingState::Meeting m = meeting("m-tasks", "2026-05-01 10:00:00", 1'000);
    // The stored task is done and has an older wording than the edit below, so the test can tell
    // that the text changed while the flags stayed.
    m.todos = {QJsonObject{{"id", "t1"}, {"event", "Send notes"}, {"assignee", "Ana"}, {"completed", true}, {"status", 2}}};
    store({m});
    const QJsonObject saved = post(QStringLiteral("/quarnasst-meeting/v2/meeting/summary/edit"),
                                   {{"meetingId", "m-tasks"},
                                    {"todo", QJsonArray{QJsonObject{{"event", "Send the notes"}, {"assignee", "Ana"}, {"datetime", ""}, {"id", "t1"}},
                                                        QJsonObject{{"event", "Book the room"}, {"assignee", "Li"}, {"datetime", "Friday"}}}}});
    EXPECT_EQ(saved.value("resCode").toString(), QStringLiteral("OK"));
    // The key has to be there with a null value; a missing key would be undefined, for which
    // isNull() is false.
    EXPECT_TRUE(saved.value("resContent").isNull()) << "the save answers no content";

    // Fetches the detail anew on each call, so the checks see what was stored and not what the
    // save answered.
    const auto todos = [this] {
        return QJsonDocument::fromJson(send("GET", QUrl(QStringLiteral("/quarnasst-meeting/v0/meeting/m-tasks"))))
            .object()
            .value("resContent")
            .toObject()
            .value("detailedSummary")
            .toObject()
            .value("todo")
            .toArray();
    };
    QJsonArray listed = todos();
    ASSERT_EQ(listed.size(), 2);
    const QJsonObject kept = listed.at(0).toObject();
    EXPECT_EQ(kept.value("id").toString(), QStringLiteral("t1"));
    EXPECT_EQ(kept.value("event").toString(), QStringLiteral("Send the notes"));
    EXPECT_TRUE(kept.value("completed").toBool());
    EXPECT_EQ(kept.value("status").toInt(), 2);
    const QJsonObject added = listed.at(1).toObject();
    const QString addedId = added.value("id").toString();
    // An id made only of blanks fails as well.
    EXPECT_FALSE(addedId.trimmed().isEmpty());
    EXPECT_NE(addedId, QStringLiteral("t1"));
    EXPECT_EQ(added.value("event").toString(), QStringLiteral("Book the room"));
    EXPECT_EQ(added.value("assignee").toString(), QStringLiteral("Li"));
    EXPECT_EQ(added.value("datetime").toString(), QStringLiteral("Friday"));
    EXPECT_FALSE(added.value("completed").toBool());

    // The flag is sent as the number 1 and read back as a boolean. The id is the one the server
    // gave, which shows that it can be used in later calls.
    const QJsonObject ticked = post(QStringLiteral("/quarnasst-meeting/v0/meeting/todo/complete"),
                                    {{"meetingId", "m-tasks"}, {"todoId", addedId}, {"completed", 1}});
    EXPECT_EQ(ticked.value("resCode").toString(), QStringLiteral("OK"));
    listed = todos();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.at(1).toObject().value("completed").toBool());
}

} // namespace
} // namespace vexo::gateway
