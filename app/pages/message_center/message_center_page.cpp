#include "pages/message_center/message_center_page.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_actions.h"
#include "pages/message_center/message_center_list.h"
#include "pages/shell/shell_geometry.h"
#include "services/message_center/message_center_feed.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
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
    m_list = new MessageCenterList(m_states);
    // The column lies on the window's canvas: a new message moves the rows below it instead of
    // repainting them.
    m_list->setPaintsCanvas(true);
    m_states->setListView(m_list);
    m_states->setClearButton(m_clear, [this] { askToClear(); });
    column->addWidget(m_states, 1);

    connect(m_list, &MessageCenterList::activated, this, &MessageCenterPage::openMessage);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreIfNeeded(); });
    connect(m_states, &MessageCenterStates::busyChanged, this, [this] { rebuild(); });
    connect(&m_feed, &MessageCenterFeed::changed, this, [this] { rebuild(); });
    VexoThemeScope::follow(this, [this] { update(); });
    rebuild();
}

void MessageCenterPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The list keeps a readable width in the middle of wide windows.
    const int side = std::max(24, (width() - kListMaxWidth) / 2);
    m_list->setPadding(side, side, 24);
}

QAbstractScrollArea *MessageCenterPage::scrollArea() const
{
    return m_list;
}

QDateTime MessageCenterPage::now() const
{
    return m_callbacks.now ? m_callbacks.now() : QDateTime::currentDateTime();
}

void MessageCenterPage::rebuild()
{
    const MessageCenterFeedState &state = m_feed.state();
    m_states->showFor(state);
    // The kit's buttons are disabled by taking their action away.
    m_markAll->setOnPressed(!m_states->isBusy() && state.unreadCount() > 0
                                ? std::function<void()>([this] { markAllRead(); })
                                : std::function<void()>());
    updateList();
}

QWidget *MessageCenterPage::loadMoreFailedRow()
{
    auto *box = new QWidget(m_list->viewport());
    auto *row = new QHBoxLayout(box);
    row->addStretch(1);
    auto *failed = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta}, box);
    row->addWidget(failed);
    auto *retry = new VexoTextLink(QString(), [this] { m_feed.loadMore(); }, {}, box);
    row->addWidget(retry);
    row->addStretch(1);
    bindWindowTexts(box, [failed, retry](const S &s) {
        failed->setText(s.messageCenterLoadFailed());
        retry->text()->setText(s.commonRetry());
    });
    return box;
}

void MessageCenterPage::showFooter(Footer footer)
{
    if (footer == m_footer)
        return;
    m_footer = footer;
    QWidget *shown = nullptr;
    if (footer == Footer::loading) {
        shown = new QWidget(m_list->viewport());
        auto *row = new QHBoxLayout(shown);
        auto *spinner = new VexoSpinner(shown);
        spinner->setSize(20);
        row->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (footer == Footer::failed) {
        shown = loadMoreFailedRow();
    }
    // The list takes the footer over and lets the one it had go.
    m_list->setTrailingWidget(shown, 8);
}

void MessageCenterPage::updateList()
{
    const MessageCenterFeedState &state = m_feed.state();
    m_list->setItems(state.items, now());
    const bool listed = !state.items.isEmpty();
    showFooter(listed && state.loadingMore   ? Footer::loading
               : listed && state.loadMoreFailed ? Footer::failed
                                                : Footer::none);
    // When a first page is shorter than the window nothing scrolls: the next page is asked for
    // once the list has taken the new rows.
    QTimer::singleShot(0, this, [this] { loadMoreIfNeeded(); });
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
    const int below = m_list->contentHeight() - m_list->verticalScrollBar()->value() - m_list->viewport()->height();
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
