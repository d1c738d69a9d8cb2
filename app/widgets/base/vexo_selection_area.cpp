#include "widgets/base/vexo_selection_area.h"

#include "widgets/base/vexo_virtual_list.h"

#include <QChildEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>

#include <algorithm>
#include <utility>

namespace vexo {

namespace {

constexpr double kFar = 1e5; // beyond any text: above it its start, below it its end

[[nodiscard]] bool selectable(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->textInteractionFlags() & Qt::TextSelectableByMouse;
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->isReadOnly() && (edit->textInteractionFlags() & Qt::TextSelectableByMouse);
    return false;
}

// The widget a text's pointer events go to: a text box's viewport, a label itself.
[[nodiscard]] QWidget *pointerTarget(QWidget *text)
{
    if (auto *edit = qobject_cast<QTextEdit *>(text))
        return edit->viewport();
    return text;
}

// Straight to the label, past every filter and without moving the focus: the label's own text
// control selects from where it is pressed to where it is moved.
void sendToLabel(QLabel *label, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, label->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    static_cast<QObject *>(label)->event(&event);
}

// Selects a text from its start (fromStart) or its end up to a point in it.
void selectUpTo(QWidget *text, bool fromStart, QPointF at)
{
    if (auto *edit = qobject_cast<QTextEdit *>(text)) {
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(fromStart ? QTextCursor::Start : QTextCursor::End);
        cursor.setPosition(edit->cursorForPosition(edit->viewport()->mapFrom(edit, at.toPoint())).position(), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return;
    }
    auto *label = static_cast<QLabel *>(text);
    sendToLabel(label, QEvent::MouseButtonPress, QPointF(0, fromStart ? -kFar : kFar), Qt::LeftButton);
    sendToLabel(label, QEvent::MouseMove, at, Qt::LeftButton);
    sendToLabel(label, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void selectWhole(QWidget *text)
{
    if (auto *edit = qobject_cast<QTextEdit *>(text))
        edit->selectAll();
    else
        selectUpTo(text, true, QPointF(text->width(), kFar));
}

[[nodiscard]] bool hasSelected(const QWidget *text)
{
    if (const auto *edit = qobject_cast<const QTextEdit *>(text))
        return edit->textCursor().hasSelection();
    return static_cast<const QLabel *>(text)->hasSelectedText();
}

void clearSelected(QWidget *text)
{
    if (!hasSelected(text))
        return;
    if (auto *edit = qobject_cast<QTextEdit *>(text)) {
        QTextCursor cursor = edit->textCursor();
        cursor.clearSelection();
        edit->setTextCursor(cursor);
        return;
    }
    static_cast<QLabel *>(text)->setSelection(0, 0);
}

[[nodiscard]] QString plainSelection(const QWidget *text)
{
    const auto *edit = qobject_cast<const QTextEdit *>(text);
    QString selected = edit ? edit->textCursor().selectedText() : static_cast<const QLabel *>(text)->selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return selected;
}

} // namespace

VexoSelectionArea::VexoSelectionArea(QWidget *root, QString key)
    : QObject(root)
    , m_root(root)
    , m_key(std::move(key))
{
    setObjectName(QStringLiteral("selection-area-") + m_key);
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

QList<QWidget *> VexoSelectionArea::texts() const
{
    // Children in the order they were made, depth first: the order the tab lays them out in.
    QList<QWidget *> found;
    for (QWidget *widget : m_root->findChildren<QWidget *>()) {
        if (selectable(widget) && widget->isVisibleTo(m_root))
            found.append(widget);
    }
    return found;
}

QList<VexoVirtualList *> VexoSelectionArea::lists() const
{
    QList<VexoVirtualList *> found = m_root->findChildren<VexoVirtualList *>();
    if (auto *self = qobject_cast<VexoVirtualList *>(m_root))
        found.prepend(self);
    return found;
}

QString VexoSelectionArea::selectedText() const
{
    QStringList parts;
    for (VexoVirtualList *list : lists()) {
        if (list->hasTextSelection())
            parts.append(list->selectedText());
    }
    for (const QWidget *text : texts()) {
        if (hasSelected(text))
            parts.append(plainSelection(text));
    }
    return parts.join(QLatin1Char('\n'));
}

bool VexoSelectionArea::hasSelection() const
{
    for (const QWidget *text : texts()) {
        if (hasSelected(text))
            return true;
    }
    for (VexoVirtualList *list : lists()) {
        if (list->hasTextSelection())
            return true;
    }
    return false;
}

void VexoSelectionArea::selectAll()
{
    for (QWidget *text : texts())
        selectWhole(text);
}

void VexoSelectionArea::clearSelection()
{
    m_anchor = nullptr;
    for (QWidget *text : texts())
        clearSelected(text);
    for (VexoVirtualList *list : lists())
        list->clearTextSelection();
}

void VexoSelectionArea::copySelection() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void VexoSelectionArea::extendTo(const QPoint &global)
{
    const QList<QWidget *> all = texts();
    const qsizetype anchor = all.indexOf(m_anchor.data());
    if (anchor < 0)
        return;
    // The text under the pointer; between texts, the last one that begins above it.
    qsizetype target = -1;
    qsizetype above = anchor;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QPoint local = all.at(i)->mapFromGlobal(global);
        if (all.at(i)->rect().contains(local)) {
            target = i;
            break;
        }
        if (local.y() >= 0)
            above = i;
    }
    if (target < 0)
        target = above;
    const qsizetype first = std::min(anchor, target);
    const qsizetype last = std::max(anchor, target);
    for (qsizetype i = 0; i < all.size(); ++i) {
        QWidget *text = all.at(i);
        if (i == anchor)
            continue; // its own drag selects it
        if (i == target)
            selectUpTo(text, target > anchor, text->mapFromGlobal(QPointF(global)));
        else if (i > first && i < last)
            selectWhole(text);
        else
            clearSelected(text);
    }
}

bool VexoSelectionArea::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // What lies under the pointer, however far the press travels up the parents.
        QWidget *under = m_root->childAt(m_root->mapFromGlobal(mouse->globalPosition().toPoint()));
        QWidget *owner = nullptr;
        for (QWidget *w = under; w && w != m_root->parentWidget(); w = w->parentWidget()) {
            if (selectable(w) || qobject_cast<VexoVirtualList *>(w)) {
                owner = w;
                break;
            }
        }
        m_anchor = selectable(owner) ? owner : nullptr;
        for (QWidget *text : texts()) {
            if (text != owner)
                clearSelected(text);
        }
        for (VexoVirtualList *list : lists()) {
            if (list != owner)
                list->clearTextSelection();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_anchor && watched == pointerTarget(m_anchor) && (mouse->buttons() & Qt::LeftButton))
            extendTo(mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_anchor && watched == pointerTarget(m_anchor))
            m_anchor = nullptr;
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::SelectAll) && selectable(qobject_cast<QWidget *>(watched))) {
            selectAll();
            return true;
        }
        if (key->matches(QKeySequence::Copy) && selectable(qobject_cast<QWidget *>(watched)) && hasSelection()) {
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
