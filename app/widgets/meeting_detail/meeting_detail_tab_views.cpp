#include "widgets/meeting_detail/meeting_detail_tab_views.h"

#include "services/meeting/meeting_detail_rules.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_status.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/meeting_detail/meeting_feedback_prompt.h"
#include "widgets/meeting_detail/meeting_detail_realtime_tab.h"
#include "widgets/meeting_detail/meeting_template_note_block_list.h"

#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace vexo {

namespace {

// A padded scrolling column: the artifact list every generated tab lays out in.
struct ArtifactColumn
{
    QScrollArea *area = nullptr;
    QVBoxLayout *layout = nullptr;
};

ArtifactColumn artifactColumn(const QString &key, QWidget *parent)
{
    ArtifactColumn column;
    column.area = new QScrollArea(parent);
    column.area->setObjectName(key);
    column.area->setWidgetResizable(true);
    column.area->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(column.area);
    column.layout = new QVBoxLayout(content);
    column.layout->setContentsMargins(24, 16, 24, 32);
    column.layout->setSpacing(16);
    column.area->setWidget(content);
    makeScrollAreaSeeThrough(column.area);
    return column;
}

void finish(ArtifactColumn &column, QWidget *feedback)
{
    if (feedback)
        column.layout->addWidget(feedback);
    column.layout->addStretch(1);
}

VexoText *paragraph(const QString &text, VexoTextTone tone, QWidget *parent, VexoTextWeight weight = VexoTextWeight::regular)
{
    auto *label = new VexoText(text, { .variant = VexoTextVariant::body, .tone = tone, .weight = weight }, parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A titled section: the title, a small gap, then the body widgets.
QVBoxLayout *section(QVBoxLayout *into, const QString &title, QWidget *parent)
{
    into->addWidget(paragraph(title, VexoTextTone::primary, parent, VexoTextWeight::semibold));
    auto *body = new QVBoxLayout;
    body->setSpacing(8);
    into->addLayout(body);
    return body;
}

QWidget *card(const QString &objectName, QWidget *parent, QVBoxLayout **inner)
{
    auto *surface = new VexoSurface({ .variant = VexoSurfaceVariant::card, .padding = QMargins(0, 0, 0, 0) }, parent);
    surface->setObjectName(objectName);
    auto *content = new QWidget(surface);
    *inner = new QVBoxLayout(content);
    (*inner)->setContentsMargins(16, 12, 16, 12);
    (*inner)->setSpacing(6);
    surface->setChild(content);
    return surface;
}

QString firstCharacter(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

} // namespace

QString meetingIdentityTitle(const S &s, const std::optional<MeetingIdentityJudgment> &judgment)
{
    const QString role = judgment ? judgment->role.trimmed() : QString();
    const QString company = judgment ? judgment->company.trimmed() : QString();
    if (role.isEmpty() && company.isEmpty())
        return s.meetingIdentityUnrecognizedTitle();
    if (company.isEmpty())
        return s.meetingIdentityJudgedTitle(role);
    if (role.isEmpty())
        return s.meetingIdentityJudgedTitle(company);
    return s.meetingIdentityJudgedTitleWithCompany(company, role);
}

QString meetingIdentityBody(const S &s, const std::optional<MeetingIdentityJudgment> &judgment)
{
    const QString stance = judgment ? judgment->stance.trimmed() : QString();
    return stance.isEmpty() ? s.meetingIdentityUnrecognizedBody() : stance;
}

QWidget *createMeetingDetailInsightTab(const MeetingInsight &insight, bool identityUpdated,
                                  std::function<void()> onEditIdentity, QWidget *feedback, QWidget *parent)
{
    const S s = windowTexts(parent);
    ArtifactColumn column = artifactColumn(QStringLiteral("meeting-ai-section-list"), parent);
    QWidget *content = column.area->widget();
    QVBoxLayout *identity = nullptr;
    QWidget *identityCard = card(QStringLiteral("meeting-insight-identity-card"), content, &identity);
    auto *header = new QHBoxLayout;
    header->addWidget(paragraph(identityUpdated ? s.meetingIdentityUpdatedTitle() : meetingIdentityTitle(s, insight.identityJudgment),
                                VexoTextTone::primary, content, VexoTextWeight::semibold), 1);
    if (onEditIdentity) {
        auto *modify = new VexoButton(s.meetingModify(), std::move(onEditIdentity),
                                      { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs }, content);
        modify->setObjectName(QStringLiteral("meeting-insight-edit-identity"));
        header->addWidget(modify);
    }
    identity->addLayout(header);
    identity->addWidget(paragraph(identityUpdated ? s.meetingIdentityUpdatedBody() : meetingIdentityBody(s, insight.identityJudgment),
                                  VexoTextTone::secondary, content));
    column.layout->addWidget(identityCard);

    if (!insight.meetingType.isEmpty() || !insight.summary.isEmpty() || !insight.interpretation.isEmpty()) {
        QVBoxLayout *body = section(column.layout, s.meetingBasics(), content);
        for (const QString &text : { insight.meetingType, insight.summary, insight.interpretation }) {
            if (!text.isEmpty())
                body->addWidget(paragraph(text, VexoTextTone::secondary, content));
        }
    }
    if (!insight.chapters.isEmpty()) {
        QVBoxLayout *body = section(column.layout, s.meetingChapterOverview(), content);
        for (const MeetingChapter &chapter : insight.chapters) {
            QVBoxLayout *inner = nullptr;
            body->addWidget(card(QStringLiteral("meeting-ai-chapter-card"), content, &inner));
            auto *line = new QHBoxLayout;
            line->addWidget(new VexoText(chapter.timeLabel(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, content));
            line->addWidget(paragraph(chapter.content, VexoTextTone::primary, content, VexoTextWeight::semibold), 1);
            inner->addLayout(line);
            if (!chapter.interpretation.isEmpty())
                inner->addWidget(paragraph(chapter.interpretation, VexoTextTone::secondary, content));
        }
    }
    if (!insight.attendeeInsights.isEmpty()) {
        QVBoxLayout *body = section(column.layout, s.meetingViewpoints(), content);
        for (const MeetingAttendeeInsight &attendee : insight.attendeeInsights) {
            const QString name = attendee.name.isEmpty() ? s.meetingAttendeeFallback() : attendee.name;
            const QString lead = attendee.role.isEmpty() ? attendee.engagement : attendee.role;
            const QString detail = attendee.subtext.isEmpty() ? attendee.meVs : attendee.subtext;
            QVBoxLayout *inner = nullptr;
            body->addWidget(card(QStringLiteral("meeting-ai-viewpoint-card"), content, &inner));
            auto *line = new QHBoxLayout;
            line->addWidget(new VexoText(firstCharacter(name), { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::semibold }, content));
            line->addWidget(paragraph(name, VexoTextTone::primary, content, VexoTextWeight::semibold), 1);
            line->addWidget(new VexoText(s.meetingDetected(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, content));
            inner->addLayout(line);
            if (!lead.isEmpty() || !detail.isEmpty()) {
                const QString separator = !lead.isEmpty() && !detail.isEmpty() ? s.meetingViewpointStanceSeparator() : QString();
                inner->addWidget(paragraph(lead + separator + detail, VexoTextTone::secondary, content));
            }
        }
    }
    finish(column, feedback);
    return column.area;
}

QWidget *createMeetingDetailKnowledgeTab(const MeetingKnowledge &knowledge, QWidget *feedback, QWidget *parent)
{
    const S s = windowTexts(parent);
    if (!knowledge.hasContent()) {
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("source-knowledge")),
                                           .title = s.meetingNoKnowledge() }, nullptr, parent);
        empty->setObjectName(QStringLiteral("meeting-knowledge-empty"));
        return empty;
    }
    ArtifactColumn column = artifactColumn(QStringLiteral("meeting-knowledge-section-list"), parent);
    QWidget *content = column.area->widget();
    const auto addCard = [content](QVBoxLayout *body, const QString &title, const QString &text) {
        QVBoxLayout *inner = nullptr;
        body->addWidget(card(QStringLiteral("meeting-knowledge-card"), content, &inner));
        if (!title.isEmpty())
            inner->addWidget(paragraph(title, VexoTextTone::primary, content, VexoTextWeight::semibold));
        if (!text.isEmpty())
            inner->addWidget(paragraph(text, VexoTextTone::secondary, content));
    };
    const std::pair<QString, const QList<MeetingKnowledgeGroup> *> layers[] = {
        { s.meetingFacts(), &knowledge.factLayer },
        { s.meetingDecisions(), &knowledge.opinionLayer },
        { s.meetingKeyViewpoints(), &knowledge.principleLayer },
    };
    for (const auto &[title, groups] : layers) {
        if (groups->isEmpty())
            continue;
        QVBoxLayout *body = section(column.layout, title + QStringLiteral(" · ") + QString::number(groups->size()), content);
        for (const MeetingKnowledgeGroup &group : *groups)
            addCard(body, group.groupTitle, group.detailList.join(QLatin1Char(' ')));
    }
    if (!knowledge.lines.isEmpty()) {
        QVBoxLayout *body = section(column.layout, s.meetingKnowledgeItems(), content);
        for (int i = 0; i < knowledge.lines.size(); ++i)
            addCard(body, s.meetingKnowledgeItemN(i + 1), knowledge.lines.at(i));
    }
    finish(column, feedback);
    return column.area;
}

QWidget *createMeetingDetailRealtimeTab(const QList<MeetingRealtimeInterpretationBlock> &blocks, bool canSeek,
                                   std::function<void(qint64)> onSeekAndPlay, QWidget *feedback, QWidget *parent)
{
    if (blocks.isEmpty()) {
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("doc")),
                                           .title = windowTexts(parent).meetingNoRealtimeInterpret() }, nullptr, parent);
        empty->setObjectName(QStringLiteral("meeting-realtime-interpret-empty"));
        return empty;
    }
    auto *list = new MeetingDetailRealtimeTab(blocks, canSeek, std::move(onSeekAndPlay), parent);
    if (feedback)
        list->setFeedback(feedback);
    return list;
}

bool replaceMeetingFeedbackPrompt(QWidget *view, QWidget *prompt)
{
    QList<MeetingFeedbackPrompt *> shown = view->findChildren<MeetingFeedbackPrompt *>();
    shown.removeAll(prompt);
    if (shown.size() != 1 || !prompt || !shown.front()->parentWidget() || !shown.front()->parentWidget()->layout())
        return false;
    MeetingFeedbackPrompt *old = shown.front();
    QLayout *layout = old->parentWidget()->layout();
    prompt->setParent(old->parentWidget());
    if (QLayoutItem *item = layout->replaceWidget(old, prompt)) {
        delete item;
        prompt->show();
        old->hide();
        old->deleteLater();
        return true;
    }
    return false;
}

QWidget *createMeetingTemplateNoteView(const MeetingTemplateNoteViewInputs &inputs, QWidget *parent)
{
    const S s = windowTexts(parent);
    const MeetingTemplateNote &note = inputs.note;
    const QString key = QStringLiteral("meeting-template-note-") + QString::number(note.noteId);
    if (note.status == MeetingTemplateNoteStatus::failed || note.status == MeetingTemplateNoteStatus::cancelled) {
        std::function<void()> retry = inputs.retrying ? std::function<void()>() : inputs.onRetry;
        QWidget *failed = createMeetingArtifactFailure(s.meetingRetry(), retry, parent);
        failed->setObjectName(key + QStringLiteral("-failed"));
        return failed;
    }
    const QString body = note.markdownContent.trimmed();
    if (note.status == MeetingTemplateNoteStatus::succeeded && !body.isEmpty()) {
        // A long note is painted block by block in a list of its own, which scrolls itself.
        auto *ready = new QWidget(parent);
        ready->setObjectName(key + QStringLiteral("-ready"));
        auto *layout = new QVBoxLayout(ready);
        layout->setContentsMargins(0, 16, 0, 0);
        layout->setSpacing(0);
        if (inputs.canEdit && inputs.onEdit) {
            auto *row = new QHBoxLayout;
            row->setContentsMargins(24, 0, 24, 8);
            row->addStretch(1);
            auto *edit = new VexoButton(s.meetingMinutesEdit(), inputs.onEdit,
                                        { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs }, ready);
            edit->setObjectName(QStringLiteral("meeting-template-note-edit-") + QString::number(note.noteId));
            row->addWidget(edit);
            layout->addLayout(row);
        }
        layout->addWidget(new MeetingTemplateNoteBlockList(body, ready), 1);
        return ready;
    }
    ArtifactColumn column = artifactColumn(QString(), parent);
    QWidget *content = column.area->widget();
    QVBoxLayout *inner = nullptr;
    column.layout->addWidget(card(QStringLiteral("meeting-template-note-card"), content, &inner));
    if (isInFlight(note.status) && inputs.stalled) {
        // The wait ran out: no endless "generating", but a way to look again.
        column.area->setObjectName(key + QStringLiteral("-stalled"));
        inner->addWidget(paragraph(s.meetingTemplateTakingLong(), VexoTextTone::primary, content, VexoTextWeight::medium));
        inner->addWidget(paragraph(s.meetingTemplateTakingLongHint(), VexoTextTone::secondary, content));
        auto *again = new VexoButton(s.meetingReload(), inputs.onCheckAgain, { .variant = VexoButtonVariant::secondary }, content);
        again->setObjectName(key + QStringLiteral("-check-again"));
        inner->addWidget(again, 0, Qt::AlignLeading);
    } else if (isInFlight(note.status)) {
        column.area->setObjectName(key + QStringLiteral("-processing"));
        inner->addWidget(paragraph(s.meetingTemplateGenerating(), VexoTextTone::primary, content, VexoTextWeight::medium));
        inner->addWidget(paragraph(s.meetingTemplateGeneratingHint(), VexoTextTone::secondary, content));
    } else if (note.status == MeetingTemplateNoteStatus::noMatch) {
        column.area->setObjectName(key + QStringLiteral("-no-match"));
        const QString message = note.errorMessage.trimmed();
        inner->addWidget(paragraph(message.isEmpty() ? s.meetingTemplateNoMatchFallback() : message, VexoTextTone::secondary, content));
    } else {
        column.area->setObjectName(key + QStringLiteral("-ready"));
        auto *row = new QHBoxLayout;
        row->addWidget(paragraph(s.commonEmpty(), VexoTextTone::tertiary, content), 1);
        if (inputs.canEdit && inputs.onEdit) {
            auto *edit = new VexoButton(s.meetingMinutesEdit(), inputs.onEdit,
                                        { .variant = VexoButtonVariant::ghost, .size = VexoControlSize::xs }, content);
            edit->setObjectName(QStringLiteral("meeting-template-note-edit-") + QString::number(note.noteId));
            row->addWidget(edit, 0, Qt::AlignTop);
        }
        inner->addLayout(row);
    }
    finish(column, nullptr);
    return column.area;
}

QWidget *createMeetingArtifactProcessing(bool retrying, bool identity, QWidget *parent)
{
    const S s = windowTexts(parent);
    ArtifactColumn column = artifactColumn(QString(), parent);
    const QString title = identity ? s.meetingIdentityUpdatedTitle()
        : retrying                 ? s.meetingArtifactRetryingTitle()
                                   : s.meetingArtifactGeneratingTitle();
    column.layout->addWidget(new VexoBanner({ .title = title, .message = s.meetingArtifactGeneratingMessage(),
                                              .tone = VexoTone::accent, .icon = VexoIcons::assetPath(QStringLiteral("sparkles")) },
                                            nullptr, column.area->widget()));
    finish(column, nullptr);
    return column.area;
}

QWidget *createMeetingArtifactFailure(const QString &actionLabel, std::function<void()> onAction, QWidget *parent)
{
    const bool enabled = bool(onAction);
    auto *button = new VexoButton(actionLabel, std::move(onAction), { .variant = VexoButtonVariant::primary }, nullptr);
    button->setObjectName(QStringLiteral("meeting-artifact-regenerate"));
    button->setEnabledFlag(enabled);
    return new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("warning")),
                                .title = windowTexts(parent).meetingArtifactFailedTitle() }, button, parent);
}

QWidget *createMeetingArtifactBanner(bool stale, std::function<void()> onRegenerate, QWidget *parent)
{
    const S s = windowTexts(parent);
    if (!stale)
        return new VexoBanner({ .title = s.meetingArtifactRetryingTitle(), .message = s.meetingArtifactRetryingMessage(),
                                .tone = VexoTone::accent, .icon = VexoIcons::assetPath(QStringLiteral("sparkles")) },
                              nullptr, parent);
    auto *regenerate = new VexoButton(s.meetingRegenerate(), std::move(onRegenerate),
                                      { .variant = VexoButtonVariant::secondary, .size = VexoControlSize::xs }, nullptr);
    return new VexoBanner({ .title = s.meetingArtifactStaleTitle(), .message = s.meetingArtifactStaleMessage(),
                            .tone = VexoTone::warning, .icon = VexoIcons::assetPath(QStringLiteral("warning")) },
                          regenerate, parent);
}

} // namespace vexo
