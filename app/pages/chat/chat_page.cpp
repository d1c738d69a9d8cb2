/*
 * Runs the chat screen by joining a session notifier, which holds the conversation's state, to the
 * widgets that show it. Actions in the widgets call the session; the session calls back through
 * the page's overrides, and rebuild() then copies one snapshot of the state into the title, the
 * greeting, the input and the list. Scrolling feeds the scroll manager, and coming near the oldest
 * end asks the session for more. Sharing and connector sign-in are coroutines that can outlast the
 * page, so they check after waiting that it still stands.
 */
#include "pages/chat/chat_page.h"

#include "app/app_context.h"
#include "common/clock.h"
#include "generated/l10n.h"
#include "models/chat_connector_status.h"
#include "pages/chat/chat_composer_page.h"
#include "pages/chat/chat_file_opener.h"
#include "pages/settings/billing_holder_watch.h"
#include "providers/billing_providers.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/auth/auth_service.h"
#include "services/chat/chat_composer_send.h"
#include "services/chat/chat_model_texts.h"
#include "services/chat/chat_providers.h"
#include "services/chat/chat_scroll_manager.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_session_notifier.h"
#include "services/speech/chat_tts_reader.h"
#include "services/speech/chat_tts_service.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/core/window_core_services.h"
#include "services/media/chat_podcast_playback_controller.h"
#include "services/settings/model_settings_notifier.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_canvas_background.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_input.h"
#include "widgets/chat/chat_message_list.h"
#include "widgets/chat/chat_message_scroll_area.h"
#include "widgets/chat/chat_model_menu.h"
#include "widgets/chat/connector_incomplete_permissions_dialog.h"
#include "widgets/desktop_url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QtDebug>

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace vexo {

namespace {

// Older messages load when the reader comes this close to the oldest end.
constexpr double kLoadOlderWithinPx = 100;

} // namespace

ChatPage::ChatPage(
    AppContext &context, std::shared_ptr<ChatPageController> controller, ChatPageCallbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_controller(std::move(controller))
    , m_callbacks(std::move(callbacks))
    , m_clock(std::make_unique<SystemClock>())
{
    setObjectName(QStringLiteral("chatPage"));
    ProviderContainer &providers = context.providers();
    m_chat = createWindowChatService(context, providers);
    m_focusCards = createWindowFocusCardService(context, providers);
    m_connectivity = &WindowCoreServices::ensure(context).connectivity();
    m_lastConnectivity = m_connectivity->status();
    m_tts = ChatTtsReader::serviceOf(context);
    // The header names the model only for a paid plan, so it follows the subscription status.
    m_billing = new BillingHolderWatch(providers, [this] {
        if (!m_disposed)
            rebuild();
    }, this);
    // The widgets come first: the scroll manager takes the list's scroll area and the model menu
    // takes the title. A rebuild asked for before m_session exists returns at once, so the
    // callbacks registered on the way here do no harm.
    build();

    ChatScrollManager::Callbacks scroll;
    scroll.isMounted = [this] { return isMounted(); };
    scroll.onChanged = [this] {
        if (isMounted())
            rebuild();
    };
    // The scroll manager is made before the session, so the pointer is tested on every call.
    scroll.applyDeferred = [this](bool force) {
        if (m_session)
            m_session->applyDeferredStreamUi(force);
    };
    scroll.afterFrame = [this](std::function<void()> step) {
        // Layout settles in the next turn of the event loop, as a frame would.
        QTimer::singleShot(0, this, std::move(step));
    };
    m_scrollManager = std::make_unique<ChatScrollManager>(*m_list->scrollArea(), std::move(scroll));

    ChatSessionNotifier::Services services;
    services.chat = m_chat.get();
    services.scheduleCards = m_focusCards.get();
    services.conversations = providers.read(conversationServiceProvider);
    services.firstPages = providers.read(chatMessagesFirstPagesProvider);
    services.readAloud = m_tts;
    m_catalog = providers.read(chatModelCatalogProvider);
    if (m_catalog) {
        // The session's callbacks hold the catalog weakly and do not prolong its life. Once it is
        // gone, reading gives no catalog and refreshing ends without doing anything.
        std::weak_ptr<ChatModelCatalogNotifier> weak = m_catalog;
        services.currentCatalog = [weak]() -> std::optional<ChatModelCatalog> {
            const auto catalog = weak.lock();
            return catalog ? catalog->catalog() : std::nullopt;
        };
        services.refreshCatalog = [weak]() -> QCoro::Task<void> {
            if (const auto catalog = weak.lock())
                co_await catalog->refreshSilently();
        };
    }
    // The page passes itself as the session's host, so the session reports changes through
    // notifySessionChanged() and asks its questions through the other overrides. The chat and
    // focus card services go in as raw pointers and must outlive it.
    m_session = std::make_unique<ChatSessionNotifier>(services, *this, *m_clock);
    if (m_catalog) {
        connect(m_catalog.get(), &ChatModelCatalogNotifier::changed, this, [this] {
            // Only a catalog that is really there is applied. A change that leaves none does not
            // reach the session.
            if (m_catalog->catalog())
                m_session->applyModelCatalog(m_catalog->catalog());
        });
    }
    if (const auto settings = providers.read(modelSettingsProvider)) {
        connect(settings.get(), &ModelSettingsNotifier::changed, this, [this, settings = settings.get()] {
            if (const auto &data = settings->value()) {
                // No chosen model in the settings is passed on as an empty id. The same change
                // also brings the read-aloud service up to date.
                m_session->syncPreferredModelFromSettings(data->chatSelectedModelId().value_or(QString()));
                if (m_tts)
                    m_tts->syncFromModelSettings(*data);
            }
        });
    }

    // The last callback runs when the menu's open state changes; the rebuild is what turns the
    // chevron.
    m_modelMenu = std::make_unique<ChatModelMenuController>(
        m_title, [this] { return isMounted(); }, [this](bool) { rebuild(); });
    m_title->setOnTap([this] { toggleModelMenu(); });

    m_controller->attach(this);
    // The manager hears of the new offset before onMessageScroll() looks at how far the oldest end
    // is.
    connect(m_list->scrollArea(), &ChatMessageScrollArea::offsetChanged, this, [this] {
        m_scrollManager->onScrollNotification({ ChatScrollNotification::Kind::scrollUpdate, 0, true });
        onMessageScroll();
    });
    // Queued: the rows may finish inside a rebuild of the list, which a load of older messages
    // would start again.
    connect(m_list->scrollArea(), &ChatMessageScrollArea::measuredAhead, this, [this] { onMessageScroll(); },
            Qt::QueuedConnection);
    connect(m_list->scrollArea(), &ChatMessageScrollArea::userScrolled, this, [this](bool idle) {
        m_scrollManager->onScrollNotification({ ChatScrollNotification::Kind::userScroll, 0, idle });
    });
    connect(m_connectivity, &ConnectivityMonitor::changed, this, [this] {
        const NetworkConnectivityStatus next = m_connectivity->status();
        // The signal may come without a real change. The session is told only of a transition,
        // with both the old and the new status, which is why the last one is kept.
        if (next == m_lastConnectivity)
            return;
        const NetworkConnectivityStatus previous = m_lastConnectivity;
        m_lastConnectivity = next;
        m_session->onConnectivityStatusChanged(previous, next);
    });

    // A conversation waiting in the controller wins over the one selected in the providers. A
    // blank selection counts as none, and the session then starts without a conversation.
    std::optional<QString> open = m_controller->takePendingConversationId();
    if (!open) {
        const auto selected = providers.read(selectedConversationIdProvider);
        const QString id = selected ? selected->state().value_or(QString()).trimmed() : QString();
        if (!id.isEmpty())
            open = id;
    }
    m_session->initialize(open);
    // Loading waits for the next turn of the event loop, when the constructor has returned. With
    // this as the timer's context, the call is dropped if the page is deleted first.
    QTimer::singleShot(0, this, [this] { (void)m_session->loadModels(); });
    rebuild();
}

ChatPage::~ChatPage()
{
    clearTextSelection();
    // Set before the rest is taken down: from here on rebuild() and showToast() return at once, so
    // a callback set off by the steps below cannot touch widgets that are about to go.
    m_disposed = true;
    abandonConnectorAuthorization(false);
    m_modelMenu->remove(false);
    m_controller->detach(this);
    if (m_composer)
        m_composer->controller().cancelActiveVoiceInput();
    // The session is disposed while the list and the composer still exist, since it calls back
    // into the page that owns them.
    m_session->dispose();
    // The list's scroll position goes before the manager that reads it.
    delete m_background;
    // The content, the list and the composer were beneath the background and went with it, so the
    // pointers to them are cleared as well. Later calls that test them, such as
    // clearTextSelection(), then do nothing.
    m_background = nullptr;
    m_selection = nullptr;
    m_list = nullptr;
    m_composer = nullptr;
}

void ChatPage::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new VexoCanvasBackground(this);
    m_background->setObjectName(QStringLiteral("chatCanvasBackground"));
    outer->addWidget(m_background);
    m_content = new QWidget(m_background);
    m_content->setObjectName(QStringLiteral("chatPageContent"));
    m_background->setChild(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The app bar: the model title at the start.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    m_title = new VexoPressable(m_content);
    m_title->setObjectName(QStringLiteral("home-model-selector"));
    m_title->setMinimumHeight(44);
    auto *titleRow = new QHBoxLayout(m_title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new VexoText(QString(),
        { .variant = VexoTextVariant::bodyLarge, .weight = VexoTextWeight::medium, .ellipsis = true }, m_title);
    m_titleLabel->setObjectName(QStringLiteral("home-selected-model-label"));
    titleRow->addWidget(m_titleLabel);
    m_titleChevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), m_title);
    m_titleChevron->setObjectName(QStringLiteral("home-model-selector-chevron"));
    m_titleChevron->setSize(15);
    titleRow->addWidget(m_titleChevron);
    // Half a turn while the model menu is open.
    m_titleChevronTurn = new QVariantAnimation(this);
    m_titleChevronTurn->setDuration(180);
    // Start and end are both 0 so that endValue() holds a usable target from the beginning. The
    // first rebuild with a closed menu finds 0 there and starts no animation.
    m_titleChevronTurn->setStartValue(0.0);
    m_titleChevronTurn->setEndValue(0.0);
    connect(m_titleChevronTurn, &QVariantAnimation::valueChanged, m_titleChevron,
            [chevron = m_titleChevron](const QVariant &turns) { chevron->setTurns(turns.toDouble()); });
    bar->addWidget(m_title);
    bar->addStretch(1);
    column->addLayout(bar);

    // This spacer and m_greetingBottom have the same stretch, which keeps the greeting and the
    // composer in the middle of the page. In a conversation both are hidden and the list, also
    // with stretch 1, takes the room, pushing the composer to the bottom. rebuild() switches
    // between the two.
    m_greetingTop = new QWidget(m_content);
    column->addWidget(m_greetingTop, 1);
    m_greeting = new VexoText(QString(),
        { .variant = VexoTextVariant::display, .weight = VexoTextWeight::semibold, .textAlign = Qt::AlignHCenter },
        m_content);
    m_greeting->setObjectName(QStringLiteral("home-time-greeting"));
    m_greeting->setWordWrap(true);
    column->addWidget(m_greeting);

    ChatMessageListHandlers handlers;
    handlers.onRetryLoad = [this] { (void)m_session->retryInitialMessagesLoad(); };
    handlers.onJumpToLatest = [this] { m_scrollManager->scrollToLatest(); };
    handlers.onFeedback
        = [this](const ChatMessage &m, AssistantMessageFeedback f) { (void)m_session->submitAssistantFeedback(m, f); };
    handlers.onShare = [this](const ChatMessage &m) { (void)shareReply(m); };
    handlers.onRetry = [this](const ChatMessage &m) { retryOrRegenerate(m); };
    handlers.onDelete = [this](const ChatMessage &m) { deleteMessage(m); };
    handlers.onEdit = [this](const ChatMessage &m) { (void)m_session->editUserMessage(m); };
    // The owner of the page opens the settings; without a callback the click has no effect.
    handlers.onOpenUsage = [this] {
        if (m_callbacks.onOpenSettings)
            m_callbacks.onOpenSettings(AccountMenuKey::subscriptionUsage);
    };
    handlers.onAuthorizeConnector = [this](const ChatMessage &message, const ChatConnectorStatusItem &item) {
        (void)authorizeConnectorFromChat(message, item);
    };
    handlers.onConfirmScheduleCard = [this](const ChatMessage &message, const ChatContentBlock &block,
                                            const ChatScheduleCardItem &item) {
        return m_session->confirmScheduleCard(message, block, item);
    };
    handlers.onOpenFile = chatFileOpener(m_context);
    handlers.tts = m_tts;
    // Made on the first tap: the player opens an audio output, which a page being built must not wait for.
    handlers.podcasts = [context = &m_context] { return &ChatPodcastPlaybackController::of(*context); };
    m_list = new ChatMessageList(std::move(handlers), m_content);
    // The conversation lies on the page's plain canvas (below): the list paints it itself.
    m_list->scrollArea()->setPaintsCanvas(true);
    column->addWidget(m_list, 1);

    // The page is the composer's send sink, so a send arrives in sendMessage() below and can be
    // refused there. The null uploader selects the window's upload service.
    m_composer = new ChatComposerPage(m_context, this, nullptr, m_content);
    // The composer page spans the column and centres its dock itself: an alignment here would
    // shrink it to its size hint.
    m_composer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(m_composer);
    m_greetingBottom = new QWidget(m_content);
    column->addWidget(m_greetingBottom, 1);
    // One selection over the questions and replies, so a drag runs from message to message; a
    // press anywhere else on the page (the composer's dock among it) drops it. Nothing outside the
    // messages is selectable text, and a right press shows no menu.
    m_selection = new VexoSelectionArea(m_content, QStringLiteral("chat-page-selection"));
    m_selection->setShowsMenu(false);
    // The composer's text field selects its own text on Ctrl+A; its buttons keep the keys too.
    m_selection->leaveKeysTo(m_composer);
    // Another language goes through the same rebuild as a change of state, because the greeting,
    // the title and its tooltip are all written there.
    followWindowTexts(this, [this] { rebuild(); });
    // Another theme brings another canvas colour, with nothing in the conversation changing.
    VexoThemeScope::follow(this, [this] { applyCanvas(); });
}

void ChatPage::applyCanvas()
{
    // The conversation lies on the plain canvas; the greeting lets the style's picture show.
    if (!m_content->autoFillBackground())
        return;
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, vexo(this).backgroundCanvas.toQColor());
    m_content->setPalette(palette);
}

bool ChatPage::isGreetingView() const
{
    // Asked relative to the page, so the answer stays right while the page itself is hidden. A
    // plain isVisible() would be false then.
    return m_greeting && m_greeting->isVisibleTo(this);
}

QString ChatPage::greetingText() const
{
    const S s = texts();
    const std::optional<UserSession> current = session();
    const QString name = current ? current->userNickname.value_or(QString()).trimmed() : QString();
    // A nickname made only of spaces is trimmed to nothing and gets the anonymous greeting.
    return name.isEmpty() ? s.chatHomeGreetingAnonymous() : s.chatHomeGreeting(name);
}

std::optional<QString> ChatPage::currentPlanCode() const
{
    // Uses the last known value of the status. No status and a status that has never had a value
    // both give no plan.
    const auto status = m_billing->read(subscriptionStatusProvider);
    if (!status || !status->lastKnownValue())
        return std::nullopt;
    return billingPlanWire(status->lastKnownValue()->planCode);
}

void ChatPage::rebuild()
{
    // Callbacks can ask for a rebuild before the constructor has made the session and after the
    // destructor has begun; both end here.
    if (m_disposed || !m_session)
        return;
    const ChatSessionState state = m_session->state();
    // Any one of the three is enough. An id without messages is a conversation still loading, and
    // a reply can be under way before there is an id; neither should fall back to the greeting.
    const bool conversation = state.conversationId || !state.messages.isEmpty() || state.isGenerating;
    // Set before the list shows, which then finds the canvas it lies on.
    m_content->setAutoFillBackground(conversation);
    applyCanvas();
    m_greetingTop->setVisible(!conversation);
    m_greetingBottom->setVisible(!conversation);
    m_greeting->setVisible(!conversation);
    m_list->setVisible(conversation);
    // The animation's target is compared, not the current angle, so the many rebuilds during a
    // reply do not restart a turn that is already running.
    if (const double turns = m_modelMenu && m_modelMenu->isOpen() ? 0.5 : 0.0; m_titleChevronTurn->endValue().toDouble() != turns) {
        m_titleChevronTurn->stop();
        // Starts from where the chevron stands now. If the menu closes when it has turned 0.3, it
        // goes from 0.3 back to 0 instead of jumping to 0.5 first.
        m_titleChevronTurn->setStartValue(m_titleChevron->turns());
        m_titleChevronTurn->setEndValue(turns);
        m_titleChevronTurn->start();
    }
    m_greeting->setText(greetingText());

    const S s = texts();
    // The title is disabled without models and during a reply. toggleModelMenu() tests the same
    // two conditions.
    const bool enabled = !state.models.isEmpty() && !state.isGenerating;
    m_titleLabel->setText(resolveChatModelHeaderLabel(state.models, currentPlanCode(), state.selectedModelId, s));
    m_title->setToolTip(enabled ? s.chatSelectModel() : s.chatModelUnavailable());
    m_title->setEnabledFlag(enabled);
    m_titleLabel->setOptions({ .variant = VexoTextVariant::bodyLarge,
        .tone = enabled ? VexoTextTone::primary : VexoTextTone::disabled,
        .weight = VexoTextWeight::medium,
        .ellipsis = true });

    ChatInput *input = m_composer->input();
    input->setGenerating(state.isGenerating);
    // While a stop is under way the handler is emptied, so another press does not ask the session
    // a second time. The next rebuild after it puts the handler back.
    if (state.isStopping)
        input->setOnStopGeneration({});
    else
        input->setOnStopGeneration([this] { (void)m_session->stopConversation(); });

    ChatMessageListInputs in;
    in.messages = state.messages;
    in.initialLoadFailed = state.initialLoadFailed;
    in.isInitialLoading = state.isInitialLoading;
    in.isLoadingOlder = state.isLoadingOlder;
    // More messages can be loaded only for a conversation that has an id.
    in.hasMoreMessages = state.hasMoreMessages && state.conversationId.has_value();
    in.offline = isConnectivityOffline();
    in.jumpButtonVisible = m_scrollManager && m_scrollManager->jumpButtonVisible();
    in.isGenerating = state.isGenerating;
    in.generatingMessageId = state.activeAssistantMessageId;
    in.statusText = state.loadingText;
    in.agentType = state.currentAgentType;
    in.conversationMode = state.currentConversationMode;
    in.feedback = state.feedbackByMessageId;
    in.authorizingConnectorApp = m_authorizingConnectorApp;
    m_list->setInputs(in);
}

void ChatPage::onMessageScroll()
{
    // The manager is told even when the checks below end the method early.
    m_scrollManager->onMessageScroll();
    const ChatMessageScrollArea *area = m_list->scrollArea();
    // While rows above wait to be measured the far end is not where it will be.
    if (!area->isAttached() || !area->hasExtents() || area->measuringAhead())
        return;
    // A list that does not scroll (or is still being laid out) has no far end to reach.
    if (area->maxExtent() > 0 && area->maxExtent() - area->pixels() <= kLoadOlderWithinPx)
        m_session->tryLoadOlderMessages();
}

void ChatPage::retryOrRegenerate(const ChatMessage &message)
{
    // A sign-in still running would regenerate a message by itself when it succeeds, so it is
    // given up before this request starts.
    abandonConnectorAuthorization();
    // One error block anywhere in the message makes this a retry of a failed reply. A message
    // without any is regenerated instead.
    for (const ChatContentBlock &block : message.blocks) {
        if (block.isError()) {
            (void)m_session->retryFailedAssistantMessage(message);
            return;
        }
    }
    (void)m_session->regenerateAssistantMessage(message, true);
}

// The message is taken by value because the coroutine goes on after the handler that passed a
// reference has returned.
QCoro::Task<void> ChatPage::shareReply(ChatMessage message)
{
    QPointer<ChatPage> self(this);
    // A second click while a link is being made is ignored. The flag falls as soon as the answer
    // is in, before the dialog shows, so a failure can be tried again.
    if (m_sharing)
        co_return;
    m_sharing = true;
    const MessageShareCreateResult result = co_await m_session->createAssistantShareLink(message);
    // self has to be tested first: m_disposed is a member and can be read only while the page
    // exists.
    if (!self || m_disposed)
        co_return;
    m_sharing = false;
    const S s = texts();
    if (!result.isSuccess()) {
        showToast(result.errorMessage.value_or(s.chatShareLinkCreateFailed()));
        co_return;
    }
    VexoLinkShareDialogOptions options;
    options.title = s.chatShareConversationTitle();
    options.caption = s.shareSheetExpires();
    options.link = result.shareUrl->trimmed();
    options.key = QStringLiteral("assistant-share-dialog");
    // done tells the dialog whether the text reached the clipboard; without a clipboard the reader
    // also gets a toast.
    options.onCopy = [this](const QString &text, std::function<void(bool)> done) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            showToast(texts().chatCopyLinkFailed());
            done(false);
            return;
        }
        clipboard->setText(text);
        done(true);
    };
    showVexoLinkShareDialog(this, std::move(options), [self](std::optional<VexoLinkShareResult> chosen) {
        // Closing the dialog without a choice gives no value and ends here. A choice opens a mail
        // draft with the link, and a toast appears when that cannot be done.
        if (!self || !chosen)
            return;
        if (!openMailDraftOnDesktop(self->texts().shareMailSubject(), chosen->link))
            self->showToast(self->texts().chatNoMailApp());
    });
}

// Signs a connector in from a message, then acts on the outcome: success asks for the answer
// again, cancelling is silent, failure shows a toast, and incomplete permissions lead to a
// question that may start the whole run once more. Only one sign-in runs at a time, marked by
// m_authorizingConnectorApp, which the list also shows.
QCoro::Task<void> ChatPage::authorizeConnectorFromChat(ChatMessage message, ChatConnectorStatusItem item)
{
    if (m_authorizingConnectorApp || m_disposed)
        co_return;
    const QString app = item.app.trimmed();
    const QString provider = item.provider.trimmed();
    ProviderContainer &providers = m_context.providers();
    QString missing;
    // A blank app or provider is treated like a missing service: a toast, and no sign-in is
    // started.
    std::shared_ptr<ConnectorOAuthService> service
        = app.isEmpty() || provider.isEmpty() ? nullptr : providers.read(connectorOAuthServiceProvider, &missing);
    if (!service) {
        showToast(texts().chatConnectorAuthorizeFailedToast());
        co_return;
    }
    // Numbers this attempt. If it gets 5 and the reader then switches conversation,
    // abandonConnectorAuthorization() raises the counter to 6, and the outcome of 5 is dropped
    // when it arrives.
    const quint64 generation = ++m_connectorGeneration;
    m_connectorOAuth = service;
    m_authorizingConnectorApp = app;
    rebuild();

    QPointer<ChatPage> self(this);
    QCoro::Task<ConnectorOAuthOutcome> authorizing = service->authorize(app, provider);
    const ConnectorOAuthOutcome outcome = co_await authorizing;
    // A stale attempt leaves without touching the members: they have been cleared already, or they
    // belong to a newer attempt.
    if (!self || m_disposed || generation != m_connectorGeneration)
        co_return;
    // Cleared before the outcome is handled, since a new attempt, including the retry at the end
    // of this method, is turned away while an app is still marked.
    m_connectorOAuth.reset();
    m_authorizingConnectorApp.reset();
    rebuild();
    const std::shared_ptr<ConnectorAppsNotifier> apps = providers.read(connectorAppsProvider, &missing);
    switch (outcome.kind) {
    case ConnectorOAuthOutcomeKind::success: {
        if (apps)
            (void)apps->refreshQuietly();
        // The answer is asked for again, now with the connection in place.
        QCoro::Task<void> regenerating = m_session->regenerateAssistantMessage(message, false);
        co_await regenerating;
        co_return;
    }
    case ConnectorOAuthOutcomeKind::canceled:
        co_return;
    case ConnectorOAuthOutcomeKind::failure:
        showToast(texts().chatConnectorAuthorizeFailedToast());
        co_return;
    case ConnectorOAuthOutcomeKind::incompletePermissions:
        // The only outcome that goes on past the switch.
        break;
    }
    if (apps) {
        // What was granted is recorded for this account straight away, before the refresh and
        // before the reader is asked whether to try again.
        apps->applyPartial(app, outcome.accountId());
        (void)apps->refreshQuietly();
    }
    QCoro::Task<bool> asking = showConnectorIncompletePermissionsDialog(this);
    const bool again = co_await asking;
    // The dialog may have stayed open for long, so the page is checked once more.
    if (!self || m_disposed)
        co_return;
    // The retry runs as a fresh attempt with its own number. If the reader declines, the toast
    // appears only while this attempt is still the latest; after a switch of conversation it would
    // have nothing to do with what is on screen.
    if (again) {
        QCoro::Task<void> retrying = authorizeConnectorFromChat(message, item);
        co_await retrying;
    } else if (generation == m_connectorGeneration) {
        showToast(texts().connectorCancelledTitle());
    }
}

void ChatPage::abandonConnectorAuthorization(bool notify)
{
    // Raised before cancel(), so the waiting coroutine finds itself out of date however soon
    // cancelling wakes it. With no sign-in running this only uses up a number.
    ++m_connectorGeneration;
    if (m_connectorOAuth)
        m_connectorOAuth->cancel();
    m_connectorOAuth.reset();
    // With no app marked, the list shows no sign-in and needs no rebuild. notify is false when the
    // page is being destroyed.
    if (!m_authorizingConnectorApp)
        return;
    m_authorizingConnectorApp.reset();
    if (notify && !m_disposed)
        rebuild();
}

void ChatPage::deleteMessage(const ChatMessage &message)
{
    if (message.role == MessageRole::assistant)
        (void)m_session->deleteAssistantMessage(message);
    else
        (void)m_session->deleteUserMessage(message);
}

void ChatPage::notifySessionChanged(bool followLatest)
{
    if (m_disposed)
        return;
    // After a send, the rebuild has to come first so that the list holds the new message when the
    // jump is scheduled. The jump takes the place of following the latest message, whatever
    // followLatest says.
    if (m_scrollManager && m_scrollManager->pendingSendScroll()) {
        rebuild();
        m_scrollManager->scheduleSendScrollJump();
        return;
    }
    rebuild();
    if (followLatest && m_scrollManager)
        m_scrollManager->followLatestIfStuck();
}

void ChatPage::showToast(const QString &text)
{
    if (!m_disposed)
        showVexoToast(this, text);
}

bool ChatPage::isConnectivityOffline() const
{
    return m_connectivity && m_connectivity->status() == NetworkConnectivityStatus::offline;
}

// The counterpart is applyDeferred in the constructor, through which the manager has the session
// apply the updates it put off.
bool ChatPage::shouldDeferStreamUiRebuild() const
{
    return m_scrollManager && m_scrollManager->shouldDeferStreamUiRebuild();
}

S ChatPage::texts() const
{
    return windowTexts(this);
}

std::optional<UserSession> ChatPage::session() const
{
    const std::shared_ptr<AuthService> auth = m_context.providers().read(authServiceProvider);
    return auth ? auth->session() : std::nullopt;
}

void ChatPage::onResetMessageScrollOffset()
{
    if (m_scrollManager)
        m_scrollManager->resetOffset();
}

void ChatPage::onScrollManagerReset()
{
    if (m_scrollManager)
        m_scrollManager->reset();
}

void ChatPage::onFollowLatestIfStuck()
{
    if (m_scrollManager)
        m_scrollManager->followLatestIfStuck();
}

void ChatPage::onScrollToLatestAfterUserSend()
{
    if (m_scrollManager)
        m_scrollManager->scrollToLatestAfterUserSend();
}

QCoro::Task<bool> ChatPage::confirmDeleteAssistant()
{
    // QPromise cannot be copied, so a shared pointer lets the dialog's callback hold it as well as
    // this coroutine, which waits on the future until the callback finishes it.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> answer = promise->future();
    promise->start();
    // Only the delete button answers true; any other way of closing keeps the reply.
    showVexoConfirmationDialog(this,
        [](const S &s) {
            return VexoConfirmationTexts{s.chatDeleteReplyTitle(), s.chatDeleteReplyMessage(), s.commonDelete(), std::nullopt};
        },
        { .confirmVariant = VexoButtonVariant::danger, .width = VexoDesktopDialogWidth::compact },
        [promise](std::optional<bool> result) {
            promise->addResult(result.value_or(false));
            promise->finish();
        });
    co_await qCoro(answer).waitForFinished();
    // result() needs a stored result, so the count is tested first; an empty answer counts as no.
    co_return answer.resultCount() > 0 && answer.result();
}

void ChatPage::setEditContent(QList<Attachment> attachments, QString messageId, QString text)
{
    // Attachments of a sent message are turned into the composer's own kind, so they appear there
    // like newly added ones, next to the text being edited.
    QList<ComposerAttachment> items;
    for (const Attachment &attachment : attachments)
        items.append(composerAttachmentFrom(attachment));
    m_composer->controller().setEditContent(text, items, messageId);
}

void ChatPage::onFirstNewConversationReplyCompleted(const QString &conversationId)
{
    if (m_callbacks.onFirstNewConversationReplyCompleted)
        m_callbacks.onFirstNewConversationReplyCompleted(conversationId);
}

void ChatPage::onConversationRead(const QString &conversationId)
{
    // Reaches the page's owner under another name, as onAssistantReplyFinished.
    if (m_callbacks.onAssistantReplyFinished)
        m_callbacks.onAssistantReplyFinished(conversationId);
}

void ChatPage::onConversationDeletedElsewhere(const QString &conversationId)
{
    if (m_callbacks.onConversationSilentDeleted)
        m_callbacks.onConversationSilentDeleted(conversationId);
}

bool ChatPage::sendMessage(const ChatComposerSend &message)
{
    // The composer's sends arrive here. They are refused while a reply is being generated, and
    // when there is neither text nor attachments; attachments alone are enough.
    if (m_disposed || m_session->state().isGenerating)
        return false;
    if (message.text.isEmpty() && !message.attachments)
        return false;
    (void)m_session->sendMessage(message.text, chatSendOptionsFrom(message));
    // True means that the session has been given the message, not that it has been delivered: the
    // send goes on by itself.
    return true;
}

void ChatPage::startNewChat()
{
    // Whatever belongs to the old conversation goes first: the selection, a running sign-in, whose
    // outcome would otherwise act on the new conversation, and the open model menu.
    // selectConversation() keeps the same order.
    clearTextSelection();
    abandonConnectorAuthorization();
    m_modelMenu->remove(false);
    m_session->startNewChat();
}

void ChatPage::selectConversation(const QString &conversationId)
{
    clearTextSelection();
    abandonConnectorAuthorization();
    m_modelMenu->remove(false);
    m_session->selectConversation(conversationId);
}

void ChatPage::toggleModelMenu()
{
    // Reads the state at the moment of the click, and the menu is given the models and the
    // selection from that same snapshot.
    const ChatSessionState state = m_session->state();
    if (state.models.isEmpty() || state.isGenerating)
        return;
    ChatModelMenuController::Actions actions;
    actions.onSelect = [this](const QString &id) { m_session->setSelectedModelId(id); };
    actions.onManage = [this] {
        if (m_callbacks.onOpenSettings)
            m_callbacks.onOpenSettings(AccountMenuKey::modelSettings);
    };
    m_modelMenu->toggle(state.models, state.selectedModelId, std::move(actions));
}

void ChatPage::cancelActiveVoiceInput()
{
    m_composer->controller().cancelActiveVoiceInput();
}

void ChatPage::clearTextSelection()
{
    if (m_selection)
        m_selection->clearSelection();
}

std::optional<QString> ChatPage::activeConversationId() const
{
    // Null until the constructor has made the session, and also when the session has no
    // conversation.
    return m_session ? m_session->conversationId() : std::nullopt;
}

} // namespace vexo
