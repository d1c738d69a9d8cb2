#include "pages/message_center/message_center_states.h"

#include "generated/l10n.h"
#include "pages/message_center/message_center_actions.h"
#include "services/message_center/message_center_feed.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/window_texts.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

MessageCenterStates::MessageCenterStates(Options options, QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);

    m_loading = new QWidget(this);
    auto *centre = new QVBoxLayout(m_loading);
    auto *spinner = new VexoSpinner(m_loading);
    spinner->setSize(options.compact ? 24 : 28);
    centre->addStretch(1);
    centre->addWidget(spinner, 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_stack->addWidget(m_loading);

    const VexoEmptyStateLayout look = options.compact ? VexoEmptyStateLayout::list : VexoEmptyStateLayout::page;
    auto retry = options.onRetry;
    auto *retryButton = new VexoButton(QString(),
                                       [retry] {
                                           if (retry)
                                               retry();
                                       },
                                       {.variant = VexoButtonVariant::secondary,
                                        .size = options.compact ? VexoControlSize::xs : VexoControlSize::sm});
    auto *error = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("warning")), .layout = look},
                                     retryButton, this);
    m_error = error;
    m_stack->addWidget(m_error);
    auto *empty = new VexoEmptyState({.icon = VexoIcons::assetPath(QStringLiteral("bell")),
                                      .description = options.emptyDetail ? std::optional(QString()) : std::nullopt,
                                      .layout = look},
                                     nullptr, this);
    m_empty = empty;
    bindWindowTexts(this, [error, empty, retryButton, errorTitle = options.errorTitle,
                           emptyTitle = options.emptyTitle, emptyDetail = options.emptyDetail](const S &s) {
        error->setTexts((s.*errorTitle)());
        retryButton->setLabel(s.commonRetry());
        empty->setTexts((s.*emptyTitle)(), emptyDetail ? (s.*emptyDetail)() : QString());
    });
    m_stack->addWidget(m_empty);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_listContent = new QWidget;
    m_listLayout = new QVBoxLayout(m_listContent);
    m_scroll->setWidget(m_listContent);
    m_listContent->setAutoFillBackground(false); // setWidget turns it on
    m_stack->addWidget(m_scroll);
    m_listView = m_scroll;
}

void MessageCenterStates::setListView(QWidget *view)
{
    const bool shown = m_stack->currentWidget() == m_listView;
    m_stack->removeWidget(m_listView);
    delete m_listView;
    m_scroll = nullptr;
    m_listContent = nullptr;
    m_listLayout = nullptr;
    m_listView = view;
    m_stack->addWidget(view);
    if (shown)
        m_stack->setCurrentWidget(view);
}

QList<QWidget *> MessageCenterStates::takeListRows()
{
    QList<QWidget *> rows;
    while (QLayoutItem *entry = m_listLayout->takeAt(0)) {
        if (QWidget *row = entry->widget())
            rows.append(row);
        delete entry;
    }
    return rows;
}

void MessageCenterStates::finishList()
{
    // New rows of a visible list only show on a later turn, and a layout pass before that measures
    // the list as empty: the scroll bar would drop to the top and the reader's place with it.
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (QWidget *row = m_listLayout->itemAt(i)->widget())
            row->show();
    }
    m_listLayout->addStretch(1);
    m_listLayout->activate();
    m_listContent->updateGeometry(); // the scroll area sizes its widget on this request
}

MessageCenterStates::View MessageCenterStates::viewFor(const MessageCenterFeedState &state)
{
    using Status = MessageCenterFeedState::Status;
    if (!state.items.isEmpty())
        return View::list;
    if (state.status == Status::error)
        return View::error;
    return state.status == Status::ready ? View::empty : View::loading;
}

MessageCenterStates::View MessageCenterStates::showFor(const MessageCenterFeedState &state)
{
    m_view = viewFor(state);
    QWidget *shown[] = {m_loading, m_error, m_empty, m_listView};
    m_stack->setCurrentWidget(shown[int(m_view)]);
    // The kit's buttons are disabled by taking their action away.
    if (m_clear)
        m_clear->setOnPressed(!m_busy && !state.items.isEmpty() ? m_onClear : std::function<void()>());
    return m_view;
}

void MessageCenterStates::setBusy(bool busy)
{
    m_busy = busy;
    emit busyChanged();
}

void MessageCenterStates::setClearButton(VexoButton *button, std::function<void()> onClear)
{
    m_clear = button;
    m_onClear = std::move(onClear);
}

void MessageCenterStates::askToClear(MessageCenterFeed &feed, QWidget *context)
{
    if (m_busy)
        return;
    QPointer<MessageCenterStates> alive(this);
    askToClearMessages(context, feed, [alive](bool busy) {
        if (alive)
            alive->setBusy(busy);
    });
}

} // namespace vexo
