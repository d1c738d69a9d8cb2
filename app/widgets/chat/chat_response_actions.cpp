/*
 * Shows a reply's actions as glyphs painted in one widget, with a disclaimer line beneath.
 * paintedButtons() sets the order that painting, hit tests, the focus index and the accessibility
 * indexes share; rectOf() gives the places and button() works out a button's look from the current
 * state. Pointer, keyboard and assistive presses meet in activate(). Child widgets stand in where
 * painting is not enough: the sources chip, a spinner while speech loads, and the "more" menu,
 * which replaces its painted button once built. State changes go through restyle(), changes of
 * geometry through place().
 */
#include "widgets/chat/chat_response_actions.h"

#include "generated/l10n.h"
#include "services/chat/chat_copy_text.h"
#include "services/speech/chat_tts_service.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/chat_icon_button.h"
#include "widgets/chat/chat_sources_chip.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

#include <cmath>

namespace vexo {

namespace {

constexpr int kGap = 2;
constexpr int kDisclaimerGap = 4;
constexpr double kGlyphSize = 16;
constexpr int kSpinnerSize = 14;

// The message id is appended to this, which makes a button's key unique to its reply.
QString keyPrefix(ChatResponseActions::Button which)
{
    switch (which) {
    case ChatResponseActions::Button::speak: return QStringLiteral("assistant-action-tts-");
    case ChatResponseActions::Button::copy: return QStringLiteral("assistant-action-copy-");
    case ChatResponseActions::Button::like: return QStringLiteral("assistant-action-like-");
    case ChatResponseActions::Button::dislike: return QStringLiteral("assistant-action-dislike-");
    case ChatResponseActions::Button::more: return QStringLiteral("assistant-action-more-");
    }
    return {};
}

QRect mirroredIn(const QRect &r, const QRect &area, bool rtl)
{
    if (!rtl)
        return r;
    // Swaps the distances to the two edges: in an area from 0 to 199, a rectangle from 30 to 57
    // moves to 0 + 199 - 57 = 142 and ends at 169, again 30 short of the edge. QRect's inclusive
    // right edges cancel out here.
    return QRect(area.left() + area.right() - r.right(), r.top(), r.width(), r.height());
}

} // namespace

ChatResponseActions::ChatResponseActions(const ChatMessage &message, AssistantMessageFeedback feedback,
    ChatReplySources sources, Handlers handlers, QWidget *parent)
    : QWidget(parent)
    , m_message(message)
    , m_input(feedback)
    , m_feedback(feedback)
    , m_handlers(std::move(handlers))
{
    const QString id = message.id;
    setObjectName(QStringLiteral("assistant-actions-") + id);
    // Without tracking, moves arrive only while a button is held, and the hand cursor could not
    // follow the pointer.
    setMouseTracking(true);
    // Focus comes by Tab alone; a click on a glyph leaves it where it was.
    setFocusPolicy(Qt::TabFocus);
    VexoAccessibility::setRole(this, QAccessible::Grouping);
    const S s = windowTexts(this);
    m_copiedReset = new QTimer(this);
    m_copiedReset->setSingleShot(true);
    m_copiedReset->setInterval(kCopiedResetMs);
    connect(m_copiedReset, &QTimer::timeout, this, [this] {
        m_copied = false;
        restyle();
    });
    if (ChatTtsService *tts = m_handlers.tts) {
        // The service reports changes for whichever reply it reads; button() compares the message
        // id, so other rows settle on their idle look.
        connect(tts, &ChatTtsService::changed, this, [this] { restyle(); });
        connect(tts, &ChatTtsService::playbackFailed, this, [this](const QString &messageId) {
            // The failure names its message, so a single row shows the toast.
            if (messageId == m_message.id)
                showVexoToast(this, windowTexts(this).msgVoicePlayFailed());
        });
    }
    if (!sources.items.isEmpty()) {
        m_chip = new ChatSourcesChip(sources.items, sources.isKnowledgeBase, this);
        // Keyboard order runs through the buttons, the chip, then "more": the menu's own widget
        // must follow the chip in the focus chain.
        buildMoreMenu();
    }
    m_disclaimer = new VexoText(
        s.chatAiDisclaimer(), { .variant = VexoTextVariant::micro, .tone = VexoTextTone::disabled }, this);
    m_disclaimer->setObjectName(QStringLiteral("assistant-ai-disclaimer-") + id);
    // The glyphs take their colours while painting, so a repaint is enough to follow the theme.
    VexoThemeScope::follow(this, [this] { update(); });
    // Needed before the widget is measured or painted: it sets m_moreStart, which rowWidth(),
    // sizeHint() and the place of "more" are read from.
    place();
    restyle();
}

// The buttons without a widget of their own, in visual order. With speech and no menu they are
// speak, copy, like, dislike, more at 0 to 4; without speech, copy is 0. Building the menu drops
// "more" and shortens the list, so an index must not be kept across that.
QList<ChatResponseActions::Button> ChatResponseActions::paintedButtons() const
{
    QList<Button> buttons;
    if (m_handlers.tts)
        buttons.append(Button::speak);
    buttons.append({Button::copy, Button::like, Button::dislike});
    if (!m_more)
        buttons.append(Button::more);
    return buttons;
}

int ChatResponseActions::rowHeight() const
{
    // A chip taller than the buttons sets the height of the whole row; rectOf() then centres the
    // buttons in it.
    return m_chip ? std::max(kButtonSize, m_chip->sizeHint().height()) : kButtonSize;
}

QRect ChatResponseActions::rectOf(Button which) const
{
    const QRect area = contentsRect();
    const int height = rowHeight();
    int start = 0;
    switch (which) {
    case Button::speak: start = 0; break;
    case Button::copy:
    case Button::like:
    case Button::dislike: {
        // Relies on copy, like and dislike being consecutive enum values. With speech, like has
        // index 1 + 1 = 2 and starts two button-and-gap steps in; without it, one step.
        const int index = int(which) - int(Button::copy) + (m_handlers.tts ? 1 : 0);
        start = index * (kButtonSize + kGap);
        break;
    }
    // Depends on the chip's width, so the value place() worked out is used.
    case Button::more: start = m_moreStart; break;
    }
    const QRect r(area.left() + start, area.top() + (height - kButtonSize) / 2, kButtonSize, kButtonSize);
    return mirroredIn(r, area, layoutDirection() == Qt::RightToLeft);
}

int ChatResponseActions::rowWidth() const
{
    // "More" is the last thing in the row, so its end is the row's width, whether it is painted or
    // a widget.
    return m_moreStart + kButtonSize;
}

int ChatResponseActions::disclaimerHeight(int width) const
{
    return m_disclaimer->hasHeightForWidth() ? m_disclaimer->heightForWidth(width) : m_disclaimer->sizeHint().height();
}

int ChatResponseActions::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The disclaimer may wrap, so it is asked for the width left inside the margins, as place()
    // gives it.
    return m.top() + rowHeight() + kDisclaimerGap + disclaimerHeight(width - m.left() - m.right()) + m.bottom();
}

// The hints take the disclaimer as one line: every reply holds one, and asking the text for its
// own hints lays it out at widths it never stands at. A layout asks the height for its real width.
QSize ChatResponseActions::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The line height is rounded up so that a fraction is not cut off: 15.2 reserves 16.
    return {rowWidth() + m.left() + m.right(),
        m.top() + rowHeight() + kDisclaimerGap + int(std::ceil(m_disclaimer->lineHeight())) + m.bottom()};
}

QSize ChatResponseActions::minimumSizeHint() const
{
    return sizeHint();
}

// Lays out the child widgets from the row's start and records where "more" begins. Runs again on a
// change of size, direction or margins, and when a menu or spinner is added.
void ChatResponseActions::place()
{
    const QRect area = contentsRect();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int height = rowHeight();
    // Skips the painted buttons that stand before the chip: speak, copy, like and dislike, or
    // three without speech. This must agree with the order in paintedButtons().
    int start = (m_handlers.tts ? 4 : 3) * (kButtonSize + kGap);
    if (m_chip) {
        const int width = m_chip->sizeHint().width();
        m_chip->setGeometry(mirroredIn(QRect(area.left() + start, area.top(), width, height), area, rtl));
        start += width + kGap;
    }
    m_moreStart = start;
    // The menu's trigger gets the row's full height, while a painted button is a square centred in
    // it.
    if (m_more)
        m_more->setGeometry(mirroredIn(QRect(area.left() + start, area.top(), kButtonSize, height), area, rtl));
    if (m_spinner) {
        // rectOf() has already mirrored this rectangle, so the spinner is centred in it without
        // mirroring again.
        const QRect speak = rectOf(Button::speak);
        m_spinner->setGeometry(speak.left() + (kButtonSize - kSpinnerSize) / 2,
            speak.top() + (kButtonSize - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
    }
    // Laid out only once the row has its width: before, it would be at a widget's first size.
    if (m_disclaimer && testAttribute(Qt::WA_Resized))
        m_disclaimer->setGeometry(area.left(), area.top() + height + kDisclaimerGap, area.width(), disclaimerHeight(area.width()));
}

std::optional<ChatResponseActions::ButtonLook> ChatResponseActions::button(Button which) const
{
    // The one case without a look. paintedButtons() leaves speak out under the same condition, so
    // callers that take a button from there can use the result unchecked.
    if (which == Button::speak && !m_handlers.tts)
        return std::nullopt;
    const S s = windowTexts(this);
    ButtonLook look;
    look.key = keyPrefix(which) + m_message.id;
    look.rect = rectOf(which);
    switch (which) {
    case Button::speak: {
        const ChatTtsState &reading = m_handlers.tts->state();
        // Speech that belongs to another reply leaves this button in its idle look.
        const bool active = reading.isActiveFor(m_message.id);
        const bool playing = active && reading.phase == ChatTtsPhase::playing;
        look.loading = active && reading.phase == ChatTtsPhase::loading;
        look.asset = playing ? QStringLiteral("assets/icons/vexo/tts-playing.svg") : QStringLiteral("assets/icons/vexo/speak.svg");
        // The label names what a press would do, so it offers to stop while playing; loading comes
        // first and describes the wait.
        look.label = look.loading ? s.chatTtsLoading() : playing ? s.chatStopReading() : s.chatReadAloud();
        look.active = playing;
        break;
    }
    case Button::copy:
        look.asset = m_copied ? QStringLiteral("assets/icons/vexo/check.svg") : QStringLiteral("assets/icons/vexo/copy.svg");
        look.label = m_copied ? s.msgCopied() : s.msgCopy();
        look.active = m_copied;
        break;
    case Button::like:
    case Button::dislike: {
        const bool like = which == Button::like;
        // Both thumbs share this branch. The given one gets the filled glyph and a label that
        // offers to take it back.
        const bool given = m_feedback == (like ? AssistantMessageFeedback::like : AssistantMessageFeedback::dislike);
        look.asset = QStringLiteral("assets/icons/vexo/") + (like ? QStringLiteral("thumb-up") : QStringLiteral("thumb-down"))
            + (given ? QStringLiteral("-filled.svg") : QStringLiteral(".svg"));
        look.label = like ? (given ? s.chatUnlike() : s.chatLike()) : (given ? s.chatUndislike() : s.chatDislike());
        look.active = given;
        break;
    }
    case Button::more:
        look.asset = QStringLiteral("assets/icons/vexo/ellipsis.svg");
        look.label = s.chatMore();
        // Once the menu exists, its own geometry counts, which spans the row's height.
        if (m_more)
            look.rect = m_more->geometry();
        break;
    }
    return look;
}

std::optional<ChatResponseActions::Button> ChatResponseActions::buttonAt(QPoint pos) const
{
    // The gaps between buttons belong to none of them, and a built "more" receives its own events
    // instead of being found here.
    for (const Button b : paintedButtons()) {
        if (rectOf(b).contains(pos))
            return b;
    }
    return std::nullopt;
}

std::optional<ChatResponseActions::Button> ChatResponseActions::focusedButton() const
{
    if (!hasFocus())
        return std::nullopt;
    const QList<Button> buttons = paintedButtons();
    // The index may be left over from a longer list: with speech, 4 means "more" until its menu is
    // built, after which four buttons remain and 4 is clamped to 3.
    return buttons.value(std::clamp(m_focusIndex, 0, int(buttons.size()) - 1));
}

QList<VexoPaintedControl> ChatResponseActions::paintedControls() const
{
    QList<VexoPaintedControl> controls;
    const std::optional<Button> focused = focusedButton();
    for (const Button b : paintedButtons()) {
        const ButtonLook look = *button(b);
        VexoPaintedControl control{.name = look.label, .rect = look.rect, .focused = focused == b};
        if (b == Button::more) {
            control.role = QAccessible::ButtonMenu;
            // Painted "more" stands here only until its menu is built, so it can be reported as
            // closed without asking.
            control.expanded = false;
        } else {
            control.selected = look.active;
        }
        controls.append(control);
    }
    return controls;
}

void ChatResponseActions::pressPaintedControl(int index)
{
    const QList<Button> buttons = paintedButtons();
    // Takes a position in the list paintedControls() gave. That list may have become shorter
    // since, so the range is checked.
    if (index >= 0 && index < buttons.size())
        activate(buttons[index], Opening::byKeyboard);
}

void ChatResponseActions::tellAssistiveTechnology(Button which, QAccessible::Event change)
{
    if (!QAccessible::isActive())
        return;
    const int index = int(paintedButtons().indexOf(which));
    // A button that is not painted, such as speak without a service, has no child index to report.
    if (index < 0)
        return;
    if (change == QAccessible::NameChanged) {
        // A name and a selected state change together.
        QAccessible::State selected;
        selected.selected = true;
        QAccessibleStateChangeEvent state(this, selected);
        state.setChild(index);
        QAccessible::updateAccessibility(&state);
    }
    QAccessibleEvent event(this, change);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

void ChatResponseActions::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const VexoColors &colors = vexo(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (const Button b : paintedButtons()) {
        const ButtonLook look = *button(b);
        // The spinner stands in for the glyph while loading.
        if (look.loading)
            continue;
        const QColor tint = (look.active ? colors.actionAccent : colors.textTertiary).toQColor();
        // A glyph is flipped only when the layout runs right to left and its asset is one that
        // mirrors.
        const QPixmap glyph = vexoGlyphPixmap(*this, look.asset, kGlyphSize, tint, VexoIcons::mirrorsInRtl(look.asset) && rtl);
        if (glyph.isNull())
            continue;
        // Centred by its logical size: on a screen with a ratio of 2, a pixmap 32 pixels wide
        // counts as 16.
        const QSizeF logical = glyph.deviceIndependentSize();
        p.drawPixmap(QPointF(look.rect.left() + (look.rect.width() - logical.width()) / 2,
                         look.rect.top() + (look.rect.height() - logical.height()) / 2),
            glyph);
    }
    // "More" shows the focus ring a menu's trigger has; the other buttons show none.
    if (focusedButton() == Button::more) {
        // The ring takes the full row height, the same rectangle place() gives the menu's trigger,
        // and is inset by half its stroke so that it is not clipped.
        p.setRenderHint(QPainter::Antialiasing);
        const double w = vexoStroke(this).focusRing();
        p.setPen(QPen(colors.borderFocus.toQColor(), w));
        const double r = vexoShape(this).controlDefault();
        const QRect area = contentsRect();
        const QRect ring = mirroredIn(QRect(area.left() + m_moreStart, area.top(), kButtonSize, rowHeight()), area, rtl);
        p.drawRoundedRect(QRectF(ring).adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }
}

bool ChatResponseActions::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const std::optional<Button> b = buttonAt(help->pos())) {
            const ButtonLook look = *button(*b);
            // The buttons are not widgets, so the tip is chosen by position. Passing the button's
            // rectangle makes Qt hide the tip once the pointer leaves it.
            QToolTip::showText(help->globalPos(), look.label, this, look.rect);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ChatResponseActions::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ChatResponseActions::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        // The menu was given its side when it was built, so it has to be told of the new direction
        // along with the row.
        if (m_more)
            m_more->setPlacement(vexoBelowAtEnd(layoutDirection()));
        place();
        update();
    } else if (event->type() == QEvent::ContentsRectChange) {
        place();
        update();
    }
}

void ChatResponseActions::setHovered(std::optional<Button> which)
{
    // Mouse moves arrive in quick succession, so cursor and repaint are touched only when the
    // button under the pointer changes.
    if (m_hovered == which)
        return;
    m_hovered = which;
    setCursor(which ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ChatResponseActions::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(buttonAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void ChatResponseActions::mousePressEvent(QMouseEvent *event)
{
    const std::optional<Button> b = buttonAt(event->position().toPoint());
    // Other buttons and presses in the gaps go to the base class, which leaves them for the
    // parent.
    if (event->button() != Qt::LeftButton || !b) {
        QWidget::mousePressEvent(event);
        return;
    }
    setHovered(b);
    m_pressed = b;
    event->accept();
    update();
}

void ChatResponseActions::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Emptied before the action runs, so no press is pending while a menu opens or a handler is
    // called. The action follows only if the release lands on the button that was pressed.
    const Button pressed = *std::exchange(m_pressed, std::nullopt);
    event->accept();
    update();
    if (buttonAt(event->position().toPoint()) == pressed)
        activate(pressed, Opening::byPointer);
}

void ChatResponseActions::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(std::nullopt);
    m_pressed.reset(); // dragging off cancels the tap
}

void ChatResponseActions::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Down acts on "more" alone, as it opens a menu; on the other buttons it goes on to the base
    // class.
    if (const std::optional<Button> b = focusedButton();
        b && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Down && b == Button::more))) {
        activate(*b, Opening::byKeyboard);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatResponseActions::setFocusedIndex(int index)
{
    const int clamped = std::clamp(index, 0, int(paintedButtons().size()) - 1);
    // An unchanged index neither repaints nor announces anything, which is why focusInEvent()
    // announces the focus itself.
    if (std::exchange(m_focusIndex, clamped) == clamped)
        return;
    update();
    if (const std::optional<Button> b = focusedButton())
        tellAssistiveTechnology(*b, QAccessible::Focus);
}

void ChatResponseActions::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Tab enters at the first button and Shift+Tab at the last. With any other reason the earlier
    // index is kept, and setFocusedIndex() clamps it to the present list.
    if (event->reason() == Qt::BacktabFocusReason)
        m_focusIndex = int(paintedButtons().size()) - 1;
    else if (event->reason() == Qt::TabFocusReason)
        m_focusIndex = 0;
    setFocusedIndex(m_focusIndex);
    update();
    if (const std::optional<Button> b = focusedButton())
        tellAssistiveTechnology(*b, QAccessible::Focus);
}

void ChatResponseActions::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool ChatResponseActions::focusNextPrevChild(bool next)
{
    // Tab walks the painted buttons before it leaves the row.
    if (hasFocus()) {
        // With four painted buttons, Tab from index 3 gives 4, which is out of range, so the base
        // class moves the focus on to the next widget. Shift+Tab from 0 leaves backwards the same
        // way.
        const int index = m_focusIndex + (next ? 1 : -1);
        if (index >= 0 && index < paintedButtons().size()) {
            setFocusedIndex(index);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// The manner of opening matters to the menu alone; the other actions run the same for pointer and
// keyboard.
void ChatResponseActions::activate(Button which, Opening how)
{
    switch (which) {
    case Button::speak: readAloud(); break;
    case Button::copy: copy(); break;
    case Button::like: tapLike(); break;
    case Button::dislike: tapDislike(); break;
    case Button::more: openMore(how); break;
    }
}

// Builds the menu on the first call and returns the same one afterwards. From then on "more" is a
// widget and no longer in paintedButtons(). The entries take the handlers as they are now, in the
// order menuLabels() lists them.
VexoPopover *ChatResponseActions::buildMoreMenu()
{
    if (m_more)
        return m_more;
    const S s = windowTexts(this);
    auto *trigger = new ChatIconButton(QStringLiteral("assets/icons/vexo/ellipsis.svg"), s.chatMore(), {}, nullptr);
    QList<VexoPopoverAction> entries;
    if (m_handlers.onRegenerate)
        entries.append({ .label = s.chatRegenerate(),
            .iconAsset = QStringLiteral("assets/icons/vexo/refresh.svg"),
            .onTap = m_handlers.onRegenerate });
    // Share stays listed but disabled without a handler, whereas regenerate is left out
    // altogether.
    entries.append({ .label = s.chatShare(),
        .iconAsset = QStringLiteral("assets/icons/vexo/share.svg"),
        .onTap = m_handlers.onShare,
        .enabled = bool(m_handlers.onShare) });
    entries.append({ .label = s.commonDelete(),
        .iconAsset = QStringLiteral("assets/icons/vexo/trash.svg"),
        .onTap = m_handlers.onDelete,
        .destructive = true });
    // Below the button's end: its right edge, its left one in a right-to-left window.
    m_more = new VexoPopover(
        trigger, { .actions = entries, .placement = vexoBelowAtEnd(layoutDirection()), .minWidth = 144 }, this);
    m_more->setObjectName(keyPrefix(Button::more) + m_message.id);
    // Placed before it is shown, so it does not appear at a default position. The explicit show is
    // needed because a child added to a visible parent starts hidden.
    place();
    m_more->show();
    return m_more;
}

void ChatResponseActions::openMore(Opening how)
{
    // Read before the menu is built: afterwards "more" is no longer painted, and focusedButton()
    // would clamp to dislike.
    const bool wasFocused = focusedButton() == Button::more;
    VexoPopover *more = buildMoreMenu();
    if (how == Opening::byKeyboard) {
        // Hands the focus from the painted button to the widget that replaces it, so the keyboard
        // carries on from the same spot.
        if (wasFocused)
            more->setFocus(Qt::TabFocusReason);
        more->accessiblePress();
        return;
    }
    // The click that built the menu opens it as a click on its trigger does.
    QWidget *trigger = more->trigger();
    const QPointF local = QRectF(trigger->rect()).center();
    const QPointF global = trigger->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(trigger, &press);
    // A release lists the buttons still held, so the left one is no longer among them.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(trigger, &release);
}

// Tells the menu's labels without building it, so its conditions and order have to match the
// entries in buildMoreMenu().
QList<QString> ChatResponseActions::menuLabels() const
{
    const S s = windowTexts(this);
    QList<QString> labels;
    if (m_handlers.onRegenerate)
        labels.append(s.chatRegenerate());
    labels.append(s.chatShare());
    labels.append(s.commonDelete());
    return labels;
}

void ChatResponseActions::setReply(const ChatMessage &message, AssistantMessageFeedback feedback)
{
    m_message = message;
    // m_input is what the owner last gave, m_feedback what is shown after taps. If the owner gave
    // none, the user taps like and the owner passes none again, the like stays; only a value that
    // differs from the last one given replaces it. The message itself is taken over each time.
    if (feedback != m_input) {
        m_input = feedback;
        m_feedback = feedback;
        restyle();
    }
}

void ChatResponseActions::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        showVexoToast(this, windowTexts(this).chatCopyFailed());
        return;
    }
    clipboard->setText(buildCopyableAssistantText(m_message.blocks, m_message.text));
    m_copied = true;
    // Starting a running timer restarts it, so a second copy keeps the check mark for the full
    // interval again.
    m_copiedReset->start();
    restyle();
}

void ChatResponseActions::readAloud()
{
    if (!m_handlers.tts)
        return;
    const QString text = buildCopyableAssistantText(m_message.blocks, m_message.text);
    // Tested on the speakable form, since a reply can have text to copy but nothing to say aloud.
    // The service is still given the copyable text, along with the id that button() later matches.
    if (ChatTtsService::speakableText(text).isEmpty()) {
        showVexoToast(this, windowTexts(this).chatNothingToRead());
        return;
    }
    (void)m_handlers.tts->playText(m_message.id, text);
}

void ChatResponseActions::tapFeedback(AssistantMessageFeedback value)
{
    // A second tap on the same thumb takes it back: like then like gives none, like then dislike
    // gives dislike. The new state is shown before the owner hears of it.
    m_feedback = m_feedback == value ? AssistantMessageFeedback::none : value;
    restyle();
    if (m_handlers.onFeedback)
        m_handlers.onFeedback(m_feedback);
}

// Brings the row in line with the current state: adds or drops the spinner, repaints, and tells
// assistive technology about the painted buttons, whether or not their names changed.
void ChatResponseActions::restyle()
{
    const std::optional<ButtonLook> speak = button(Button::speak);
    const bool loading = speak && speak->loading;
    if (loading && !m_spinner) {
        m_spinner = new VexoSpinner(this);
        m_spinner->setObjectName(QStringLiteral("chat-icon-button-spinner"));
        m_spinner->setSize(kSpinnerSize);
        m_spinner->setColor(vexo(this).actionAccent);
        // Moves the new spinner onto the speak button before it is shown; the other children keep
        // their places.
        place();
        m_spinner->show();
    } else if (!loading && m_spinner) {
        // The member is emptied as the spinner is deleted, so a later place() does not reach for a
        // dead widget.
        delete std::exchange(m_spinner, nullptr);
    }
    update();
    if (QAccessible::isActive()) {
        for (const Button b : paintedButtons())
            tellAssistiveTechnology(b, QAccessible::NameChanged);
    }
}

} // namespace vexo
