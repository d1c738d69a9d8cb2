/*
 * Declares a widget that settles the speaker of one transcript segment through injected
 * asynchronous calls, so the caller decides how candidates are loaded, a name is added and the
 * segment is updated. Progress and failure sit in plain flags that the read-only accessors expose,
 * and a MeetingSpeakerEditResult carries the outcome to the callback given at construction.
 */
#pragma once

#include "models/meeting_detail_parts.h"
#include "models/meeting_service_records.h"

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace vexo {

class VexoButton;
class VexoCheckbox;
class VexoTextField;

struct MeetingSpeakerEditResult
{
    MeetingSpeakerCandidate selected;
    bool replaceAll = true;
};

// Who spoke one transcript sentence: pick a candidate (saved at once) or type a new name within
// the name limit; the dialog saves on the server before it reports its result. A failed save
// shows its banner for three seconds and keeps the dialog open.
class MeetingSpeakerDialog : public QWidget
{
    Q_OBJECT

public:
    struct Services
    {
        std::function<QCoro::Task<MeetingSpeakerListResult>(QString meetingId)> load;
        std::function<QCoro::Task<MeetingSpeakerCandidateResult>(QString meetingId, QString name)> add;
        std::function<QCoro::Task<MeetingActionResult>(QString meetingId, QString segmentId,
                                                       MeetingSpeakerCandidate speaker, bool replaceAll)>
            update;
    };

    MeetingSpeakerDialog(QString meetingId, MeetingTranscriptSegment segment, Services services,
                         std::function<void(const MeetingSpeakerEditResult &)> onSaved, QWidget *parent = nullptr);
    ~MeetingSpeakerDialog() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] bool saveFailed() const { return m_saveFailed; }
    [[nodiscard]] const std::optional<QString> &selectedSpeakerId() const { return m_selectedId; }
    [[nodiscard]] VexoTextField *nameField() const { return m_field; }
    [[nodiscard]] VexoButton *applyButton() const { return m_apply; }

    void applyCandidate(const MeetingSpeakerCandidate &candidate);
    void applyTypedName();

private:
    QCoro::Task<> loadCandidates();
    // Taken by value so that the coroutine frame owns the candidate across suspension points; a
    // reference could dangle once the caller has returned. The optional lets a call carry no
    // candidate at all.
    QCoro::Task<> submit(std::optional<MeetingSpeakerCandidate> candidate);
    void showSaveFailed();
    void rebuildList();
    void restyle();

    QString m_meetingId;
    MeetingTranscriptSegment m_segment;
    Services m_services;
    std::function<void(const MeetingSpeakerEditResult &)> m_onSaved;
    // Shared ownership lets a coroutine keep its own copy of the flag and still read it after the
    // dialog is destroyed, when reading a member would be invalid.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QList<MeetingSpeakerCandidate> m_candidates;
    // No value means nothing is selected, which stays distinct from a selected empty id.
    std::optional<QString> m_selectedId;
    std::optional<QString> m_loadMessage;
    bool m_saveFailed = false;
    bool m_replaceAll = true;
    // Starts true, so loading() already reports true before the first load has begun.
    bool m_loading = true;
    bool m_saving = false;
    QString m_lastText;
    QTimer m_bannerTimer;

    QWidget *m_banner = nullptr;
    QVBoxLayout *m_list = nullptr;
    VexoTextField *m_field = nullptr;
    VexoCheckbox *m_replace = nullptr;
    VexoButton *m_apply = nullptr;
};

} // namespace vexo
