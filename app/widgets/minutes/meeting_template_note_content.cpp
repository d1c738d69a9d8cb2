/*
 * Builds the widget tree for one template note once, in the constructor, choosing the body by the
 * note's status. Every body but the failure panel is a scrolling page holding one painted card,
 * which the branch then fills. A finished note goes through buildReady, which trims the markdown,
 * fills its gaps and splits it into a lead and a rest. Nothing here updates later, so a changed
 * note or flag needs a new widget.
 */
#include "widgets/minutes/meeting_template_note_content.h"

#include "services/minutes/meeting_template_note_markdown.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"
#include "widgets/meeting_detail/meeting_detail_tab_views.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

// The card a note's state sits on: surface, border, card corners.
class TemplateNoteCard : public QWidget
{
public:
    explicit TemplateNoteCard(QWidget *parent)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this); // owned by this
        const int inset = static_cast<int>(vexoSpace(parent).insetCard());
        column->setContentsMargins(inset, inset, inset, inset);
        column->setSpacing(0);
    }

    // The cast holds because the constructor installs a QVBoxLayout; the card's layout must not be
    // swapped for another kind.
    [[nodiscard]] QVBoxLayout *column() const { return static_cast<QVBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(vexo(this).borderDefault.toQColor(), 1));
        painter.setBrush(vexo(this).backgroundSurface.toQColor());
        // The half-pixel inset centres the one-pixel border on whole pixels: on a card 100 wide
        // the path runs from 0.5 to 99.5, so the stroke covers 0 to 1 and 99 to 100 and is not cut
        // off at the edge.
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// A scrolling page with one card; returns the card to fill.
TemplateNoteCard *templateNoteScrollPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page); // owned by page
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the viewport's width, which lets the wrapped texts in the card reflow
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    auto *holder = new QWidget(scroll);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto *card = new TemplateNoteCard(holder);
    column->addWidget(card);
    // Takes up the spare height, so a short card stays at the top at its own height instead of
    // stretching down the page.
    column->addStretch(1);
    scroll->setWidget(holder);
    makeScrollAreaSeeThrough(scroll);
    outer->addWidget(scroll);
    return card;
}

QString templateNoteKey(const MeetingTemplateNote &note, const char *suffix)
{
    // For a note with id n7 and the suffix ready this gives meeting-template-note-n7-ready, so the
    // object name tells both the note and the state shown.
    return QStringLiteral("meeting-template-note-%1-%2").arg(note.noteId).arg(QLatin1String(suffix));
}

} // namespace

MeetingTemplateNoteContent::MeetingTemplateNoteContent(MeetingTemplateNoteContentInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    const S texts = windowTexts(this);
    const MeetingTemplateNote &note = m_inputs.note;
    auto *layout = new QVBoxLayout(this); // owned by this
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *content = nullptr;
    if (note.status == MeetingTemplateNoteStatus::failed || note.status == MeetingTemplateNoteStatus::cancelled) {
        std::function<void()> onRetry;
        // During a retry the handler stays empty, so the panel has nothing to run and cannot
        // submit the same retry twice.
        if (!m_inputs.retrying)
            onRetry = m_inputs.onRetry;
        content = new MeetingArtifactFailure(std::move(onRetry), texts.meetingRetry(), this);
        content->setObjectName(templateNoteKey(note, "failed"));
    } else if (isInFlight(note.status)) {
        content = new QWidget(this);
        content->setObjectName(templateNoteKey(note, "processing"));
        TemplateNoteCard *card = templateNoteScrollPage(content);
        card->column()->addWidget(new VexoText(texts.meetingTemplateGenerating(), { VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::medium }, card));
        card->column()->addSpacing(static_cast<int>(vexoSpace(this).inlineTight()));
        auto *hint = new VexoText(texts.meetingTemplateGeneratingHint(), { VexoTextVariant::body, VexoTextTone::secondary }, card);
        hint->setWordWrap(true);
        card->column()->addWidget(hint);
    } else if (note.status == MeetingTemplateNoteStatus::noMatch) {
        content = new QWidget(this);
        content->setObjectName(templateNoteKey(note, "no-match"));
        TemplateNoteCard *card = templateNoteScrollPage(content);
        // A message of spaces alone trims to empty and gives way to the fallback text.
        const QString message = note.errorMessage.trimmed();
        auto *text = new VexoText(message.isEmpty() ? texts.meetingTemplateNoMatchFallback() : message, { VexoTextVariant::body, VexoTextTone::secondary }, card);
        text->setWordWrap(true);
        card->column()->addWidget(text);
    } else {
        // Takes every status not named above, not just succeeded, which is why buildReady checks
        // for succeeded again before it offers editing.
        content = buildReady(this);
    }
    layout->addWidget(content);
}

QWidget *MeetingTemplateNoteContent::buildReady(QWidget *parent)
{
    const S texts = windowTexts(parent);
    const MeetingTemplateNote &note = m_inputs.note;
    auto *page = new QWidget(parent);
    page->setObjectName(templateNoteKey(note, "ready"));
    TemplateNoteCard *card = templateNoteScrollPage(page);
    const QString body = note.markdownContent.trimmed();
    // Blankness is judged on the note's own text, before placeholders go in. A blank note skips
    // filling and splitting and shows a single placeholder; its split stays empty and is not read
    // below.
    const bool blank = isMeetingTemplateNoteMarkdownBlank(body);
    MeetingTemplateNoteLeadSplit split;
    if (!blank)
        split = splitMeetingTemplateNoteLeadLine(fillMeetingTemplateNoteMarkdownBlanks(body, texts.commonEmpty()));
    // The row has no parent until addLayout hands it to the card's column, so the widgets put in
    // it name the card as their parent themselves.
    auto *top = new QHBoxLayout;
    top->setSpacing(static_cast<int>(vexoSpace(parent).insetControl()));
    if (blank)
        top->addWidget(new VexoText(texts.commonEmpty(), { VexoTextVariant::body, VexoTextTone::tertiary }, card), 1);
    else
        top->addWidget(new MeetingMinutesMarkdownView(split.lead, card), 1);
    // Editing needs the page's permission, a succeeded note and a handler; if one is missing, the
    // lead has the row to itself.
    if (m_inputs.canEdit && note.status == MeetingTemplateNoteStatus::succeeded && m_inputs.onEdit) {
        auto *edit = new VexoButton(texts.meetingMinutesEdit(), m_inputs.onEdit, { VexoButtonVariant::ghost, VexoControlSize::xs }, card);
        edit->setObjectName(QStringLiteral("meeting-template-note-edit-%1").arg(note.noteId));
        top->addWidget(edit, 0, Qt::AlignTop);
    }
    card->column()->addLayout(top);
    if (!blank && split.hasRest()) {
        card->column()->addSpacing(static_cast<int>(vexoSpace(parent).stackRelated()));
        auto *rest = new MeetingMinutesMarkdownView(split.rest, card);
        rest->setObjectName(QStringLiteral("meeting-template-note-rest"));
        card->column()->addWidget(rest);
    }
    return page;
}

} // namespace vexo
