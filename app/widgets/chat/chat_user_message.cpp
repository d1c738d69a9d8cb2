#include "widgets/chat/chat_user_message.h"

#include "generated/l10n.h"
#include "models/chat_user_message_content.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_corner_path.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_attachment_strip.h"
#include "widgets/chat/chat_icon_button.h"
#include "widgets/chat/chat_image_tiles.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>

namespace vexo {

namespace {

// Text in a subtle rounded box, the top trailing corner tighter than the others. The selectable
// label lays its text out again for every size question it is asked (and its hints ask at
// several widths), so the box answers them itself, once per width, and places the label by hand.
class UserTextBubble : public QWidget
{
public:
    UserTextBubble(const QString &text, int maxWidth, QWidget *parent)
        : QWidget(parent)
        , m_maxWidth(maxWidth)
    {
        setObjectName(QStringLiteral("user-message-text"));
        const VexoSpaceMetrics space = vexoSpace(this);
        m_margins = QMargins(
            int(space.insetCard()), int(space.insetControl()), int(space.insetCard()), int(space.insetControl()));
        // A question asked before a live theme switch stays on screen: it takes the new box.
        VexoThemeScope::follow(this, [this] { update(); });
        m_label = new VexoText(text, { .variant = VexoTextVariant::body }, this);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_label->installEventFilter(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // As wide as the text's longest line up to the limit. (A selectable label's own hint wraps
    // short text at a quarter of its guess and so breaks one-line questions.)
    [[nodiscard]] QSize sizeHint() const override
    {
        if (!m_hint.isValid()) {
            const int lineWidth = m_label->fontMetrics().boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                                      Qt::TextExpandTabs, m_label->text()).width();
            const int width = std::min(m_maxWidth, lineWidth + 1 + m_margins.left() + m_margins.right());
            m_hint = {width, heightForWidth(width)};
        }
        return m_hint;
    }
    [[nodiscard]] QSize minimumSizeHint() const override
    {
        return {m_margins.left() + m_margins.right() + 1, m_margins.top() + m_margins.bottom()};
    }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override
    {
        for (const auto &[known, height] : m_heights) {
            if (known == width)
                return height;
        }
        const int inner = std::max(1, width - m_margins.left() - m_margins.right());
        const int height = m_label->heightForWidth(inner) + m_margins.top() + m_margins.bottom();
        m_heights[m_nextHeight++ % m_heights.size()] = {width, height};
        return height;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_label->setGeometry(rect().marginsRemoved(m_margins));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // What the text takes changes with its font and direction.
        if (watched == m_label
            && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
                || event->type() == QEvent::LayoutDirectionChange)) {
            m_hint = QSize();
            m_heights.fill({-1, 0});
            updateGeometry();
        }
        return QWidget::eventFilter(watched, event);
    }

    // The box is painted, not styled: a style sheet per question costs each one its own style
    // and a slower polish and measure of its label.
    void paintEvent(QPaintEvent *) override
    {
        const VexoShapeMetrics shape = vexoShape(this);
        const qreal round = shape.controlDefault();
        // Every corner round but the top right one, which is tighter.
        const QPainterPath path = vexoCornerPath(QRectF(rect()), {round, shape.detail(), round, round});
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, vexo(this).backgroundSubtle.toQColor());
    }

private:
    int m_maxWidth;
    QMargins m_margins;
    VexoText *m_label = nullptr;
    mutable QSize m_hint;
    // Heights by width (-1: none); a layout pass asks at a few.
    mutable std::array<std::pair<int, int>, 4> m_heights{{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}};
    mutable std::size_t m_nextHeight = 0;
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

QString voiceText(const UserVoiceItem &voice)
{
    return QStringLiteral("%1\"  %2").arg(voice.duration).arg(voice.text);
}

} // namespace

QString ChatUserMessage::copiedTextOf(const ChatMessage &message)
{
    const UserMessageContent content = UserMessageContent::fromMessage(message);
    QStringList lines;
    for (const UserVoiceItem &voice : content.voiceItems)
        lines.append(voiceText(voice));
    if (!content.text.isEmpty())
        lines.append(content.text);
    return lines.join(u'\n');
}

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
        auto *bubble = new UserTextBubble(voiceText(content.voiceItems.at(i)), maxWidth, this);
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
