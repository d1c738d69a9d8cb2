#include "pages/message_center/notification_panel.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_item_row.h"
#include "services/message_center/message_center_feed.h"
#include "services/message_center/message_center_time_text.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kShadow = 14;
constexpr int kWindowMargin = 12;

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

NotificationPanel::NotificationPanel(MessageCenterFeed &feed, Callbacks callbacks, QWidget *window, QPoint anchor)
    : QWidget(window), m_feed(feed), m_callbacks(std::move(callbacks)), m_anchor(anchor)
{
    const S s;
    setObjectName(QStringLiteral("notificationPanel"));
    setAccessibleName(s.shellCloseNotifications()); // the barrier: a click on it closes the panel
    m_previousFocus = QApplication::focusWidget();
    setFocusPolicy(Qt::StrongFocus);

    m_card = new VexoSurface({.variant = VexoSurfaceVariant::elevated,
                              .padding = QMargins(0, 0, 0, 0),
                              .radius = 14,
                              .clip = true,
                              .shadowMargin = kShadow},
                             this);
    m_card->setAccessibleName(s.shellNotifications());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 12, 10, 10);
    headerRow->addWidget(new VexoText(s.shellNotifications(),
                                      {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold},
                                      header));
    headerRow->addStretch(1);
    m_clear = new VexoButton(s.shellClearMessages(), [this] { askToClear(); },
                             {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, header);
    headerRow->addWidget(m_clear);
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));

    auto *body = new QWidget(content);
    m_stack = new QStackedLayout(body);
    auto *spinner = new VexoSpinner(body);
    spinner->setSize(24);
    m_loadingState = centred(spinner, body);
    m_stack->addWidget(m_loadingState);
    m_errorState = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("warning")),
                                       .title = s.shellNotificationsLoadFailed(),
                                       .layout = VexoEmptyStateLayout::list,
                                       .compact = true},
                                      new VexoButton(s.commonRetry(), [this] { m_feed.load(); },
                                                     {.variant = VexoButtonVariant::secondary,
                                                      .size = VexoControlSize::xs}),
                                      body);
    m_stack->addWidget(m_errorState);
    m_emptyState = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("bell")),
                                       .title = s.shellNoNotificationsTitle(),
                                       .description = s.messageCenterEmptyDetail(),
                                       .layout = VexoEmptyStateLayout::list,
                                       .compact = true},
                                      nullptr, body);
    m_stack->addWidget(m_emptyState);
    m_scroll = new QScrollArea(body);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_listLayout->setContentsMargins(6, 6, 6, 6);
    m_listLayout->setSpacing(0);
    m_scroll->setWidget(m_listContent);
    m_listContent->setAutoFillBackground(false); // setWidget turns it on; the card shows through
    m_stack->addWidget(m_scroll);
    column->addWidget(body, 1);

    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));
    auto *footer = new QWidget(content);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 10, 18, 12);
    footerRow->addStretch(1);
    footerRow->addWidget(new VexoTextLink(s.commonMore(),
                                          [this] {
                                              auto view = m_callbacks.onViewAll;
                                              dismiss();
                                              if (view)
                                                  view();
                                          },
                                          {}, footer));
    footerRow->addStretch(1);
    column->addWidget(footer);
    m_card->setChild(content);

    connect(&m_feed, &MessageCenterFeed::changed, this, [this] { rebuild(); });
    window->installEventFilter(this);
    setGeometry(window->rect());
    relayout();
    rebuild();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

QWidget *NotificationPanel::card() const
{
    return m_card;
}

QList<MessageCenterItemRow *> NotificationPanel::rows() const
{
    return m_listContent->findChildren<MessageCenterItemRow *>(QString(), Qt::FindDirectChildrenOnly);
}

void NotificationPanel::relayout()
{
    const QRect area = rect();
    const int height = std::min(kMaxHeight, area.height() - 2 * kWindowMargin) + 2 * kShadow;
    const int width = kWidth + 2 * kShadow;
    int left = m_anchor.x() + 8 - kShadow;
    int top = m_anchor.y() - height + kShadow;
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() - width));
    top = std::clamp(top, area.top() + kWindowMargin - kShadow, std::max(area.top(), area.bottom() - height));
    m_card->setGeometry(left, top, width, height);
}

void NotificationPanel::rebuild()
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
    m_clear->setOnPressed(!m_busy && !state.items.isEmpty() ? std::function<void()>([this] { askToClear(); })
                                                             : std::function<void()>());
    if (m_view != View::list)
        return;

    const S s;
    while (QLayoutItem *entry = m_listLayout->takeAt(0)) {
        delete entry->widget();
        delete entry;
    }
    const QDateTime now = m_callbacks.now ? m_callbacks.now() : QDateTime::currentDateTime();
    const qsizetype shownCount = std::min<qsizetype>(state.items.size(), 20); // the first page; the rest is on the page
    for (qsizetype i = 0; i < shownCount; ++i) {
        const MessageCenterItem &item = state.items[i];
        auto *row = new MessageCenterItemRow(item, notificationPanelTimeText(s, item.createdDateTime(), now), true,
                                             m_listContent);
        connect(row, &MessageCenterItemRow::activated, this, &NotificationPanel::openMessage);
        m_listLayout->addWidget(row);
    }
    m_listLayout->addStretch(1);
    m_listLayout->activate();
    m_listContent->updateGeometry(); // the scroll area sizes its widget on this request
}

void NotificationPanel::dismiss()
{
    if (m_closing)
        return;
    m_closing = true;
    // Focus goes back where it was, not to the next entry in tab order.
    if (m_previousFocus && m_previousFocus != this)
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    hide();
    emit dismissed();
    deleteLater();
}

void NotificationPanel::openMessage(const QString &messageId)
{
    const auto item = m_feed.item(messageId);
    if (!item || m_closing)
        return;
    if (!item->isRead())
        runMarkRead(messageId);
    auto open = m_callbacks.onOpen;
    dismiss();
    if (open)
        QMetaObject::invokeMethod(parentWidget(), [open, item = *item] { open(item); }, Qt::QueuedConnection);
}

QCoro::Task<> NotificationPanel::runMarkRead(QString messageId)
{
    // The panel closes at once; the failure notice goes to the window.
    QPointer<QWidget> window(parentWidget());
    QCoro::Task<bool> reading = m_feed.markRead(messageId);
    const bool ok = co_await reading;
    if (window && !ok)
        showVexoToast(window, S{}.messageCenterMarkReadFailed(), {.tone = VexoTone::danger});
}

void NotificationPanel::askToClear()
{
    if (m_busy)
        return;
    const S s;
    QPointer<NotificationPanel> alive(this);
    showVexoConfirmationDialog(parentWidget(), s.shellClearMessages(), s.shellClearAllMessagesConfirm(),
                               s.shellClearAll(), {.confirmVariant = VexoButtonVariant::danger},
                               [alive](std::optional<bool> confirmed) {
                                   if (alive && !alive->m_closing && confirmed.value_or(false))
                                       alive->runClear();
                               });
}

QCoro::Task<> NotificationPanel::runClear()
{
    QPointer<NotificationPanel> alive(this);
    QPointer<QWidget> window(parentWidget());
    m_busy = true;
    rebuild();
    QCoro::Task<bool> clearing = m_feed.clear();
    const bool ok = co_await clearing;
    if (alive) {
        m_busy = false;
        rebuild();
    }
    const S s;
    if (window)
        showVexoToast(window, ok ? s.shellMessagesCleared() : s.shellClearFailed(),
                      {.tone = ok ? VexoTone::success : VexoTone::danger});
}

bool NotificationPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationPanel::mousePressEvent(QMouseEvent *event)
{
    if (!m_card->geometry().adjusted(kShadow, kShadow, -kShadow, -kShadow).contains(event->position().toPoint()))
        dismiss();
}

void NotificationPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

} // namespace vexo
