/*
 * Shows recommended episodes and passes taps on to a player that is fetched only when first
 * needed. A tap on a cover or its texts runs play(), which gets the player through controller();
 * from then on the player's changed signal drives showPlayback(), which updates the sign on each
 * cover. The signs therefore follow the player's state, not the tap. Rows have to be built before
 * the signs are set, because buildRow() collects the icons.
 */
#include "widgets/chat/cards/chat_podcast_list_card.h"

#include "services/media/chat_podcast_playback_controller.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/cards/chat_info_cards.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vexo {

namespace {

// Runs onTap on a left click anywhere over its target.
class PodcastTapFilter : public QObject
{
public:
    // The filter is a child of its target, so it needs no other owner and goes away with the row
    // part it watches.
    PodcastTapFilter(QWidget *target, std::function<void()> onTap)
        : QObject(target)
        , m_onTap(std::move(onTap))
    {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_onTap();
            // The release is consumed here and does not go on to the target's own handling.
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

ChatPodcastListCard::ChatPodcastListCard(QList<ChatPodcastItem> items,
                                         std::function<ChatPodcastPlaybackController *()> podcasts, QWidget *parent)
    : QWidget(parent)
    , m_items(std::move(items))
    , m_podcasts(std::move(podcasts))
{
    setObjectName(QStringLiteral("chat-podcast-list-card"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(vexoSpace(parent).stackRelated()));
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *mic = new VexoIcon(VexoIcons::assetPath(QStringLiteral("mic")), this);
    mic->setSize(16);
    header->addWidget(mic);
    VexoText *title = createChatCardText(QString(), VexoTextVariant::body, VexoTextWeight::semibold, this,
                                         VexoTextTone::primary, 1);
    bindWindowTexts(title, [title](const S &s) { title->setText(s.chatPodcastRecommend()); });
    header->addWidget(title);
    header->addStretch();
    column->addLayout(header);
    // The parameter was moved from in the initializer list, so the rows are built from m_items.
    for (const ChatPodcastItem &item : m_items)
        column->addWidget(buildRow(item));
    if (!m_items.isEmpty()) {
        auto *button = new VexoButton(QString(), [this] { addToPlaylist(); },
                                      {.variant = VexoButtonVariant::primary, .size = VexoControlSize::md}, this);
        button->setObjectName(QStringLiteral("chat-podcast-add-to-playlist"));
        bindWindowTexts(button, [button](const S &s) { button->setLabel(s.chatPodcastAddToPlaylist()); });
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    // Height the bubble gives beyond the card's own goes below it, never between the rows.
    column->addStretch(1);
    // m_controller is still null at this point, so each row gets the play sign and no player is
    // made.
    showPlayback();
}

// Asks the factory once and connects to the player it returns. A null answer is not remembered, so
// the next tap asks again. m_controller is a QPointer that clears itself when the player is
// destroyed; a later tap then fetches and connects a new one.
ChatPodcastPlaybackController *ChatPodcastListCard::controller()
{
    if (!m_controller && m_podcasts) {
        m_controller = m_podcasts();
        if (m_controller)
            connect(m_controller, &ChatPodcastPlaybackController::changed, this, &ChatPodcastListCard::showPlayback);
    }
    return m_controller;
}

// The cover and the texts each get their own tap filter for the same episode, so the spacing
// between them does not react.
QWidget *ChatPodcastListCard::buildRow(const ChatPodcastItem &item)
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("chat-podcast-item-") + item.songId);
    // As tall as the cover or the two lines beside it, whichever is taller.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(vexoSpace(this).insetControl()));
    QWidget *cover = createChatCardCover(item.coverImgUrl, 42, VexoIcons::assetPath(QStringLiteral("mic")), 20, row);
    auto *play = new VexoIcon(VexoIcons::assetPath(QStringLiteral("play")), cover);
    play->setSize(14);
    play->setColor(VexoColor::fromArgb(0xFFFFFFFF));
    // The sign is placed by hand, outside the cover's layout: (42 - 14) / 2 = 14 px from the left
    // and top centres it. These numbers must change together with the cover size passed above.
    play->setGeometry((42 - 14) / 2, (42 - 14) / 2, 14, 14);
    // Keeps the sign above the cover's picture and placeholder.
    play->raise();
    play->setObjectName(QStringLiteral("chat-podcast-play-") + item.songId);
    // The plain icon pointer stays valid because the rows live as long as the card; code that
    // removes a row must drop its entry here too.
    m_playIcons.append({item, play});
    // this-> is needed because the local icon named play hides the method. The lambda keeps its
    // own copy of the item.
    new PodcastTapFilter(cover, [this, item] { this->play(item); });
    layout->addWidget(cover);
    auto *texts = new QWidget(row);
    auto *textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(2);
    textColumn->addWidget(createChatCardText(item.songName, VexoTextVariant::body, VexoTextWeight::medium, texts,
                                                 VexoTextTone::primary, 1));
    // An episode without a meta line gets one line of text, not an empty second one.
    if (const QString meta = chatPodcastMetaLine(item); !meta.isEmpty())
        textColumn->addWidget(createChatCardText(meta, VexoTextVariant::caption, VexoTextWeight::regular, texts,
                                          VexoTextTone::secondary, 1));
    new PodcastTapFilter(texts, [this, item] { this->play(item); });
    layout->addWidget(texts, 1);
    return row;
}

// Starts playback without waiting for it; the result arrives later as an optional error, where no
// value means success. With no player the tap ends silently.
void ChatPodcastListCard::play(const ChatPodcastItem &item)
{
    ChatPodcastPlaybackController *podcasts = controller();
    if (!podcasts)
        return;
    // The card's sign shows what plays; a failure is told while the card is still there.
    QCoro::connect(podcasts->play(item), this, [this](const std::optional<QString> &error) {
        if (error) {
            // The error's own text goes to the log only; the toast shows a general message in the
            // window's language.
            qWarning().noquote() << QStringLiteral("[Podcast] play failed: %1").arg(*error);
            showVexoToast(this, windowTexts(this).chatPodcastPlayFailed(), {.tone = VexoTone::danger});
        }
    });
}

void ChatPodcastListCard::addToPlaylist()
{
    // The button shows only over episodes, so the card always has some here.
    ChatPodcastPlaybackController *podcasts = controller();
    if (!podcasts)
        return;
    podcasts->addAllToPlaylist(m_items);
    // The toast is shown right after the call and counts this card's episodes, so a card of five
    // reports 5.
    showVexoToast(this, windowTexts(this).chatPodcastAddedToPlaylist(int(m_items.size())));
}

void ChatPodcastListCard::showPlayback()
{
    // Each icon is set on every run, so the previous episode loses its pause sign when another
    // starts. as_const keeps the loop from detaching the list.
    for (const auto &[item, icon] : std::as_const(m_playIcons)) {
        // Without a player, or after it is destroyed, every row counts as not playing.
        const bool playing = m_controller && m_controller->isPlayingItem(item);
        icon->setAsset(VexoIcons::assetPath(playing ? QStringLiteral("pause") : QStringLiteral("play")));
    }
}

} // namespace vexo
