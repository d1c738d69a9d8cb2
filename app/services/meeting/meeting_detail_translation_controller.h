/*
 * Declares the state behind the translation tab and the calls that drive it. hydrateFromDetail
 * comes first, since loads and probes need its meeting id and segments; onTabSelected,
 * confirmTarget and retry then all go through loadForTarget. The view reads the getters again
 * after changed(), which carries no data. The coroutines hold the service by shared pointer and
 * watch the controller through a QPointer, so it may be destroyed while they wait.
 */
#pragma once

#include "models/meeting_detail_parts.h"
#include "models/meeting_translation_turn_item.h"
#include "network/http_types.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "services/meeting/meeting_translation_target.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

class S;

// The translation tab of a finished meeting: one row per sentence beside its translation into the
// chosen target, filled from the server's status answer or, while it translates, from its event
// stream. Superseded loads end silently (generation counters, the stream's cancel token). A stream
// that ends without its end event keeps the rows it brought, is not complete and offers retry
// (isUnfinished). changed() after every visible change; none after dispose(). UI thread.
class MeetingDetailTranslationController : public QObject
{
    Q_OBJECT

public:
    explicit MeetingDetailTranslationController(std::shared_ptr<MeetingTranslateHttpService> service,
                                                QObject *parent = nullptr);
    ~MeetingDetailTranslationController() override;

    void hydrateFromDetail(const QString &meetingId, const QList<MeetingTranscriptSegment> &segments,
                           const std::optional<QString> &transcriptLanguage,
                           const std::optional<QString> &translateLanguage);
    QCoro::Task<void> onTabSelected();
    void onTabLeft();
    QCoro::Task<void> confirmTarget(MeetingTranslationTarget target);
    QCoro::Task<void> retry();
    QCoro::Task<void> probeCompletionStatus();
    // silent keeps translated rows visible while the status is asked; it has no effect when no
    // translation is there yet.
    QCoro::Task<void> loadForTarget(MeetingTranslationTarget target, bool silent = false);
    void dispose();

    [[nodiscard]] QList<MeetingTranslationTurnItem> items() const { return m_items; }
    [[nodiscard]] bool hasStarted() const { return currentTarget().has_value(); }
    // The user's choice goes before the language detected from the meeting detail; none when
    // neither exists, and then nothing is loaded.
    [[nodiscard]] std::optional<MeetingTranslationTarget> currentTarget() const
    {
        return m_selectedTarget ? m_selectedTarget : m_detectedTarget;
    }
    // None when idle, or when each row already has text.
    [[nodiscard]] std::optional<int> waitingSegmentIndex() const;
    [[nodiscard]] QString translationDisplayText(int index, const S &s) const;

    [[nodiscard]] QString meetingId() const { return m_meetingId; }
    [[nodiscard]] std::optional<MeetingTranslationTarget> selectedTarget() const { return m_selectedTarget; }
    [[nodiscard]] std::optional<MeetingTranslationTarget> detectedTarget() const { return m_detectedTarget; }
    [[nodiscard]] std::optional<MeetingTranslationTarget> sourceTarget() const { return m_sourceTarget; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] bool isStreaming() const { return m_isStreaming; }
    [[nodiscard]] bool isComplete() const { return m_isComplete; }
    // The last stream ended early: the rows it brought stay, retry is offered.
    [[nodiscard]] bool isUnfinished() const { return m_isUnfinished; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    [[nodiscard]] bool hasError() const { return m_hasError; }
    [[nodiscard]] bool isDisposed() const { return m_isDisposed; }

signals:
    void changed();

private:
    using Translations = QHash<QString, QString>;
    void notify();
    void cancelSse();
    void rebuildShell(std::optional<MeetingTranslationTarget> target, const Translations &translations = {});
    [[nodiscard]] Translations translationMapFromItems() const;
    [[nodiscard]] static Translations segmentsToTranslationMap(const QList<MeetingTranslatedSegment> &segments);
    [[nodiscard]] bool hasCachedTranslationContent() const;
    bool upsertTranslation(const QString &id, const QString &text, const QString &language);
    void showFailure(const QString &message);
    // Checked after a wait, and only once the controller is known to be alive, because it reads
    // members.
    [[nodiscard]] bool superseded(quint64 generation) const { return m_isDisposed || generation != m_loadGeneration; }
    QFuture<MeetingTranslateStatusResult> sharedStatus(MeetingTranslationTarget target);
    QCoro::Task<void> runStatus(QString key, MeetingTranslationTarget target,
                                std::shared_ptr<QPromise<MeetingTranslateStatusResult>> promise);

    std::shared_ptr<MeetingTranslateHttpService> m_service;
    QString m_meetingId;
    std::optional<MeetingTranslationTarget> m_detectedTarget;
    std::optional<MeetingTranslationTarget> m_sourceTarget;
    // Set only by confirmTarget, and kept when the detail is hydrated again.
    std::optional<MeetingTranslationTarget> m_selectedTarget;
    // The segments with non-blank text; the rows are rebuilt from these, so their count and order
    // match.
    QList<MeetingTranscriptSegment> m_sourceSegments;
    QList<MeetingTranslationTurnItem> m_items;
    bool m_isLoading = false;
    bool m_isStreaming = false;
    bool m_isComplete = false;
    // Set together with an error message, so hasError() is true as well when a stream is cut off.
    bool m_isUnfinished = false;
    std::optional<QString> m_errorMessage;
    bool m_hasError = false;
    // Token of the stream opened last; null before the first stream and after cancelSse().
    CancelTokenPtr m_cancelToken;
    // Raised by each load that has a meeting id and by dispose(); a load is current while its own
    // copy equals this.
    quint64 m_loadGeneration = 0;
    // Raised per probe, apart from the loads, so that only the newest probe may apply its answer.
    quint64 m_probeGeneration = 0;
    // Meeting id and target code joined by "|"; tells whether a running request can be shared.
    QString m_sharedStatusKey;
    // Held only while the request runs. Finished answers are not kept, so a later load asks the
    // server again.
    std::optional<QFuture<MeetingTranslateStatusResult>> m_sharedStatus;
    bool m_isDisposed = false;
};

} // namespace vexo
