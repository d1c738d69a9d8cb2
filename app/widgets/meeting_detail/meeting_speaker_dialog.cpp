/*
 * Gives a transcript segment another speaker, chosen from a list of candidates or typed as a new
 * name. Both ways meet in submit: a typed name is first added as a candidate, then the candidate
 * is written through the update service and handed to onSaved. The candidates load in a coroutine
 * started by the constructor. rebuildList and restyle redraw the rows, banner and button from the
 * members, m_saving admits one save at a time, and m_alive tells a resumed coroutine whether the
 * dialog still exists.
 */
#include "widgets/meeting_detail/meeting_speaker_dialog.h"

#include "services/meeting/meeting_speaker_name.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_speaker_avatar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// Any kind but the two tested here, an empty one included, counts as recognized. speakerAvatarTone
// divides the kinds in the same way, so a row's label and tone agree.
QString speakerSourceLabel(const S &s, const QString &kind)
{
    if (kind == QLatin1String("CURRENT_USER"))
        return s.meetingSpeakerSourceParticipant();
    if (kind == QLatin1String("CUSTOM_IN_RECORDING"))
        return s.meetingSpeakerSourceUserCreated();
    return s.meetingSpeakerSourceRecognized();
}

VexoAvatarTone speakerAvatarTone(const QString &kind)
{
    if (kind == QLatin1String("CURRENT_USER"))
        return VexoAvatarTone::brand;
    if (kind == QLatin1String("CUSTOM_IN_RECORDING"))
        return VexoAvatarTone::neutral;
    return VexoAvatarTone::soft;
}

} // namespace

MeetingSpeakerDialog::MeetingSpeakerDialog(QString meetingId, MeetingTranscriptSegment segment, Services services,
                                           std::function<void(const MeetingSpeakerEditResult &)> onSaved, QWidget *parent)
    : QWidget(parent)
    , m_meetingId(std::move(meetingId))
    , m_segment(std::move(segment))
    , m_services(std::move(services))
    , m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("meeting-speaker-dialog"));
    const S s = windowTexts(parent);
    m_bannerTimer.setSingleShot(true);
    m_bannerTimer.setInterval(3000);
    // Clears only the save failure. A message from loading is kept, so restyle shows it again in
    // the same banner.
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] {
        m_saveFailed = false;
        restyle();
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_banner = new VexoBanner({ .title = s.meetingSpeakerSaveFailedTitle(), .tone = VexoTone::danger,
                                .icon = VexoIcons::assetPath(QStringLiteral("warning")) }, nullptr, this);
    m_banner->setObjectName(QStringLiteral("meeting-speaker-banner"));
    column->addWidget(m_banner);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);
    m_field = new VexoTextField({ .hintText = s.meetingSpeakerNamePlaceholder() }, this);
    m_field->setObjectName(QStringLiteral("meeting-speaker-name-field"));
    m_field->setOnChanged([this](const QString &text) {
        // The formatter gets the last accepted text and the new one; its answer may differ from
        // what was typed and is then written back to the field.
        const MeetingSpeakerNameEdit shown = MeetingSpeakerNameInputFormatter::formatEditUpdate(
            { m_lastText, 0, 0, false }, { text, int(text.size()), int(text.size()), false });
        // Stored before the field is corrected, so that a further call of this handler would start
        // from the accepted text.
        m_lastText = shown.text;
        if (shown.text != text)
            m_field->setText(shown.text);
        // Typing takes the mark off the chosen row, since the apply button saves the typed name
        // and not a candidate.
        m_selectedId.reset();
        rebuildList();
        restyle();
    });
    column->addWidget(m_field);
    auto *footer = new QHBoxLayout;
    m_replace = new VexoCheckbox({ .value = true, .label = s.meetingReplaceSpeakerAll(m_segment.speakerLabel()),
                                   .size = VexoCheckboxSize::compact, .shape = VexoCheckboxShape::circle },
                                 [this](bool value) {
                                     m_replaceAll = value;
                                     restyle();
                                 }, this);
    footer->addWidget(m_replace, 1);
    m_apply = new VexoButton(s.meetingApplySpeakerName(), [this] { applyTypedName(); },
                             { .variant = VexoButtonVariant::primary, .size = VexoControlSize::sm }, this);
    m_apply->setObjectName(QStringLiteral("meeting-speaker-apply"));
    footer->addWidget(m_apply);
    column->addLayout(footer);
    rebuildList();
    restyle();
    // A QCoro task starts at once and runs on after its Task object is dropped. It comes last
    // because a result that is ready immediately would redraw the list and the banner from inside
    // the constructor.
    QCoro::Task<> loading = loadCandidates();
    Q_UNUSED(loading);
}

// Waiting coroutines hold their own copy of the m_alive pointer; the false value makes them return
// before they touch a member.
MeetingSpeakerDialog::~MeetingSpeakerDialog()
{
    *m_alive = false;
}

QCoro::Task<> MeetingSpeakerDialog::loadCandidates()
{
    // Copied into the coroutine's frame, because after co_await the dialog may be gone and its
    // members with it. The flag has to be read before anything else of the dialog.
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_services.load)
        co_return;
    QCoro::Task<MeetingSpeakerListResult> loading = m_services.load(m_meetingId);
    const MeetingSpeakerListResult result = co_await loading;
    if (!*alive)
        co_return;
    m_loading = false;
    m_candidates = result.speakers;
    m_loadMessage = result.resMessage;
    // Marks the segment's present speaker if it is among the candidates.
    for (const MeetingSpeakerCandidate &candidate : std::as_const(m_candidates)) {
        if (candidate.speakerId == m_segment.speakerId) {
            m_selectedId = candidate.speakerId;
            break;
        }
    }
    rebuildList();
    restyle();
}

void MeetingSpeakerDialog::applyCandidate(const MeetingSpeakerCandidate &candidate)
{
    if (m_saving)
        return;
    m_selectedId = candidate.speakerId;
    m_lastText.clear();
    m_field->setText(QString());
    QCoro::Task<> saving = submit(candidate);
    Q_UNUSED(saving);
}

void MeetingSpeakerDialog::applyTypedName()
{
    // Applies the same length rule by which restyle switches the button on and off.
    if (m_saving || !isMeetingSpeakerNameWithinLimit(m_field->text()))
        return;
    QCoro::Task<> saving = submit(std::nullopt);
    Q_UNUSED(saving);
}

// An empty candidate means that the typed name is to be saved. The argument is a copy because it
// must outlive the tapped row, whose handler holds the original and which rebuildList schedules
// for deletion.
QCoro::Task<> MeetingSpeakerDialog::submit(std::optional<MeetingSpeakerCandidate> candidate)
{
    const std::shared_ptr<bool> alive = m_alive;
    if (m_saving)
        co_return;
    m_bannerTimer.stop();
    m_saving = true;
    m_saveFailed = false;
    rebuildList(); // the rows take no taps while saving
    restyle();
    if (!candidate) {
        const QString name = m_field->text().trimmed();
        // A name already in the list is refused with the failure banner instead of being added
        // twice. The comparison is case-sensitive: with "Ana" listed, " Ana " is refused after
        // trimming, while "ana" goes on to the service.
        const bool listed = std::any_of(m_candidates.cbegin(), m_candidates.cend(),
                                        [&](const MeetingSpeakerCandidate &c) { return c.speakerName == name; });
        if (listed || !m_services.add) {
            showSaveFailed();
            co_return;
        }
        QCoro::Task<MeetingSpeakerCandidateResult> adding = m_services.add(m_meetingId, name);
        const MeetingSpeakerCandidateResult added = co_await adding;
        if (!*alive)
            co_return;
        // A message counts as failure even when a candidate came with it, and so does a missing
        // candidate without a message.
        if (!added.resContent || added.resMessage) {
            showSaveFailed();
            co_return;
        }
        // From here on a typed name is treated like a tapped candidate.
        candidate = added.resContent;
    }
    if (!m_services.update) {
        showSaveFailed();
        co_return;
    }
    QCoro::Task<MeetingActionResult> updating = m_services.update(m_meetingId, m_segment.segmentId, *candidate, m_replaceAll);
    const MeetingActionResult result = co_await updating;
    if (!*alive)
        co_return;
    if (result.resMessage) {
        showSaveFailed();
        co_return;
    }
    m_saving = false;
    if (m_onSaved)
        m_onSaved({ *candidate, m_replaceAll });
}

// The failing ways out of submit end here. m_saving is cleared before the redraw so that the rows
// take taps again, and starting the timer gives each failure its full three seconds.
void MeetingSpeakerDialog::showSaveFailed()
{
    m_saving = false;
    m_saveFailed = true;
    m_bannerTimer.start();
    rebuildList();
    restyle();
}

void MeetingSpeakerDialog::rebuildList()
{
    // takeAt hands the layout item to the caller, so the unique_ptr frees it. The widget is
    // deleted later, because a tapped row may still be running the handler that led here.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        std::unique_ptr<QLayoutItem> gone(item);
    }
    const S s = windowTexts(this);
    if (m_loading) {
        m_list->addWidget(new VexoSpinner(this), 0, Qt::AlignCenter);
        return;
    }
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        const MeetingSpeakerCandidate &candidate = m_candidates.at(i);
        // Made without a parent, so the picture is requested only when the avatar is shown inside
        // the window.
        auto *avatar = new MeetingSpeakerAvatar({.avatarUrl = candidate.speakerAvatar,
                                                 .speakerId = candidate.speakerId,
                                                 .speakerName = candidate.speakerName,
                                                 .size = VexoAvatarSize::sm,
                                                 .tone = speakerAvatarTone(candidate.kind)});
        // Dividers stand between rows: of three candidates, rows 0 and 1 have one and row 2 has
        // none. While m_selectedId is empty it equals no speaker id, so no row is marked.
        auto *row = new VexoCompactContactRow({ .name = candidate.speakerName,
                                                .avatarTone = speakerAvatarTone(candidate.kind),
                                                .detail = speakerSourceLabel(s, candidate.kind),
                                                .selected = m_selectedId == candidate.speakerId,
                                                .showDivider = i + 1 < m_candidates.size(),
                                                .disabled = m_saving },
                                              [this, candidate] { applyCandidate(candidate); }, avatar, this);
        row->setObjectName(QStringLiteral("meeting-speaker-candidate-") + candidate.speakerId);
        m_list->addWidget(row);
    }
}

void MeetingSpeakerDialog::restyle()
{
    const S s = windowTexts(this);
    auto *banner = static_cast<VexoBanner *>(m_banner);
    // A failed save goes before a load message. With neither, the old texts stay in place and the
    // banner is hidden.
    if (m_saveFailed)
        banner->setTexts(s.meetingSpeakerSaveFailedTitle(), std::nullopt);
    else if (m_loadMessage)
        banner->setTexts(*m_loadMessage, std::nullopt);
    m_banner->setVisible(m_saveFailed || m_loadMessage.has_value());
    VexoButton::Options options = m_apply->options();
    options.loading = m_saving;
    m_apply->setOptions(options);
    // Switched off as a widget, so it also looks off; the pressable's own flag leaves the look.
    m_apply->setEnabled(!m_saving && isMeetingSpeakerNameWithinLimit(m_field->text()));
}

} // namespace vexo
