#include "widgets/base/vexo_selection_area.h"

#include "widgets/base/vexo_selectable_text.h"
#include "widgets/base/vexo_virtual_list.h"
#include "widgets/base/vexo_widget_row_list.h"
#include "widgets/base/window_texts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

constexpr double kFar = 1e5; // beyond any text: above it its start, below it its end
constexpr qsizetype kAfterRows = qsizetype(1) << 40;
constexpr qsizetype kAfterLaidOut = qsizetype(1) << 30;
// A drag held past a list's edge scrolls it a step a frame, a step growing with the distance.
constexpr int kEdgeScrollFrameMs = 16;
constexpr int kEdgeScrollMaxStep = 80;

// The list a part is read in that can scroll up or down, if any (a table scrolled sideways is passed).
[[nodiscard]] QAbstractScrollArea *scrollingListAround(QWidget *part, const QWidget *root)
{
    for (QWidget *w = part; w && w != root; w = w->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(w);
        if (area && area->verticalScrollBar()->maximum() > 0 && (area->viewport() == part || area->viewport()->isAncestorOf(part)))
            return area;
    }
    return nullptr;
}

// How far a frame scrolls a list for a pointer at global: the distance past its viewport's top
// (negative) or bottom, a third of it a frame; 0 inside.
[[nodiscard]] int edgeScrollStep(const QAbstractScrollArea &list, const QPoint &global)
{
    const int y = list.viewport()->mapFromGlobal(global).y();
    const int height = list.viewport()->height();
    const int past = y < 0 ? y : (y >= height ? y - height + 1 : 0);
    if (past == 0)
        return 0;
    const int step = std::min(kEdgeScrollMaxStep, 1 + std::abs(past) / 3);
    return past < 0 ? -step : step;
}

[[nodiscard]] bool selectable(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->isReadOnly() && (edit->textInteractionFlags() & Qt::TextSelectableByMouse);
    return false;
}

// A painted list whose rows hold selectable text: one part of the area's reading order, like a text.
[[nodiscard]] VexoVirtualList *selectingList(QObject *widget)
{
    auto *list = qobject_cast<VexoVirtualList *>(widget);
    return list && list->selectsText() ? list : nullptr;
}

// A text the user types in: it selects and copies its own text.
[[nodiscard]] bool isTextField(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    return false;
}

[[nodiscard]] bool isPart(QWidget *widget)
{
    return selectable(widget) || selectingList(widget) || selectableTextOf(widget);
}

// How many widgets a layout places before widget, depth first through its inner layouts; whether
// it places it at all.
bool placeInLayout(const QLayout *layout, const QWidget *widget, qsizetype &before)
{
    for (int i = 0, count = layout->count(); i < count; ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->widget())
            ++before;
        else if (item->layout() && placeInLayout(item->layout(), widget, before))
            return true;
    }
    return false;
}

// A child's place among its siblings: where its parent's layout places it (a long text builds
// its far blocks after the near ones, in any order), else after those, in the order made.
qsizetype siblingPlace(const QWidget *parent, const QWidget *child)
{
    qsizetype before = 0;
    if (const QLayout *layout = parent->layout(); layout && placeInLayout(layout, child, before))
        return before;
    return kAfterLaidOut + parent->children().indexOf(const_cast<QWidget *>(child));
}

// Where a part stands in reading order: the path from the root through its parents, each step
// the child's place among its siblings, except that a widget row of a list takes its row's
// place, since rows are built in whatever order they come on screen.
[[nodiscard]] QList<qsizetype> readingPlace(const QWidget *root, QWidget *part)
{
    QList<qsizetype> place;
    for (QWidget *w = part; w && w != root; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        auto *rows = qobject_cast<VexoWidgetRowList *>(parent->parentWidget());
        if (rows && rows->viewport() == parent) {
            // Other children of a list's viewport stand after its rows.
            const int row = rows->rowOfWidget(w);
            place.prepend(row >= 0 ? qsizetype(row) : kAfterRows + parent->children().indexOf(w));
        } else {
            place.prepend(siblingPlace(parent, w));
        }
    }
    return place;
}

// The widget a part's pointer events go to: a text box's or a list's viewport, a label itself.
[[nodiscard]] QWidget *pointerTarget(QWidget *part)
{
    if (auto *edit = qobject_cast<QTextEdit *>(part))
        return edit->viewport();
    if (VexoVirtualList *list = selectingList(part))
        return list->viewport();
    return part;
}

// Straight to the label, past every filter and without moving the focus: the label's own text
// control selects from where it is pressed to where it is moved.
void sendToLabel(QLabel *label, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, label->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    static_cast<QObject *>(label)->event(&event);
}

// Selects a part from its start (fromStart) or its end up to a global point in it or near it.
void selectUpTo(QWidget *part, bool fromStart, QPoint global)
{
    if (VexoVirtualList *list = selectingList(part)) {
        const QPoint at = list->viewport()->mapFromGlobal(global);
        const int lane = list->laneNear(at);
        const auto edge = list->textEdge(fromStart, lane);
        const auto to = list->nearestTextPoint(at, lane);
        if (edge && to)
            list->selectText(*edge, *to);
        return;
    }
    const QPointF at = part->mapFromGlobal(QPointF(global));
    if (VexoSelectableText *text = selectableTextOf(part)) {
        text->selectTextUpTo(fromStart, at);
        return;
    }
    if (auto *edit = qobject_cast<QTextEdit *>(part)) {
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(fromStart ? QTextCursor::Start : QTextCursor::End);
        cursor.setPosition(edit->cursorForPosition(edit->viewport()->mapFrom(edit, at.toPoint())).position(), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return;
    }
    auto *label = static_cast<QLabel *>(part);
    sendToLabel(label, QEvent::MouseButtonPress, QPointF(0, fromStart ? -kFar : kFar), Qt::LeftButton);
    sendToLabel(label, QEvent::MouseMove, at, Qt::LeftButton);
    sendToLabel(label, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void selectWhole(QWidget *part)
{
    if (VexoVirtualList *list = selectingList(part))
        list->selectWholeLane(list->hasTextSelection() ? list->textSelection()->anchor.lane : 0);
    else if (VexoSelectableText *text = selectableTextOf(part))
        text->selectWholeText();
    else if (auto *edit = qobject_cast<QTextEdit *>(part))
        edit->selectAll();
    else
        selectUpTo(part, true, part->mapToGlobal(QPoint(part->width(), int(kFar))));
}

// Some text selected: a press that has not moved yet selects nothing.
[[nodiscard]] bool hasSelected(QWidget *part)
{
    if (VexoVirtualList *list = selectingList(part))
        return list->hasSelectedText();
    if (VexoSelectableText *text = selectableTextOf(part))
        return text->hasSelectedText();
    if (const auto *edit = qobject_cast<const QTextEdit *>(part))
        return edit->textCursor().hasSelection();
    return static_cast<const QLabel *>(part)->hasSelectedText();
}

void clearSelected(QWidget *part)
{
    if (VexoVirtualList *list = selectingList(part)) {
        list->clearTextSelection(); // also a collapsed one, where a press fell
        return;
    }
    if (VexoSelectableText *text = selectableTextOf(part)) {
        text->clearSelectedText();
        return;
    }
    if (!hasSelected(part))
        return;
    if (auto *edit = qobject_cast<QTextEdit *>(part)) {
        QTextCursor cursor = edit->textCursor();
        cursor.clearSelection();
        edit->setTextCursor(cursor);
        return;
    }
    static_cast<QLabel *>(part)->setSelection(0, 0);
}

// What a part has selected; a list's rows give their text from its model, shown or not.
[[nodiscard]] QString plainSelection(QWidget *part)
{
    if (VexoVirtualList *list = selectingList(part))
        return list->selectedText();
    if (VexoSelectableText *text = selectableTextOf(part))
        return text->selectedText();
    const auto *edit = qobject_cast<const QTextEdit *>(part);
    QString selected = edit ? edit->textCursor().selectedText() : static_cast<const QLabel *>(part)->selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return selected;
}

} // namespace

bool holdsSelectedText(const QWidget *widget)
{
    if (!widget)
        return false;
    auto *self = const_cast<QWidget *>(widget);
    if (isPart(self) && hasSelected(self))
        return true;
    const QList<QWidget *> inside = self->findChildren<QWidget *>();
    return std::any_of(inside.cbegin(), inside.cend(), [](QWidget *w) { return isPart(w) && hasSelected(w); });
}

namespace {

void appendWholeTexts(QWidget *widget, const std::function<std::optional<QString>(QWidget *)> &ownText,
                      QStringList &lines)
{
    if (ownText) {
        if (std::optional<QString> own = ownText(widget)) {
            if (!own->isEmpty())
                lines.append(*own);
            return;
        }
    }
    if (isPart(widget)) {
        selectWhole(widget);
        if (hasSelected(widget))
            lines.append(plainSelection(widget));
        return;
    }
    QList<std::pair<qsizetype, QWidget *>> inside;
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && !w->isWindow() && !hiddenWithin(w))
            inside.append({siblingPlace(widget, w), w});
    }
    std::stable_sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[place, w] : inside)
        appendWholeTexts(w, ownText, lines);
}

} // namespace

bool hiddenWithin(const QWidget *widget)
{
    // A widget never shown is hidden until its parent shows: only a hide of its own counts then.
    const QWidget *parent = widget->parentWidget();
    return widget->isHidden() && (widget->testAttribute(Qt::WA_WState_ExplicitShowHide) || (parent && parent->isVisible()));
}

QString wholeTextOf(QWidget *widget, const std::function<std::optional<QString>(QWidget *)> &ownText)
{
    QStringList lines;
    appendWholeTexts(widget, ownText, lines);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The selectable texts within a widget, the widget first, in the order they were made.
QList<QWidget *> selectableTextsIn(QWidget *widget)
{
    QList<QWidget *> texts;
    if (selectable(widget) || selectableTextOf(widget))
        texts.append(widget);
    for (QWidget *child : widget->findChildren<QWidget *>()) {
        if (selectable(child) || selectableTextOf(child))
            texts.append(child);
    }
    return texts;
}

} // namespace

QVariantList keptSelectionOf(QWidget *widget)
{
    QVariantList states;
    bool any = false;
    for (QWidget *text : selectableTextsIn(widget)) {
        QVariant state;
        if (VexoSelectableText *painted = selectableTextOf(text))
            state = painted->selectionState();
        else if (auto *label = qobject_cast<QLabel *>(text); label && label->hasSelectedText())
            state = QPoint(label->selectionStart(), int(label->selectedText().size()));
        any = any || !state.isNull();
        states.append(state);
    }
    return any ? states : QVariantList();
}

void giveBackSelection(QWidget *widget, const QVariantList &kept)
{
    const QList<QWidget *> texts = selectableTextsIn(widget);
    for (qsizetype i = 0; i < std::min(texts.size(), kept.size()); ++i) {
        if (kept[i].isNull())
            continue;
        if (VexoSelectableText *painted = selectableTextOf(texts[i]))
            painted->restoreSelection(kept[i]);
        else if (auto *label = qobject_cast<QLabel *>(texts[i]); label && kept[i].typeId() == QMetaType::QPoint)
            label->setSelection(kept[i].toPoint().x(), kept[i].toPoint().y());
    }
}

VexoSelectionArea::VexoSelectionArea(QWidget *root, QString key)
    : QObject(root)
    , m_root(root)
    , m_key(std::move(key))
{
    setObjectName(QStringLiteral("selection-area-") + m_key);
    m_newParts = new QTimer(this);
    m_newParts->setSingleShot(true);
    m_newParts->setInterval(0);
    connect(m_newParts, &QTimer::timeout, this, &VexoSelectionArea::selectNewParts);
    m_edgeScroll = new QTimer(this);
    m_edgeScroll->setInterval(kEdgeScrollFrameMs);
    connect(m_edgeScroll, &QTimer::timeout, this, &VexoSelectionArea::scrollAtEdge);
    watch(root);
}

VexoSelectionArea *VexoSelectionArea::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *area = w->findChild<VexoSelectionArea *>(QString(), Qt::FindDirectChildrenOnly))
            return area;
    }
    return nullptr;
}

void VexoSelectionArea::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

QList<QWidget *> VexoSelectionArea::parts() const
{
    // Children in the order they were made, depth first: the order the tab lays them out in (a
    // list's rows before what stands after them inside it).
    QList<std::pair<QList<qsizetype>, QWidget *>> placed;
    for (QWidget *widget : m_root->findChildren<QWidget *>()) {
        if (isPart(widget) && widget->isVisibleTo(m_root))
            placed.append({readingPlace(m_root, widget), widget});
    }
    // A parent's place is a prefix of its children's: it stands before them.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> found;
    if (selectingList(m_root))
        found.append(m_root);
    for (const auto &[place, widget] : placed)
        found.append(widget);
    return found;
}

QString VexoSelectionArea::wholeText() const
{
    // Rows a list copies from what they show stand at their row's place; the texts built inside
    // such a row are left out, the row's text holds them.
    QList<std::pair<QList<qsizetype>, QString>> pieces;
    QList<std::pair<const QWidget *, int>> rowsNotShown;
    for (VexoWidgetRowList *list : m_root->findChildren<VexoWidgetRowList *>()) {
        if (!list->isVisibleTo(m_root))
            continue;
        const QList<qsizetype> base = readingPlace(m_root, list->viewport());
        for (auto &[row, text] : list->textsOfRowsNotShown()) {
            rowsNotShown.append({list->viewport(), row});
            if (!text.isEmpty())
                pieces.append({base + QList<qsizetype>{qsizetype(row)}, text});
        }
    }
    const auto inRowNotShown = [&rowsNotShown](const QWidget *part) {
        for (const QWidget *w = part; w && w->parentWidget(); w = w->parentWidget()) {
            auto *list = qobject_cast<VexoWidgetRowList *>(w->parentWidget()->parentWidget());
            if (list && list->viewport() == w->parentWidget()
                && rowsNotShown.contains(std::pair<const QWidget *, int>(w->parentWidget(), list->rowOfWidget(w))))
                return true;
        }
        return false;
    };
    for (QWidget *part : parts()) {
        if (!inRowNotShown(part) && hasSelected(part))
            pieces.append({readingPlace(m_root, part), plainSelection(part)});
    }
    std::stable_sort(pieces.begin(), pieces.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList texts;
    for (const auto &[place, text] : pieces)
        texts.append(text);
    return texts.join(QLatin1Char('\n'));
}

void VexoSelectionArea::selectNewParts()
{
    if (!m_everything)
        return;
    for (QWidget *part : parts()) {
        if (!hasSelected(part))
            selectWhole(part);
    }
}

void VexoSelectionArea::followDragAtEdge(const QPoint &global)
{
    m_dragAt = global;
    QAbstractScrollArea *list = m_anchor ? scrollingListAround(m_anchor, m_root) : nullptr;
    if (list && edgeScrollStep(*list, global) != 0) {
        if (!m_edgeScroll->isActive())
            m_edgeScroll->start();
    } else {
        m_edgeScroll->stop();
    }
}

void VexoSelectionArea::scrollAtEdge()
{
    QAbstractScrollArea *list = m_anchor && m_leftHeld ? scrollingListAround(m_anchor, m_root) : nullptr;
    const int step = list ? edgeScrollStep(*list, m_dragAt) : 0;
    QScrollBar *bar = list ? list->verticalScrollBar() : nullptr;
    if (step == 0 || (step < 0 ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum())) {
        m_edgeScroll->stop();
        return;
    }
    bar->setValue(bar->value() + step);
    // The pointer stands still: the drag goes on as if it had moved over what scrolled under it
    // (rows that came in were built in the turn after the last step).
    QWidget *target = pointerTarget(m_anchor);
    QMouseEvent move(QEvent::MouseMove, QPointF(target->mapFromGlobal(m_dragAt)), QPointF(m_dragAt), Qt::NoButton,
                     Qt::LeftButton, QApplication::keyboardModifiers());
    QApplication::sendEvent(target, &move);
}

QString VexoSelectionArea::selectedText() const
{
    if (m_everything)
        return wholeText();
    QStringList selected;
    for (QWidget *part : parts()) {
        if (hasSelected(part))
            selected.append(plainSelection(part));
    }
    return selected.join(QLatin1Char('\n'));
}

bool VexoSelectionArea::hasSelection() const
{
    if (m_everything)
        return true;
    const QList<QWidget *> all = parts();
    return std::any_of(all.cbegin(), all.cend(), [](QWidget *part) { return hasSelected(part); });
}

void VexoSelectionArea::selectAll()
{
    m_everything = true;
    for (QWidget *part : parts())
        selectWhole(part);
}

void VexoSelectionArea::clearSelection()
{
    m_anchor = nullptr;
    m_edgeScroll->stop();
    m_everything = false;
    for (QWidget *part : parts())
        clearSelected(part);
}

void VexoSelectionArea::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void VexoSelectionArea::leaveKeysTo(QWidget *widget)
{
    if (widget && !m_keysLeftTo.contains(widget))
        m_keysLeftTo.append(widget);
}

bool VexoSelectionArea::keysLeftTo(const QWidget *widget) const
{
    return std::any_of(m_keysLeftTo.cbegin(), m_keysLeftTo.cend(), [widget](const QPointer<QWidget> &own) {
        return own && (own == widget || own->isAncestorOf(widget));
    });
}

bool VexoSelectionArea::takesKeysOf(const QWidget *widget) const
{
    // A popup or menu over the area is a window of its own: its keys are its own.
    if (!widget || widget->window() != m_root->window() || (widget != m_root && !m_root->isAncestorOf(widget)))
        return false;
    for (const QWidget *w = widget; w && w != m_root; w = w->parentWidget()) {
        if (isTextField(w))
            return false;
    }
    return !keysLeftTo(widget);
}

void VexoSelectionArea::focusOnPress(QWidget *pressed)
{
    if (!pressed || keysLeftTo(pressed))
        return;
    for (QWidget *w = pressed; w; w = w->parentWidget()) {
        if (w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus))
            return; // it takes the focus itself
        if (w == m_root)
            break;
    }
    const QWidget *focus = QApplication::focusWidget();
    if (focus != m_root && !(focus && m_root->isAncestorOf(focus) && takesKeysOf(focus)))
        m_root->setFocus(Qt::MouseFocusReason);
}

QWidget *VexoSelectionArea::partReceiving(QObject *watched) const
{
    for (QWidget *part : parts()) {
        if (watched == part || watched == pointerTarget(part))
            return part;
    }
    return nullptr;
}

void VexoSelectionArea::showMenu(const QPoint &global)
{
    // Not run in a loop of its own: the tab may be rebuilt while the menu shows.
    auto *menu = new QMenu(m_root);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = addWindowTextAction(menu, [](const S &s) { return s.msgCopy(); });
    copy->setEnabled(hasSelection());
    connect(copy, &QAction::triggered, this, &VexoSelectionArea::copySelection);
    connect(addWindowTextAction(menu, [](const S &s) { return s.meetingSelectAll(); }), &QAction::triggered, this,
            &VexoSelectionArea::selectAll);
    menu->popup(global);
}

bool VexoSelectionArea::extendTo(const QPoint &global)
{
    const QList<QWidget *> all = parts();
    const qsizetype anchor = all.indexOf(m_anchor.data());
    if (anchor < 0)
        return false;
    VexoVirtualList *anchorList = selectingList(m_anchor);
    if (anchorList && !anchorList->hasTextSelection())
        return false; // the press in the list missed its text
    // The part under the pointer (the innermost: a text inside a list stands after the list);
    // between parts, the last one that begins above it.
    qsizetype target = -1;
    qsizetype above = anchor;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QPoint local = all.at(i)->mapFromGlobal(global);
        if (all.at(i)->rect().contains(local))
            target = i;
        else if (local.y() >= 0)
            above = i;
    }
    if (target < 0)
        target = above;
    const qsizetype first = std::min(anchor, target);
    const qsizetype last = std::max(anchor, target);
    for (qsizetype i = 0; i < all.size(); ++i) {
        QWidget *part = all.at(i);
        if (i == anchor) {
            // A text's own drag selects it, as does a list's while the pointer stays in it; past
            // it, the list's selection runs to its edge on that side, however far it scrolls.
            if (anchorList && target != anchor) {
                if (const auto edge = anchorList->textEdge(target < anchor, anchorList->textSelection()->anchor.lane))
                    anchorList->moveDragEnd(*edge);
            }
            continue;
        }
        if (i == target)
            selectUpTo(part, target > anchor, global);
        else if (i > first && i < last)
            selectWhole(part);
        else
            clearSelected(part);
    }
    return target != anchor;
}

bool VexoSelectionArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType()) {
            watch(static_cast<QWidget *>(child));
            if (m_everything)
                m_newParts->start();
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_leftHeld = true;
        // What lies under the pointer, however far the press travels up the parents.
        QWidget *under = m_root->childAt(m_root->mapFromGlobal(mouse->globalPosition().toPoint()));
        QWidget *owner = nullptr;
        for (QWidget *w = under; w && w != m_root->parentWidget(); w = w->parentWidget()) {
            if (selectable(w) || qobject_cast<VexoVirtualList *>(w) || dynamic_cast<VexoSelectableText *>(w)) {
                owner = w;
                break;
            }
        }
        m_anchor = owner && isPart(owner) ? owner : nullptr;
        m_everything = false;
        if (auto *pressed = qobject_cast<QWidget *>(watched); pressed && pressed->window() == m_root->window())
            focusOnPress(under ? under : m_root);
        for (QWidget *part : parts()) {
            if (part != owner)
                clearSelected(part);
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_anchor && watched == pointerTarget(m_anchor) && (mouse->buttons() & Qt::LeftButton)) {
            followDragAtEdge(mouse->globalPosition().toPoint());
            // Past a list the drag began in, the list keeps the end the area gave it.
            if (extendTo(mouse->globalPosition().toPoint()) && selectingList(m_anchor))
                return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            m_leftHeld = false;
            m_edgeScroll->stop();
        }
        if (!m_anchor || watched != pointerTarget(m_anchor))
            break;
        VexoVirtualList *list = selectingList(m_anchor);
        const bool outside = list && extendTo(mouse->globalPosition().toPoint());
        m_anchor = nullptr;
        if (outside) {
            list->endDrag();
            return true;
        }
        break;
    }
    case QEvent::FocusOut: {
        // A label lets its selection go when the focus leaves it; the focus moving on within the
        // area (a right press on a list, a menu's own text) keeps the area's selection whole.
        auto *label = qobject_cast<QLabel *>(watched);
        const QWidget *next = QApplication::focusWidget();
        if (!label || !selectable(label) || !label->hasSelectedText() || !next || !m_root->isAncestorOf(next))
            break;
        const int start = label->selectionStart();
        const int length = int(label->selectedText().size());
        static_cast<QObject *>(label)->event(event);
        label->setSelection(start, length);
        return true;
    }
    case QEvent::ContextMenu: {
        // One menu over every text of the area, so its copy takes all that is selected.
        if (!partReceiving(watched))
            break;
        if (m_showsMenu)
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
        return true;
    }
    case QEvent::KeyPress: {
        // A press goes from the focus up its parents: where it passes on from the focus, the focus
        // decides (a composer's button does not hand the area its keys); one sent to a widget
        // straight, that widget.
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *receiver = qobject_cast<QWidget *>(watched);
        QWidget *focus = QApplication::focusWidget();
        if (!receiver || !takesKeysOf(focus && receiver->isAncestorOf(focus) ? focus : receiver))
            break;
        if (key->matches(QKeySequence::SelectAll)) {
            selectAll();
            return true;
        }
        if (key->matches(QKeySequence::Copy) && hasSelection()) {
            copySelection();
            return true;
        }
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vexo
