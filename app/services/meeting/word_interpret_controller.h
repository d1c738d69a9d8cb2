#pragma once

#include "models/meeting_segment.h"
#include "network/http_types.h"
#include "services/meeting/meeting_word_interpret_http_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class S;

enum class MeetingWordInterpretErrorKind { meetingNotReady, selectionTooLong, invalidSelection, failed, unfinished };
enum class MeetingWordInterpretStatus { idle, streaming, success, failed };

// The selected-word explanation panel of the record page: validates the selection, sends it with
// the transcript around it, and collects the streamed explanation. One request at a time; a newer
// request, closing the panel or dispose() cancels the one in flight, and nothing of a cancelled
// request reaches the state. A stream that stops before its end event keeps the text it brought,
// fails as unfinished and offers retry. changed() after every change. UI thread.
class WordInterpretController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSelectionLength = 100;
    static constexpr qint64 kContextBeforeMs = 90'000;
    static constexpr qint64 kContextAfterMs = 30'000;

    explicit WordInterpretController(std::shared_ptr<MeetingWordInterpretHttpService> service, QObject *parent = nullptr);
    ~WordInterpretController() override;

    [[nodiscard]] static std::optional<MeetingWordInterpretErrorKind> validateSelection(const QString &text);
    [[nodiscard]] static QString buildContextAroundOffsetMs(qint64 offsetMs, const QList<MeetingSegment> &segments);
    [[nodiscard]] static QString errorMessage(const S &s, std::optional<MeetingWordInterpretErrorKind> kind);

    QCoro::Task<void> startInterpret(qint64 offsetMs, std::optional<QString> meetingId, QList<MeetingSegment> segments,
                                     QString selectedText);
    QCoro::Task<void> retry();
    void closePanel();
    void dispose();

    [[nodiscard]] bool isVisible() const { return m_isVisible; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const QString &selectedText() const { return m_selectedText; }
    [[nodiscard]] const QString &content() const { return m_content; }
    [[nodiscard]] MeetingWordInterpretStatus status() const { return m_status; }
    [[nodiscard]] std::optional<MeetingWordInterpretErrorKind> errorKind() const { return m_errorKind; }
    [[nodiscard]] const std::optional<QString> &serverMessage() const { return m_serverMessage; }
    [[nodiscard]] bool canRetry() const { return m_canRetry; }

signals:
    void changed();

private:
    void abortInFlight();
    void fail(MeetingWordInterpretErrorKind kind, bool canRetry);
    [[nodiscard]] bool accept(const MeetingWordInterpretSseEvent &event, const QString &taskId);
    void apply(const MeetingWordInterpretSseEvent &event);
    void settleWithoutEnd();

    std::shared_ptr<MeetingWordInterpretHttpService> m_service;
    bool m_isVisible = false;
    bool m_isLoading = false;
    QString m_selectedText;
    QString m_content;
    MeetingWordInterpretStatus m_status = MeetingWordInterpretStatus::idle;
    std::optional<MeetingWordInterpretErrorKind> m_errorKind;
    std::optional<QString> m_serverMessage;
    bool m_canRetry = false;
    std::optional<qint64> m_lastOffsetMs;
    std::optional<QString> m_lastMeetingId;
    std::optional<QList<MeetingSegment>> m_lastSegments;
    CancelTokenPtr m_cancelToken;
    quint64 m_requestGeneration = 0;
    std::optional<qint64> m_lastSeq;
    bool m_settled = false;
    bool m_disposed = false;
};

} // namespace vexo
