#pragma once

#include "services/meeting/offline_audio_backfill_store.h"
#include "tests/support/gateway_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>


namespace vexo::test {

// The later backfill flush, played over HTTP against the stand-in: every stored gap of the
// meeting is put into the object store and registered with the meeting at its range, then
// removed locally. Answers how many gaps went up, or -1 when the gateway refused. Keep one for
// the whole test: its network manager must outlive the replies it made.
class BackfillOverHttp
{
public:
    BackfillOverHttp(QUrl baseUrl, QString userId, QString token)
        : m_baseUrl(std::move(baseUrl))
        , m_userId(std::move(userId))
        , m_token(std::move(token))
    {
    }

    int flush(OfflineAudioBackfillStore &store, const QString &meetingId)
    {
        int stored = 0;
        for (const OfflineAudioMeetingCache &cache : store.loadAll()) {
            if (!meetingId.isEmpty() && cache.meetingId != meetingId)
                continue;
            QJsonArray list;
            QStringList paths;
            for (const OfflineAudioSegmentMeta &segment : cache.segments) {
                QFile file(segment.localPcmPath);
                EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << segment.localPcmPath.toStdString();
                const QJsonObject put = request("PUT", "/__control/meeting/objects", file.readAll());
                list.append(QJsonObject{{"startTime", segment.startTime},
                                        {"endTime", segment.endTime},
                                        {"fileOSSURL", put.value("url").toString()}});
                paths.append(segment.localPcmPath);
                ++stored;
            }
            const QJsonObject answer =
                request("POST", "/quarnasst-meeting/v2/meeting/realtime-recording/backfill-audio",
                        QJsonDocument(QJsonObject{{"meetingId", cache.meetingId}, {"audioList", list}}).toJson());
            EXPECT_EQ(answer.value("resCode").toString(), QStringLiteral("OK"))
                << QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
            if (answer.value("resCode").toString() != QLatin1String("OK"))
                return -1;
            store.removeSegments(paths, cache.meetingId);
        }
        return stored;
    }

private:
    QJsonObject request(const QByteArray &verb, const QString &path, const QByteArray &body)
    {
        QNetworkRequest r(m_baseUrl.resolved(QUrl(path)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        r.setRawHeader("x-user-id", m_userId.toUtf8());
        r.setRawHeader("x-user-token", m_token.toUtf8());
        QNetworkReply *reply = m_nam.sendCustomRequest(r, verb, body);
        EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10'000));
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater(); // the manager still refers to it until the event loop runs
        return answer;
    }

    QUrl m_baseUrl;
    QString m_userId;
    QString m_token;
    QNetworkAccessManager m_nam;
};

} // namespace vexo::test
