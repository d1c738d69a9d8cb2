/*
 * Shows the conversation list under the sidebar's module entries and keeps its rows in step with
 * the app's state. The first-page notifier, the selected id, the module on show and the window's
 * language each lead to rebuild, which throws away the tiles and makes new ones from
 * conversations(). Two local sets lie over the loaded page: ids read here lose their unread mark,
 * and ids deleted here stay hidden even if a reload still lists them. The handlers change those
 * sets before they touch the shared selection, because a selection change can run rebuild at once.
 */
#include "pages/shell/shell_recent_conversations.h"

#include "generated/l10n.h"
#include "providers/app_providers.h"
#include "providers/provider_container.h"
#include "services/chat/chat_page_controller.h"
#include "services/chat/chat_providers.h"
#include "services/chat/conversation_activity_label.h"
#include "services/chat/conversation_service.h"
#include "services/chat/sidebar_conversations_first_page.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/conversation_tile.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

// chat must not be null, since opening and deleting use it unchecked, and providers must outlive
// the widget because it is kept by reference. Without a first page the list stays empty; without a
// service, deletion does nothing.
ShellRecentConversations::ShellRecentConversations(ProviderContainer &providers,
                                                   std::shared_ptr<ChatPageController> chat, TimeSource clock,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_providers(providers)
    , m_chat(std::move(chat))
    , m_clock(std::move(clock))
    , m_firstPage(providers.read(sidebarConversationsFirstPageProvider))
    , m_service(providers.read(conversationServiceProvider))
{
    setObjectName(QStringLiteral("shell-recent-conversations"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(4);
    m_heading = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary}, this);
    m_heading->setContentsMargins(10, 0, 10, 0);
    column->addWidget(m_heading);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    m_empty = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary}, body);
    m_empty->setContentsMargins(10, 4, 10, 4);
    m_rows->addWidget(m_empty);
    m_rows->addStretch(1);
    scroll->setWidget(body);
    // setWidget turns the body's fill on, which paints the light application palette under the
    // rows; the sidebar's own surface must show through in every style.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    if (m_firstPage)
        connect(m_firstPage.get(), &SidebarConversationsFirstPageNotifier::changed, this, [this] { rebuild(); });
    for (auto *holder : {static_cast<StateHolderBase *>(providers.read(selectedConversationIdProvider).get()),
                         static_cast<StateHolderBase *>(providers.read(shellNavIdProvider).get())}) {
        if (holder)
            connect(holder, &StateHolderBase::changed, this, [this] { rebuild(); });
    }
    bindWindowTexts(this, [this](const S &) { rebuild(); });
    // Started last, so that a change it reports finds the connection to rebuild in place.
    if (m_firstPage)
        (void)m_firstPage->build();
}

ShellRecentConversations::~ShellRecentConversations() = default;

// Empty until the first page has a value. Deleted ids are filtered on each call, so callers see a
// deletion as soon as the id is in m_deleted, without waiting for a reload.
QList<Conversation> ShellRecentConversations::conversations() const
{
    QList<Conversation> shown;
    if (!m_firstPage || !m_firstPage->state().value)
        return shown;
    for (const Conversation &c : m_firstPage->state().value->conversations) {
        if (!m_deleted.contains(c.conversationId))
            shown.append(c);
    }
    return shown;
}

std::optional<QString> ShellRecentConversations::currentConversationId() const
{
    const auto selected = m_providers.read(selectedConversationIdProvider);
    const QString id = selected ? selected->state().value_or(QString()).trimmed() : QString();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

// A missing or empty module id counts as home.
bool ShellRecentConversations::homeShown() const
{
    const auto nav = m_providers.read(shellNavIdProvider);
    return !nav || nav->state().isEmpty() || nav->state() == QLatin1String("home");
}

void ShellRecentConversations::rebuild()
{
    const S s = windowTexts(this);
    m_heading->setText(s.shellConversationHistory());
    for (ConversationTile *tile : std::as_const(m_tiles)) {
        m_rows->removeWidget(tile);
        tile->hide();
        // A tile's own click may have led here: it goes once the click is over.
        tile->deleteLater();
    }
    m_tiles.clear();
    m_tileIds.clear();
    const QList<Conversation> shown = conversations();
    m_empty->setText(s.shellNoConversations());
    m_empty->setVisible(shown.isEmpty());
    // Off the home page no row is marked as current, though the selected id itself is left alone.
    const std::optional<QString> current = homeShown() ? currentConversationId() : std::nullopt;
    const QDateTime now = m_clock.now ? m_clock.now() : QDateTime::currentDateTimeUtc();
    const QTimeZone zone = m_clock.zone ? m_clock.zone() : QTimeZone::systemTimeZone();
    // Tiles go in ahead of the empty-list label and the stretch: with three conversations they
    // take slots 0 to 2, the label moves to 3 and the stretch to 4.
    int at = 0;
    for (const Conversation &c : shown) {
        const bool isCurrent = current && *current == c.conversationId;
        ConversationTile::Inputs inputs;
        inputs.title = c.title.trimmed().isEmpty() ? s.shellUntitledConversation() : c.title.trimmed();
        inputs.selected = isCurrent;
        // A row read here, or now current, shows no unread mark even while the loaded page still
        // says unread.
        inputs.unread = !c.isRead && !m_readLocally.contains(c.conversationId) && !isCurrent;
        if (const std::optional<QDateTime> activity = c.activityDateTime())
            inputs.meta = conversationActivityLabel(s, *activity, now, zone);
        const QString id = c.conversationId;
        auto *tile = new ConversationTile(
            inputs, [this, id] { open(id); }, [this, id] { (void)remove(id); }, m_rows->parentWidget());
        tile->setObjectName(QStringLiteral("shell-conversation-") + id);
        m_rows->insertWidget(at++, tile);
        m_tiles.append(tile);
        m_tileIds.append(id);
    }
}

// A tile's click passes, by reference, the copy of the id held in its own callback. The setState
// calls below may rebuild the list meanwhile, so the deferred deletion of tiles also keeps this id
// valid to the end.
void ShellRecentConversations::open(const QString &conversationId)
{
    m_readLocally.insert(conversationId);
    if (const auto nav = m_providers.read(shellNavIdProvider))
        nav->setState(QStringLiteral("home"));
    if (const auto selected = m_providers.read(selectedConversationIdProvider))
        selected->setState(conversationId);
    m_chat->selectConversation(conversationId);
    emit conversationOpened(conversationId);
    rebuild();
    refresh();
}

// The id is taken by value because the coroutine may go on after the tile that asked, and its
// callback, are gone.
QCoro::Task<void> ShellRecentConversations::remove(QString conversationId)
{
    QPointer<ShellRecentConversations> self(this);
    if (!m_service)
        co_return;
    // Held locally so the service lives through the wait even if this widget, and its own pointer,
    // goes first.
    const std::shared_ptr<ConversationService> service = m_service;
    const bool deleted = co_await service->deleteConversation(conversationId);
    if (!self)
        co_return;
    const S s = windowTexts(this);
    if (!deleted) {
        showVexoToast(this, s.commonDeleteFailed());
        co_return;
    }
    const bool wasCurrent = m_chat->page() && m_chat->page()->activeConversationId() == conversationId;
    m_deleted.insert(conversationId);
    if (currentConversationId() == conversationId) {
        if (const auto selected = m_providers.read(selectedConversationIdProvider))
            selected->setState(std::nullopt);
    }
    rebuild();
    showVexoToast(this, s.shellDeleteConversationSuccess());
    // A new chat starts when the open conversation was deleted or when no listed one is left;
    // deleting another row leaves the page as it is.
    if (wasCurrent || conversations().isEmpty())
        m_chat->startNewChat();
    refresh();
}

// Only a listed, unread conversation is noted; for another id nothing is rebuilt. The loop walks a
// copy of the list, so calling rebuild inside it does not disturb the iteration.
void ShellRecentConversations::markReadLocally(const QString &conversationId)
{
    if (conversationId.isEmpty() || m_readLocally.contains(conversationId))
        return;
    for (const Conversation &c : conversations()) {
        if (c.conversationId == conversationId) {
            if (!c.isRead) {
                m_readLocally.insert(conversationId);
                rebuild();
            }
            return;
        }
    }
}

// Selected and active are both read before the selection is cleared, since clearing it would lose
// the first answer. The list is rebuilt only if the id had a row, and the toast and new chat come
// only if the conversation was selected or active here.
void ShellRecentConversations::onConversationDeletedElsewhere(const QString &conversationId)
{
    if (conversationId.isEmpty())
        return;
    const bool listed = m_tileIds.contains(conversationId);
    m_deleted.insert(conversationId);
    m_readLocally.remove(conversationId);
    const bool wasSelected = currentConversationId() == conversationId;
    const bool wasActive = m_chat->page() && m_chat->page()->activeConversationId() == conversationId;
    if (wasSelected) {
        if (const auto selected = m_providers.read(selectedConversationIdProvider))
            selected->setState(std::nullopt);
    }
    if (listed)
        rebuild();
    if (wasSelected || wasActive) {
        showVexoToast(this, windowTexts(this).shellConversationDeletedOnOtherDevice());
        m_chat->startNewChat();
    }
}

void ShellRecentConversations::onFirstNewConversationReplyCompleted(const QString &conversationId)
{
    if (conversationId.isEmpty())
        return;
    m_readLocally.insert(conversationId);
    // The id may have no row yet; it is highlighted once the reload below brings the conversation
    // in.
    if (const auto selected = m_providers.read(selectedConversationIdProvider))
        selected->setState(conversationId);
    rebuild();
    // Reloaded once the chat page's callback is over: the server lists the conversation now.
    QTimer::singleShot(0, this, [this] { refresh(); });
}

void ShellRecentConversations::refresh()
{
    if (m_firstPage)
        (void)m_firstPage->refreshSilently();
}

} // namespace vexo
