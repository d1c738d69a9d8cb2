#include "widgets/chat/chat_user_message.h"

#include "generated/l10n.h"
#include "models/chat_user_message_content.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_attachment_strip.h"
#include "widgets/chat/chat_icon_button.h"
#include "widgets/chat/chat_image_tiles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Text in a subtle rounded box, the top trailing corner tighter than the others.
class UserTextBubble : public QWidget
{
public:
    UserTextBubble(const QString &text, int maxWidth, QWidget *parent)
        : QWidget(parent)
        , m_maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("user-message-text"));
        setAttribute(Qt::WA_StyledBackground);
        const VexoSpaceMetrics space = vexoSpace(this);
        applyStyle();
        // A question asked before a live theme switch stays on screen: it takes the new box.
        VexoThemeScope::follow(this, [this] { applyStyle(); });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(
            int(space.insetCard()), int(space.insetControl()), int(space.insetCard()), int(space.insetControl()));
        m_label = new VexoText(text, { .variant = VexoTextVariant::body }, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_label);
    }

    // As wide as the text's longest line up to the limit. A selectable label falls back to Qt's
    // own hint, which wraps short text at a quarter of its guess and so breaks one-line questions.
    [[nodiscard]] QSize sizeHint() const override
    {
        const QMargins m = layout()->contentsMargins();
        const int lineWidth = m_label->fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                                  Qt::TextExpandTabs, m_label->text()).width();
        const int width = std::min(m_maxWidth, lineWidth + 1 + m.left() + m.right());
        return {width, heightForWidth(width)};
    }

private:
    void applyStyle()
    {
        const VexoShapeMetrics shape = vexoShape(this);
        setStyleSheet(QStringLiteral(
            "#user-message-text{background:%1;border-top-left-radius:%2px;border-bottom-left-radius:%2px;"
            "border-bottom-right-radius:%2px;border-top-right-radius:%3px;}")
                          .arg(vexo(this).backgroundSubtle.toQColor().name(QColor::HexArgb))
                          .arg(shape.controlDefault())
                          .arg(shape.detail()));
    }

    int m_maxWidth;
    VexoText *m_label = nullptr;
};

// The file preview request of an attachment: its local copy first, else its address.
FilePreviewRequest userAttachmentPreviewRequest(const UserAttachmentItem &item)
{
    FilePreviewRequest request;
    request.localPath = item.localPath;
    request.mimeType = item.mimeType;
    request.fileName = item.name;
    request.expectedSize = item.size.value_or(0);
    request.url = item.url;
    return request;
}

ChatImageItem userImageItem(const UserAttachmentItem &item)
{
    ChatImageItem image;
    image.displayUrl = item.displayUrl();
    image.previewUrl = item.previewUrl();
    if (!item.localPath.isEmpty())
        image.localPath = item.localPath;
    image.name = item.name;
    image.mimeType = item.mimeType;
    image.size = item.size;
    return image;
}

QWidget *attachmentCard(const UserAttachmentItem &item, const ChatFileOpener &openFile, QWidget *parent)
{
    VexoPressable *card
        = createChatAttachmentFileTile(item.name, item.subtitle(), ChatAttachmentTileState::complete, 1.0, parent);
    card->setObjectName(QStringLiteral("user-message-attachment"));
    card->setToolTip(item.name);
    if (openFile && (!item.localPath.isEmpty() || !item.url.isEmpty())) {
        card->setCursor(Qt::PointingHandCursor);
        card->setOnTap([card, item, openFile] { openFile(card, userAttachmentPreviewRequest(item)); });
    }
    return card;
}

} // namespace

ChatUserMessage::ChatUserMessage(const ChatMessage &message, std::function<void()> onEdit,
    std::function<void()> onDelete, int maxWidth, QWidget *parent, ChatFileOpener openFile)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("user-message-") + message.id);
    setMaximumWidth(maxWidth);
    const S s = windowTexts(this);
    const UserMessageContent content = UserMessageContent::fromMessage(message);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(vexoSpace(this).stackRelated()));
    for (int i = 0; i < content.voiceItems.size(); ++i) {
        const UserVoiceItem &voice = content.voiceItems.at(i);
        auto *bubble = new UserTextBubble(QStringLiteral("%1\"  %2").arg(voice.duration).arg(voice.text), maxWidth, this);
        bubble->setObjectName(QStringLiteral("user-voice-%1-%2").arg(message.id).arg(i));
        column->addWidget(bubble, 0, Qt::AlignRight);
    }
    QList<ChatImageItem> images;
    for (const UserAttachmentItem &item : content.attachmentItems) {
        if (item.kind == UserAttachmentKind::image)
            images.append(userImageItem(item));
    }
    if (!images.isEmpty())
        column->addWidget(createChatUserImageRow(images, maxWidth, this), 0, Qt::AlignRight);
    for (const UserAttachmentItem &item : content.attachmentItems) {
        if (item.kind != UserAttachmentKind::image)
            column->addWidget(attachmentCard(item, openFile, this), 0, Qt::AlignRight);
    }
    if (!content.text.isEmpty())
        column->addWidget(new UserTextBubble(content.text, maxWidth, this), 0, Qt::AlignRight);

    m_actions = new QWidget(this);
    m_actions->setObjectName(QStringLiteral("user-message-actions"));
    auto *row = new QHBoxLayout(m_actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vexoSpace(this).pageGutter()));
    row->addStretch(1);
    if (onEdit) {
        auto *edit = new ChatIconButton(
            QStringLiteral("assets/icons/vexo/pencil.svg"), s.msgEdit(), std::move(onEdit), m_actions);
        edit->setObjectName(QStringLiteral("user-message-edit"));
        row->addWidget(edit);
    }
    auto *remove = new ChatIconButton(
        QStringLiteral("assets/icons/vexo/trash.svg"), s.msgDelete(), std::move(onDelete), m_actions);
    remove->setObjectName(QStringLiteral("user-message-delete"));
    row->addWidget(remove);
    column->addWidget(m_actions);
    auto *fade = new QGraphicsOpacityEffect(m_actions); // owned by the row
    m_actions->setGraphicsEffect(fade);
    setHovered(false);
}

void ChatUserMessage::setHovered(bool hovered)
{
    m_hovered = hovered;
    // The row keeps its height, so the message does not move when the actions appear.
    static_cast<QGraphicsOpacityEffect *>(m_actions->graphicsEffect())->setOpacity(hovered ? 1.0 : 0.0);
    m_actions->setAttribute(Qt::WA_TransparentForMouseEvents, !hovered);
}

void ChatUserMessage::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void ChatUserMessage::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

} // namespace vexo
