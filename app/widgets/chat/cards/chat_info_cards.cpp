/*
 * Assembles the small reply cards from parsed reply data, each built once as a child of the given
 * parent. The text and cover builders are shared pieces that set wrapping, selection and picture
 * loading in one place. Fields are read leniently, so badly typed data gives blank labels, not a
 * failed card. Most wording is fixed when a card is built; the music card's heading is instead
 * bound to the window's texts.
 */
#include "widgets/chat/cards/chat_info_cards.h"

#include "common/json_read.h"
#include "models/meeting_points.h"
#include "services/chat/render/chat_reply_card_rules.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_media_image.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A value of another type counts as empty and is not converted: a song name sent as the number 12
// shows as blank, not "12".
QString infoCardField(const json::WireValue &data, const char *key)
{
    const json::WireValue value = data.value(QLatin1StringView(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

// The limit decides both wrapping and cutting off. Without one the text wraps freely and has no
// ellipsis; a limit of 1 turns wrapping off, while a limit of 3 keeps it on, both with an
// ellipsis.
VexoText *createChatCardText(const QString &text, VexoTextVariant variant, VexoTextWeight weight, QWidget *parent,
                             VexoTextTone tone, std::optional<int> maxLines)
{
    VexoText::Options options;
    options.variant = variant;
    options.weight = weight;
    options.tone = tone;
    options.maxLines = maxLines;
    options.ellipsis = maxLines.has_value();
    auto *label = new VexoText(text, options, parent);
    label->setWordWrap(!maxLines || *maxLines > 1);
    // A card's texts are text of the reply: a drag selects them with the texts around them.
    label->setSelectsText(true);
    return label;
}

QWidget *createChatCardCover(const QString &url, int size, const QString &placeholderIcon, int iconSize,
                             QWidget *parent)
{
    auto *cover = new ChatMarkdownFrame({.background = vexo(parent).backgroundSubtle, .radius = 8}, parent);
    cover->setFixedSize(size, size);
    auto *stack = new QStackedLayout;
    stack->setStackingMode(QStackedLayout::StackAll);
    // The cast is unchecked and relies on the frame's own layout being a QVBoxLayout.
    static_cast<QVBoxLayout *>(cover->layout())->addLayout(stack);
    auto *icon = new VexoIcon(placeholderIcon, cover);
    icon->setSize(iconSize);
    // The stack stretches its pages to the full cover, so the box takes that stretch and keeps the
    // icon centred at its own size.
    auto *iconBox = new QWidget(cover);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    stack->addWidget(iconBox);
    if (url.trimmed().startsWith(QLatin1StringView("https://"), Qt::CaseInsensitive)) {
        auto *image = new VexoMediaImage(cover);
        image->setFit(VexoBoxFit::cover);
        image->setSource({.url = url.trimmed()});
        // A failed load puts a blank widget in the picture's place, which lets the icon below stay
        // visible.
        image->setErrorBuilder([](QWidget *p, const QString &) { return new QWidget(p); });
        stack->addWidget(image);
        // In StackAll mode both pages stay visible and the current one is merely raised, so this
        // puts the picture on top.
        stack->setCurrentWidget(image);
    }
    return cover;
}

// The line is worked out first, and an empty one ends the call before a widget is made; callers
// have to handle the nullptr.
QWidget *createPointsConsumptionCard(const PointsConsumptionCardData &data, QWidget *parent)
{
    const S texts = windowTexts(parent);
    const QString line = chatPointsConsumptionLine(data.text, data.amount, texts.chatPointsConsumptionPrefix());
    if (line.isEmpty())
        return nullptr;
    VexoText *label = createChatCardText(line, VexoTextVariant::caption, VexoTextWeight::regular, parent);
    // Without a line limit the text helper turns wrapping on, so it is switched off again to keep
    // the caption on one line.
    label->setWordWrap(false);
    label->setObjectName(QStringLiteral("chat-points-consumption-card"));
    label->setAccessibleName(line);
    return label;
}

// The song and artist labels are added even when their fields are empty; only the reason is left
// out when blank.
QWidget *createMusicCard(const json::WireValue &data, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("chat-music-card"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(vexoSpace(parent).insetControl()));
    const QString album = VexoIcons::assetPath(QStringLiteral("album"));
    row->addWidget(createChatCardCover(infoCardField(data, "coverImgUrl"), 52, album, 24, card), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(4);
    auto *labelIcon = new VexoIcon(album, card);
    labelIcon->setSize(14);
    labelRow->addWidget(labelIcon);
    VexoText *label = createChatCardText(QString(), VexoTextVariant::caption, VexoTextWeight::medium, card);
    // The label is created without words and takes them only from this binding.
    bindWindowTexts(label, [label](const S &s) { label->setText(s.chatMusicRecommend()); });
    labelRow->addWidget(label);
    labelRow->addStretch();
    column->addLayout(labelRow);
    column->addWidget(createChatCardText(infoCardField(data, "songName"), VexoTextVariant::bodyLarge, VexoTextWeight::semibold, card));
    column->addWidget(createChatCardText(infoCardField(data, "artistName"), VexoTextVariant::body, VexoTextWeight::regular, card,
                               VexoTextTone::secondary));
    if (const QString reason = infoCardField(data, "recommendReason"); !reason.isEmpty())
        column->addWidget(createChatCardText(reason, VexoTextVariant::body, VexoTextWeight::regular, card, VexoTextTone::secondary));
    // The text column takes the width that the fixed 52 px cover leaves.
    row->addLayout(column, 1);
    return card;
}

// The entries go into a two-column grid so that the values line up whatever the length of their
// keys. With no entries the grid is left out and the card is the name alone.
QWidget *createGenericCard(const QString &name, const json::WireValue &data, QWidget *parent)
{
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("chat-generic-card"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(createChatCardText(name, VexoTextVariant::body, VexoTextWeight::semibold, card));
    const QList<ChatGenericCardRow> rows = chatGenericCardRows(data);
    if (!rows.isEmpty()) {
        auto *grid = new QGridLayout;
        // The gap between key and value comes from the ": " added to each key, so the grid adds
        // none.
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(2);
        for (int i = 0; i < rows.size(); ++i) {
            VexoText *key = createChatCardText(rows[i].key + QStringLiteral(": "), VexoTextVariant::caption,
                                     VexoTextWeight::regular, card, VexoTextTone::secondary);
            // Keys stay on one line and the stretch on column 1 gives values the remaining width,
            // so long values wrap beside their key.
            key->setWordWrap(false);
            grid->addWidget(key, i, 0, Qt::AlignTop);
            grid->addWidget(createChatCardText(rows[i].value, VexoTextVariant::caption, VexoTextWeight::regular, card), i, 1);
        }
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
    }
    return card;
}

} // namespace vexo
