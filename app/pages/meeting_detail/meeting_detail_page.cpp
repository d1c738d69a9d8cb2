#include "pages/meeting_detail/meeting_detail_page.h"

#include "app/app_context.h"
#include "providers/provider_container.h"
#include "services/meeting/meeting_audio_player_controller.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_service.h"
#include "services/meeting/meeting_window_services.h"
#include "utils/display_format.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/desktop_url_launcher.h"
#include "widgets/meeting_detail/meeting_audio_card.h"
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/meeting_detail/meeting_feedback_prompt.h"
#include "widgets/meeting_detail/meeting_share_picker.h"
#include "widgets/meeting_detail/meeting_speaker_dialog.h"
#include "widgets/meeting_detail/meeting_transcript_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

MeetingDetailPage::MeetingDetailPage(Parts parts, Options options, QWidget *parent)
    : QWidget(parent)
    , m_state(std::move(parts.state))
    , m_audio(std::move(parts.audio))
    , m_service(std::move(parts.service))
    , m_options(std::move(options))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("meeting-detail-") + m_state->meetingId());
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_state.get(), &MeetingDetailPageState::changed, this, &MeetingDetailPage::rebuild);
    connect(m_state.get(), &MeetingDetailPageState::toastRequested, this, [this](const QString &text, bool danger) {
        showVexoToast(this, text, { .tone = danger ? VexoTone::danger : VexoTone::neutral });
    });
    connect(m_state.get(), &MeetingDetailPageState::shareLinkReady, this, &MeetingDetailPage::showShareLink);
    if (m_audio)
        connect(m_audio.get(), &MeetingDetailAudio::changed, this, &MeetingDetailPage::onAudioChanged);
    bindWindowTexts(this, [this](const S &) { rebuild(); });
}

MeetingDetailPage::~MeetingDetailPage() = default;

MeetingDetailTabStrip *MeetingDetailPage::tabStrip() const
{
    return m_strip;
}

MeetingTranscriptView *MeetingDetailPage::transcriptView() const
{
    return m_transcript;
}

QWidget *MeetingDetailPage::tabContent() const
{
    return m_tabContent;
}

MeetingDetailPage *MeetingDetailPage::open(AppContext &context, const QString &meetingId, Options options,
                                           QWidget *parent)
{
    MeetingWindowServices &services = MeetingWindowServices::ensure(context);
    Parts parts;
    parts.service = services.meetingService();
    MeetingDetailPageState::Sources sources;
    sources.meetingId = meetingId;
    if (const auto holders = context.providers().read(meetingDetailProvider))
        sources.holder = holders->holder(meetingId);
    sources.service = parts.service;
    sources.texts = &context.messages();
    parts.state = std::make_unique<MeetingDetailPageState>(std::move(sources));
    if (std::unique_ptr<MeetingAudioPlayerController> player = services.createAudioPlayerController()) {
        std::shared_ptr<MeetingService> service = parts.service;
        parts.audio = std::make_unique<MeetingDetailAudio>(
            std::move(player),
            [service](QString path) -> QCoro::Task<AudioUrlResult> {
                if (!service)
                    return [](QString) -> QCoro::Task<AudioUrlResult> { co_return AudioUrlResult {}; }(path);
                return service->resolveAudioUrl(std::move(path));
            },
            S::of(context.messages()).meetingAudioUrlFailed());
    }
    auto *page = new MeetingDetailPage(std::move(parts), std::move(options), parent); // owned by parent
    page->state().start();
    return page;
}

void MeetingDetailPage::selectTab(int index)
{
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    if (index < 0 || index >= tabs.size())
        return;
    m_selectedKey = tabs.at(index).selectionKey();
    if (m_strip)
        m_strip->setSelected(index);
    rebuildTabContent();
}

void MeetingDetailPage::rebuild()
{
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = buildBody();
    m_layout->addWidget(m_body);
}

QWidget *MeetingDetailPage::buildBody()
{
    const S s = windowTexts(this);
    const MeetingDetailPageState &state = *m_state;
    const auto reload = [this] {
        QCoro::Task<> loading = m_state->loadDetail(false);
        Q_UNUSED(loading);
    };
    if (state.loading()) {
        auto *box = new QWidget(this);
        auto *column = new QVBoxLayout(box);
        column->addStretch(1);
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
        row->addWidget(new VexoButton(s.meetingBackToRecords(), [this] {
            if (m_options.onBackToRecords)
                m_options.onBackToRecords();
        }, { .variant = VexoButtonVariant::secondary }, actions));
        row->addWidget(new VexoButton(s.meetingReload(), reload, { .variant = VexoButtonVariant::primary }, actions));
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("link-broken")), .title = s.meetingUnavailableTitle(),
                                           .description = s.meetingUnavailableMessage() }, actions, this);
        empty->setObjectName(QStringLiteral("meeting-detail-unavailable"));
        return empty;
    }
    if (state.errorMessage() || !state.detail()) {
        auto *button = new VexoButton(s.meetingReload(), reload, { .variant = VexoButtonVariant::primary }, nullptr);
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(state.errorMessage() ? QStringLiteral("wifi-off") : QStringLiteral("doc")),
                                           .title = state.errorMessage().value_or(s.meetingDetailLoadFailed()) }, button, this);
        empty->setObjectName(QStringLiteral("meeting-detail-error"));
        return empty;
    }
    return buildContent();
}

QWidget *MeetingDetailPage::buildContent()
{
    const S s = windowTexts(this);
    const MeetingDetail &detail = *m_state->detail();
    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, created time and length, share.
    auto *header = new QWidget(content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 16, 24, 12);
    auto *titles = new QVBoxLayout;
    auto *title = new VexoText(meetingDisplayTitle(s, detail.title), { .variant = VexoTextVariant::title }, header);
    title->setObjectName(QStringLiteral("meeting-detail-title"));
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(title);
    QStringList meta;
    if (const std::optional<QDateTime> created = detail.createdDate()) {
        const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
        meta.append(s.meetingMonthDayTime(two(created->date().month()), two(created->date().day()),
                                          two(created->time().hour()) + QLatin1Char(':') + two(created->time().minute())));
    }
    meta.append(formatArchiveDurationMs(s, detail.totalDuration));
    auto *metaText = new VexoText(meta.join(QStringLiteral(" · ")), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, header);
    metaText->setObjectName(QStringLiteral("meeting-detail-meta"));
    titles->addWidget(metaText);
    headerRow->addLayout(titles, 1);
    auto *share = new VexoButton(s.meetingShare(), [this] { openShare(); },
                                 { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs,
                                   .loading = m_state->shareInFlight() }, header);
    share->setObjectName(QStringLiteral("meeting-share-button"));
    share->setEnabledFlag(!m_state->shareInFlight());
    headerRow->addWidget(share, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));

    if (const std::optional<QString> &error = m_state->inlineError()) {
        auto *banner = new VexoBanner({ .title = s.meetingDetailLoadFailed(), .message = *error, .tone = VexoTone::warning,
                                        .icon = VexoIcons::assetPath(QStringLiteral("warning")) }, nullptr, content);
        banner->setObjectName(QStringLiteral("meeting-detail-inline-error"));
        column->addWidget(banner);
    }

    // Tabs: the selection survives reloads that keep the same tabs.
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    QStringList keys;
    for (const MeetingDetailPageTab &tab : tabs)
        keys.append(tab.selectionKey());
    int selected = int(keys.indexOf(m_selectedKey));
    if (selected < 0)
        selected = 0;
    m_selectedKey = keys.value(selected);
    m_tabsSignature = keys.join(QLatin1Char('|'));
    m_strip = new MeetingDetailTabStrip({ .tabs = tabs, .selected = selected, .addAfterIndex = minutesGroupEndIndex(tabs),
                                          .canAddTemplate = false, .onSelect = [this](int i) { selectTab(i); } },
                                        content);
    column->addWidget(m_strip);
    auto *slot = new QWidget(content);
    m_tabSlot = new QVBoxLayout(slot);
    m_tabSlot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot, 1);
    m_tabContent = nullptr;
    rebuildTabContent();

    // Audio card at the foot.
    m_audioLook = -1;
    m_audioCard = nullptr;
    auto *audioSlot = new QWidget(content);
    audioSlot->setObjectName(QStringLiteral("meeting-audio-slot"));
    (new QVBoxLayout(audioSlot))->setContentsMargins(0, 0, 0, 0);
    column->addWidget(audioSlot);
    if (m_audio)
        m_audio->setRecording(detail.ossUrl, detail.duration());
    onAudioChanged();
    return content;
}

void MeetingDetailPage::rebuildTabContent()
{
    if (!m_tabSlot || !m_state->detail())
        return;
    if (m_tabContent) {
        m_tabContent->hide();
        m_tabContent->deleteLater();
    }
    m_transcript = nullptr;
    const QList<MeetingDetailPageTab> tabs = m_state->pageTabs();
    const auto it = std::find_if(tabs.cbegin(), tabs.cend(), [this](const MeetingDetailPageTab &t) { return t.selectionKey() == m_selectedKey; });
    if (it == tabs.cend())
        return;
    QWidget *slotOwner = m_tabSlot->parentWidget();
    m_tabContent = it->note ? createMeetingTemplateNoteView(*it->note, slotOwner) : buildStandardTab(it->tab);
    m_tabContent->setParent(slotOwner);
    m_tabSlot->addWidget(m_tabContent);
    m_tabContent->show();
}

QWidget *MeetingDetailPage::feedbackFor(MeetingDetailTab tab, bool force)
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
                                     [send] { send(MeetingFeedbackStatus::dislike); }, this);
}

QWidget *MeetingDetailPage::buildStandardTab(MeetingDetailTab tab)
{
    const S s = windowTexts(this);
    const MeetingDetail &detail = *m_state->detail();
    QWidget *owner = m_tabSlot->parentWidget();
    const MeetingArtifactState artifact = m_state->artifactState(tab);
    const QString name = meetingDetailTabName(tab);
    const bool identity = tab == MeetingDetailTab::insight
        && (isInsightIdentityRegenerating(detail) || m_state->flags().identityRegenerating);
    if (artifact == MeetingArtifactState::processing) {
        QWidget *view = createMeetingArtifactProcessing(false, identity, owner);
        view->setObjectName(QStringLiteral("meeting-") + name + QStringLiteral("-processing"));
        return view;
    }
    if (artifact == MeetingArtifactState::failed) {
        QWidget *view = createMeetingArtifactFailure(shouldUsePipelineRetry(detail) ? s.meetingRetry() : s.meetingRegenerate(), [this, tab] {
            QCoro::Task<> retrying = m_state->retryArtifact(tab);
            Q_UNUSED(retrying);
        }, owner);
        view->setObjectName(QStringLiteral("meeting-") + name + QStringLiteral("-failed"));
        return view;
    }
    QWidget *body = nullptr;
    switch (tab) {
    case MeetingDetailTab::transcript: {
        m_transcript = new MeetingTranscriptView(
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
        if (m_audio)
            m_transcript->setAudioState(m_audio->playerState());
        body = m_transcript;
        break;
    }
    case MeetingDetailTab::realtimeInterpret:
        body = createMeetingRealtimeView(detail.realtimeInterpretBlocks, m_audio && m_audio->hasAudio() && !m_audio->hasError() && !m_audio->preparing(),
                                         [this](qint64 offset) {
                                             if (!m_audio)
                                                 return;
                                             QCoro::Task<> playing = m_audio->seekAndPlay(offset);
                                             Q_UNUSED(playing);
                                         },
                                         feedbackFor(tab, !detail.realtimeInterpretBlocks.isEmpty()), owner);
        break;
    case MeetingDetailTab::minutes:
        body = createMeetingMinutesView(detail.minutes, feedbackFor(tab, false), owner);
        break;
    case MeetingDetailTab::insight:
        body = createMeetingInsightView(detail.insight, m_state->flags().identityRegenerating, {}, feedbackFor(tab, false), owner);
        break;
    case MeetingDetailTab::knowledge:
        body = createMeetingKnowledgeView(detail.knowledge, feedbackFor(tab, detail.knowledge.hasContent()), owner);
        break;
    case MeetingDetailTab::translation: {
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("globe")),
                                           .title = s.meetingTranslationUnavailable() }, nullptr, owner);
        body = empty;
        break;
    }
    }
    if (artifact == MeetingArtifactState::ready)
        return body;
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
    body->setParent(framed);
    column->addWidget(body, 1);
    return framed;
}

void MeetingDetailPage::onAudioChanged()
{
    if (!m_body || !m_state->detail())
        return;
    const MeetingAudioState state = m_audio ? m_audio->playerState() : MeetingAudioState {};
    if (m_transcript)
        m_transcript->setAudioState(state);
    // The card is rebuilt when its look changes; position updates only move its texts and bar.
    const int look = int(state.phase) | (m_audio && m_audio->preparing() ? 16 : 0) | (m_audio && m_audio->transportBusy() ? 32 : 0)
        | (m_audio && m_audio->errorText() ? 64 : 0);
    if (look == m_audioLook && m_audioCard) {
        m_audioCard->setAudioState(state);
        return;
    }
    m_audioLook = look;
    QWidget *slot = m_body->findChild<QWidget *>(QStringLiteral("meeting-audio-slot"));
    if (!slot)
        return;
    if (m_audioCard)
        m_audioCard->deleteLater();
    const MeetingDetail &detail = *m_state->detail();
    MeetingDetailAudio *audio = m_audio.get();
    m_audioCard = new MeetingAudioCard(
        { .fallbackDuration = detail.duration(), .hasAudio = audio && audio->hasAudio(), .preparing = audio && audio->preparing(),
          .busy = audio && audio->transportBusy(), .errorText = audio ? audio->errorText() : std::nullopt,
          .onToggle = [audio] { if (audio) { QCoro::Task<> t = audio->toggle(); Q_UNUSED(t); } },
          .onRetry = [audio] { if (audio) { QCoro::Task<> t = audio->retry(); Q_UNUSED(t); } },
          .onSeek = [audio](qint64 ms) { if (audio) { QCoro::Task<> t = audio->seek(ms); Q_UNUSED(t); } } },
        state, slot);
    slot->layout()->addWidget(m_audioCard);
    // Whether the transcript's time buttons can play changed with the flags.
    if (m_transcript && m_selectedKey == QStringLiteral("standard-transcript"))
        rebuildTabContent();
}

void MeetingDetailPage::openShare()
{
    const std::optional<MeetingDetail> &detail = m_state->detail();
    if (!detail || m_state->shareInFlight())
        return;
    MeetingSharePickerModel model(!detail->realtimeInterpretBlocks.isEmpty(), false, detail->templateNotes);
    showVexoDialog(this, [this, model](VexoDialogRoute *route) -> QWidget * {
        QPointer<VexoDialogRoute> guard(route);
        return new MeetingSharePicker(model, [guard] { if (guard) guard->close(); },
                                      [this, guard](const MeetingShareSelection &selection) {
                                          if (guard)
                                              guard->close();
                                          QCoro::Task<> sharing = m_state->share(selection);
                                          Q_UNUSED(sharing);
                                      },
                                      route);
    }, { .dialogWidth = VexoDesktopDialogWidth::narrow });
}

void MeetingDetailPage::showShareLink(const QString &link)
{
    const S s = windowTexts(this);
    QPointer<MeetingDetailPage> self(this);
    showVexoLinkShareDialog(
        this,
        { .title = s.meetingShareTitle(), .caption = s.shareSheetExpires(), .link = link,
          .onCopy = [self](const QString &text, std::function<void(bool)> done) {
              QClipboard *clipboard = QGuiApplication::clipboard();
              if (clipboard)
                  clipboard->setText(text);
              if (!clipboard && self)
                  showVexoToast(self, windowTexts(self).meetingCopyLinkFailed());
              done(clipboard != nullptr);
          },
          .key = QStringLiteral("meeting-share-dialog") },
        [self](std::optional<VexoLinkShareResult> result) {
            if (!result || !self)
                return;
            const S texts = windowTexts(self);
            const std::optional<MeetingDetail> &detail = self->m_state->detail();
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("subject"),
                               detail ? meetingDisplayTitle(texts, detail->title) : texts.meetingShareDefaultSubject());
            query.addQueryItem(QStringLiteral("body"), result->link);
            QUrl mail(QStringLiteral("mailto:"));
            mail.setQuery(query);
            if (!openExternalUrlOnDesktop(mail.toString(), ExternalUrlKind::WebOrMail))
                showVexoToast(self, texts.meetingNoMailApp());
        });
}

void MeetingDetailPage::editSpeaker(const MeetingTranscriptSegment &segment)
{
    std::shared_ptr<MeetingService> service = m_service;
    MeetingSpeakerDialog::Services services;
    if (service) {
        services.load = [service](QString id) { return service->fetchCandidateSpeakers(std::move(id)); };
        services.add = [service](QString id, QString name) { return service->addCandidateSpeaker(std::move(id), std::move(name)); };
        services.update = [service](QString id, QString segmentId, MeetingSpeakerCandidate speaker, bool all) {
            return service->updateMeetingSpeaker(std::move(id), std::move(segmentId), std::move(speaker), all);
        };
    }
    const S s = windowTexts(this);
    QPointer<MeetingDetailPage> self(this);
    showVexoDialog(this, [self, segment, services, s](VexoDialogRoute *route) -> QWidget * {
        QPointer<VexoDialogRoute> guard(route);
        auto *body = new MeetingSpeakerDialog(self ? self->m_state->meetingId() : QString(), segment, services,
                                              [self, guard, segment](const MeetingSpeakerEditResult &result) {
                                                  if (self)
                                                      self->m_state->applySpeakerEdit(segment, result.selected, result.replaceAll);
                                                  if (guard)
                                                      guard->close();
                                              },
                                              route);
        return new VexoDesktopDialogPanel({ .title = s.meetingEditSpeakerTitle(), .message = s.meetingEditSpeakerDescription(),
                                            .onClose = [guard] { if (guard) guard->close(); },
                                            .closeLabel = s.meetingEditSpeakerClose(), .body = body,
                                            .width = VexoDesktopDialogWidth::compact }, route);
    }, { .dialogWidth = VexoDesktopDialogWidth::compact });
}

} // namespace vexo
