#include "widgets/chat/composer_text_edit.h"

#include "theme/vexo_theme_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextBlock>

#include <cmath>

namespace vexo {

namespace {

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

ComposerTextEdit::ComposerTextEdit(QWidget *parent) : StartEdgePlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chat-input-field"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    restyle();
    VexoThemeScope::follow(this, [this] { restyle(); });
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerTextEdit::updateHeight);
    // The first character of another script can bring a taller fallback font without a new line.
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerTextEdit::updateHeight);
    updateHeight();
}

void ComposerTextEdit::restyle()
{
    // No border, no fill: the field lies on the composer's surface, its text inset as a field's.
    const VexoSpaceMetrics space = vexoSpace(this);
    setStyleSheet(QStringLiteral("QPlainTextEdit { border: none; background: transparent; padding: %1px %2px; }")
                      .arg(std::lround(space.stackRelated()))
                      .arg(std::lround(space.insetCard())));
    // Setting a style sheet puts back the palette the field had before its first one, so the
    // colours follow it here rather than in whoever set them last.
    const VexoColors &c = vexo(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, c.textPrimary.toQColor());
    colours.setColor(QPalette::PlaceholderText, c.textDisabled.toQColor());
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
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
    if (isComposing() || !isEnter(event)) {
        StartEdgePlainTextEdit::keyPressEvent(event);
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
    if (!isComposing() && isEnter(event)) {
        event->accept();
        return;
    }
    StartEdgePlainTextEdit::keyReleaseEvent(event);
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
    const int height = shownLineHeight() * visibleLines() + m.top() + m.bottom() + 4;
    return {StartEdgePlainTextEdit::sizeHint().width(), height};
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return {40, sizeHint().height()};
}

void ComposerTextEdit::changeEvent(QEvent *event)
{
    StartEdgePlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateHeight();
}

void ComposerTextEdit::hintChanged()
{
    updateHeight();
}

void ComposerTextEdit::updateHeight()
{
    const int lines = int(document()->documentLayout()->documentSize().height());
    // Beyond ten lines the field scrolls.
    setVerticalScrollBarPolicy(lines > maxVisibleLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setFixedHeight(sizeHint().height());
}

} // namespace vexo
