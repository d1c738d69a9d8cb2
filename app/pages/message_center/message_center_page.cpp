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
    // Section labels and times are written by the list, in the window's language.
    followWindowTexts(this, [this] {
        m_textsChanged = true;
        rebuild();
    });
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
    QList<MessageCenterItemRow *> shown;
    const QVBoxLayout *list = m_states->listLayout();
    for (int i = 0; i < list->count(); ++i) {
        if (auto *row = qobject_cast<MessageCenterItemRow *>(list->itemAt(i)->widget()))
            shown.append(row);
    }
    return shown;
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

VexoSectionLabel *MessageCenterPage::sectionLabel(qsizetype index, const QString &text)
{
    if (index < m_sections.size()) {
        VexoSectionLabel *label = m_sections[index];
        if (label->label()->text() != text)
            label->label()->setText(text);
        return label;
    }
    // Headings are reused by place, so only the first has the smaller top padding.
    auto *label = new VexoSectionLabel(text, index ? 16.0 : 4.0, 6.0, m_states->listContent());
    m_sections.append(label);
    return label;
}

QWidget *MessageCenterPage::loadMoreFailedRow()
{
    if (!m_loadMoreFailed) {
        m_loadMoreFailed = new QWidget(m_states->listContent());
        auto *row = new QHBoxLayout(m_loadMoreFailed);
        row->addStretch(1);
        auto *failed = new VexoText(QString(), {.variant = VexoTextVariant::caption, .tone = VexoTextTone::meta},
                                    m_loadMoreFailed);
        row->addWidget(failed);
        auto *retry = new VexoTextLink(QString(), [this] { m_feed.loadMore(); }, {}, m_loadMoreFailed);
        row->addWidget(retry);
        row->addStretch(1);
        bindWindowTexts(m_loadMoreFailed, [failed, retry](const S &s) {
            failed->setText(s.messageCenterLoadFailed());
            retry->text()->setText(s.commonRetry());
        });
    }
    return m_loadMoreFailed;
}

void MessageCenterPage::updateList()
{
    const MessageCenterFeedState &state = m_feed.state();
    QWidget *content = m_states->listContent();
    QVBoxLayout *list = m_states->listLayout();
    const QDateTime at = now();
    const QDateTime minute = at.addMSecs(-(at.toMSecsSinceEpoch() % 60000));
    const bool allTimes = m_textsChanged || minute != m_timesWrittenAt;
    std::optional<S> texts;
    const auto s = [&]() -> const S & {
        if (!texts)
            texts = windowTexts(this);
        return *texts;
    };

    // What the list should hold, top to bottom; rows it has are kept and updated in place.
    QList<QWidget *> wanted;
    wanted.reserve(state.items.size() + 4);
    QHash<QString, MessageCenterItemRow *> kept;
    kept.reserve(state.items.size());
    qsizetype sections = 0;
    std::optional<MessageCenterDayGroup> group;
    for (const MessageCenterItem &item : state.items) {
        if (kept.contains(item.messageId))
            continue;
        const auto created = item.createdDateTime();
        const MessageCenterDayGroup g = messageCenterDayGroup(created, at);
        if (g != group) {
            group = g;
            const QString label = g == MessageCenterDayGroup::today       ? s().shellToday()
                                  : g == MessageCenterDayGroup::yesterday ? s().shellYesterday()
                                                                          : s().messageCenterEarlier();
            wanted.append(sectionLabel(sections++, label));
        }
        MessageCenterItemRow *row = m_rows.take(item.messageId);
        if (!row) {
            row = new MessageCenterItemRow(item, messageCenterTimeText(s(), created, at), false, content);
            connect(row, &MessageCenterItemRow::activated, this, &MessageCenterPage::openMessage);
        } else {
            if (allTimes || row->item().createdAt != item.createdAt)
                row->setTimeText(messageCenterTimeText(s(), created, at));
            row->setItem(item);
        }
        kept.insert(item.messageId, row);
        wanted.append(row);
    }
    const bool listed = !wanted.isEmpty();
    QWidget *footer = nullptr;
    if (listed && state.loadingMore) {
        if (!m_loadingMore) {
            auto *spinner = new VexoSpinner(content);
            spinner->setSize(20);
            m_loadingMore = spinner;
        }
        footer = m_loadingMore;
    } else if (listed && state.loadMoreFailed) {
        footer = loadMoreFailedRow();
    }

    // What went: rows no longer in the feed, sections without rows, the footer not wanted.
    qDeleteAll(m_rows);
    m_rows = std::move(kept);
    while (m_sections.size() > sections)
        delete m_sections.takeLast();
    for (QWidget *unused : {m_loadingMore, m_loadMoreFailed}) {
        if (unused && unused != footer) {
            list->removeWidget(unused);
            unused->hide();
        }
    }
    if (footer)
        wanted.append(footer);

    // Into place: a new or moved widget goes where it belongs; the others stay where they are.
    bool moved = false;
    for (int i = 0; i < wanted.size(); ++i) {
        QWidget *widget = wanted[i];
        const QLayoutItem *current = list->itemAt(i);
        if (current && current->widget() == widget)
            continue;
        moved = true;
        if (const int from = list->indexOf(widget); from >= 0)
            delete list->takeAt(from);
        list->insertWidget(i, widget, 0, widget == m_loadingMore ? Qt::AlignHCenter : Qt::Alignment());
        // A widget added to a shown list only shows on a later turn, and a layout pass before
        // that measures it as empty: the scroll bar would drop and the reader's place with it.
        widget->show();
    }
    // After the wanted widgets only the closing stretch.
    if (list->count() != wanted.size() + 1 || !list->itemAt(wanted.size())->spacerItem()) {
        while (list->count() > wanted.size())
            delete list->takeAt(wanted.size());
        list->addStretch(1);
        moved = true;
    }
    if (moved) {
        list->activate();
        content->updateGeometry(); // the scroll area sizes its widget on this request
    }
    if (allTimes) {
        m_timesWrittenAt = minute;
        m_textsChanged = false;
    }
    // When a first page is shorter than the window nothing scrolls: the next page is asked for
    // once the scroll range follows the new content.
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
