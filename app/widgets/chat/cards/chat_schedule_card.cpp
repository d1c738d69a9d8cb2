/*
 * Shows schedule entries with buttons to confirm a proposed change, and rebuilds its whole body
 * whenever the state changes. A tap runs confirmRow(), which marks the row busy, redraws and
 * starts the confirmation; its answer reaches finishConfirm(), which clears the mark, records a
 * success and redraws. Widgets hold no state of their own: the data, the settled rows and the
 * single busy row decide what rebuild() draws. Only one confirmation runs at a time.
 */
#include "widgets/chat/cards/chat_schedule_card.h"

#include "services/chat/render/schedule_card_rules.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/markdown/chat_markdown_frame.h"

#include <QDateTime>
#include <QLocale>
#include <QHBoxLayout>
#include <qcoro/qcorotask.h>
#include <QVBoxLayout>

namespace vexo {

ChatScheduleCard::ChatScheduleCard(ChatScheduleCardData data, ChatScheduleConfirm confirm, bool interactive,
                                   QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_confirm(std::move(confirm))
    , m_interactive(interactive)
{
    setObjectName(QStringLiteral("chat-schedule-card"));
    // The layout has to exist before rebuild(), which adds the body to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// A row is settled either by a confirmation made in this card or because the data already lists it
// as confirmed. The range check protects the lookup in items, so an unknown index is simply not
// settled.
bool ChatScheduleCard::isRowSettled(int row) const
{
    if (m_settled.contains(row))
        return true;
    return row >= 0 && row < m_data.items.size() && m_data.isConfirmed(m_data.items[row]);
}

// The status group picks the wording and settled picks the tense: a create card goes from its
// confirm text to its created text. A query has nothing to confirm and gives an empty label.
QString ChatScheduleCard::actionLabel(bool settled) const
{
    const S s = windowTexts(this);
    switch (chatScheduleCardGroup(m_data.status)) {
    case ChatScheduleCardGroup::modify: return settled ? s.chatScheduleUpdated() : s.chatScheduleConfirmModify();
    case ChatScheduleCardGroup::remove: return settled ? s.chatScheduleDeleted() : s.chatScheduleConfirmDelete();
    case ChatScheduleCardGroup::create: return settled ? s.chatScheduleCreated() : s.chatScheduleConfirmCreate();
    case ChatScheduleCardGroup::query: break;
    }
    return {};
}

// Looks the button up by the object name that buildActionButton() gives it, and returns nullptr
// when the row has none. Each rebuild replaces the buttons, so the result must not be kept across
// one.
VexoButton *ChatScheduleCard::actionButton(int row) const
{
    return findChild<VexoButton *>(QStringLiteral("chat-schedule-card-action-%1").arg(row));
}

// Throws the old body away and draws the current state from scratch, so a change of state needs no
// separate update of labels, icons or buttons.
void ChatScheduleCard::rebuild()
{
    if (m_body) {
        layout()->removeWidget(m_body);
        delete m_body;
        // Cleared here because a card without items returns below without setting a new body.
        m_body = nullptr;
    }
    if (m_data.items.isEmpty())
        return;
    const S s = windowTexts(this);
    const bool multi = chatScheduleCardIsMultiRow(m_data);
    auto *frame = new ChatMarkdownFrame({.background = vexo(this).backgroundSurface,
                                         .border = vexo(this).borderDefault,
                                         .borderWidth = 1,
                                         .radius = vexoShape(this).containerCard(),
                                         .padding = QMargins(12, 8, 12, 8)},
                                        this);
    // Set before the rows are built, since buildRow() and buildActionButton() use m_body as the
    // parent of what they create.
    m_body = frame;
    switch (chatScheduleCardGroup(m_data.status)) {
    case ChatScheduleCardGroup::create: frame->setAccessibleName(s.chatScheduleCardCreate()); break;
    case ChatScheduleCardGroup::modify: frame->setAccessibleName(s.chatScheduleCardModify()); break;
    case ChatScheduleCardGroup::remove: frame->setAccessibleName(s.chatScheduleCardDelete()); break;
    case ChatScheduleCardGroup::query: frame->setAccessibleName(s.chatScheduleCardQuery()); break;
    }
    auto *outer = new QHBoxLayout;
    auto *rows = new QVBoxLayout;
    rows->setSpacing(8);
    for (int i = 0; i < m_data.items.size(); ++i) {
        if (i > 0) {
            auto *divider = new ChatMarkdownFrame({.background = vexo(this).borderSubtle}, frame);
            divider->setFixedHeight(1);
            auto *indent = new QHBoxLayout;
            // The indent equals the icon box plus the row's spacing of 12, so the line starts
            // where the texts start; a 44 px box gives 56. It has to follow any change to either
            // size in buildRow().
            indent->setContentsMargins(int(vexoGeometry(this).minimumTarget()) + 12, 0, 0, 0);
            indent->addWidget(divider);
            rows->addLayout(indent);
        }
        rows->addWidget(buildRow(i, multi));
    }
    outer->addLayout(rows, 1);
    // A card that is not multi-row has one button beside the rows, always for row 0; in a
    // multi-row card buildRow() adds one to each row.
    if (!multi && m_data.status != ChatScheduleCardStatus::query)
        outer->addWidget(buildActionButton(0), 0, Qt::AlignVCenter);
    static_cast<QVBoxLayout *>(frame->layout())->addLayout(outer);
    layout()->addWidget(frame);
}

QWidget *ChatScheduleCard::buildRow(int index, bool multi)
{
    const ChatScheduleCardItem &item = m_data.items[index];
    auto *row = new QWidget(m_body);
    row->setObjectName(QStringLiteral("chat-schedule-card-row-%1").arg(index));
    const int box = int(vexoGeometry(this).minimumTarget());
    row->setMinimumHeight(box);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *iconBox = new ChatMarkdownFrame({.background = vexo(this).backgroundSubtle, .radius = 10}, row);
    iconBox->setFixedSize(box, box);
    auto *icon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("nav-calendar")), iconBox);
    icon->setSize(vexoIconSize(this).inlineSize());
    static_cast<QVBoxLayout *>(iconBox->layout())->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(iconBox);

    // Only a deletion that has gone through is struck out; the title and the time both use this
    // flag.
    const bool struck = m_data.status == ChatScheduleCardStatus::pendingDelete && isRowSettled(index);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VexoText::Options titleOptions;
    titleOptions.weight = VexoTextWeight::semibold;
    titleOptions.maxLines = 1;
    titleOptions.ellipsis = true;
    auto *title = new VexoText(item.title, titleOptions, row);
    title->setObjectName(QStringLiteral("chat-schedule-card-title"));
    title->setSelectsText(true);
    if (struck) {
        QFont font = title->font();
        font.setStrikeOut(true);
        title->setFont(font);
    }
    texts->addWidget(title);
    const S s = windowTexts(this);
    // The current time is read at each build, and the day words, the locale and the system time
    // zone are passed in with it. An empty result leaves the row with its title only.
    const QString time = formatScheduleTimeRange({s.chatScheduleToday(), s.chatScheduleTomorrow(), s.chatScheduleYesterday()},
                                                 item.startTime, item.endTime, QDateTime::currentDateTime(),
                                                 QLocale(windowLocaleName(this)),
                                                 QTimeZone::systemTimeZone());
    if (!time.isEmpty()) {
        VexoText::Options timeOptions;
        timeOptions.variant = VexoTextVariant::caption;
        timeOptions.tone = VexoTextTone::secondary;
        timeOptions.maxLines = 1;
        timeOptions.ellipsis = true;
        auto *timeText = new VexoText(time, timeOptions, row);
        timeText->setObjectName(QStringLiteral("chat-schedule-card-time"));
        timeText->setSelectsText(true);
        if (struck) {
            QFont font = timeText->font();
            font.setStrikeOut(true);
            timeText->setFont(font);
        }
        texts->addWidget(timeText);
    }
    layout->addLayout(texts, 1);
    if (multi)
        layout->addWidget(buildActionButton(index), 0, Qt::AlignVCenter);
    return row;
}

// Works out the button's look from the row's state: a spinner while busy, a check mark and the
// finished wording once settled.
QWidget *ChatScheduleCard::buildActionButton(int row)
{
    const bool settled = isRowSettled(row);
    VexoButton::Options options;
    options.variant = VexoButtonVariant::secondary;
    options.size = VexoControlSize::xs;
    // m_busyRow is an optional, and an empty one equals no row, so nothing loads while no
    // confirmation runs.
    options.loading = m_busyRow == row;
    // The handler captures the row index, not a widget, because widgets are replaced on each
    // rebuild.
    auto *button = new VexoButton(actionLabel(settled), [this, row] { confirmRow(row); }, options, m_body);
    button->setObjectName(QStringLiteral("chat-schedule-card-action-%1").arg(row));
    if (settled) {
        auto *check = new VexoIcon(VexoIcons::assetPath(QStringLiteral("feedback-check")), button);
        check->setObjectName(QStringLiteral("chat-schedule-card-check"));
        button->setLeading(check);
    }
    // Other unsettled rows stay enabled while one is busy; a tap on them is turned away in
    // confirmRow().
    button->setEnabled(m_interactive && m_confirm && !settled && m_busyRow != row);
    return button;
}

void ChatScheduleCard::confirmRow(int row)
{
    // m_busyRow is tested for being set, not for its value, so a busy row 0 blocks further taps as
    // well.
    if (!m_interactive || !m_confirm || m_busyRow || row < 0 || row >= m_data.items.size() || isRowSettled(row))
        return;
    // The row is marked and redrawn before the confirmation starts, so its button is already
    // loading and disabled while the answer is awaited.
    m_busyRow = row;
    rebuild();
    // The answer lands only while the card exists.
    QCoro::connect(m_confirm(m_data.items[row]), this, [this, row](bool ok) { finishConfirm(row, ok); });
}

// The busy mark is cleared before the redraw, otherwise the button would keep loading. After a
// failure the row is not settled, so its button is enabled again for another try.
void ChatScheduleCard::finishConfirm(int row, bool ok)
{
    m_busyRow.reset();
    if (ok)
        m_settled.insert(row);
    rebuild();
}

} // namespace vexo
