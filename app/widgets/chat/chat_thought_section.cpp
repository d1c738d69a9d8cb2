/*
 * Shows a reply's thought text in an outlined section under a one-line header. The isThinking
 * given at construction picks between two forms: while thinking, a spinner and an open text with
 * no tap; once done, a chevron, a closed text and a tap that toggles it. The tap goes through
 * setExpanded, which keeps m_expanded and the text area's visibility in step, and then emits
 * toggled with the new state.
 */
#include "widgets/chat/chat_thought_section.h"

#include "generated/l10n.h"
#include "services/chat/chat_bubble_format.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

ChatThoughtSection::ChatThoughtSection(
    const QString &text, bool isThinking, std::optional<qint64> startMs, std::optional<qint64> endMs, QWidget *parent)
    : VexoPressable(parent)
    , m_expanded(isThinking)
{
    setObjectName(QStringLiteral("chat-thought-section"));
    const S s = windowTexts(this);
    setSemanticLabel(s.chatThoughtProcess());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    if (isThinking) {
        auto *spinner = new VexoSpinner(this);
        spinner->setSize(14);
        header->addWidget(spinner);
    }
    m_header = new VexoText(headerTextOf(s, isThinking, startMs, endMs), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary, .ellipsis = true }, this);
    // The header and the thought are text of the page; a click on either still toggles.
    m_header->setSelectsText(true);
    header->addWidget(m_header, 1);
    if (!isThinking) {
        auto *chevron = new VexoIcon(QStringLiteral("assets/icons/vexo/chevron-down.svg"), this);
        chevron->setSize(10);
        header->addWidget(chevron);
    }
    column->addLayout(header);
    m_textArea = new QScrollArea(this);
    m_textArea->setFrameShape(QFrame::NoFrame);
    m_textArea->setWidgetResizable(true);
    // Caps the text at 95 px; a longer thought scrolls inside the section instead of stretching
    // it.
    m_textArea->setMaximumHeight(95);
    auto *body
        = new VexoText(text, { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, m_textArea);
    body->setWordWrap(true);
    // Markup in the thought shows as typed characters rather than being rendered.
    body->setTextFormat(Qt::PlainText);
    body->setSelectsText(true);
    m_textArea->setWidget(body);
    column->addWidget(m_textArea);
    m_textArea->setVisible(m_expanded);
    if (!isThinking) {
        setCursor(Qt::PointingHandCursor);
        setOnTap([this] {
            setExpanded(!m_expanded);
            emit toggled(m_expanded);
        });
    }
}

QString ChatThoughtSection::headerTextOf(
    const S &s, bool isThinking, std::optional<qint64> startMs, std::optional<qint64> endMs)
{
    QString label = isThinking ? s.chatThinking() : s.chatThinkingDone();
    // The duration needs an end time; a missing start is passed on to formatThoughtDurationMs.
    // While thinking, endMs is ignored even if it is set.
    if (!isThinking && endMs)
        label += QStringLiteral(" · ") + formatThoughtDurationMs(startMs, *endMs);
    return label;
}

QString ChatThoughtSection::headerText() const
{
    return m_header->text();
}

// Does not emit toggled; the tap handler does so itself after this call, so changing the state
// from code stays silent.
void ChatThoughtSection::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_textArea->setVisible(expanded);
}

void ChatThoughtSection::paintEvent(QPaintEvent *event)
{
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
    const double radius = vexoShape(this).containerCompact();
    // Inset by half the pen width so the whole outline falls inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

} // namespace vexo
