#include "widgets/chat/composer_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextOption>

namespace vexo {

namespace {

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

ComposerTextEdit::ComposerTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chat-input-field"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    // No border, no fill: the field lies on the composer's surface.
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerTextEdit::updateHeight);
    followLayoutDirection();
    updateHeight();
}

void ComposerTextEdit::setHintText(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    viewport()->update();
}

Qt::Alignment ComposerTextEdit::hintAlignment() const
{
    return Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

void ComposerTextEdit::followLayoutDirection()
{
    // The plain-text layout takes the alignment as it is, without mirroring it.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(layoutDirection());
    option.setAlignment(hintAlignment());
    document()->setDefaultTextOption(option);
    viewport()->update();
}

void ComposerTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        followLayoutDirection();
}

QRect ComposerTextEdit::hintArea() const
{
    const int margin = int(document()->documentMargin());
    return viewport()->rect().adjusted(margin, margin, -margin, -margin);
}

QRect ComposerTextEdit::hintRect() const
{
    if (m_hint.isEmpty())
        return {};
    return fontMetrics().boundingRect(hintArea(), int(hintAlignment() | Qt::AlignTop | Qt::TextWordWrap), m_hint);
}

void ComposerTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // The hint gives way to the first typed character and to a composition under way.
    if (m_hint.isEmpty() || !document()->isEmpty() || m_composing)
        return;
    QPainter painter(viewport());
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(hintArea(), int(hintAlignment() | Qt::AlignTop | Qt::TextWordWrap), m_hint);
}

void ComposerTextEdit::insertNewlineAtSelection()
{
    QTextCursor cursor = textCursor();
    cursor.insertText(QStringLiteral("\n")); // replaces a selection; the caret lands after it
    setTextCursor(cursor);
    ensureCursorVisible();
}

void ComposerTextEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_composing || !isEnter(event)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    // Holding Enter sends once; the repeats go nowhere.
    if (event->isAutoRepeat())
        return;
    if (event->modifiers() & Qt::ShiftModifier)
        insertNewlineAtSelection();
    else
        emit sendRequested();
}

void ComposerTextEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (!m_composing && isEnter(event)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyReleaseEvent(event);
}

void ComposerTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

int ComposerTextEdit::visibleLines() const
{
    // The plain-text layout measures its height in lines.
    const int lines = int(document()->documentLayout()->documentSize().height());
    return qBound(1, lines, maxVisibleLines);
}

QSize ComposerTextEdit::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int height = fontMetrics().lineSpacing() * visibleLines() + m.top() + m.bottom() + 4;
    return {QPlainTextEdit::sizeHint().width(), height};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void ComposerTextEdit::updateHeight()
{
    const int lines = int(document()->documentLayout()->documentSize().height());
    // Beyond ten lines the field scrolls.
    setVerticalScrollBarPolicy(lines > maxVisibleLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(sizeHint().height());
}

} // namespace vexo
