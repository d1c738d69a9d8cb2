/*
 * Builds the recording page and keeps it in step with the session, the translation, the
 * interpreters and the microphone follower. Their change signals only mark a coalescer dirty; it
 * calls rebuild, which reads the state afresh and pushes it to the shell, the main column and the
 * side columns. A tab change, a chosen language and new window texts call rebuild directly.
 * Changed rows and items are taken from their sources as increments, so what is taken must reach
 * the column it is meant for. The session and the controllers may each be null, but the clock must
 * be there.
 */
#include "pages/record/meeting_record_page.h"

#include "common/clock.h"
#include "generated/l10n.h"
#include "services/meeting/meeting_live_translation_controller.h"
#include "services/meeting/meeting_translation_labels.h"
#include "services/meeting/realtime_interpret_controller.h"
#include "services/meeting/word_interpret_controller.h"
#include "services/recording/meeting_mic_input_follower.h"
#include "services/recording/meeting_record_session.h"
#include "services/recording/meeting_ui_refresh_coalescer.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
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
#include "widgets/record/meeting_translation_language_dialog.h"
#include "widgets/record/meeting_word_interpret_floating_host.h"
#include "widgets/record/meeting_word_interpret_panel.h"

#include <QVBoxLayout>

namespace vexo {

// Members are initialised in the order the class declares them, so the list and the toolbar must
// be declared before the transcript column that receives them, and the shell before the speaker
// bar, which is built inside its grid.
MeetingRecordPage::MeetingRecordPage(Environment environment, QWidget *parent)
    : QWidget(parent), m_env(std::move(environment)), m_shell(new MeetingRecordDesktopShell(this)),
      m_toolbar(std::make_unique<MeetingDesktopSelectionToolbarController>()), m_transcriptList(new MeetingTranscriptListView),
      m_transcriptColumn(new MeetingDesktopTranscriptColumn(m_transcriptList, m_toolbar.get(), [this] { onWordInterpretTap(); })),
      m_translationArea(new QWidget), m_translationColumn(new MeetingLiveTranslationColumn(m_translationArea)),
      m_markFab(new MeetingMarkFab),
      m_speakerBar(new MeetingSpeakerConfirmationBar(
          {},
          [this](const MeetingSpeakerCandidate &candidate) {
              if (m_env.session)
                  (void)m_env.session->speakerRename().applyCandidateToLastSegment(candidate);
          },
          [this](const QString &name) {
              if (m_env.session)
                  (void)m_env.session->speakerRename().applyManualNameToLastSegment(name);
          },
          m_shell->grid())) // owned by the grid; built there so it reads the window's texts
{
    setObjectName(QStringLiteral("meetingRecordPage"));
    auto *layout = new QVBoxLayout(this); // owned by the page
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_shell);
    const VexoSpaceMetrics space = vexoSpace(this);
    m_transcriptList->setPadding(int(space.insetCard()), int(space.pageGutter()), int(space.pageGutter()));
    m_translationColumn->setPadding(int(space.insetCard()), int(space.pageGutter()), int(space.pageGutter()));
    // Both columns work with the transcript list's follow mode instead of each keeping its own.
    m_translationColumn->shareFollowMode(m_transcriptList->followMode());
    // Both lie on the shell's canvas; their rows change several times a second while recording.
    m_transcriptList->setPaintsCanvas(true);
    m_translationColumn->setPaintsCanvas(true);
    // Following a new line moves a whole column's pixels at each step of the 200 ms glide; at 30
    // steps a second the glide reads the same and costs half.
    m_transcriptList->setFollowStepMs(kLiveFollowStepMs);
    m_translationColumn->setFollowStepMs(kLiveFollowStepMs);
    auto *translationLayout = new QVBoxLayout(m_translationArea); // owned by the area
    translationLayout->setContentsMargins(0, 0, 0, 0);
    translationLayout->setSpacing(int(space.stackRelated()));
    // The column takes all the stretch, which leaves the place above it for the error banner that
    // syncTranslationBanner inserts at index 0.
    translationLayout->addWidget(m_translationColumn, 1);
    m_translationArea->setParent(m_shell->grid());
    // Hidden until syncColumns gives it a place in the grid. A child that no layout holds would
    // otherwise appear with its parent, at the top left.
    m_translationArea->hide();
    m_speakerBar->hide();

    // The second hook reads m_selection itself, so it may run only after this assignment is
    // complete.
    m_selection = std::make_unique<MeetingRecordTranscriptSelection>(
        *m_toolbar, MeetingRecordTranscriptSelection::Hooks{[this](const QString &id) { m_transcriptList->dropSelection(id); },
                                                            [this] { m_transcriptList->setSelectionGeneration(m_selection->selectionClearNonce()); }});
    m_transcriptList->setOnSelectionChanged(
        [this](const DesktopTranscriptSelectionChange &change) { m_selection->onSegmentSelectionChanged(change); });
    m_transcriptList->setOnClearSelection([this] { m_selection->clearTranscriptSelection(); });

    // Must exist before the connections below, whose handlers use it without a test. The two flags
    // it passes on become the scroll arguments of rebuild.
    m_coalescer = std::make_unique<MeetingUiRefreshCoalescer>(
        *m_env.clock, [] { return true; }, [this](bool transcript, bool interpret) { rebuild(transcript, interpret); });
    if (m_env.session) {
        connect(m_env.session, &MeetingRecordSession::redraw, this,
                [this](bool transcript, bool interpret) { m_coalescer->markDirty(transcript, interpret); });
        connect(m_env.session, &MeetingRecordSession::changed, this, [this] { m_coalescer->markDirty(); });
        connect(m_env.session, &MeetingRecordSession::noticeShown, this, [this] {
            // The coalescer carries only its two flags, so the notice waits in this member until
            // the next rebuild takes it.
            m_followNotice = true;
            m_coalescer->markDirty(true, false);
        });
    }
    // A scroll is asked for only while the translation tab is open. On the transcript tab the same
    // flag would move the transcript for a change that does not show there.
    if (m_env.translation)
        connect(m_env.translation, &MeetingLiveTranslationController::changed, this,
                [this] { m_coalescer->markDirty(m_tab == MeetingArtifactTab::translation, false); });
    if (m_env.interpret)
        connect(m_env.interpret, &RealtimeInterpretController::changed, this, [this] { m_coalescer->markDirty(false, true); });
    if (m_env.word)
        connect(m_env.word, &WordInterpretController::changed, this, [this] { m_coalescer->markDirty(); });
    if (m_env.follower)
        connect(m_env.follower, &MeetingMicInputFollower::changed, this, [this] { m_coalescer->markDirty(); });

    m_shell->setOnTabSelected([this](MeetingArtifactTab tab) { selectTab(tab); });
    // The top bar and the blocking panel have to be built before the first rebuild, which
    // refreshes both without testing them.
    buildTopBar();
    buildBlockingPanel();
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
}

// The coalescer's callback captures the page and calls rebuild, so it is disposed of first, while
// the members rebuild uses are still alive.
MeetingRecordPage::~MeetingRecordPage()
{
    if (m_coalescer)
        m_coalescer->dispose();
}

// Without a session the bar gets no levels, and without a follower the three microphone options
// stay unset.
void MeetingRecordPage::buildTopBar()
{
    MeetingRecordDesktopTopBar::Options options;
    options.title = m_env.scheduleTitle;
    options.levels = m_env.session ? &m_env.session->waveLevels() : nullptr;
    options.devices = m_env.devices;
    if (m_env.follower) {
        // The callbacks keep the follower's pointer itself, not the page, so the follower must
        // live as long as the bar may call them.
        MeetingMicInputFollower *follower = m_env.follower;
        options.onSelectMicInput = [follower] { (void)follower->onSelectMicInput(); };
        options.selectedInputDevice = [follower] { return follower->shownDevice(); };
        options.micSwitching = [follower] { return follower->switching(); };
    }
    options.onStop = [this] { onStop(); };
    // The environment answers whether system audio is unavailable and the bar asks whether it is
    // available, hence the negation. The function is captured by value, so the callback does not
    // depend on the page.
    if (m_env.systemAudioUnavailable)
        options.systemAudioAvailable = [unavailable = m_env.systemAudioUnavailable] { return !unavailable(); };
    m_topBar = new MeetingRecordDesktopTopBar(m_env.session, std::move(options)); // owned by the shell once set
    m_topBar->setObjectName(QStringLiteral("meetingRecordTopBar"));
    m_shell->setTopBar(m_topBar);
}

void MeetingRecordPage::buildBlockingPanel()
{
    MeetingRecordBlockingPanel::Options options;
    options.openPrivacySettings = m_env.openPrivacySettings;
    m_blockingPanel = new MeetingRecordBlockingPanel(m_env.session, std::move(options)); // owned by the shell once set
    m_blockingPanel->setObjectName(QStringLiteral("meetingRecordBlocking"));
    m_shell->setBlockingPanel(m_blockingPanel);
}

// A running or paused recording goes through the stop confirmation; in any other phase, such as
// connecting, the press is treated as going back. While the session is saving, a press does
// nothing.
void MeetingRecordPage::onStop()
{
    MeetingRecordSession *session = m_env.session;
    if (!session || session->saving())
        return;
    const MeetingRecordPhase phase = session->phase();
    if (phase == MeetingRecordPhase::recording || phase == MeetingRecordPhase::paused)
        (void)session->confirmStop();
    else
        (void)session->handleBack();
}

void MeetingRecordPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the recording may start only once. The exchange comes
    // last in the condition, so m_started is set only when a start really follows: the first show
    // reads false and starts, a later one reads true and does not.
    if (m_env.startOnShow && m_env.session && !std::exchange(m_started, true))
        (void)m_env.session->runEntryGateAndStart();
}

// The order matters: the tab is stored first, the session's rows are switched next, then rebuild
// feeds the new column, and only then is the translation turned on or off. Choosing the current
// tab returns early, so none of this runs twice.
void MeetingRecordPage::selectTab(MeetingArtifactTab tab)
{
    const MeetingArtifactTab previous = m_tab;
    if (tab == previous)
        return;
    m_tab = tab;
    m_shell->setTab(tab);
    // The filter decides what the translation tab shows, so it runs before the rebuild reads it.
    if (m_env.session) {
        if (tab == MeetingArtifactTab::translation) {
            m_env.session->enterTranslationTab();
        } else if (previous == MeetingArtifactTab::translation) {
            MeetingLiveTranslationController *translation = m_env.translation;
            // The session asks through these callbacks which segments have a translation and has
            // items removed by id. The controller may be null: then no segment counts as
            // translated and nothing is removed.
            m_env.session->leaveTranslationTab(
                [translation](const QString &id) { return translation && translation->hasTranslationFor(id); },
                [translation](const QString &id) {
                    if (translation)
                        translation->removeItemForSegment(id);
                });
        }
    }
    rebuild();
    if (tab == MeetingArtifactTab::translation) {
        // Done after the rebuild, because the column receives its rows there and has its full
        // length only then.
        m_translationColumn->setPinnedToBottom(true);
        if (m_env.translation)
            m_env.translation->enableOnTabEnter();
        m_translationColumn->scrollToBottomNow();
    } else if (previous == MeetingArtifactTab::translation && m_env.translation) {
        m_env.translation->disableOnTabLeave();
    }
}

// Takes one snapshot of the state and passes it on to everything visible. Despite its name,
// scrollTranscript applies to whichever main column is open, the transcript or the translation.
// Without a session the snapshot keeps its default values.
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
        state.micUnavailable = session->micUnavailable();
        state.lowInputVolume = session->lowInputVolume();
        state.transientFooterNotice = session->transientFooter();
        state.blockingKind = session->blockingKind();
        state.phase = session->phase();
    }
    if (m_env.follower) {
        state.micSwitchedBannerText = m_env.follower->switchText();
        state.micInfoBannerText = m_env.follower->returnText();
    }
    state.interpretEnabled = m_env.interpret && m_env.interpret->enabled();

    const QString title = meetingResolveSubWindowTitle(s, state);
    // This runs at every refresh, so the window is touched only when the title differs from the
    // last one.
    if (title != m_lastWindowTitle) {
        m_lastWindowTitle = title; // stored first: a failed set is not retried until the title changes
        if (m_env.setWindowTitle)
            m_env.setWindowTitle(title);
    }
    m_shell->setBlocked(state.blockingKind.has_value());
    m_blockingPanel->refresh();
    m_topBar->refresh();
    m_shell->setBanners(meetingRecordStatusBanners(s, state), [this](MeetingRecordBannerActionKind kind) { onBannerAction(kind); });
    syncMarkButton();

    const std::optional<TranscriptFooterNotice> footer = meetingResolveTranscriptFooter(s, state);
    const bool followNotice = std::exchange(m_followNotice, false); // the rows below show the notice
    // One branch is an existing list and the other a temporary, so the expression yields a new
    // list, which the reference keeps alive to the end of the function. QList shares its data, so
    // this copies no segments.
    const QList<MeetingSegment> &segments = session ? session->transcript().segments : QList<MeetingSegment>();
    const bool live = state.phase == MeetingRecordPhase::recording || state.phase == MeetingRecordPhase::paused;
    // The last segment is the current turn only while recording or paused. With segments a, b and
    // c that is c; in other phases, or with no segments, there is none.
    const std::optional<QString> currentTurn = live && !segments.isEmpty() ? std::optional<QString>(segments.last().segmentId) : std::nullopt;
    const QString status = session ? meetingRecordTextOf(s, session->statusText()) : QString();
    const QString statusShown = state.phase == MeetingRecordPhase::connecting ? status : QString();
    // Only the open column is fed. Taking the transcript rows uses up the recorded changes, so
    // they are not taken while the translation tab is open and wait there for the return.
    if (m_tab == MeetingArtifactTab::transcript) {
        m_transcriptList->setPlaceholder(state.phase, statusShown);
        // Only the rows that changed since the last rebuild: a new sentence is not a new list.
        if (!session)
            m_transcriptList->setRows({}, currentTurn);
        else if (std::optional<TranscriptRowsTail> changed = session->takeTranscriptRows(footer, state.networkOffline))
            m_transcriptList->replaceRowsFrom(changed->firstRow, std::move(changed->rows), currentTurn);
        else
            m_transcriptList->setCurrentTurn(currentTurn);
        if (followNotice)
            m_transcriptList->scrollToBottomForNotice();
        else if (scrollTranscript)
            m_transcriptList->scrollToBottomNow();
    } else {
        m_translationColumn->update(translationUpdate(session, currentTurn, footer ? footer->text : QString(),
                                                      state.phase, statusShown));
        // A notice goes before an ordinary scroll. The ordinary one needs the column to be pinned
        // to the bottom, so a reader who has scrolled up is not pulled away.
        if (followNotice)
            m_translationColumn->scrollToBottomForNotice();
        else if (scrollTranscript && m_translationColumn->pinnedToBottom())
            m_translationColumn->scrollToBottomNow();
        syncTranslationBanner();
    }
    const MeetingTranslationTarget target = m_env.translation ? m_env.translation->target() : MeetingTranslationTarget::enUS;
    m_shell->setLanguageButton(meetingTranslationDirectionLabel(s, target, std::nullopt, layoutDirection()), [this] { onOpenTranslationLanguageDialog(); });
    // Comes before the refreshes below, since it creates and removes the interpret column, the
    // docked panel and the floating host they test for.
    syncColumns();
    syncSpeakerBar();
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

// Describes for the translation column what changed since its last update, or everything when it
// has to start over. The call uses up the pending rows and items, so the result must be given to
// the column and not dropped.
MeetingLiveTranslationUpdate MeetingRecordPage::translationUpdate(MeetingRecordSession *session,
                                                                  const std::optional<QString> &currentTurn,
                                                                  const QString &footerText, MeetingRecordPhase phase,
                                                                  const QString &statusText)
{
    MeetingLiveTranslationUpdate update;
    // Another session than the one the column shows (or none before): everything again.
    const bool refeed = !m_translationColumnFed || session != m_translationColumnSession.data();
    m_translationColumnFed = true;
    m_translationColumnSession = session;
    if (session) {
        // Forgets what was handed out before, so the take below starts again from the first row.
        if (refeed)
            session->resetTranslationTabRows();
        if (std::optional<TranslationTabRowsTail> tail = session->takeTranslationTabRows()) {
            update.firstRow = tail->firstRow;
            update.rows = std::move(tail->rows);
        }
    } else if (refeed) {
        // No session is left, so replacing from row 0 with no rows empties the column.
        update.firstRow = 0;
    }
    if (m_env.translation) {
        // Taken even when all items are sent, so that changes already contained in the full set do
        // not come again next time.
        const MeetingTranslationItemChanges changes = m_env.translation->takeItemChanges();
        if (refeed || changes.all) {
            update.allItems = true;
            update.items = MeetingLiveTranslationColumn::itemMap(m_env.translation->items());
        } else {
            for (const QString &id : changes.segmentIds) {
                const MeetingTranslationTurnItem *item = m_env.translation->itemFor(id);
                // An id without an item is entered with an empty value, which lets the column
                // learn of a removal as well as of a change.
                update.changedItems.insert(id, item ? std::optional(*item) : std::nullopt);
            }
        }
        update.target = m_env.translation->target();
        update.enabled = m_env.translation->enabled();
    } else {
        // With no controller the item map is empty. Marking it as complete on a new feed drops the
        // items of the session before.
        update.allItems = refeed;
    }
    update.currentTurnId = currentTurn;
    update.footerText = footerText;
    update.phase = phase;
    update.statusText = statusText;
    return update;
}

// Keeps at most one banner, above the translation column. It is replaced only when the error text
// changes, so the frequent rebuilds do not recreate the retry button each time.
void MeetingRecordPage::syncTranslationBanner()
{
    const S s = windowTexts(this);
    const QString error = m_env.translation ? m_env.translation->errorText().value_or(QString()) : QString();
    if (error.trimmed().isEmpty()) {
        if (m_translationBanner)
            m_translationBanner->deleteLater();
        // Forgetting the text lets the same error show again later, even if the old banner is
        // still waiting to be deleted.
        m_translationBannerText.clear();
        return;
    }
    if (m_translationBanner && m_translationBannerText == error)
        return;
    if (m_translationBanner)
        m_translationBanner->deleteLater();
    VexoButton::Options retry;
    retry.variant = VexoButtonVariant::secondary;
    retry.size = VexoControlSize::xs;
    auto *button = new VexoButton(s.meetingTranslationRetry(), [this] {
        if (m_env.translation)
            m_env.translation->retryEnable();
    }, retry); // owned by the banner
    m_translationBanner = new VexoBanner({meetingTranslationErrorBannerTitle(s, error), std::nullopt, VexoTone::danger,
                                          VexoIcons::assetPath(QStringLiteral("warning"))},
                                         button, m_translationArea);
    // The cast relies on the constructor having given the area a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_translationArea->layout())->insertWidget(0, m_translationBanner);
    m_translationBannerText = error;
}

void MeetingRecordPage::syncMarkButton()
{
    MeetingRecordSession *session = m_env.session;
    const MeetingRecordPhase phase = session ? session->phase() : MeetingRecordPhase::idle;
    const bool inFlight = session && session->markInFlight();
    // The session is used without a null test because the phase is idle without one, so the first
    // comparison already ends the expression.
    const bool enabled = phase == MeetingRecordPhase::recording && !session->saving() && !inFlight;
    const bool marked = session && !inFlight && !session->transcript().segments.isEmpty() && session->transcript().segments.last().isMark;
    // The button shows as marked when the last segment is a mark and no request is under way. An
    // empty function is passed when pressing it should do nothing.
    m_markFab->setState(marked, enabled ? std::function<void()>([this] {
        if (m_env.session)
            m_env.session->markMoment();
    })
                                        : std::function<void()>());
}

void MeetingRecordPage::syncSpeakerBar()
{
    const bool shown = m_tab == MeetingArtifactTab::transcript && m_env.session;
    if (shown) {
        const QList<MeetingSpeakerCandidate> candidates = m_env.session->speakerRename().candidates();
        // Candidates are handed over only when they differ, as most refreshes have nothing to do
        // with them.
        if (candidates != m_speakerBar->candidates())
            m_speakerBar->setCandidates(candidates);
    }
    m_shell->grid()->setMainFooter(shown ? m_speakerBar : nullptr);
}

// Allows one dialog at a time. The choice arrives later, so the coroutine takes a guarded pointer
// to the page as a parameter, which stays valid in its frame after this function has returned.
void MeetingRecordPage::onOpenTranslationLanguageDialog()
{
    if (!m_env.translation || m_languageDialogOpen)
        return;
    m_languageDialogOpen = true;
    [](QPointer<MeetingRecordPage> page, MeetingTranslationTarget current) -> QCoro::Task<> {
        auto asking = askMeetingTranslationLanguage(page.data(), current);
        const std::optional<MeetingTranslationTarget> chosen = co_await asking;
        if (!page)
            co_return;
        // Reset before the choice is looked at; otherwise a dialog closed without one would block
        // every later opening.
        page->m_languageDialogOpen = false;
        if (!chosen || !page->m_env.translation)
            co_return;
        // Translation is switched on when its tab is entered and off when it is left, so on the
        // transcript tab the new target is only set locally.
        if (page->m_tab == MeetingArtifactTab::translation)
            page->m_env.translation->changeTarget(*chosen);
        else
            page->m_env.translation->setTargetLocally(*chosen);
        page->rebuild();
    }(QPointer<MeetingRecordPage>(this), m_env.translation->target());
}

// Decides what stands beside the main column. With interpretation on, its column takes the side
// and the word panel floats above the grid; with it off, the word panel is docked at the side, or
// the side is empty. On the translation tab both count as closed. The floating host exists only
// while interpretation is on and the panel is open.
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
            // Cleared at once, because deleteLater removes the object only afterwards and
            // setFloating below must already receive null.
            m_floatingHost = nullptr;
        }
        grid->setFloating(m_floatingHost);
    } else {
        // Interpretation was turned off or the tab was left, so a floating panel has to go before
        // the docked one can take over.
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

// Starts the interpretation of the selected words. A rejected selection shows its reason and stays
// selected, so it can be adjusted.
void MeetingRecordPage::onWordInterpretTap()
{
    const auto &state = m_toolbar->state();
    if (!state || !m_env.word || !m_env.session)
        return;
    if (const auto rejected = WordInterpretController::validateSelection(state->selectedText)) {
        showVexoToast(this, WordInterpretController::errorMessage(windowTexts(this), rejected));
        return;
    }
    // Copied because state refers to the toolbar's own data, which clearing the selection may
    // reset before the call below reads it.
    const MeetingDesktopSelectionToolbarState shown = *state;
    m_selection->clearTranscriptSelection();
    (void)m_env.word->startInterpret(shown.segmentStartMs, m_env.session->meetingId(), m_env.session->transcript().segments,
                                     shown.selectedText);
}

void MeetingRecordPage::closeWordInterpretPanel()
{
    if (m_env.word)
        m_env.word->closePanel();
}

void MeetingRecordPage::onBannerAction(MeetingRecordBannerActionKind kind)
{
    if (!m_env.session)
        return;
    // A retry runs only while the session still reports an outage and is not saving, so a press on
    // a banner that is already out of date does nothing.
    if (kind == MeetingRecordBannerActionKind::retry) {
        if (!m_env.session->saving() && (m_env.session->networkOffline() || m_env.session->serviceUnavailable()))
            (void)m_env.session->recoverRealtime();
    } else if (kind == MeetingRecordBannerActionKind::openSettings && m_env.openSystemAudioSettings) {
        m_env.openSystemAudioSettings();
    }
}

} // namespace vexo
