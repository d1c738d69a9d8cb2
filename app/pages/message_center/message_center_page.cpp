#include "pages/message_center/message_center_page.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_actions.h"
#include "pages/message_center/message_center_item_row.h"
#include "pages/shell/shell_geometry.h"
#include "services/message_center/message_center_feed.h"
#include "services/message_center/message_center_time_text.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kListMaxWidth = 760;
constexpr int kLoadMoreDistance = 160; // px from the end at which the next page is asked for

} // namespace

MessageCenterPage::MessageCenterPage(MessageCenterFeed &feed, Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_feed(feed), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("messageCenterPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(ShellGeometry::workspaceHeaderHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 20, 0);
    headerRow->setSpacing(8);
    auto *back = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("back")), QString(),
                                    [this] {
                                        if (m_callbacks.onBack)
                                            m_callbacks.onBack();
                                    },
                                    {}, header);
    headerRow->addWidget(back);
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold},
                               header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_markAll = new VexoButton(QString(), [this] { markAllRead(); }, {.variant = VexoButtonVariant::ghost}, header);
    m_clear = new VexoButton(QString(), [this] { askToClear(); }, {.variant = VexoButtonVariant::ghost}, header);
    headerRow->addWidget(m_markAll);
    headerRow->addWidget(m_clear);
    bindWindowTexts(header, [this, back, title](const S &s) {
        back->setSemanticLabel(s.messageCenterBack());
        title->setText(s.messageCenterTitle());
        m_markAll->setLabel(s.messageCenterMarkAllRead());
        m_clear->setLabel(s.shellClearMessages());
    });
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, this));

    m_states = new MessageCenterStates({.errorTitle = &S::messageCenterLoadFailed,
                                        .emptyTitle = &S::messageCenterEmpty,
                                        .emptyDetail = &S::messageCenterEmptyDetail,
                                        .onRetry = [this] { retry(); }},
                                       this);
    m_states->scrollArea()->setObjectName(QStringLiteral("messageCenterList"));
    m_states->listLayout()->setSpacing(2);
    m_states->setClearButton(m_clear, [this] { askToClear(); });
    column->addWidget(m_states, 1);

    connect(m_states->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { loadMoreIfNeeded(); });
    connect(m_states, &MessageCenterStates::busyChanged, this, [this] { rebuild(); });
    connect(&m_feed, &MessageCenterFeed::changed, this, [this] { rebuild(); });
    VexoThemeScope::follow(this, [this] { update(); });
    // Section labels, times and the load-more row are written per rebuild, in the window's language.
    followWindowTexts(this, [this] { rebuild(); });
    rebuild();
}

void MessageCenterPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list keeps a readable width in the middle of wide windows.
    const int side = std::max(24, (width() - kListMaxWidth) / 2);
    m_states->listLayout()->setContentsMargins(side, 12, side, 24);
}

QDateTime MessageCenterPage::now() const
{
    return m_callbacks.now ? m_callbacks.now() : QDateTime::currentDateTime();
}

QList<MessageCenterItemRow *> MessageCenterPage::rows() const
{
    return m_states->listContent()->findChildren<MessageCenterItemRow *>(QString(), Qt::FindDirectChildrenOnly);
}

void MessageCenterPage::rebuild()
{
    const MessageCenterFeedState &state = m_feed.state();
    m_states->showFor(state);
    // The kit's buttons are disabled by taking their action away.
    m_markAll->setOnPressed(!m_states->isBusy() && state.unreadCount() > 0
                                ? std::function<void()>([this] { markAllRead(); })
                                : std::function<void()>());
    if (view() == View::list)
        rebuildList();
}

void MessageCenterPage::rebuildList()
{
    const S s = windowTexts(this);
    QScrollArea *scroll = m_states->scrollArea();
    QWidget *content = m_states->listContent();
    QVBoxLayout *list = m_states->listLayout();
    const int scrolled = scroll->verticalScrollBar()->value();
    m_states->clearList();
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
            list->addWidget(new VexoSectionLabel(label, list->count() ? 16.0 : 4.0, 6.0, content));
        }
        auto *row = new MessageCenterItemRow(item, messageCenterTimeText(s, created, at), false, content);
        connect(row, &MessageCenterItemRow::activated, this, &MessageCenterPage::openMessage);
        list->addWidget(row);
    }
    if (state.loadingMore) {
        auto *spinner = new VexoSpinner(content);
        spinner->setSize(20);
        list->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (state.loadMoreFailed) {
        auto *failed = new QWidget(content);
        auto *row = new QHBoxLayout(failed);
        row->addStretch(1);
        row->addWidget(new VexoText(s.messageCenterLoadFailed(),
                                    {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, failed));
        row->addWidget(new VexoTextLink(s.commonRetry(), [this] { m_feed.loadMore(); }, {}, failed));
        row->addStretch(1);
        list->addWidget(failed);
    }
    m_states->finishList();
    // Once the scroll range follows the new content: back to where the reader was, and when a
    // first page is shorter than the window, nothing scrolls, so the next page is asked for now.
    QTimer::singleShot(0, this, [this, scrolled] {
        m_states->scrollArea()->verticalScrollBar()->setValue(scrolled);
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
    // A page that failed is asked for again only from its row's retry: every rebuild comes here,
    // and asking on each would repeat the failing call without end.
    if (view() != View::list || state.loadingMore || state.loadMoreFailed || !state.hasMore())
        return;
    // Measured on the content itself: the scroll bar's range follows it only a turn later.
    const QScrollArea *scroll = m_states->scrollArea();
    const int below = m_states->listContent()->sizeHint().height() - scroll->verticalScrollBar()->value() -
                      scroll->viewport()->height();
    if (below > kLoadMoreDistance)
        return;
    m_feed.loadMore();
}

void MessageCenterPage::openMessage(const QString &messageId)
{
    if (const auto item = m_feed.item(messageId))
        openMessageItem(m_feed, *item, this, m_callbacks.onOpen);
}

void MessageCenterPage::markAllRead()
{
    if (!m_states->isBusy())
        runMarkAllRead();
}

QCoro::Task<> MessageCenterPage::runMarkAllRead()
{
    QPointer<MessageCenterPage> alive(this);
    m_states->setBusy(true);
    QCoro::Task<bool> reading = m_feed.markAllRead();
    const bool ok = co_await reading;
    if (!alive)
        co_return;
    m_states->setBusy(false);
    if (!ok)
        showVexoToast(this, windowTexts(this).messageCenterMarkAllFailed(), {.tone = VexoTone::danger});
}

void MessageCenterPage::askToClear()
{
    m_states->askToClear(m_feed, this);
}

} // namespace vexo
