/*
 * Builds two rows in one layout, one for running voice input and one for the wait for its final
 * text, and switches between them by hiding one before showing the other. The constructor creates
 * both rows up front, so a switch only sets a clock text and changes visibility. The caller passes
 * the elapsed time with every show call, as the bar runs no timer of its own. Button labels and
 * clock colours come from bindings to the window's texts and theme, not from the show methods.
 */
#include "widgets/chat/recording_input_bar.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "utils/voiceprint_levels.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_voiceprint_waveform.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/composer_circle_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A fixed width keeps the clock from resizing as its digits change, which would otherwise shift
// the waveform and the buttons beside it on a tick.
constexpr int kElapsedWidth = 52;

// Both rows take their clock from here, so the running and the frozen time have the same font and
// width and the digits look the same after the switch.
QLabel *monoClock(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(QStringLiteral("00:00"), parent);
    label->setObjectName(objectName);
    QFont font(QStringLiteral("JetBrains Mono"));
    // The style hint steers Qt to another monospaced font where the named family is not installed.
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(13);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(kElapsedWidth);
    return label;
}

} // namespace

// Whole seconds are cut, not rounded, and a negative time shows as 00:00. For 3725000 ms that is
// 3725 s: 3725 / 60 = 62, 62 % 60 = 2 and 3725 % 60 = 5, giving "02:05", so the hour is dropped.
QString recordingClockText(qint64 elapsedMs)
{
    const qint64 seconds = qMax<qint64>(0, elapsedMs / 1000);
    return QStringLiteral("%1:%2").arg((seconds / 60) % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

RecordingInputBar::RecordingInputBar(VoiceprintLevels &levels, Actions actions, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recording-input-surface"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);

    m_recordingRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_recordingRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vexoSpace(this).stackRelated()));
    auto *cancel = new ComposerCircleButton(QStringLiteral("recording-cancel-button"), ComposerCircleButton::Glyph::icon,
                                            VexoIcons::assetPath(QStringLiteral("close")),
                                            ComposerCircleButton::Fill::subtle, m_recordingRow);
    cancel->setTap(actions.onCancel);
    row->addWidget(cancel);
    // The waveform is given the address of levels, so the caller has to keep that object alive for
    // as long as the waveform reads it. Its stretch of 1 makes it take the row's spare width.
    auto *waveform = new VexoVoiceprintWaveform(VexoVoiceprintWaveformState::recording, VexoVoiceprintTone::standard,
                                                &levels, VexoVoiceprintMotionMode::bounce, m_recordingRow);
    waveform->setObjectName(QStringLiteral("recording-waveform"));
    row->addWidget(waveform, 1);
    m_elapsed = monoClock(QStringLiteral("recording-elapsed"), m_recordingRow);
    row->addWidget(m_elapsed);
    auto *stop = new ComposerCircleButton(QStringLiteral("recording-stop-button"), ComposerCircleButton::Glyph::stopSquare,
                                          {}, ComposerCircleButton::Fill::subtle, m_recordingRow);
    stop->setTap(actions.onStop);
    row->addWidget(stop);
    auto *send = new ComposerCircleButton(QStringLiteral("recording-send-button"), ComposerCircleButton::Glyph::icon,
                                          VexoIcons::assetPath(QStringLiteral("send-up")),
                                          ComposerCircleButton::Fill::accent, m_recordingRow);
    send->setTap(actions.onSend);
    row->addWidget(send);
    stack->addWidget(m_recordingRow);

    m_finalizingRow = new QWidget(this);
    m_finalizingRow->setObjectName(QStringLiteral("asr-finalizing-toolbar"));
    auto *finalizing = new QHBoxLayout(m_finalizingRow);
    finalizing->setContentsMargins(0, 0, 0, 0);
    finalizing->setSpacing(int(vexoSpace(this).stackRelated()));
    auto *spinner = new VexoSpinner(m_finalizingRow);
    finalizing->addWidget(spinner);
    auto *label = new VexoText(QString(), {.variant = VexoTextVariant::body, .maxLines = 1, .ellipsis = true}, m_finalizingRow);
    finalizing->addWidget(label, 1);
    m_frozenElapsed = monoClock(QStringLiteral("asr-finalizing-elapsed"), m_finalizingRow);
    finalizing->addWidget(m_frozenElapsed);
    stack->addWidget(m_finalizingRow);
    // The bar starts out in its recording form; the finalizing row stays hidden until
    // showFinalizing.
    m_finalizingRow->hide();

    // The label created above starts empty and gets its text here. The captured pointers are
    // children of the bar, so they live as long as the bar that the binding is tied to.
    bindWindowTexts(this, [cancel, stop, send, label](const S &s) {
        cancel->setLabel(s.chatCancelRecording());
        stop->setLabel(s.chatStopRecording());
        send->setLabel(s.chatSendVoice());
        label->setText(s.chatAsrFinalizing());
    });
    VexoThemeScope::follow(this, [this] {
        // QColor::name() yields #rrggbb, so an alpha value in the theme colour does not reach the
        // clocks.
        const QString color = vexo(this).textSecondary.toQColor().name();
        m_elapsed->setStyleSheet(QStringLiteral("color: %1;").arg(color));
        m_frozenElapsed->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    });
}

void RecordingInputBar::showRecording(bool holdToTalk, qint64 elapsedMs)
{
    // The object name is set on each call, because one bar serves both kinds of input and may
    // change from one to the other.
    m_recordingRow->setObjectName(holdToTalk ? QStringLiteral("hold-to-talk-toolbar") : QStringLiteral("recording-toolbar"));
    m_elapsed->setText(recordingClockText(elapsedMs));
    m_finalizingRow->hide();
    m_recordingRow->show();
}

void RecordingInputBar::showFinalizing(qint64 elapsedMs)
{
    m_frozenElapsed->setText(recordingClockText(elapsedMs));
    m_recordingRow->hide();
    m_finalizingRow->show();
}

QString RecordingInputBar::elapsedText() const
{
    // isVisibleTo(this) asks whether the row would show if the bar did, so the right clock is read
    // even while the bar itself or its window is hidden; isVisible() would be false for both rows
    // then.
    return m_recordingRow->isVisibleTo(this) ? m_elapsed->text() : m_frozenElapsed->text();
}

} // namespace vexo
