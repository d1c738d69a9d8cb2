/*
 * Lays out a bordered notice for a reply: an icon, a column of selectable texts and, where an
 * action is given, a button that runs it. The constructor picks icon, texts and object names from
 * the kind once, and nothing here updates them later, so another kind or action takes a new card.
 * paintEvent() draws just the rounded outline and leaves the background as it is.
 */
#include "widgets/chat/chat_reply_notice_card.h"

#include "generated/l10n.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vexo {

ChatReplyNoticeCard::ChatReplyNoticeCard(
    Kind kind, std::function<void()> onAction, std::optional<QString> detail, QWidget *parent)
    : QWidget(parent)
{
    const bool failure = kind == Kind::failure;
    setObjectName(failure ? QStringLiteral("chat-reply-failure-card") : QStringLiteral("chat-quota-blocked-card"));
    const S s = windowTexts(this);
    const QString title = failure ? s.chatReplyFailedTitle() : s.chatQuotaBlockedTitle();
    const QString message = failure ? s.chatReplyFailedMessage() : s.chatQuotaBlockedMessage();
    // Title and message form one accessible name, parted by a full stop so they read as two
    // sentences. The detail is not part of it.
    setAccessibleName(title + QStringLiteral("。") + message);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    auto *icon = new VexoIcon(
        failure ? QStringLiteral("assets/icons/vexo/warning.svg") : QStringLiteral("assets/icons/vexo/credit-card.svg"),
        this);
    icon->setSize(20);
    // Kept at the top, so the icon stays beside the title when the message wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleText
        = new VexoText(title, { .variant = VexoTextVariant::body, .weight = VexoTextWeight::semibold }, this);
    titleText->setObjectName(QStringLiteral("chat-notice-title"));
    titleText->setSelectsText(true);
    texts->addWidget(titleText);
    auto *messageText
        = new VexoText(message, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, this);
    messageText->setObjectName(QStringLiteral("chat-notice-message"));
    messageText->setWordWrap(true);
    messageText->setSelectsText(true);
    texts->addWidget(messageText);
    // An empty detail counts as none, so no blank line is added. The kind is not asked: a quota
    // card given a detail shows it too.
    if (detail && !detail->isEmpty()) {
        auto *detailText = new VexoText(*detail,
            { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary, .maxLines = 2, .ellipsis = true },
            this);
        detailText->setObjectName(QStringLiteral("chat-reply-failure-detail"));
        // The detail is shown as typed, so characters that look like markup are not interpreted.
        detailText->setTextFormat(Qt::PlainText);
        detailText->setWordWrap(true);
        detailText->setSelectsText(true);
        texts->addWidget(detailText);
    }
    // The stretch hands the texts the spare width and keeps the button at the row's end.
    row->addLayout(texts, 1);
    if (onAction) {
        auto *button = new VexoButton(failure ? s.commonRetry() : s.chatQuotaBlockedResolve(), std::move(onAction),
            { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, this);
        button->setObjectName(
            failure ? QStringLiteral("chat-reply-failure-retry") : QStringLiteral("chat-quota-blocked-resolve"));
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
}

void ChatReplyNoticeCard::paintEvent(QPaintEvent *event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
    painter.setBrush(Qt::NoBrush);
    // Half the pen's width is taken off each side, so the 1-wide border is not cut at the widget's
    // edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), vexoShape(this).containerCard(),
        vexoShape(this).containerCard());
}

} // namespace vexo
