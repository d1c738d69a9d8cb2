#include "widgets/base/start_edge_plain_text_edit.h"

#include "utils/text_direction.h"
#include "widgets/base/start_edge.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace vexo {

StartEdgePlainTextEdit::StartEdgePlainTextEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    followLayoutDirection();
    // The typed text's first letter decides how it reads: the layout follows it as it is typed.
    connect(document(), &QTextDocument::contentsChanged, this, [this] { followLayoutDirection(); });
}

void StartEdgePlainTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Qt 6.4 reads the first format of what is pasted without asking whether there is one: an
    // empty clipboard (a desktop where nothing was copied yet, Ctrl+V or a middle click) crashed.
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void StartEdgePlainTextEdit::setHintText(const QString &hint)
{
    if (hint == m_hint)
        return;
    m_hint = hint;
    viewport()->update();
    hintChanged();
}

int StartEdgePlainTextEdit::shownLineHeight() const
{
    const int primary = fontMetrics().lineSpacing();
    QString sample = document()->isEmpty() ? m_hint : toPlainText();
    if (sample.isEmpty())
        return primary;
    // One unwrapped line holding every character: its height is that of the tallest font used.
    sample.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(sample, font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return primary;
    return std::max(primary, int(std::ceil(line.height())));
}

void StartEdgePlainTextEdit::followLayoutDirection()
{
    // Each paragraph reads in the direction of its own first strong letter (Latin left to right
    // in an Arabic window) and stands at the window's start edge. A field holding no such letter
    // (empty, digits) reads in the window's direction, so the caret waits at the start edge.
    const Qt::LayoutDirection reading =
        textReadingDirection(toPlainText()) ? Qt::LayoutDirectionAuto : layoutDirection();
    QTextOption option = document()->defaultTextOption();
    const Qt::Alignment alignment = startEdgeAlignment(layoutDirection());
    if (option.textDirection() == reading && option.alignment() == alignment)
        return;
    option.setTextDirection(reading);
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
    viewport()->update();
}

void StartEdgePlainTextEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        followLayoutDirection();
}

void StartEdgePlainTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
}

QRect StartEdgePlainTextEdit::hintArea() const
{
    const int margin = int(document()->documentMargin());
    return viewport()->rect().adjusted(margin, margin, -margin, -margin);
}

QRect StartEdgePlainTextEdit::hintRect() const
{
    if (m_hint.isEmpty())
        return {};
    return fontMetrics().boundingRect(hintArea(), int(startEdgeAlignment(layoutDirection()) | Qt::AlignTop | Qt::TextWordWrap), m_hint);
}

void StartEdgePlainTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // The hint gives way to the first typed character and to a composition under way.
    if (m_hint.isEmpty() || !document()->isEmpty() || m_composing)
        return;
    QPainter painter(viewport());
    painter.setLayoutDirection(layoutDirection());
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(hintArea(), int(startEdgeAlignment(layoutDirection()) | Qt::AlignTop | Qt::TextWordWrap), m_hint);
}

} // namespace vexo
