#include "pages/message_center/message_center_page.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_item_row.h"
#include "pages/shell/shell_geometry.h"
#include "services/message_center/message_center_feed.h"
#include "services/message_center/message_center_time_text.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kListMaxWidth = 760;
constexpr int kLoadMoreDistance = 160; // px from the end at which the next page is asked for

QWidget *centred(QWidget *child, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->addStretch(1);
    layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return box;
}

} // namespace

MessageCenterPage::MessageCenterPage(MessageCenterFeed &feed, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_feed(feed), m_callbacks(std::move(callbacks))
{
    const S s;
    setObjectName(QStringLiteral("messageCenterPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(ShellGeometry::workspaceHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 20, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(new VexoIconButton(VexoIcons::assetPath(QStringLiteral("back")), s.messageCenterBack(),
                                            [this] {
                                                if (m_callbacks.onBack)
                                                    m_callbacks.onBack();
                                            },
                                            {}, header));
    headerRow->addWidget(new VexoText(s.messageCenterTitle(),
                                      {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold},
                                      header));
    headerRow->addStretch(1);
    m_markAll = new VexoButton(s.messageCenterMarkAllRead(), [this] { markAllRead(); },
                               {.variant = VexoButtonVariant::ghost}, header);
    m_clear = new VexoButton(s.shellClearMessages(), [this] { askToClear(); },
                             {.variant = VexoButtonVariant::ghost}, header);
    headerRow->addWidget(m_markAll);
    headerRow->addWidget(m_clear);
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, this));

    auto *body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    auto *spinner = new VexoSpinner(body);
    spinner->setSize(28);
    m_loadingState = centred(spinner, body);
    m_stack->addWidget(m_loadingState);

    m_errorState = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("warning")),
                                       .title = s.messageCenterLoadFailed(),
                                       .layout = VexoEmptyStateLayout::page},
                                      new VexoButton(s.commonRetry(), [this] { retry(); },
                                                     {.variant = VexoButtonVariant::secondary}),
                                      body);
    m_stack->addWidget(m_errorState);
    m_emptyState = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("bell")),
                                       .title = s.messageCenterEmpty(),
                                       .description = s.messageCenterEmptyDetail(),
                                       .layout = VexoEmptyStateLayout::page},
                                      nullptr, body);
    m_stack->addWidget(m_emptyState);

    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(QStringLiteral("messageCenterList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setSpacing(2);
    m_scroll->setWidget(m_listContent);
    m_listContent->setAutoFillBackground(false); // setWidget turns it on; the page's canvas shows through
    m_stack->addWidget(m_scroll);
    column->addWidget(body, 1);

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreIfNeeded(); });
    connect(&m_feed, &MessageCenterFeed::changed, this, [this] { rebuild(); });
    VexoThemeScope::follow(this, [this] { update(); });
    rebuild();
}

void MessageCenterPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list keeps a readable width in the middle of wide windows.
    const int side = std::max(24, (width() - kListMaxWidth) / 2);
    m_listLayout->setContentsMargins(side, 12, side, 24);
}

QDateTime MessageCenterPage::now() const
{
    return m_callbacks.now ? m_callbacks.now() : QDateTime::currentDateTime();
}

QList<MessageCenterItemRow *> MessageCenterPage::rows() const
{
    return m_listContent->findChildren<MessageCenterItemRow *>(QString(), Qt::FindDirectChildrenOnly);
}

void MessageCenterPage::rebuild()
{
    const MessageCenterFeedState &state = m_feed.state();
    using Status = MessageCenterFeedState::Status;
    if (!state.items.isEmpty())
        m_view = View::list;
    else if (state.status == Status::error)
        m_view = View::error;
    else if (state.status == Status::ready)
        m_view = View::empty;
    else
        m_view = View::loading;
    QWidget *shown[] = {m_loadingState, m_errorState, m_emptyState, m_scroll};
    m_stack->setCurrentWidget(shown[int(m_view)]);
    // The kit's buttons are disabled by taking their action away.
    m_markAll->setOnPressed(!m_busy && state.unreadCount() > 0 ? std::function<void()>([this] { markAllRead(); })
                                                                 : std::function<void()>());
    m_clear->setOnPressed(!m_busy && !state.items.isEmpty() ? std::function<void()>([this] { askToClear(); })
                                                             : std::function<void()>());
    if (m_view == View::list)
        rebuildList();
}

void MessageCenterPage::rebuildList()
{
    const S s;
    const int scrolled = m_scroll->verticalScrollBar()->value();
    while (QLayoutItem *entry = m_listLayout->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
    const MessageCenterFeedState &state = m_feed.state();
    const QDateTime at = now();
    std::optional<MessageCenterDayGroup> group;
    for (const MessageCenterItem &item : state.items) {
        const auto created = item.createdDateTime();
        const MessageCenterDayGroup g = messageCenterDayGroup(created, at);
        if (g != group) {
            group = g;
            const QString label = g == MessageCenterDayGroup::today       ? s.shellToday()
                                  : g == MessageCenterDayGroup::yesterday ? s.shellYesterday()
                                                                          : s.messageCenterEarlier();
            m_listLayout->addWidget(new VexoSectionLabel(label, m_listLayout->count() ? 16.0 : 4.0, 6.0, m_listContent));
        }
        auto *row = new MessageCenterItemRow(item, messageCenterTimeText(s, created, at), false, m_listContent);
        connect(row, &MessageCenterItemRow::activated, this, &MessageCenterPage::openMessage);
        m_listLayout->addWidget(row);
    }
    if (state.loadingMore) {
        auto *spinner = new VexoSpinner(m_listContent);
        spinner->setSize(20);
        m_listLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (state.loadMoreFailed) {
        auto *failed = new QWidget(m_listContent);
        auto *row = new QHBoxLayout(failed);
        row->addStretch(1);
        row->addWidget(new VexoText(s.messageCenterLoadFailed(),
                                    {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, failed));
        row->addWidget(new VexoTextLink(s.commonRetry(), [this] { loadMoreIfNeeded(); }, {}, failed));
        row->addStretch(1);
        m_listLayout->addWidget(failed);
    }
    m_listLayout->addStretch(1);
    // The scroll area learns of the new height only through its widget's geometry request.
    m_listLayout->activate();
    m_listContent->updateGeometry();
    // Once the scroll range follows the new content: back to where the reader was, and when a
    // first page is shorter than the window, nothing scrolls, so the next page is asked for now.
    QTimer::singleShot(0, this, [this, scrolled] {
        m_scroll->verticalScrollBar()->setValue(scrolled);
        loadMoreIfNeeded();
    });
}

void MessageCenterPage::retry()
{
    m_feed.load();
}

void MessageCenterPage::loadMoreIfNeeded()
{
    const MessageCenterFeedState &state = m_feed.state();
    if (m_view != View::list || state.loadingMore || !state.hasMore())
        return;
    // Measured on the content itself: the scroll bar's range follows it only a turn later.
    const int below = m_listContent->sizeHint().height() - m_scroll->verticalScrollBar()->value() -
                      m_scroll->viewport()->height();
    if (below > kLoadMoreDistance && !state.loadMoreFailed)
        return;
    m_feed.loadMore();
}

void MessageCenterPage::openMessage(const QString &messageId)
{
    const auto item = m_feed.item(messageId);
    if (!item)
        return;
    if (!item->isRead())
        runMarkRead(messageId);
    // Next turn: the landing may replace this page, which must not happen inside the row's click.
    if (m_callbacks.onOpen)
        QMetaObject::invokeMethod(this, [open = m_callbacks.onOpen, item = *item] { open(item); }, Qt::QueuedConnection);
}

QCoro::Task<> MessageCenterPage::runMarkRead(QString messageId)
{
    QPointer<MessageCenterPage> alive(this);
    QCoro::Task<bool> reading = m_feed.markRead(messageId);
    const bool ok = co_await reading;
    if (alive && !ok)
        showVexoToast(this, S{}.messageCenterMarkReadFailed(), {.tone = VexoTone::danger});
}

void MessageCenterPage::markAllRead()
{
    if (!m_busy)
        runMarkAllRead();
}

QCoro::Task<> MessageCenterPage::runMarkAllRead()
{
    QPointer<MessageCenterPage> alive(this);
    m_busy = true;
    rebuild();
    QCoro::Task<bool> reading = m_feed.markAllRead();
    const bool ok = co_await reading;
    if (!alive)
        co_return;
    m_busy = false;
    rebuild();
    if (!ok)
        showVexoToast(this, S{}.messageCenterMarkAllFailed(), {.tone = VexoTone::danger});
}

void MessageCenterPage::askToClear()
{
    if (m_busy)
        return;
    const S s;
    QPointer<MessageCenterPage> alive(this);
    showVexoConfirmationDialog(this, s.shellClearMessages(), s.shellClearAllMessagesConfirm(), s.shellClearAll(), {.confirmVariant = VexoButtonVariant::danger},
                               [alive](std::optional<bool> confirmed) {
                                   if (alive && confirmed.value_or(false))
                                       alive->runClear();
                               });
}

QCoro::Task<> MessageCenterPage::runClear()
{
    QPointer<MessageCenterPage> alive(this);
    m_busy = true;
    rebuild();
    QCoro::Task<bool> clearing = m_feed.clear();
    const bool ok = co_await clearing;
    if (!alive)
        co_return;
    m_busy = false;
    rebuild();
    const S s;
    showVexoToast(this, ok ? s.shellMessagesCleared() : s.shellClearFailed(),
                  {.tone = ok ? VexoTone::success : VexoTone::danger});
}

} // namespace vexo
