/*
 * Shows one meeting as a header, a tab strip over a content slot, and an audio card, drawn from a
 * page state object that loads the data and announces changes. Announcements are gathered into one
 * step on the next event loop turn, while audio changes are applied at once. A full rebuild
 * replaces the body and then updates the header in place; a tab change replaces just the content
 * of the tab slot. The selection is held as a tab key, and scroll offsets are stored under such
 * keys, so both outlive the widgets they describe.
 */
#include "pages/meeting_detail/meeting_detail_page.h"

#include "app/app_context.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/core/connectivity_monitor.h"
#include "services/core/window_core_services.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_audio_source.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_window_services.h"
#include "utils/display_format.h"
#include "pages/shell/shell_geometry.h"
#include "widgets/base/kept_scroll_offsets.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/vexo_virtual_list.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"
#include "widgets/meeting_detail/meeting_detail_audio_card.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"
#include "widgets/meeting_detail/meeting_detail_header.h"
#include "widgets/meeting_detail/meeting_detail_insight_tab.h"
#include "widgets/meeting_detail/meeting_detail_knowledge_tab.h"
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/meeting_detail/meeting_feedback_prompt.h"
#include "widgets/meeting_detail/meeting_share_button.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"
#include "widgets/meeting_detail/meeting_translation_tab.h"
#include "widgets/minutes/meeting_minutes_tab.h"
#include "widgets/minutes/meeting_template_chooser_dialog.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

namespace {

// The picture of a detail that could not be shown: each cause its own.
QString failurePicture(MeetingDetailFailure failure, bool hasMessage)
{
    // The none case leaves the switch and is told apart by the message: with a text it gives
    // "warning", without one "doc". A named cause keeps its own picture whether or not a text came
    // with it.
    switch (failure) {
    case MeetingDetailFailure::none: break;
    case MeetingDetailFailure::notFound: return QStringLiteral("link-broken");
    case MeetingDetailFailure::offline: return QStringLiteral("wifi-off");
    case MeetingDetailFailure::signedOut: return QStringLiteral("sign-out");
    case MeetingDetailFailure::serverFailure: return QStringLiteral("cloud");
    case MeetingDetailFailure::refused: return QStringLiteral("warning");
    }
    return hasMessage ? QStringLiteral("warning") : QStringLiteral("doc");
}

} // namespace

MeetingDetailPage::MeetingDetailPage(Parts parts, Options options, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(parts.state))
    , m_audio(std::move(parts.audio))
    , m_service(std::move(parts.service))
    , m_connectivity(parts.connectivity)
    , m_suppressOffline(std::move(parts.suppressGlobalOfflineBanner))
    , m_shellNavigation(std::move(parts.shellNavigation))
    , m_options(std::move(options))
    , m_layout(new QVBoxLayout(this))
{
    // The state is dereferenced here without a test, so parts.state must be set. Audio,
    // connectivity and the offline flag may be null and are tested where they are used.
    setObjectName(QStringLiteral("meeting-detail-") + m_state->meetingId());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    if (!m_options.embedded) {
        // A page of its own carries its title bar, whose back takes the page away.
        m_titleBar = new QWidget(this);
        m_titleBar->setObjectName(QStringLiteral("meeting-detail-title-bar"));
        auto *bar = new QVBoxLayout(m_titleBar);
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setSpacing(0);
        auto *header = new QWidget(m_titleBar);
        header->setFixedHeight(ShellGeometry::workspaceHeaderHeight);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(16, 0, 20, 0);
        row->setSpacing(8);
        auto *back = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("back")), QString(), [this] {
            if (m_options.onClose)
                m_options.onClose();
        }, {}, header);
        back->setObjectName(QStringLiteral("meeting-detail-back"));
        row->addWidget(back);
        auto *title = new VexoText(QString(), { .variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold }, header);
        title->setObjectName(QStringLiteral("meeting-detail-title"));
        row->addWidget(title);
        row->addStretch(1);
        // The button and label start with empty texts and get them from this binding, so the title
        // bar is not rebuilt when the language changes.
        bindWindowTexts(header, [back, title](const S &s) {
            back->setSemanticLabel(s.commonBack());
            title->setText(s.meetingDetailTitle());
        });
        bar->addWidget(header);
        bar->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, m_titleBar));
        m_layout->addWidget(m_titleBar);
    }
    // State changes go through a deferred rebuild, because one load can announce several of them.
    // Toasts and share links are one-time events and are handled directly.
    connect(m_state.get(), &MeetingDetailPageState::changed, this, &MeetingDetailPage::scheduleRebuild);
    connect(m_state.get(), &MeetingDetailPageState::toastRequested, this, [this](const QString &text, bool danger) {
        showVexoToast(this, text, { .tone = danger ? VexoTone::danger : VexoTone::neutral });
    });
    connect(m_state.get(), &MeetingDetailPageState::shareLinkReady, this, &MeetingDetailPage::showShareLink);
    connect(m_state.get(), &MeetingDetailPageState::translationChanged, this, &MeetingDetailPage::onTranslationChanged);
    if (m_audio)
        connect(m_audio.get(), &MeetingDetailAudio::changed, this, &MeetingDetailPage::onAudioChanged);
    if (m_connectivity) {
        connect(m_connectivity, &ConnectivityMonitor::changed, this, &MeetingDetailPage::syncConnectivity);
        // The signal reports later changes, so the current status has to be read once by hand.
        // Otherwise a page opened while offline would not know it until the next change.
        syncConnectivity();
    }
    // A language switch redraws every text: the body is built again.
    bindWindowTexts(this, [this](const S &) { rebuild(); });
}

MeetingDetailPage::~MeetingDetailPage()
{
    // The flag is shared with code outside this page. Left at true, it would keep the global
    // offline banner suppressed after the page that showed its own has gone.
    if (m_suppressOffline)
        m_suppressOffline->setState(false);
}

void MeetingDetailPage::syncConnectivity()
{
    // Without a monitor the state keeps the offline value it already has.
    if (m_connectivity)
        m_state->setOffline(m_connectivity->status() == NetworkConnectivityStatus::offline);
}

void MeetingDetailPage::syncOfflineSuppression()
{
    // Both conditions are needed: a hidden page must not suppress the global banner, and a visible
    // one does so just while it shows an offline banner itself.
    if (m_suppressOffline)
        m_suppressOffline->setState(isVisible() && m_state->showsOfflineBanner());
}

void MeetingDetailPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings back the suppression that hideEvent dropped, if the state still calls for the page's
    // own banner.
    syncOfflineSuppression();
}

void MeetingDetailPage::hideEvent(QHideEvent *event)
{
    // Cleared directly rather than through syncOfflineSuppression, so the result does not depend
    // on what isVisible() reports at this moment.
    if (m_suppressOffline)
        m_suppressOffline->setState(false);
    QWidget::hideEvent(event);
}

MeetingDetailTabStrip *MeetingDetailPage::tabStrip() const
{
    return m_strip;
}

MeetingShareButton *MeetingDetailPage::shareButton() const
{
    // The header is first created once a detail has loaded, so callers must expect null before
    // that.
    return m_header ? m_header->shareButton() : nullptr;
}

MeetingDetailTranscriptTab *MeetingDetailPage::transcriptView() const
{
    return m_transcript;
}

QWidget *MeetingDetailPage::tabContent() const
{
    return m_tabContent;
}

// Collects the page's parts from the window's services, builds the page and only then starts its
// state. The context is captured by reference and its messages are held by pointer, so it must
// outlive the page.
MeetingDetailPage *MeetingDetailPage::open(AppContext &context, const QString &meetingId, Options options,
                                           QWidget *parent)
{
    MeetingWindowServices &services = MeetingWindowServices::ensure(context);
    Parts parts;
    parts.service = services.meetingService();
    MeetingDetailPageState::Sources sources;
    sources.meetingId = meetingId;
    // When the provider yields nothing, sources.holder stays at its default and the state is
    // created without one.
    if (const auto holders = context.providers().read(meetingDetailProvider))
        sources.holder = holders->holder(meetingId);
    sources.service = parts.service;
    sources.texts = &context.messages();
    sources.sessionUser = [&context] { return signedInUserId(context.providers()); };
    sources.translate = services.translateService();
    parts.state = std::make_unique<MeetingDetailPageState>(std::move(sources));
    // Without a player parts.audio stays null; the page then still shows an audio card, but one
    // built without audio.
    if (std::unique_ptr<MeetingAudioPlayerController> player = services.createAudioPlayerController()) {
        std::shared_ptr<MeetingService> service = parts.service;
        // The resolver below copies both shared pointers, so service and source live as long as
        // the audio object that keeps the resolver.
        auto source = std::make_shared<MeetingAudioSource>(context.http());
        parts.audio = std::make_unique<MeetingDetailAudio>(
            std::move(player),
            [service, source](QString path) -> QCoro::Task<AudioUrlResult> {
                // The outer lambda is an ordinary function that returns a task, not a coroutine.
                // The inner one is a coroutine but captures nothing and takes the path as a
                // parameter, so it does not refer back to its temporary closure. It yields an
                // empty result.
                if (!service)
                    return [](QString) -> QCoro::Task<AudioUrlResult> { co_return AudioUrlResult {}; }(path);
                return playableRecordingAddress(service, source, std::move(path));
            });
    }
    parts.connectivity = &WindowCoreServices::ensure(context).connectivity();
    parts.suppressGlobalOfflineBanner = context.providers().read(suppressGlobalOfflineBannerProvider);
    parts.shellNavigation = context.providers().read(shellNavIdProvider);
    // A chooser given by the caller wins. Since one is filled in otherwise, pages opened here can
    // add templates whenever the state has a service, which is the other condition in
    // buildContent.
    if (!options.openTemplateChooser) {
        options.openTemplateChooser = [](QWidget *context, TemplateChooserRequest request) {
            showMeetingTemplateChooserDialog(
                context, {std::move(request.usedTemplateIds), std::move(request.loadCatalog), std::move(request.select)},
                std::move(request.closed));
        };
    }
    auto *page = new MeetingDetailPage(std::move(parts), std::move(options), parent); // owned by parent
    // Started after the constructor has connected the signals, so that changes announced during
    // the start reach the page.
    page->state().start();
    return page;
}

VexoSelectionArea *MeetingDetailPage::selectionArea() const
{
    // A key without an entry, or an area that has been deleted, gives null.
    return m_selectionAreas.value(m_tabContentKey);
}

void MeetingDetailPage::selectTab(int index)
{
    // The index counts in the state's present tab list, which may have changed since the strip was
    // drawn; one outside it is ignored.
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    if (index < 0 || index >= tabs.size())
        return;
    // Keeping the key instead of the index lets the selection survive inserted tabs. If a new note
    // moves the chosen tab from index 3 to 4, buildContent finds it again by its key.
    m_selectedKey = tabs.at(index).selectionKey();
    // Entries stay in the map after their tab content is deleted, so the pointers can be null.
    // Clearing them together keeps text from staying selected in a tab that is left.
    for (const QPointer<VexoSelectionArea> &area : std::as_const(m_selectionAreas)) {
        if (area)
            area->clearSelection();
    }
    if (m_strip)
        m_strip->setSelected(index);
    // The state hears of the change before the content is built, so the build below reads whatever
    // the state has set in answer.
    m_state->tabChanged(tabs.at(index));
    rebuildTabContent();
}

// Turns the key into an index of the present list and leaves the rest to selectTab. A key that
// matches no tab changes nothing.
void MeetingDetailPage::selectTabByKey(const QString &key)
{
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        if (tabs.at(i).selectionKey() == key) {
            selectTab(i);
            return;
        }
    }
}

// Merges repeated requests: the first sets the flag and queues the step, and later ones return
// until that step has begun. With the page as the timer's context, a queued step is dropped if the
// page is destroyed first.
void MeetingDetailPage::runOnceNextTurn(bool MeetingDetailPage::*pending, void (MeetingDetailPage::*step)())
{
    if (this->*pending)
        return;
    this->*pending = true;
    QTimer::singleShot(0, this, [this, pending, step] {
        // Cleared before the step runs, so that an announcement made during the step queues
        // another turn instead of being lost.
        this->*pending = false;
        (this->*step)();
    });
}

void MeetingDetailPage::scheduleRebuild()
{
    // One load announces itself several times in a turn (the holder's new snapshot, then the load's
    // own end): the page is built once for all of them.
    runOnceNextTurn(&MeetingDetailPage::m_rebuildPending, &MeetingDetailPage::applyState);
}

// Condenses what the frame around the tab content draws into one string, so equal strings stand
// for the same frame. The tests come in the order buildBody uses: loading, unavailable, error,
// content. A new input of the frame belongs in here as well.
QString MeetingDetailPage::frameKey() const
{
    const MeetingDetailPageState &state = *m_state;
    QStringList parts;
    // Loading comes first, even if a detail or an error is still held. With the title "Weekly" the
    // key is "loading|Weekly", because the title is drawn above the spinner.
    if (state.loading())
        return QStringLiteral("loading|") + m_options.title;
    if (state.unavailable())
        return QStringLiteral("unavailable");
    if (state.errorMessage() || !state.detail())
        return QStringLiteral("error|") + state.errorMessage().value_or(QString());
    const MeetingDetail &detail = *state.detail();
    // A missing value adds an empty string rather than nothing, which keeps the fields in their
    // places. Online, with no error, a service and no pending tab, the last four fields are "",
    // "", "service" and "". An inline error can thus not be mistaken for the offline mark.
    parts << QStringLiteral("content") << detail.ossUrl << QString::number(detail.totalDuration)
          << (state.showsOfflineBanner() ? QStringLiteral("offline") : QString()) << state.inlineError().value_or(QString())
          << (state.hasService() ? QStringLiteral("service") : QString())
          << (state.pendingTemplateTab() ? QString::number(*state.pendingTemplateTab()) : QString());
    for (const MeetingDetailPageTab &tab : state.pageTabs()) {
        parts << tab.selectionKey();
        // A note's label and status can change while its selection key stays the same, so they are
        // added separately. Standard tabs are covered by their key.
        if (const MeetingDetailTemplateNoteTab *noteTab = tab.asTemplateNote())
            parts << noteTab->note.tabLabel() << QString::number(int(noteTab->note.status));
    }
    // A control character joins the fields because labels and error texts may hold ordinary
    // separators such as a bar or a comma.
    return parts.join(QChar(0x1f));
}

// Takes a copy of the data the selected tab draws, as a record of what its content was built from.
// Without a detail, or when the key matches no tab, just the key is filled in. Data that a tab
// newly draws has to be added here too.
MeetingDetailShownTab MeetingDetailPage::shownTab() const
{
    MeetingDetailShownTab shown;
    shown.key = m_selectedKey;
    const std::optional<MeetingDetail> &detail = m_state->detail();
    if (!detail)
        return shown;
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    const auto it = std::find_if(tabs.cbegin(), tabs.cend(), [this](const MeetingDetailPageTab &t) { return t.selectionKey() == m_selectedKey; });
    if (it == tabs.cend())
        return shown;
    // A note tab has neither an artifact state nor feedback, so it returns before those are read.
    if (const MeetingDetailTemplateNoteTab *noteTab = it->asTemplateNote()) {
        shown.note = noteTab->note;
        shown.canEdit = m_state->canEditMinutes();
        shown.noteRetrying = m_state->templateNoteRetrying(noteTab->note.noteId);
        return shown;
    }
    const MeetingDetailTab tab = it->asStandard()->tab;
    shown.artifact = m_state->artifactState(tab);
    shown.identityRegenerating = m_state->flags().identityRegenerating;
    const MeetingFeedbackTab target = feedbackTabOf(tab);
    // Holds whether there is an entry, its status and whether a vote is on its way, the three
    // things a feedback prompt is built from.
    shown.feedback = { m_state->hasFeedbackEntry(target), int(m_state->feedbackStatus(target)), m_state->feedbackInFlight(target) };
    switch (tab) {
    case MeetingDetailTab::transcript:
        shown.segments = detail->segments;
        shown.duration = detail->totalDuration;
        shown.speakerOverrides = m_state->speakerOverrides();
        break;
    case MeetingDetailTab::realtimeInterpret:
        shown.realtimeBlocks = detail->realtimeInterpretBlocks;
        // This is the same condition that buildStandardTab passes to the realtime tab; the two
        // have to stay alike, or the record no longer matches what is drawn.
        shown.canSeek = m_audio && m_audio->hasAudio() && !m_audio->hasError() && !m_audio->preparing();
        break;
    case MeetingDetailTab::minutes:
        shown.minutes = detail->minutes;
        shown.todos = m_state->todos();
        for (const MeetingTodoItem &todo : detail->minutes.todos) {
            if (m_state->todoInFlight(todo.id))
                shown.pendingTodos.insert(todo.id);
        }
        shown.canEdit = m_state->canEditMinutes();
        break;
    case MeetingDetailTab::insight:
        shown.insight = detail->insight;
        // The flag set above comes from the page state. For the insight tab the detail itself can
        // also report a regeneration, and either one is enough.
        shown.identityRegenerating = shown.identityRegenerating || isInsightIdentityRegenerating(*detail);
        break;
    case MeetingDetailTab::knowledge:
        shown.knowledge = detail->knowledge;
        break;
    case MeetingDetailTab::translation:
        // The tab follows its controller in place (refreshTranslation); only its frame counts here.
        break;
    }
    return shown;
}

// Replaces the whole body below the title bar and header. The key is taken before the build, from
// the same state that the build then reads.
void MeetingDetailPage::rebuild()
{
    ++m_bodyBuilds;
    m_frameKey = frameKey();
    if (m_body) {
        // Deletion waits for the event loop, so the old body would stay visible beside the new one
        // until then. Hiding it takes it out of the layout at once.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = buildBody();
    m_layout->addWidget(m_body);
    // Shown now, not by the layout's queued show: the page stands complete when the build returns.
    m_body->show();
    // Follows the body, but still lands above it, because syncHeader inserts the header at a fixed
    // position.
    syncHeader();
    syncOfflineSuppression();
}

// Picks one of four bodies, tested in the order loading, unavailable, error, content. Past the
// third test a detail is present, which buildContent relies on.
QWidget *MeetingDetailPage::buildBody()
{
    // The old body is only scheduled for deletion: its slot must not take the new card.
    m_audioSlot = nullptr;
    const S s = windowTexts(this);
    const MeetingDetailPageState &state = *m_state;
    // A QCoro task starts when called and runs on after its handle is dropped, so nothing here
    // waits for the load. Its outcome comes back through the state's signals. The other actions on
    // this page are started in the same way.
    const auto reload = [this] {
        QCoro::Task<> loading = m_state->loadDetail(false);
        Q_UNUSED(loading);
    };
    if (state.loading()) {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
        // The detail is not there yet, so the title can only be the one given with the options; a
        // blank one leaves just the spinner.
        if (!m_options.title.trimmed().isEmpty())
            column->addWidget(new VexoText(m_options.title.trimmed(), { .variant = VexoTextVariant::title, .textAlign = Qt::AlignCenter }, box));
        auto *spinner = new VexoSpinner(box);
        spinner->setObjectName(QStringLiteral("meeting-detail-loading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
        return box;
    }
    if (state.unavailable()) {
        auto *actions = new QWidget;
        auto *row = new QHBoxLayout(actions);
        // Going back to the records is preferred and closing is the fallback; with neither
        // callback set the click does nothing.
        row->addWidget(new VexoButton(s.meetingBackToRecords(), [this] {
            if (m_options.onBackToRecords)
                m_options.onBackToRecords();
            else if (m_options.onClose)
                m_options.onClose();
        }, { .variant = VexoButtonVariant::secondary }, actions));
        row->addWidget(new VexoButton(s.meetingReload(), reload, { .variant = VexoButtonVariant::primary }, actions));
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("link-broken")), .title = s.meetingUnavailableTitle(),
                                           .description = s.meetingUnavailableMessage() }, actions, this);
        empty->setObjectName(QStringLiteral("meeting-detail-unavailable"));
        return empty;
    }
    if (state.errorMessage() || !state.detail()) {
        auto *button = new VexoButton(s.meetingReload(), reload, { .variant = VexoButtonVariant::primary }, nullptr);
        // The picture follows the cause and the title follows the message. An offline failure
        // without a message shows "wifi-off" over the general load text.
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(failurePicture(state.failure(), state.errorMessage().has_value())),
                                           .title = state.errorMessage().value_or(s.meetingDetailLoadFailed()) }, button, this);
        empty->setObjectName(QStringLiteral("meeting-detail-error"));
        // Gives the cause as a number on the widget, readable apart from the translated title.
        empty->setProperty("vexoFailure", static_cast<int>(state.failure()));
        return empty;
    }
    return buildContent();
}

void MeetingDetailPage::syncHeader()
{
    // The header lives beside the rebuilt body and takes each state in place: rebuilding it
    // would close an open share picker at every poll.
    const MeetingDetailPageState &state = *m_state;
    // These are the cases in which the body shows no content. The header is hidden rather than
    // deleted, and takes new inputs when a detail is there again.
    if (state.loading() || state.unavailable() || state.errorMessage() || !state.detail()) {
        if (m_header)
            m_header->hide();
        return;
    }
    const MeetingDetailTranslationController *translation = state.translation();
    MeetingDetailHeader::Inputs inputs { .detail = *state.detail(),
                                         .shareBusy = state.shareInFlight(),
                                         .translationReady = translation && translation->isComplete(),
                                         .onShare = [this](const MeetingShareSelection &selection) {
                                             QCoro::Task<> sharing = m_state->share(selection);
                                             Q_UNUSED(sharing);
                                         } };
    if (m_header) {
        m_header->setInputs(std::move(inputs));
    } else {
        m_header = new MeetingDetailHeader(std::move(inputs), m_shellNavigation, this);
        // With a title bar at position 0 the header goes to 1, without one to 0. The body is
        // already in the layout and moves down.
        m_layout->insertWidget(m_titleBar ? 1 : 0, m_header);
    }
    m_header->show();
}

// Builds the frame for a loaded detail from top to bottom. The tab slot and the selected key must
// be settled before rebuildTabContent runs, and the audio slot must exist before onAudioChanged
// does.
QWidget *MeetingDetailPage::buildContent()
{
    const S s = windowTexts(this);
    const MeetingDetail &detail = *m_state->detail();
    m_tabSlot = nullptr; // the old body's slot is on its way out
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));

    m_offlineBanner = nullptr;
    if (m_state->showsOfflineBanner()) {
        m_offlineBanner = new VexoBanner({ .title = s.meetingDetailOfflineTitle(), .message = s.meetingDetailOfflineMessage(),
                                           .tone = VexoTone::warning, .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                                         nullptr, content);
        m_offlineBanner->setObjectName(QStringLiteral("meeting-detail-offline"));
        column->addWidget(m_offlineBanner);
    }
    if (const std::optional<QString> &error = m_state->inlineError()) {
        // A refusal without a text of its own would repeat the title.
        auto *banner = new VexoBanner({ .title = s.meetingDetailLoadFailed(),
                                        .message = *error == s.meetingDetailLoadFailed() ? QString() : *error,
                                        .tone = VexoTone::warning,
                                        .icon = VexoIcons::assetPath(QStringLiteral("warning")) }, nullptr, content);
        banner->setObjectName(QStringLiteral("meeting-detail-inline-error"));
        column->addWidget(banner);
    }

    // Tabs: the selection survives reloads that keep the same tabs; a note just added is selected.
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    // The keys in order form the signature of the tab set, which is compared with that of the last
    // build to tell whether tabs came or went.
    QStringList keys;
    for (const MeetingDetailPageTab &tab : tabs)
        keys.append(tab.selectionKey());
    const QString signature = keys.join(QLatin1Char('|'));
    const QString previousKey = m_selectedKey;
    // The new note takes the selection only if the tab set has changed, so a rebuild with the same
    // tabs does not pull the reader back to it. For pending id 42 the key is "template-42"; if no
    // such tab is listed yet, the selection stays.
    if (const std::optional<qint64> pending = m_state->pendingTemplateTab(); pending && signature != m_tabsSignature) {
        const QString pendingKey = QStringLiteral("template-") + QString::number(*pending);
        if (keys.contains(pendingKey))
            m_selectedKey = pendingKey;
    }
    if (m_state->pendingTemplateTab()) {
        // The pending tab lives for one rebuild.
        QTimer::singleShot(0, this, [this] { m_state->clearPendingTemplateTab(); });
    }
    // Nothing is found on the first build or after the selected note was deleted. The -1 then
    // becomes 0, the first tab.
    int selected = int(keys.indexOf(m_selectedKey));
    if (selected < 0)
        selected = 0;
    // With an empty tab list value() returns an empty string, where at() would fail.
    m_selectedKey = keys.value(selected);
    m_tabsSignature = signature;
    const bool manageNotes = m_state->hasService();
    MeetingDetailTabStrip::Inputs strip { .tabs = tabs, .selected = selected, .addAfterIndex = minutesGroupEndIndex(tabs),
                                          .canAddTemplate = manageNotes && bool(m_options.openTemplateChooser),
                                          .onSelect = [this](int i) { selectTab(i); } };
    if (manageNotes) {
        strip.onDeleteTemplateNote = [this](const MeetingTemplateNote &note) { deleteTemplateNote(note); };
        strip.onAddTemplate = [this] { openTemplateChooser(); };
    }
    m_strip = new MeetingDetailTabStrip(std::move(strip), content);
    column->addWidget(m_strip);
    auto *slot = new QWidget(content);
    m_tabSlot = new QVBoxLayout(slot);
    m_tabSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot, 1);
    // The old tab content is still in place here, so its scroll offsets can be stored before the
    // new content takes over.
    rebuildTabContent();

    // Audio card at the foot.
    m_audioLook = -1;
    // The old card goes away with the old body. Together with the look reset above, the null
    // pointer makes onAudioChanged build a new card in the new slot instead of updating or
    // deleting the old one.
    m_audioCard = nullptr;
    auto *audioSlot = new QWidget(content);
    audioSlot->setObjectName(QStringLiteral("meeting-audio-slot"));
    (new QVBoxLayout(audioSlot))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(audioSlot);
    m_audioSlot = audioSlot;
    // The slot is assigned by now, so a change announced from within this call already finds its
    // place.
    if (m_audio)
        m_audio->setRecording(detail.ossUrl, detail.duration());
    // Called directly as well, so that the card appears even when the audio announces nothing or
    // there is no audio object.
    onAudioChanged();
    // Reports a selection that this build has moved, which includes the first build, where the
    // previous key is empty. A tab chosen by the reader has already been reported by selectTab.
    if (m_selectedKey != previousKey && selected < tabs.size()) {
        // After this build: the translation controller may answer at once, and that redraws.
        const MeetingDetailPageTab settled = tabs.at(selected);
        QTimer::singleShot(0, this, [this, settled] { m_state->tabChanged(settled); });
    }
    return content;
}

void MeetingDetailPage::rebuildTabContent()
{
    if (!m_tabSlot || !m_state->detail())
        return;
    // A reload rebuilds the tab from the new data, and a tab the reader comes back to is built
    // again: either way it opens where they had left it, not at its top.
    if (m_tabContent) {
        // Stored under the key the old widget was built for. By now m_selectedKey may name the tab
        // being opened, and using it would give one tab's offsets to another.
        m_tabPlaces.insert(m_tabContentKey, KeptScrollOffsets::of(m_tabContent));
        m_tabContent->hide();
        m_tabContent->deleteLater();
    }
    // Set to null before the build, so that audio updates do not reach a transcript on its way
    // out. Only the transcript case of buildStandardTab sets it again.
    m_transcript = nullptr;
    ++m_tabBuilds;
    m_shownTab = shownTab();
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    const auto it = std::find_if(tabs.cbegin(), tabs.cend(), [this](const MeetingDetailPageTab &t) { return t.selectionKey() == m_selectedKey; });
    // Without a matching tab the slot stays empty, and the old content is already hidden.
    if (it == tabs.cend())
        return;
    const KeptScrollOffsets kept = m_tabPlaces.value(m_selectedKey);
    QWidget *slotOwner = m_tabSlot->parentWidget();
    if (const MeetingDetailTemplateNoteTab *noteTab = it->asTemplateNote()) {
        const MeetingTemplateNote note = noteTab->note;
        // Being allowed to edit is not enough: a note that is still generating or has failed has
        // no finished text, so onEdit stays empty for it.
        const bool editable = m_state->canEditMinutes() && note.status == MeetingTemplateNoteStatus::succeeded;
        std::function<void()> onRetry;
        if (m_state->hasService()) {
            // The note is captured by value, because a reload can replace the detail it was read
            // from before the reader clicks.
            onRetry = [this, note] {
                QCoro::Task<> retrying = m_state->retryTemplateNote(note);
                Q_UNUSED(retrying);
            };
        }
        m_tabContent = createMeetingTemplateNoteView(
            { .note = note, .canEdit = editable, .retrying = m_state->templateNoteRetrying(note.noteId),
              .stalled = m_state->generatingStalled(),
              .onEdit = editable ? std::function<void()>([this, note] { editTemplateNote(note); }) : std::function<void()>(),
              .onRetry = onRetry,
              .onCheckAgain = [this] {
                  QCoro::Task<> checking = m_state->checkGeneratingAgain();
                  Q_UNUSED(checking);
              } },
            slotOwner);
    } else {
        m_tabContent = buildStandardTab(it->asStandard()->tab);
    }
    m_tabContent->setParent(slotOwner);
    // Every tab stands straight on the window's canvas: its painted lists paint that canvas
    // themselves, so a changed row or a scroll repaints the list alone, not the window under it
    // (over no single opaque colour they stay see-through).
    QList<VexoVirtualList *> lists = m_tabContent->findChildren<VexoVirtualList *>();
    // findChildren() looks at descendants only, so a tab that is itself a list has to be added by
    // hand.
    if (auto *self = qobject_cast<VexoVirtualList *>(m_tabContent))
        lists.append(self);
    for (VexoVirtualList *list : lists)
        list->setPaintsCanvas(true);
    m_tabContentKey = m_selectedKey;
    // One selection over the whole tab, keyed by the tab.
    m_selectionAreas.insert(m_selectedKey, new VexoSelectionArea(m_tabContent, m_selectedKey));
    m_tabSlot->addWidget(m_tabContent);
    // Before the show: the lists lay out the rows at the kept place, not those at their top.
    kept.prepare(m_tabContent);
    m_tabContent->show();
    // The offsets are applied once more after the show, when the content stands in the slot;
    // prepare() came before it.
    kept.applyTo(m_tabContent);
}

// Returns the prompt for a tab, or null when there is no entry to vote on. With force set it is
// built without asking for an entry. If no parent is given, the page owns the prompt to begin
// with.
QWidget *MeetingDetailPage::feedbackFor(MeetingDetailTab tab, bool force, QWidget *parent)
{
    const MeetingFeedbackTab target = feedbackTabOf(tab);
    if (!force && !m_state->hasFeedbackEntry(target))
        return nullptr;
    const auto send = [this, target](MeetingFeedbackStatus status) {
        QCoro::Task<> sending = m_state->submitFeedback(target, status);
        Q_UNUSED(sending);
    };
    return new MeetingFeedbackPrompt(target, m_state->feedbackStatus(target), m_state->feedbackInFlight(target),
                                     [send] { send(MeetingFeedbackStatus::like); },
                                     [send] { send(MeetingFeedbackStatus::dislike); }, parent ? parent : this);
}

// Builds the widget for a standard tab from its artifact state. While processing or after a
// failure a placeholder takes the place of the body; a ready body is returned bare, and in the
// remaining states it is framed under a banner.
QWidget *MeetingDetailPage::buildStandardTab(MeetingDetailTab tab)
{
    const S s = windowTexts(this);
    const MeetingDetail &detail = *m_state->detail();
    QWidget *owner = m_tabSlot->parentWidget();
    const MeetingArtifactState artifact = m_state->artifactState(tab);
    const QString name = meetingDetailTabName(tab);
    // A regeneration counts if either the detail or the page's own flag reports it, and only on
    // the insight tab.
    const bool identity = tab == MeetingDetailTab::insight
        && (isInsightIdentityRegenerating(detail) || m_state->flags().identityRegenerating);
    if (artifact == MeetingArtifactState::processing) {
        QWidget *view = new MeetingArtifactProcessing(false, identity, owner);
        view->setObjectName(QStringLiteral("meeting-") + name + QStringLiteral("-processing"));
        return view;
    }
    if (artifact == MeetingArtifactState::failed) {
        std::function<void()> retry;
        // Without a service there is nothing to retry with, so the failure view gets an empty
        // function.
        if (m_state->hasService()) {
            retry = [this, tab] {
                QCoro::Task<> retrying = m_state->retryArtifact(tab);
                Q_UNUSED(retrying);
            };
        }
        // The label follows what the detail calls for: "retry" for the pipeline, "regenerate"
        // otherwise. The callback is the same for both.
        QWidget *view = new MeetingArtifactFailure(std::move(retry), shouldUsePipelineRetry(detail) ? s.meetingRetry() : s.meetingRegenerate(), owner);
        view->setObjectName(QStringLiteral("meeting-") + name + QStringLiteral("-failed"));
        return view;
    }
    QWidget *body = nullptr;
    switch (tab) {
    case MeetingDetailTab::transcript: {
        m_transcript = new MeetingDetailTranscriptTab(
            { .segments = detail.segments, .speakerOverrides = m_state->speakerOverrides(),
              .canPlay = m_audio && m_audio->canPlaySentences(), .duration = detail.duration(),
              .onTogglePlayback = [this](qint64 start, qint64 end) {
                  if (m_audio) {
                      QCoro::Task<> playing = m_audio->toggleSentence(start, end);
                      Q_UNUSED(playing);
                  }
              },
              .onEditSpeaker = [this](const MeetingTranscriptSegment &segment) { editSpeaker(segment); },
              .feedback = feedbackFor(tab, false) },
            owner);
        // The player announces changes, not its present state, so a transcript built in the middle
        // of playback has to be given that state once.
        if (m_audio)
            m_transcript->setAudioState(m_audio->playerState());
        body = m_transcript;
        break;
    }
    case MeetingDetailTab::realtimeInterpret:
        body = createMeetingDetailRealtimeTab(detail.realtimeInterpretBlocks, m_audio && m_audio->hasAudio() && !m_audio->hasError() && !m_audio->preparing(),
                                         [this](qint64 offset) {
                                             if (!m_audio)
                                                 return;
                                             QCoro::Task<> playing = m_audio->seekAndPlay(offset);
                                             Q_UNUSED(playing);
                                         },
                                         feedbackFor(tab, !detail.realtimeInterpretBlocks.isEmpty()), owner);
        break;
    case MeetingDetailTab::minutes: {
        const bool canEdit = m_state->canEditMinutes();
        QSet<QString> pending;
        // Gathers the ids whose toggle has not been answered yet; they are handed over beside the
        // items.
        for (const MeetingTodoItem &todo : detail.minutes.todos) {
            if (m_state->todoInFlight(todo.id))
                pending.insert(todo.id);
        }
        auto *minutes = new MeetingMinutesTab(
            { .minutes = detail.minutes, .actionItems = m_state->todos(), .pendingTodoIds = pending,
              .onToggleTodo = [this](const MeetingTodoItem &item) {
                  QCoro::Task<> toggling = m_state->toggleTodo(item);
                  Q_UNUSED(toggling);
              },
              .canEdit = canEdit,
              .onEditSection = canEdit ? std::function<void(MeetingMinutesSectionId)>(
                                             [this](MeetingMinutesSectionId section) { editMinutesSection(section); })
                                       : std::function<void(MeetingMinutesSectionId)>() },
            owner);
        minutes->setObjectName(QStringLiteral("meeting-minutes-tab"));
        // Set after construction, because the prompt takes the tab itself as its parent.
        minutes->setFeedback(feedbackFor(tab, false, minutes));
        body = minutes;
        break;
    }
    case MeetingDetailTab::insight: {
        std::function<void()> onEdit;
        if (m_state->hasService())
            onEdit = [this] { editInsightIdentity(); };
        // Only the page's own flag is passed as updated; a regeneration reported by the detail
        // alone is not.
        body = new MeetingDetailInsightTab({ .insight = detail.insight, .identityUpdated = m_state->flags().identityRegenerating,
                                             .onEditIdentity = std::move(onEdit), .feedback = feedbackFor(tab, false) },
                                           owner);
        break;
    }
    case MeetingDetailTab::knowledge:
        // Knowledge with content gets its prompt in any case, and empty knowledge gets none,
        // whatever entry the state holds.
        body = new MeetingDetailKnowledgeTab({ .knowledge = detail.knowledge,
                                               .feedback = detail.knowledge.hasContent() ? feedbackFor(tab, true) : nullptr },
                                             owner);
        break;
    case MeetingDetailTab::translation: {
        MeetingDetailTranslationController *translation = m_state->translation();
        MeetingTranslationTab::Inputs inputs { .controller = translation,
                                               .onOpenLanguageDialog = [this] { openTranslationLanguageDialog(); },
                                               .onSelectTarget = [this](MeetingTranslationTarget target) {
                                                   QCoro::Task<> confirming = m_state->confirmTranslationTarget(target);
                                                   Q_UNUSED(confirming);
                                               } };
        // A function is passed instead of a widget, so the prompt is made on request, with the
        // parent given then. It is left unset until a translation has started.
        if (translation && translation->hasStarted())
            inputs.feedback = [this, tab](QWidget *parent) { return feedbackFor(tab, true, parent); };
        body = new MeetingTranslationTab(std::move(inputs), owner);
        break;
    }
    }
    if (artifact == MeetingArtifactState::ready)
        return body;
    // Ready, processing and failed are dealt with by now. A stale artifact gets the regenerate
    // banner and a name ending in "-stale"; the remaining state shares the layout, with
    // "-retrying".
    auto *framed = new QWidget(owner);
    auto *column = new QVBoxLayout(framed);
    column->setContentsMargins(0, 8, 0, 0);
    const bool stale = artifact == MeetingArtifactState::stale;
    QWidget *banner = createMeetingArtifactBanner(stale, [this, tab] {
        QCoro::Task<> regenerating = m_state->regenerateModule(tab);
        Q_UNUSED(regenerating);
    }, framed);
    banner->setObjectName(QStringLiteral("meeting-") + name + (stale ? QStringLiteral("-stale") : QStringLiteral("-retrying")));
    column->addWidget(banner);
    // The body was created under the tab slot's widget and moves into the frame here.
    // refreshTranslation allows for this extra level when it looks for the translation tab.
    body->setParent(framed);
    column->addWidget(body, 1);
    return framed;
}

// Brings the transcript and the audio card in line with the player. It is called for each audio
// change, so it avoids building anew where it can.
void MeetingDetailPage::onAudioChanged()
{
    // buildBody clears the slot, so changes that arrive while a loading or error body stands are
    // passed over; the next content build catches up.
    if (!m_audioSlot || !m_state->detail())
        return;
    // Without an audio object a default state is used, so a card is still built.
    const MeetingAudioState state = m_audio ? m_audio->playerState() : MeetingAudioState {};
    if (m_transcript) {
        // Whether the time buttons can play follows the flags; the rows restyle in place.
        m_transcript->setCanPlay(m_audio && m_audio->canPlaySentences());
        m_transcript->setAudioState(state);
    }
    // The card is rebuilt when its look changes; position updates only move its texts and bar.
    const int look = int(state.phase) | (m_audio && m_audio->preparing() ? 16 : 0) | (m_audio && m_audio->transportBusy() ? 32 : 0)
        | (m_audio && m_audio->error() ? 64 : 0);
    // The look packs the phase into the low bits and adds 16 for preparing, 32 for busy and 64 for
    // an error. Phase 2 while preparing gives 18, and 2 once that ends, so the card is rebuilt.
    // Phase values must stay below 16 to keep clear of the flags.
    if (look == m_audioLook && m_audioCard) {
        m_audioCard->setAudioState(state);
        return;
    }
    m_audioLook = look;
    QWidget *slot = m_audioSlot;
    // A click on the card's own controls can lead here, so the card is not deleted on the spot
    // while its handler may still be running.
    if (m_audioCard)
        m_audioCard->deleteLater();
    const MeetingDetail &detail = *m_state->detail();
    // The card's callbacks keep this raw pointer, so they depend on the page holding the same
    // audio object for as long as the card exists.
    MeetingDetailAudio *audio = m_audio.get();
    m_audioCard = new MeetingDetailAudioCard(
        { .fallbackDuration = detail.duration(), .hasAudio = audio && audio->hasAudio(), .preparing = audio && audio->preparing(),
          .busy = audio && audio->transportBusy(), .errorText = audio && audio->error() ? std::optional(meetingAudioErrorText(windowTexts(this), *audio->error())) : std::nullopt,
          .onToggle = [audio] { if (audio) { QCoro::Task<> t = audio->toggle(); Q_UNUSED(t); } },
          .onRetry = [audio] { if (audio) { QCoro::Task<> t = audio->retry(); Q_UNUSED(t); } },
          .onSeek = [audio](qint64 ms) { if (audio) { QCoro::Task<> t = audio->seek(ms); Q_UNUSED(t); } } },
        state, slot);
    slot->layout()->addWidget(m_audioCard);
}

void MeetingDetailPage::onTranslationChanged()
{
    // Announcements can come in bursts and from inside a build: one refresh on the next turn.
    runOnceNextTurn(&MeetingDetailPage::m_translationRefreshPending, &MeetingDetailPage::refreshTranslation);
}

// Updates the header first, whichever tab is selected, and then the translation tab if it is the
// one shown. Otherwise that tab is built from the current state once it is selected.
void MeetingDetailPage::refreshTranslation()
{
    // The header's share options follow whether a full translation exists.
    syncHeader();
    if (m_selectedKey != QStringLiteral("standard-translation"))
        return;
    // A streamed row or a status check that changes nothing must not rebuild hundreds of turns.
    MeetingTranslationTab *tab = qobject_cast<MeetingTranslationTab *>(m_tabContent);
    // The content is the translation tab itself when its artifact is ready, and a frame around it
    // when a banner stands above.
    if (!tab && m_tabContent)
        tab = m_tabContent->findChild<MeetingTranslationTab *>();
    // A rebuild is the last resort: when a processing or failure view stands in the tab's place,
    // or when the tab reports that it could not take the change in place.
    if (!tab || !tab->refreshInPlace())
        rebuildTabContent();
}

} // namespace vexo
