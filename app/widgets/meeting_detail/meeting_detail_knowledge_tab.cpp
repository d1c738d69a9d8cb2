/*
 * Builds the knowledge page once, in its constructor, as either an empty state or a list of
 * sections. Groups and plain items both become cards through knowledgeCard, are stacked by
 * knowledgeCardColumn and wrapped in a titled section. The feedback widget belongs to the tab on
 * both paths: it ends the list, or it is deleted when there is nothing to show.
 */
#include "widgets/meeting_detail/meeting_detail_knowledge_tab.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_artifact_shell.h"

#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kKnowledgeCardGap = 12;

// An empty title or body adds no text widget, and the 6 px spacing applies only when both are
// present.
QWidget *knowledgeCard(const QString &title, const QString &body, int inset)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(!title.isEmpty() && !body.isEmpty() ? 6 : 0);
    if (!title.isEmpty()) {
        VexoText *text = meetingArtifactText(title, { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::semibold }, inner);
        text->setObjectName(QStringLiteral("meeting-knowledge-card-title"));
        column->addWidget(text);
    }
    if (!body.isEmpty()) {
        VexoText *text = meetingArtifactText(body, { .variant = VexoTextVariant::body, .tone = VexoTextTone::secondary, .lineHeight = 1.6 }, inner);
        text->setObjectName(QStringLiteral("meeting-knowledge-card-body"));
        column->addWidget(text);
    }
    auto *card = new MeetingArtifactCard(inner, QMargins(inset, inset, inset, inset));
    card->setObjectName(QStringLiteral("meeting-knowledge-card"));
    return card;
}

// The cards arrive without a parent; the box takes ownership of them here.
QWidget *knowledgeCardColumn(const QList<QWidget *> &cards)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kKnowledgeCardGap);
    for (QWidget *card : cards) {
        card->setParent(box);
        column->addWidget(card);
    }
    return box;
}

} // namespace

MeetingDetailKnowledgeTab::MeetingDetailKnowledgeTab(Inputs inputs, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("meeting-knowledge-tab"));
    const S s = windowTexts(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const MeetingKnowledge &knowledge = inputs.knowledge;
    if (!knowledge.hasContent()) {
        // Nothing on this path gives the widget a parent, so it is destroyed here. Deleting a null
        // pointer does nothing.
        delete inputs.feedback;
        auto *empty = new VexoEmptyState({ .icon = VexoIcons::assetPath(QStringLiteral("source-knowledge")),
                                           .title = s.meetingNoKnowledge() }, nullptr, this);
        empty->setObjectName(QStringLiteral("meeting-knowledge-empty"));
        layout->addWidget(empty);
        return;
    }
    const int inset = int(vexoSpace(this).insetControl());
    QList<QWidget *> sections;
    // The pointers avoid copying the lists and stay valid because inputs lives until the
    // constructor ends. The order of the entries is the order of the sections.
    const std::pair<QString, const QList<MeetingKnowledgeGroup> *> layers[] = {
        { s.meetingFacts(), &knowledge.factLayer },
        { s.meetingDecisions(), &knowledge.opinionLayer },
        { s.meetingKeyViewpoints(), &knowledge.principleLayer },
    };
    for (const auto &[title, groups] : layers) {
        if (groups->isEmpty())
            continue;
        QList<QWidget *> cards;
        for (const MeetingKnowledgeGroup &group : *groups)
            cards.append(knowledgeCard(group.groupTitle, group.detailList.join(QLatin1Char(' ')), inset));
        // The number counts groups and not their details: two groups of five details each show 2.
        sections.append(new MeetingArtifactSection(title + QStringLiteral(" · ") + QString::number(groups->size()), knowledgeCardColumn(cards)));
    }
    if (!knowledge.lines.isEmpty()) {
        QList<QWidget *> cards;
        // The index starts at 0 and the shown number at 1.
        for (int i = 0; i < knowledge.lines.size(); ++i)
            cards.append(knowledgeCard(s.meetingKnowledgeItemN(i + 1), knowledge.lines.at(i), inset));
        sections.append(new MeetingArtifactSection(s.meetingKnowledgeItems(), knowledgeCardColumn(cards)));
    }
    if (inputs.feedback)
        sections.append(inputs.feedback);
    layout->addWidget(new MeetingArtifactList(QStringLiteral("meeting-knowledge-section-list"), sections, this));
}

} // namespace vexo
