#pragma once

#include "models/meeting_translation_turn_item.h"
#include "services/meeting/meeting_translation_target.h"
#include "services/meeting/meeting_ws_protocol.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vexo {

class MessageFacility;

// What the live timeline knows of a segment: its text and its speaker's name.
struct MeetingLiveSegmentSource
{
    QString text;
    QString speakerName;
};

// The segments whose translation appeared, changed or went since a column last looked.
struct MeetingTranslationItemChanges
{
    // Every translation may have: the column takes them all again.
    bool all = false;
    QSet<QString> segmentIds;

    [[nodiscard]] bool isEmpty() const { return !all && segmentIds.isEmpty(); }
};

// Live translation while recording: switches the server's translation on and off for one target
// over the meeting websocket (through the callbacks its owner binds), watches every request for
// its acknowledgement, and collects the per-segment translations in order of first arrival.
// changed() after each change; none after dispose(). UI thread.
class MeetingLiveTranslationController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAckTimeoutMs = 15000;
    using SourceLookup = std::function<std::optional<MeetingLiveSegmentSource>(const QString &segmentId)>;

    MeetingLiveTranslationController(std::shared_ptr<MeetingTranslationLanguagePrefs> prefs, const MessageFacility &texts,
                                     QObject *parent = nullptr);

    void bindWs(std::function<bool()> isReady, std::function<void(bool enabled, const QString &targetLanguage)> send);
    void loadDefaults(const QString &systemLanguageCode);
    void enableOnTabEnter();
    void disableOnTabLeave();
    void retryEnable();
    void changeTarget(MeetingTranslationTarget target);
    void setTargetLocally(MeetingTranslationTarget target);
    void onTranslateAck(const BackMeetingTranslateAckData &ack);
    void onSegmentTranslate(const BackMeetingSegmentTranslateData &data, const SourceLookup &lookup);
    [[nodiscard]] QList<MeetingTranslationTurnItem> items() const { return m_items; }
    // The translation of one segment; none while there is none.
    [[nodiscard]] const MeetingTranslationTurnItem *itemFor(const QString &segmentId) const;
    // What changed since the last take: the record page's translation column follows only that. The
    // first take names everything.
    [[nodiscard]] MeetingTranslationItemChanges takeItemChanges() { return std::exchange(m_itemChanges, {}); }
    [[nodiscard]] bool hasTranslationFor(const QString &segmentId) const;
    void removeItemForSegment(const QString &segmentId);
    void dispose();

    [[nodiscard]] MeetingTranslationTarget target() const { return m_target; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] const std::optional<QString> &errorText() const { return m_errorText; }
    // Tests shorten the acknowledgement wait.
    void setAckTimeoutMs(int ms) { m_ackWatchdog.setInterval(ms); }

signals:
    void changed();

private:
    void request(bool enabled, const std::optional<QString> &targetCode);
    void onAckTimeout();
    void upsertItem(const QString &segmentId, MeetingTranslationTurnItem item, const SourceLookup &lookup,
                    const std::optional<QString> &language);
    void notify();

    std::shared_ptr<MeetingTranslationLanguagePrefs> m_prefs;
    const MessageFacility &m_texts;
    MeetingTranslationTarget m_target = MeetingTranslationTarget::enUS;
    bool m_enabled = false;
    std::optional<QString> m_errorText;
    QList<MeetingTranslationTurnItem> m_items;
    MeetingTranslationItemChanges m_itemChanges{true, {}};
    std::function<bool()> m_isReady;
    std::function<void(bool, const QString &)> m_sendTranslate;
    QTimer m_ackWatchdog;
    std::optional<bool> m_pendingEnabled;
    std::optional<QString> m_pendingTargetLanguage;
    bool m_disposed = false;
};

} // namespace vexo
