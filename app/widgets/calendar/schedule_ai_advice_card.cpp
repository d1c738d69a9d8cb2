/*
 * Builds the advice card of a schedule, choosing once, in the constructor, between three bodies:
 * an empty state, a title with highlight rows, or a plain Markdown suggestion. The options are
 * stored first, since isEmpty() and hasStructuredContent() read them to make that choice.
 * Highlights pass through splitScheduleAiHighlight(), which sets a leading number apart, and then,
 * like title and suggestion, into ScheduleMarkdownText, the label that turns Markdown into rich
 * text. Nothing is rebuilt later, so changed advice or a changed generating flag needs a new card.
 */
#include "widgets/calendar/schedule_ai_advice_card.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/pixel_rounding.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The empty state's texts: at most 240 px, and no wider than the inspector's column leaves inside
// this card and the state's own padding.
constexpr int kAiEmptyTextWidth = 196;
constexpr int kAiGenerateHeight = 28;

// A filled accent circle centred on the first line of the row's text.

class ScheduleAiHighlightDot : public QWidget
{
public:
    // The widget is as tall as the top gap plus the circle, so a layout can align it to the top
    // and the circle still lands mid-line. With a line height of 20 and a diameter of 8 the gap is
    // 6 and the widget 8 by 14. A circle taller than the line gets a gap of 0.
    ScheduleAiHighlightDot(double lineHeight, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("calendar-schedule-ai-highlight-dot"));
        m_diameter = vexoSpace(parent).stackRelated();
        m_top = std::max(0.0, (lineHeight - m_diameter) / 2);
        setFixedSize(rounded(m_diameter), rounded(m_top + m_diameter));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexo(this).actionAccent.toQColor());
        painter.drawEllipse(QRectF(0, m_top, m_diameter, m_diameter));
    }

private:
    double m_diameter = 8;
    double m_top = 0;
};

// A numbered highlight gets an inner row with number and rest; other text goes in whole, trimmed.
// The returned row belongs to parent, and the caller still has to add it to its layout.
QWidget *buildScheduleAiHighlightRow(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row); // owned by row
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(rounded(vexoSpace(parent).stackRelated()));
    QWidget *content = nullptr;
    const std::optional<ScheduleAiHighlightParts> parts = splitScheduleAiHighlight(text);
    if (parts) {
        content = new QWidget(row);
        auto *numbered = new QHBoxLayout(content); // owned by content
        numbered->setContentsMargins(0, 0, 0, 0);
        numbered->setSpacing(rounded(vexoSpace(parent).inlineTight()));
        auto *number = new VexoText(parts->number, {}, content);
        number->setObjectName(QStringLiteral("calendar-schedule-ai-highlight-number"));
        // The fixed width makes the texts of numbered rows start at the same x, whatever the
        // number's own width.
        number->setFixedWidth(18);
        numbered->addWidget(number, 0, Qt::AlignTop);
        numbered->addWidget(new ScheduleMarkdownText(parts->rest, false, content), 1);
    } else {
        content = new ScheduleMarkdownText(text.trimmed(), false, row);
    }
    // A throwaway label in the default style measures the line height, as content may be a plain
    // container without one. It is deleted before the dot is added, or it would stay behind as an
    // extra child of the row.
    auto *probe = new VexoText(QString(), {}, row);
    const double lineHeight = probe->lineHeight();
    delete probe;
    line->addWidget(new ScheduleAiHighlightDot(lineHeight, row), 0, Qt::AlignTop);
    line->addWidget(content, 1);
    return row;
}

} // namespace

// "1. Book a room" gives "1." and "Book a room", and "2.Send notes" splits too, as the space is
// optional. "1." alone or "Book a room" gives none, and the row then shows its text unsplit.
std::optional<ScheduleAiHighlightParts> splitScheduleAiHighlight(const QString &text)
{
    // Anchored to the whole text; the rest may run over several lines.
    static const QRegularExpression pattern(QStringLiteral("\\A(\\d+\\.)\\s*(.+)\\z"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString rest = match.captured(2).trimmed();
    if (rest.isEmpty())
        return std::nullopt;
    return ScheduleAiHighlightParts{match.captured(1), rest};
}

ScheduleMarkdownText::ScheduleMarkdownText(const QString &markdown, bool semibold, QWidget *parent)
    : VexoText(QString(), {.weight = semibold ? VexoTextWeight::semibold : VexoTextWeight::regular}, parent)
{
    QString hardBreaks = markdown;
    // Markdown joins lines parted by a single line feed into one paragraph; two spaces before the
    // feed force a break. Without this, two short lines would run together as one.
    hardBreaks.replace(QStringLiteral("\n"), QStringLiteral("  \n"));
    QTextDocument document;
    document.setMarkdown(hardBreaks, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                     QTextDocument::MarkdownNoHTML));
    setObjectName(QStringLiteral("calendar-schedule-markdown"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    // The label's own style sets the face and colour; the document brings only the structure.
    QString html = document.toHtml();
    html.remove(QRegularExpression(QStringLiteral("<style[^>]*>.*</style>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    // Drops the whole style attribute where it names a font family, with the size and weight set
    // beside it. A style without a font family, such as a bare font weight for bold, stays.
    html.remove(QRegularExpression(QStringLiteral(" style=\"[^\"]*font-family[^\"]*\"")));
    setText(html);
    setAccessibleName(markdown);
}

ScheduleAiAdviceCard::ScheduleAiAdviceCard(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("calendar-schedule-ai-advice"));
    // Texts and theme are read through parent when there is one and through the card itself
    // otherwise, since parent may be null.
    const S s = windowTexts(parent ? parent : this);
    auto *outer = new QVBoxLayout(this); // owned by this
    outer->setContentsMargins(0, 0, 0, 0);
    const int inset = rounded(vexoSpace(parent ? parent : this).insetControl());
    auto *surface = new VexoSurface({.padding = QMargins(inset, inset, inset, inset), .radius = 12}, this);
    auto *content = new QWidget(surface);
    auto *column = new QVBoxLayout(content); // owned by content
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VexoMonoLabel(s.calendarAiAdviceTitle(), VexoTextTone::accent, VexoTextWeight::medium,
                                        std::nullopt, content));
    column->addSpacing(8);
    if (isEmpty()) {
        QWidget *action = nullptr;
        // A running generation shows the pill even without a handler. With neither, action stays
        // null and the empty state gets no button.
        if (m_options.onGenerate || m_options.generating) {
            // A pill of the caption type, regular weight, with a narrow inset: the label in every
            // language fits the texts' width; one longer still ends in an ellipsis there.
            const int inset = rounded(vexoSpace(parent ? parent : this).stackRelated());
            // While generating, the click handler is left empty and the button is disabled below,
            // so a second request cannot start from here.
            auto *button = new VexoButton(
                m_options.generating ? s.calendarGenerateAiSuggestionLoading() : s.calendarGenerateAiSuggestion(),
                m_options.generating ? std::function<void()>() : m_options.onGenerate,
                {.variant = VexoButtonVariant::secondary,
                 .size = VexoControlSize::xs,
                 .radius = vexoShape(parent ? parent : this).statusPill(),
                 .textVariant = VexoTextVariant::caption,
                 .loading = m_options.generating,
                 .padding = QMargins(inset, 0, inset, 0),
                 .height = kAiGenerateHeight,
                 .labelWeight = VexoTextWeight::regular});
            button->setObjectName(QStringLiteral("calendar-schedule-ai-generate"));
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            button->setMaximumWidth(kAiEmptyTextWidth);
            button->setEnabled(!m_options.generating && bool(m_options.onGenerate));
            action = button;
        }
        auto *empty = new VexoEmptyState({.icon = QStringLiteral("assets/icons/vexo/nav-calendar.svg"),
                                          .title = s.calendarAiSuggestionEmptyTitle(),
                                          .description = s.calendarAiSuggestionEmptyMessage(),
                                          .layout = VexoEmptyStateLayout::list,
                                          .compact = true,
                                          .fillViewport = false,
                                          .maxTextWidth = kAiEmptyTextWidth},
                                         action, content);
        empty->setObjectName(QStringLiteral("calendar-schedule-ai-empty"));
        column->addWidget(empty);
    } else if (hasStructuredContent()) {
        const QString title = m_options.detail.title.trimmed();
        if (!title.isEmpty()) {
            column->addWidget(new ScheduleMarkdownText(title, true, content));
            // The gap belongs between title and rows, so a title standing alone gets none.
            if (!m_options.detail.highLightList.isEmpty())
                column->addSpacing(8);
        }
        bool first = true;
        for (const QString &highlight : m_options.detail.highLightList) {
            if (!first)
                column->addSpacing(8);
            first = false;
            column->addWidget(buildScheduleAiHighlightRow(highlight, content));
        }
    } else {
        column->addWidget(new ScheduleMarkdownText(m_options.suggestion.trimmed(), false, content));
    }
    surface->setChild(content);
    outer->addWidget(surface);
}

bool ScheduleAiAdviceCard::hasStructuredContent() const
{
    return !m_options.detail.title.trimmed().isEmpty() || !m_options.detail.highLightList.isEmpty();
}

// Whitespace counts as nothing, in line with the trimmed text the constructor shows. The
// generating flag plays no part, so a first generation still runs inside the empty state.
bool ScheduleAiAdviceCard::isEmpty() const
{
    return !hasStructuredContent() && m_options.suggestion.trimmed().isEmpty();
}

} // namespace vexo
