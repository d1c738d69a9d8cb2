#include "pages/message_center/notification_panel.h"

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "pages/message_center/message_center_actions.h"
#include "pages/message_center/message_center_item_row.h"
#include "services/message_center/message_center_feed.h"
#include "services/message_center/message_center_time_text.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kShadow = 14;
constexpr int kWindowMargin = 12;

} // namespace

NotificationPanel::NotificationPanel(MessageCenterFeed &feed, Callbacks callbacks, QWidget *window, QPoint anchor)
    : QWidget(window), m_feed(feed), m_callbacks(std::move(callbacks)), m_anchor(anchor)
{
    setObjectName(QStringLiteral("notificationPanel"));
    m_previousFocus = QApplication::focusWidget();
    setFocusPolicy(Qt::StrongFocus);

    m_card = new VexoSurface({.variant = VexoSurfaceVariant::elevated,
                              .padding = QMargins(0, 0, 0, 0),
                              .radius = 14,
                              .clip = true,
                              .shadowMargin = kShadow},
                             this);
    auto *content = new QWidget(m_card); // in the window from the start: its states read texts as they are built
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(content);
    auto *headerRow = new QHBoxLayout(header);
    m_headerRow = headerRow;
    placeHeader();
    auto *title = new VexoText(QString(), {.variant = VexoTextVariant::titleSmall, .weight = VexoTextWeight::semibold},
                               header);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    m_clear = new VexoButton(QString(), [this] { askToClear(); },
                             {.variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs}, header);
    headerRow->addWidget(m_clear);
    column->addWidget(header);
    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));

    m_states = new MessageCenterStates({.errorTitle = &S::shellNotificationsLoadFailed,
                                        .emptyTitle = &S::shellNoNotificationsTitle,
                                        .emptyDetail = &S::messageCenterEmptyDetail,
                                        .compact = true,
                                        .onRetry = [this] { m_feed.load(); }},
                                       content);
    m_states->listLayout()->setContentsMargins(6, 6, 6, 6);
    m_states->listLayout()->setSpacing(0);
    m_states->setClearButton(m_clear, [this] { askToClear(); });
    connect(m_states, &MessageCenterStates::busyChanged, this, [this] { rebuild(); });
    column->addWidget(m_states, 1);

    column->addWidget(new VexoDivider(Qt::Horizontal, std::nullopt, content));
    auto *footer = new QWidget(content);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 10, 18, 12);
    footerRow->addStretch(1);
    auto *more = new VexoTextLink(QString(),
                                  [this] {
                                      auto view = m_callbacks.onViewAll;
                                      dismiss();
                                      if (view)
                                          view();
                                  },
                                  {}, footer);
    footerRow->addWidget(more);
    footerRow->addStretch(1);
    column->addWidget(footer);
    m_card->setChild(content);
    bindWindowTexts(this, [this, title, more](const S &s) {
        setAccessibleName(s.shellCloseNotifications()); // the barrier: a click on it closes the panel
        m_card->setAccessibleName(s.shellNotifications());
        title->setText(s.shellNotifications());
        m_clear->setLabel(s.shellClearMessages());
        more->text()->setText(s.commonMore());
        more->setSemanticLabel(s.commonMore());
    });
    // The rows' times are written per rebuild, in the window's language.
    followWindowTexts(this, [this] { rebuild(); });

    connect(&m_feed, &MessageCenterFeed::changed, this, [this] { rebuild(); });
    window->installEventFilter(this);
    setGeometry(window->rect());
    relayout();
    rebuild();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void NotificationPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeHeader();
}

// A layout keeps its left and right margins in either direction: the heading's wider one is set
// on its start side by hand.
void NotificationPanel::placeHeader()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_headerRow->setContentsMargins(rtl ? 10 : 18, 12, rtl ? 18 : 10, 10);
}

QWidget *NotificationPanel::card() const
{
    return m_card;
}

QList<MessageCenterItemRow *> NotificationPanel::rows() const
{
    QList<MessageCenterItemRow *> shown;
    for (int i = 0; i < m_states->listLayout()->count(); ++i) {
        if (auto *row = qobject_cast<MessageCenterItemRow *>(m_states->listLayout()->itemAt(i)->widget()))
            shown.append(row);
    }
    return shown;
}

void NotificationPanel::relayout()
{
    const QRect area = rect();
    const int height = std::min(kMaxHeight, area.height() - 2 * kWindowMargin) + 2 * kShadow;
    const int width = kWidth + 2 * kShadow;
    int left = isRightToLeft() ? m_anchor.x() - 8 + kShadow - width : m_anchor.x() + 8 - kShadow;
    int top = m_anchor.y() - height + kShadow;
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() - width));
    top = std::clamp(top, area.top() + kWindowMargin - kShadow, std::max(area.top(), area.bottom() - height));
    m_card->setGeometry(left, top, width, height);
}

void NotificationPanel::rebuild()
{
    const MessageCenterFeedState &state = m_feed.state();
    m_states->showFor(state);
    if (view() != View::list)
        return;

    const S s = windowTexts(this);
    const WindowTextsScope *scope = WindowTextsScope::of(this);
    const QString localeName = scope ? scope->facility().currentLocaleName() : QStringLiteral("zh_CN");
    // The rows of messages still shown stay (a new message, a read mark or a refresh builds only
    // what it brings); their state and time are written again, a row that looks the same is untouched.
    QHash<QString, MessageCenterItemRow *> kept;
    for (QWidget *widget : m_states->takeListRows()) {
        if (auto *row = qobject_cast<MessageCenterItemRow *>(widget))
            kept.insert(row->messageId(), row);
        else
            widget->deleteLater();
    }
    const QDateTime now = m_callbacks.now ? m_callbacks.now() : QDateTime::currentDateTime();
    const qsizetype shownCount = std::min<qsizetype>(state.items.size(), 20); // the first page; the rest is on the page
    for (qsizetype i = 0; i < shownCount; ++i) {
        const MessageCenterItem &item = state.items[i];
        const QString time = notificationPanelTimeText(s, localeName, item.createdDateTime(), now);
        MessageCenterItemRow *row = kept.take(item.messageId);
        if (row) {
            row->setItem(item);
            row->setTimeText(time);
        } else {
            row = new MessageCenterItemRow(item, time, true, m_states->listContent());
            connect(row, &MessageCenterItemRow::activated, this, &NotificationPanel::openMessage);
        }
        m_states->listLayout()->addWidget(row);
    }
    // A row that went may be the one whose press led here: it goes once that is over.
    for (MessageCenterItemRow *gone : std::as_const(kept)) {
        gone->hide();
        gone->deleteLater();
    }
    m_states->finishList();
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
    // The panel closes at once: a refusal is told over the window, which also opens the message.
    openMessageItem(m_feed, *item, parentWidget(), m_callbacks.onOpen);
    dismiss();
}

void NotificationPanel::askToClear()
{
    // The dialog and the toasts belong to the window: the panel may close meanwhile.
    if (!m_closing)
        m_states->askToClear(m_feed, parentWidget());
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
