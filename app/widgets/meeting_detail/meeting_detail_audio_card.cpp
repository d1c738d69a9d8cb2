/*
 * Lays out the playback bar for one phase and turns its controls into callbacks. The constructor
 * derives loading, failed and enabled from the inputs and the player's state and picks the widgets
 * by them; setAudioState later changes only the times and the seek bar, so the buttons keep what
 * they were built with. A seek is only requested through onSeek: m_positionMs stays as it is until
 * setAudioState brings a new position.
 */
#include "widgets/meeting_detail/meeting_detail_audio_card.h"

#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_rules.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_audio_progress.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

MeetingDetailAudioCard::MeetingDetailAudioCard(Inputs inputs, const MeetingAudioState &state, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("meeting-audio-card"));
    const S s = windowTexts(parent);
    // loading and failed can both hold, for example with errorText set while preparing: the banner
    // then takes the place of the buffering line, but the row still shows the spinner instead of
    // the toggle.
    const bool loading = m_inputs.preparing || state.phase == MeetingAudioPhase::loading;
    const bool failed = m_inputs.errorText.has_value() || state.phase == MeetingAudioPhase::error;
    m_enabled = m_inputs.hasAudio && !loading && !failed && !m_inputs.busy;
    const bool playing = state.phase == MeetingAudioPhase::playing;
    // A duration below 1 ms counts as unknown: durationMs 0 with a fallback of 60000 gives a total
    // of 60000.
    m_totalMs = state.durationMs >= 1 ? state.durationMs : m_inputs.fallbackDuration.count();
    // Keeps the position inside the bar's range, whose upper end is at least 1 too. With a total
    // of 60000, a reported 61000 becomes 60000.
    m_positionMs = std::clamp<qint64>(state.positionMs, 0, std::max<qint64>(m_totalMs, 1));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(6);
    if (failed) {
        auto *retry = new VexoButton(s.meetingRetryPlayback(), m_inputs.onRetry,
                                     { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, nullptr);
        // The caller's errorText comes first, then the player's own failure, then a general
        // message.
        auto *banner = new VexoBanner({ .title = s.meetingPlaybackFailedTitle(),
                                        .message = m_inputs.errorText ? *m_inputs.errorText
                                            : state.failure ? meetingAudioFailureText(s, *state.failure) : s.meetingPlaybackFailedMessage(),
                                        .tone = VexoTone::danger, .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                                      retry, this);
        banner->setObjectName(QStringLiteral("meeting-audio-error"));
        column->addWidget(banner);
    } else if (loading) {
        auto *buffering = new VexoText(s.meetingAudioBuffering(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary,
                                                                    .textAlign = Qt::AlignCenter }, this);
        buffering->setObjectName(QStringLiteral("meeting-audio-buffering"));
        column->addWidget(buffering);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const qint64 total = m_totalMs;
    const qint64 position = m_positionMs;
    // The lambda reads m_positionMs at the click, so a skip starts from the last reported
    // position, not from the one the card was built with. From 10000 the target is 0, not -5000.
    auto *back = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("rewind-15")), s.meetingSkipBack15(),
                                    m_enabled ? std::function<void()>([this] { m_inputs.onSeek(std::max<qint64>(m_positionMs - 15000, 0)); })
                                              : std::function<void()>(), {}, this);
    row->addWidget(back);
    if (loading) {
        auto *spinner = new VexoSpinner(this);
        spinner->setFixedSize(44, 44);
        row->addWidget(spinner);
    } else {
        auto *toggle = new VexoIconButton(VexoIcons::assetPath(playing ? QStringLiteral("pause") : QStringLiteral("play")),
                                          playing ? s.meetingPausePlayback() : s.meetingPlayRecording(),
                                          m_enabled ? m_inputs.onToggle : std::function<void()>(),
                                          { .selected = true, .size = VexoControlSize::md }, this);
        toggle->setObjectName(QStringLiteral("meeting-audio-toggle"));
        row->addWidget(toggle);
    }
    // Stops at the end: from 50000 of 60000 the target is 60000, not 65000.
    auto *forward = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("forward-15")), s.meetingSkipForward15(),
                                       m_enabled ? std::function<void()>([this] { m_inputs.onSeek(std::min(m_positionMs + 15000, m_totalMs)); })
                                                 : std::function<void()>(), {}, this);
    row->addWidget(forward);
    m_positionText = new VexoMonoLabel(formatMeetingPlaybackDuration(std::chrono::milliseconds(position)),
                                      { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, this);
    m_positionText->setObjectName(QStringLiteral("meeting-audio-position"));
    row->addWidget(m_positionText);
    m_progress = new MeetingAudioProgress(this);
    MeetingAudioProgress *progress = m_progress;
    progress->setObjectName(QStringLiteral("meeting-audio-progress"));
    // The range goes before the value: QSlider starts with 0 to 99 and cuts a value to its range,
    // so the other order would leave a position of 5000 at 99. The minimum of 1 keeps the range
    // from being empty while no length is known.
    progress->setRange(0, int(std::max<qint64>(total, 1)));
    progress->setValue(int(position));
    progress->setEnabled(m_enabled);
    // sliderMoved comes only while the bar is held down, so the values set to follow playback do
    // not come back as seeks.
    connect(progress, &MeetingAudioProgress::sliderMoved, this, [this](int value) {
        if (m_enabled && m_inputs.onSeek)
            m_inputs.onSeek(value);
    });
    row->addWidget(progress, 1);
    m_totalText = new VexoMonoLabel(formatMeetingPlaybackDuration(std::chrono::milliseconds(total)),
                                   { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, this);
    m_totalText->setObjectName(QStringLiteral("meeting-audio-duration"));
    row->addWidget(m_totalText);
    column->addLayout(row);
    if (!m_inputs.hasAudio && !failed)
        column->addWidget(new VexoText(s.meetingNoRecording(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, this));
}

void MeetingDetailAudioCard::setAudioState(const MeetingAudioState &state)
{
    m_totalMs = state.durationMs >= 1 ? state.durationMs : m_inputs.fallbackDuration.count();
    m_positionMs = std::clamp<qint64>(state.positionMs, 0, std::max<qint64>(m_totalMs, 1));
    m_positionText->setText(formatMeetingPlaybackDuration(std::chrono::milliseconds(m_positionMs)));
    m_totalText->setText(formatMeetingPlaybackDuration(std::chrono::milliseconds(m_totalMs)));
    // A bar being dragged is left alone. QAbstractSlider::setValue also moves the slider position
    // and emits sliderMoved while the slider is down, so an update here would pull the thumb from
    // under the pointer and send the playback position out as a seek. The two texts keep following
    // playback meanwhile.
    if (!m_progress->isSliderDown()) {
        m_progress->setRange(0, int(std::max<qint64>(m_totalMs, 1)));
        m_progress->setValue(int(m_positionMs));
    }
}

} // namespace vexo
