#include "pages/record/meeting_record_page.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/meeting_translation_labels.h"
#include "services/meeting/meeting_ws_client.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"
#include "services/recording/meeting_record_session.h"
#include "services/recording/meeting_ui_refresh_coalescer.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/record/meeting_desktop_interpret_column.h"
#include "widgets/record/meeting_desktop_selection_toolbar_controller.h"
#include "widgets/record/meeting_desktop_transcript_column.h"
#include "widgets/record/meeting_live_translation_column.h"
#include "widgets/record/meeting_record_desktop_grid.h"
#include "widgets/record/meeting_record_message_text.h"
#include "widgets/record/meeting_record_transcript_selection.h"
#include "widgets/record/meeting_transcript_list_view.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

QString recordPageDurationText(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MeetingRecordPage::MeetingRecordPage(Environment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment)), m_shell(new MeetingRecordDesktopShell(this)),
      m_toolbar(std::make_unique<MeetingDesktopSelectionToolbarController>()), m_transcriptList(new MeetingTranscriptListView),
      m_transcriptColumn(new MeetingDesktopTranscriptColumn(m_transcriptList, m_toolbar.get(), [this] { onWordInterpretTap(); })),
      m_translationArea(new QWidget), m_translationColumn(new MeetingLiveTranslationColumn(m_translationArea)),
      m_markFab(new MeetingMarkFab)
{
    setObjectName(QStringLiteral("meetingRecordPage"));
    auto *layout = new QVBoxLayout(this); // owned by the page
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    const VexoSpaceMetrics space = vexoSpace(this);
    m_transcriptList->setPadding(int(space.insetCard()), int(space.pageGutter()), int(space.pageGutter()));
    m_translationColumn->setPadding(int(space.insetCard()), int(space.pageGutter()), int(space.pageGutter()));
    auto *translationLayout = new QVBoxLayout(m_translationArea); // owned by the area
    translationLayout->setContentsMargins(0, 0, 0, 0);
    translationLayout->setSpacing(int(space.stackRelated()));
    translationLayout->addWidget(m_translationColumn, 1);
    m_translationArea->setParent(m_shell->grid());
    m_translationArea->hide();

    m_selection = std::make_unique<MeetingRecordTranscriptSelection>(
        *m_toolbar, MeetingRecordTranscriptSelection::Hooks{[this](const QString &id) { m_transcriptList->dropSelection(id); },
                                                            [this] { m_transcriptList->setSelectionGeneration(m_selection->generation()); }});
    m_transcriptList->setOnSelectionChanged(
        [this](const DesktopTranscriptSelectionChange &change) { m_selection->onSegmentSelectionChanged(change); });
    m_transcriptList->setOnClearSelection([this] { m_selection->clear(); });

    m_coalescer = std::make_unique<MeetingUiRefreshCoalescer>(
        *m_env.clock, [] { return true; }, [this](bool transcript, bool interpret) { rebuild(transcript, interpret); });
    if (m_env.session) {
        connect(m_env.session, &MeetingRecordSession::redraw, this,
                [this](bool transcript, bool interpret) { m_coalescer->markDirty(transcript, interpret); });
        connect(m_env.session, &MeetingRecordSession::changed, this, [this] { m_coalescer->markDirty(); });
    }
    if (m_env.translation)
        connect(m_env.translation, &MeetingLiveTranslationController::changed, this,
                [this] { m_coalescer->markDirty(m_tab == MeetingArtifactTab::translation, false); });
    if (m_env.interpret)
        connect(m_env.interpret, &RealtimeInterpretController::changed, this, [this] { m_coalescer->markDirty(false, true); });
    if (m_env.word)
        connect(m_env.word, &WordInterpretController::changed, this, [this] { m_coalescer->markDirty(); });
    m_markTimeout.setSingleShot(true);
    m_markTimeout.setInterval(int(kMarkAckTimeoutMs));
    connect(&m_markTimeout, &QTimer::timeout, this, [this] {
        m_markInFlight = false;
        showVexoToast(this, windowTexts(this).meetingMarkFailed(), {.tone = VexoTone::danger});
        rebuild();
    });

    m_shell->setOnTabSelected([this](MeetingArtifactTab tab) { selectTab(tab); });
    buildControls();
    buildBlockingPlaceholder();
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
}

MeetingRecordPage::~MeetingRecordPage()
{
    if (m_coalescer)
        m_coalescer->dispose();
}

void MeetingRecordPage::buildControls()
{
    // A plain bar until the recording top bar takes its place: title, elapsed time, pause and stop.
    auto *bar = new QWidget; // owned by the shell once set
    bar->setObjectName(QStringLiteral("meetingRecordControls"));
    auto *row = new QHBoxLayout(bar); // owned by bar
    const VexoSpaceMetrics space = vexoSpace(this);
    row->setContentsMargins(int(space.sectionDefault()), int(space.insetControl()), int(space.sectionDefault()), int(space.insetControl()));
    m_title = new VexoText(m_env.scheduleTitle, {VexoTextVariant::bodyLarge, VexoTextTone::primary, VexoTextWeight::semibold}, bar);
    m_duration = new VexoText(QStringLiteral("00:00:00"), {VexoTextVariant::body, VexoTextTone::secondary}, bar);
    m_duration->setObjectName(QStringLiteral("meetingRecordDuration"));
    VexoButton::Options secondary;
    secondary.variant = VexoButtonVariant::secondary;
    m_pauseButton = new VexoButton(QString(), [this] {
        if (!m_env.session || m_env.session->saving())
            return;
        if (m_env.session->phase() == MeetingRecordPhase::recording)
            (void)m_env.session->pauseRecording();
        else if (m_env.session->phase() == MeetingRecordPhase::paused)
            (void)m_env.session->resumeRecording();
    }, secondary, bar);
    m_pauseButton->setObjectName(QStringLiteral("meeting-record-pause"));
    VexoButton::Options danger;
    danger.variant = VexoButtonVariant::danger;
    m_stopButton = new VexoButton(QString(), [this] {
        if (!m_env.session || m_env.session->saving())
            return;
        const MeetingRecordPhase phase = m_env.session->phase();
        if (phase == MeetingRecordPhase::recording || phase == MeetingRecordPhase::paused)
            (void)m_env.session->confirmStop();
        else
            (void)m_env.session->handleBack();
    }, danger, bar);
    m_stopButton->setObjectName(QStringLiteral("meeting-record-stop"));
    row->addWidget(m_title, 1);
    row->addWidget(m_duration);
    row->addSpacing(int(space.stackRelated()));
    row->addWidget(m_pauseButton);
    row->addWidget(m_stopButton);
    m_shell->setTopBar(bar);
}

void MeetingRecordPage::buildBlockingPlaceholder()
{
    auto *panel = new QWidget; // owned by the shell once set
    panel->setObjectName(QStringLiteral("meetingRecordBlocking"));
    auto *column = new QVBoxLayout(panel); // owned by panel
    column->addStretch(1);
    m_blockingText = new VexoText(QString(), {VexoTextVariant::bodyLarge, VexoTextTone::secondary}, panel);
    m_blockingText->setAlignment(Qt::AlignCenter);
    m_blockingText->setWordWrap(true);
    column->addWidget(m_blockingText);
    auto *buttons = new QHBoxLayout; // owned by column
    buttons->addStretch(1);
    m_blockingPrimary = new VexoButton(QString(), [this] {
        if (m_env.session)
            (void)m_env.session->blockingPrimary();
    }, {}, panel);
    VexoButton::Options secondary;
    secondary.variant = VexoButtonVariant::secondary;
    m_blockingSecondary = new VexoButton(QString(), [this] {
        if (m_env.session)
            (void)m_env.session->blockingSecondary();
    }, secondary, panel);
    buttons->addWidget(m_blockingSecondary);
    buttons->addWidget(m_blockingPrimary);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    m_shell->setBlockingPanel(panel);
}

void MeetingRecordPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_env.startOnShow && m_env.session && !std::exchange(m_started, true))
        (void)m_env.session->runEntryGateAndStart();
}

QList<MeetingSegment> MeetingRecordPage::segmentsWithMarks() const
{
    QList<MeetingSegment> segments = m_env.session ? m_env.session->transcript().segments : QList<MeetingSegment>();
    if (!m_markedSegments.isEmpty()) {
        for (MeetingSegment &segment : segments) {
            if (m_markedSegments.contains(segment.segmentId))
                segment.isMark = true;
        }
    }
    return segments;
}

void MeetingRecordPage::selectTab(MeetingArtifactTab tab)
{
    const MeetingArtifactTab previous = m_tab;
    if (tab == previous)
        return;
    m_tab = tab;
    m_shell->setTab(tab);
    rebuild();
    if (tab == MeetingArtifactTab::translation) {
        m_translationColumn->setPinnedToBottom(true);
        if (m_env.translation)
            m_env.translation->enableOnTabEnter();
        m_translationColumn->scrollToBottomNow();
    } else if (previous == MeetingArtifactTab::translation && m_env.translation) {
        m_env.translation->disableOnTabLeave();
    }
}

void MeetingRecordPage::rebuild(bool scrollTranscript, bool scrollInterpret)
{
    const S s = windowTexts(this);
    MeetingRecordSession *session = m_env.session;
    MeetingRecordSurfaceState state;
    if (session) {
        state.systemAudioUnavailable = m_env.systemAudioUnavailable && m_env.systemAudioUnavailable();
        state.storageAlert = session->storageAlert();
        state.networkOffline = session->networkOffline();
        state.reconnectFailed = session->reconnectFailed();
        state.serviceUnavailable = session->serviceUnavailable();
        state.asrDegraded = session->asrDegraded();
        state.interpretDegraded = session->interpretDegraded();
        state.blockingKind = session->blockingKind();
        state.phase = session->phase();
    }
    state.interpretEnabled = m_env.interpret && m_env.interpret->enabled();

    const QString title = meetingResolveSubWindowTitle(s, state);
    if (title != m_lastWindowTitle) {
        m_lastWindowTitle = title; // stored first: a failed set is not retried until the title changes
        if (m_env.setWindowTitle)
            m_env.setWindowTitle(title);
    }
    m_shell->setBlocked(state.blockingKind.has_value());
    if (state.blockingKind && session) {
        const QString message = meetingRecordMessageText(s, session->blockingMessage());
        m_blockingText->setText(message.isEmpty() ? s.meetingHandoffTitle() : message);
        const bool finalizing = *state.blockingKind == MeetingRecordBlockingKind::finalizing;
        // After a save the panel's one action closes the window (the session leaves on it).
        const bool handoff = *state.blockingKind == MeetingRecordBlockingKind::handoff;
        m_blockingPrimary->setLabel(handoff ? s.meetingHandoffClose() : s.meetingRetry());
        m_blockingPrimary->setVisible(!finalizing);
        m_blockingSecondary->setLabel(s.commonCancel());
        m_blockingSecondary->setVisible(!finalizing && !handoff);
    }
    m_shell->setBanners(meetingRecordStatusBanners(s, state), [this](MeetingRecordBannerActionKind kind) { onBannerAction(kind); });
    syncControls();

    const std::optional<TranscriptFooterNotice> footer = meetingResolveTranscriptFooter(s, state);
    const QList<MeetingSegment> segments = segmentsWithMarks();
    const bool live = state.phase == MeetingRecordPhase::recording || state.phase == MeetingRecordPhase::paused;
    const std::optional<QString> currentTurn = live && !segments.isEmpty() ? std::optional<QString>(segments.last().segmentId) : std::nullopt;
    const QString status = session ? meetingRecordTextOf(s, session->statusText()) : QString();
    const QString statusShown = state.phase == MeetingRecordPhase::connecting ? status : QString();
    if (m_tab == MeetingArtifactTab::transcript) {
        m_transcriptList->setPlaceholder(state.phase, statusShown);
        m_transcriptList->setRows(session ? session->timeline().buildListModel(footer, state.networkOffline, segments)
                                          : QList<TranscriptRow>(),
                                  currentTurn);
        if (scrollTranscript)
            m_transcriptList->scrollToBottomNow();
    } else {
        MeetingLiveTranslationInputs inputs;
        for (const MeetingSegment &segment : segments) {
            if (!segment.displayText().trimmed().isEmpty())
                inputs.segments.append(segment);
        }
        if (m_env.translation) {
            inputs.items = MeetingLiveTranslationColumn::itemMap(m_env.translation->items());
            inputs.target = m_env.translation->target();
            inputs.enabled = m_env.translation->enabled();
        }
        inputs.currentTurnId = currentTurn;
        inputs.footerText = footer ? footer->text : QString();
        inputs.phase = state.phase;
        inputs.statusText = statusShown;
        m_translationColumn->setInputs(std::move(inputs));
        if (scrollTranscript && m_translationColumn->pinnedToBottom())
            m_translationColumn->scrollToBottomNow();
        const QString error = m_env.translation ? m_env.translation->errorText().value_or(QString()) : QString();
        if (error.trimmed().isEmpty() && m_translationBanner) {
            m_translationBanner->deleteLater();
            m_translationBannerText.clear();
        } else if (!error.trimmed().isEmpty() && (!m_translationBanner || m_translationBannerText != error)) {
            if (m_translationBanner)
                m_translationBanner->deleteLater();
            VexoButton::Options retry;
            retry.variant = VexoButtonVariant::secondary;
            retry.size = VexoControlSize::xs;
            auto *button = new VexoButton(s.meetingTranslationRetry(), [this] {
                if (m_env.translation)
                    m_env.translation->retryEnable();
            }, retry);
            m_translationBanner = new VexoBanner({meetingTranslationErrorBannerTitle(s, error), std::nullopt, VexoTone::danger,
                                                  VexoIcons::assetPath(QStringLiteral("warning"))},
                                                 button, m_translationArea);
            static_cast<QVBoxLayout *>(m_translationArea->layout())->insertWidget(0, m_translationBanner);
            m_translationBannerText = error;
        }
    }
    const MeetingTranslationTarget target = m_env.translation ? m_env.translation->target() : MeetingTranslationTarget::enUS;
    m_shell->setLanguageButton(meetingTranslationDirectionLabel(s, target), [] {
        qInfo().noquote() << "[MeetingRecordPage] translation language dialog requested";
    });
    syncColumns();
    if (m_interpretColumn) {
        m_interpretColumn->setGenerating(live);
        m_interpretColumn->refresh();
        if (scrollInterpret)
            m_interpretColumn->scrollToBottomNow();
    }
    if (m_dockedPanel)
        m_dockedPanel->refresh();
    if (m_floatingHost)
        m_floatingHost->panel()->refresh();
}

void MeetingRecordPage::syncControls()
{
    const S s = windowTexts(this);
    MeetingRecordSession *session = m_env.session;
    const MeetingRecordPhase phase = session ? session->phase() : MeetingRecordPhase::idle;
    const bool busy = session && session->saving();
    m_duration->setText(recordPageDurationText(session ? session->elapsedMs() : 0));
    m_pauseButton->setLabel(phase == MeetingRecordPhase::paused ? s.meetingResume() : s.meetingPause());
    m_pauseButton->setEnabledFlag(!busy && (phase == MeetingRecordPhase::recording || phase == MeetingRecordPhase::paused));
    m_stopButton->setLabel(s.meetingStopRecording());
    m_stopButton->setEnabledFlag(!busy);
    const bool markEnabled = phase == MeetingRecordPhase::recording && !busy && !m_markInFlight;
    const QList<MeetingSegment> &segments = session ? session->transcript().segments : QList<MeetingSegment>();
    const bool marked = !m_markInFlight && !segments.isEmpty()
                        && (segments.last().isMark || m_markedSegments.contains(segments.last().segmentId));
    m_markFab->setState(marked, markEnabled ? std::function<void()>([this] { onMarkTap(); }) : std::function<void()>());
}

void MeetingRecordPage::syncColumns()
{
    MeetingRecordDesktopGrid *grid = m_shell->grid();
    const bool transcriptTab = m_tab == MeetingArtifactTab::transcript;
    grid->setMain(transcriptTab ? static_cast<QWidget *>(m_transcriptColumn) : m_translationArea);
    grid->setMainCornerWidget(transcriptTab ? m_markFab : nullptr);
    const bool interpretOn = transcriptTab && m_env.interpret && m_env.interpret->enabled();
    const bool panelOpen = transcriptTab && m_env.word && m_env.word->isVisible();
    const auto retry = [this] {
        if (m_env.word)
            (void)m_env.word->retry();
    };
    if (interpretOn) {
        if (!m_interpretColumn)
            m_interpretColumn = new MeetingDesktopInterpretColumn(m_env.interpret, grid); // owned by the grid
        grid->setSide(m_interpretColumn, true);
        if (panelOpen && !m_floatingHost) {
            auto *panel = new MeetingWordInterpretPanel(m_env.word, MeetingWordInterpretPanelVariant::floating,
                                                        [this] { closeWordInterpretPanel(); }, retry);
            m_floatingHost = new MeetingWordInterpretFloatingHost(panel, grid); // owned by the grid
        } else if (!panelOpen && m_floatingHost) {
            m_floatingHost->deleteLater();
            m_floatingHost = nullptr;
        }
        grid->setFloating(m_floatingHost);
    } else {
        if (m_floatingHost) {
            m_floatingHost->deleteLater();
            m_floatingHost = nullptr;
        }
        grid->setFloating(nullptr);
        if (panelOpen) {
            if (!m_dockedPanel)
                m_dockedPanel = new MeetingWordInterpretPanel(m_env.word, MeetingWordInterpretPanelVariant::docked,
                                                              [this] { closeWordInterpretPanel(); }, retry, grid); // owned by the grid
            grid->setSide(m_dockedPanel, false);
        } else {
            grid->setSide(nullptr, false);
        }
    }
}

void MeetingRecordPage::onWordInterpretTap()
{
    const auto &state = m_toolbar->state();
    if (!state || !m_env.word || !m_env.session)
        return;
    if (const auto rejected = WordInterpretController::validateSelection(state->selectedText)) {
        showVexoToast(this, WordInterpretController::errorMessage(windowTexts(this), rejected));
        return;
    }
    const MeetingDesktopSelectionToolbarState shown = *state;
    m_selection->clear();
    (void)m_env.word->startInterpret(shown.segmentStartMs, m_env.session->meetingId(), m_env.session->transcript().segments,
                                     shown.selectedText);
}

void MeetingRecordPage::closeWordInterpretPanel()
{
    if (m_env.word)
        m_env.word->closePanel();
}

void MeetingRecordPage::onMarkTap()
{
    MeetingRecordSession *session = m_env.session;
    if (!session || !m_env.ws || session->phase() != MeetingRecordPhase::recording || m_markInFlight || session->saving())
        return;
    const qint64 now = m_env.clock->nowMs();
    if (m_lastMarkTapMs && now - *m_lastMarkTapMs < kMarkMinIntervalMs)
        return;
    m_lastMarkTapMs = now;
    m_markInFlight = true;
    m_env.ws->sendMark(session->elapsedMs());
    m_markTimeout.start();
    rebuild();
}

void MeetingRecordPage::onMarkAck(const BackMeetingMarkAckData &ack)
{
    if (!m_markInFlight)
        return;
    m_markInFlight = false;
    m_markTimeout.stop();
    if (ack.isSuccess()) {
        if (m_env.session && !m_env.session->transcript().segments.isEmpty())
            m_markedSegments.insert(m_env.session->transcript().segments.last().segmentId);
    } else {
        const QString message = ack.message.value_or(QString()).trimmed();
        showVexoToast(this, message.isEmpty() ? windowTexts(this).meetingMarkFailed() : message, {.tone = VexoTone::danger});
    }
    rebuild();
}

void MeetingRecordPage::onBannerAction(MeetingRecordBannerActionKind kind)
{
    if (!m_env.session)
        return;
    if (kind == MeetingRecordBannerActionKind::retry) {
        if (!m_env.session->saving() && (m_env.session->networkOffline() || m_env.session->serviceUnavailable()))
            (void)m_env.session->recoverRealtime();
    } else if (kind == MeetingRecordBannerActionKind::openSettings && m_env.openSystemAudioSettings) {
        m_env.openSystemAudioSettings();
    }
}

} // namespace vexo
