/*
 * Builds the insight page of a meeting as a tree of card widgets, in one pass from a single Inputs
 * value. The constructor gives the inputs to insightChildren, and the sections it returns go
 * straight to the MeetingArtifactList base. The identity card comes first whatever the data holds,
 * while the basics, chapters and viewpoints are left out when they have nothing to show. Builders
 * start from parentless boxes, so a new builder must hand its box on to a section, card or list.
 */
#include "widgets/meeting_detail/meeting_detail_insight_tab.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr int kInsightCardGap = 12;
constexpr int kInsightSmallGap = 6;
constexpr double kInsightLineHeight = 1.6;

// The basic info, chapter interpretations and stances take their options here, so a change of line
// height reaches them together. The identity card's body is a caption with options of its own.
VexoText::Options insightReading(VexoTextTone tone = VexoTextTone::secondary)
{
    return { .variant = VexoTextVariant::body, .tone = tone, .lineHeight = kInsightLineHeight };
}

// The callers keep the default variant, so a heading differs from the reading text by its weight
// and tone and not by its variant.
VexoText::Options insightHeading(VexoTextVariant variant = VexoTextVariant::body)
{
    return { .variant = variant, .weight = VexoTextWeight::semibold };
}

// The box's layout is a QVBoxLayout in every case, and insightChapterCard casts to that type.
// Margins are set even when none are given, because a new layout otherwise takes the style's own.
QWidget *insightColumn(QWidget *parent, int gap, QMargins margins = {})
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(gap);
    return box;
}

// Cuts at a grapheme boundary and not after one QChar, so a surrogate pair or a letter with
// combining marks stays whole: an "e" followed by a combining accent gives end = 2 and both units
// are kept. An empty text has no next boundary, the finder returns -1, and the text comes back as
// it is.
QString insightFirstCharacter(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? text.left(end) : text;
}

// A box on the accent's soft tint with the card's corners.
class InsightIdentityBox : public QWidget
{
public:
    explicit InsightIdentityBox(QWidget *parent)
        : QWidget(parent)
    {
        // The colour and radius are read anew in paintEvent, so a repaint is enough here and no
        // colour is stored.
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexoColors(this).actionAccentSoft.toQColor());
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

// The attendee's first letter on a subtle circle.
class InsightInitialCircle : public QWidget
{
public:
    InsightInitialCircle(const QString &letter, QWidget *parent)
        : QWidget(parent)
    {
        // The equal sides make the ellipse painted over rect() a circle.
        setFixedSize(36, 36);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *text = new VexoText(letter, { .variant = VexoTextVariant::caption, .weight = VexoTextWeight::semibold,
                                            .textAlign = Qt::AlignCenter }, this);
        text->setObjectName(QStringLiteral("meeting-ai-viewpoint-initial"));
        layout->addWidget(text);
        VexoThemeScope::follow(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(vexoColors(this).backgroundSubtle.toQColor());
        painter.drawEllipse(QRectF(rect()));
    }
};

// When identityUpdated is set, both title and body switch to fixed texts and the judgment is not
// consulted, so the card does not show the old reading after the user has changed it. The callback
// comes by value so that it can be moved on into the button.
QWidget *insightIdentityCard(const S &s, const std::optional<MeetingIdentityJudgment> &judgment, bool identityUpdated,
                             std::function<void()> onEditIdentity)
{
    auto *card = new InsightIdentityBox(nullptr);
    card->setObjectName(QStringLiteral("meeting-insight-identity-card"));
    const int inset = 16;
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(12);
    auto *icon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("person")), card);
    icon->setObjectName(QStringLiteral("meeting-insight-identity-icon"));
    // The icon stores its colour, unlike the boxes that read theirs while painting, so it is set
    // once now and again from the follow callback.
    icon->setColor(vexoColors(card).actionAccent);
    VexoThemeScope::follow(icon, [icon] { icon->setColor(vexoColors(icon).actionAccent); });
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    VexoText *title = meetingArtifactText(identityUpdated ? s.meetingIdentityUpdatedTitle() : meetingIdentityTitle(s, judgment),
                                          insightHeading(), card);
    title->setObjectName(QStringLiteral("meeting-insight-identity-title"));
    header->addWidget(title, 1);
    // The function is tested before it is moved into the button; after the move it must not be
    // read again.
    if (onEditIdentity) {
        auto *modify = new MeetingArtifactGhostButton({ .label = s.meetingModify(), .onPressed = std::move(onEditIdentity) }, card);
        modify->setObjectName(QStringLiteral("meeting-insight-edit-identity"));
        header->addWidget(modify, 0, Qt::AlignTop);
    }
    text->addLayout(header);
    VexoText *body = meetingArtifactText(identityUpdated ? s.meetingIdentityUpdatedBody() : meetingIdentityBody(s, judgment),
                                         { .variant = VexoTextVariant::caption, .tone = VexoTextTone::secondary }, card);
    body->setObjectName(QStringLiteral("meeting-insight-identity-body"));
    text->addWidget(body);
    row->addLayout(text, 1);
    return card;
}

// The caller checks that at least one of the three fields has text; without that check this could
// return an empty box. Empty fields add no widget, so no stray gap appears between the others.
QWidget *insightBasicInfo(const MeetingInsight &insight)
{
    QWidget *box = insightColumn(nullptr, kInsightSmallGap);
    box->setObjectName(QStringLiteral("meeting-ai-basic-info"));
    for (const QString &text : { insight.meetingType, insight.summary, insight.interpretation }) {
        if (!text.isEmpty())
            box->layout()->addWidget(meetingArtifactText(text, insightReading(), box));
    }
    return box;
}

QWidget *insightChapterCard(const MeetingChapter &chapter)
{
    QWidget *inner = insightColumn(nullptr, kInsightSmallGap);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *time = new VexoText(chapter.timeLabel(),
                               { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary, .tabularFigures = true }, inner);
    time->setObjectName(QStringLiteral("meeting-ai-chapter-time"));
    // Box layouts keep no common baseline: the smaller time stands lowered to the title's first
    // line, and the title fills the row (an aligned word-wrapped label would take its size hint's
    // height, lines it does not have).
    VexoText *title = meetingArtifactText(chapter.content, insightHeading(), inner);
    // Half the difference of the two line heights centres the time on the title's first line: with
    // heights of 24 and 18 the time moves down by 3. The lower bound of 0 covers a time line
    // taller than the title's.
    time->setContentsMargins(0, std::max(0, int(std::lround((title->lineHeight() - time->lineHeight()) / 2))), 0, 0);
    line->addWidget(time, 0, Qt::AlignTop);
    line->addWidget(title, 1);
    // QWidget::layout() returns a plain QLayout, which has no addLayout; the cast holds because
    // insightColumn made the layout.
    static_cast<QVBoxLayout *>(inner->layout())->addLayout(line);
    if (!chapter.interpretation.isEmpty())
        inner->layout()->addWidget(meetingArtifactText(chapter.interpretation, insightReading(), inner));
    auto *card = new MeetingArtifactCard(inner, std::nullopt);
    card->setObjectName(QStringLiteral("meeting-ai-chapter-card"));
    return card;
}

QWidget *insightViewpointCard(const S &s, const MeetingAttendeeInsight &attendee)
{
    const QString name = attendee.name.isEmpty() ? s.meetingAttendeeFallback() : attendee.name;
    const QString lead = attendee.role.isEmpty() ? attendee.engagement : attendee.role;
    const QString detail = attendee.subtext.isEmpty() ? attendee.meVs : attendee.subtext;
    const int inset = 16;
    QWidget *inner = insightColumn(nullptr, 0);
    auto *header = new QWidget(inner);
    auto *row = new QHBoxLayout(header);
    // With a stance below, 8 px is the whole gap between the two, as the column has no spacing and
    // the stance has no top margin. Without one, the header closes the card and needs the full
    // inset at the bottom.
    row->setContentsMargins(inset, inset, inset, lead.isEmpty() && detail.isEmpty() ? inset : 8);
    row->setSpacing(12);
    // The letter comes from the name after the fallback, so an unnamed attendee gets the first
    // character of the fallback text.
    row->addWidget(new InsightInitialCircle(insightFirstCharacter(name), header));
    VexoText *nameText = meetingArtifactText(name, insightHeading(), header);
    nameText->setObjectName(QStringLiteral("meeting-ai-viewpoint-name"));
    row->addWidget(nameText, 1);
    row->addWidget(new VexoText(s.meetingDetected(), { .variant = VexoTextVariant::caption, .tone = VexoTextTone::tertiary }, header));
    inner->layout()->addWidget(header);
    if (!lead.isEmpty() || !detail.isEmpty()) {
        // One text is made of up to three runs, so lead and detail wrap together as one paragraph.
        // The separator goes in only between two present parts: a detail alone gives a single run
        // flagged false, while both parts give lead, separator and detail flagged true, true,
        // false.
        QList<MeetingArtifactTextRun> runs;
        if (!lead.isEmpty())
            runs.append({ lead, true });
        if (!lead.isEmpty() && !detail.isEmpty())
            runs.append({ s.meetingViewpointStanceSeparator(), true });
        if (!detail.isEmpty())
            runs.append({ detail, false });
        VexoText *stance = meetingArtifactText(runs, insightReading(), inner);
        stance->setObjectName(QStringLiteral("meeting-ai-viewpoint-stance"));
        stance->setContentsMargins(inset, 0, inset, inset);
        inner->layout()->addWidget(stance);
    }
    // The margins are zero because the header and the stance carry the 16 px inset themselves; the
    // chapter card has no inset inside and passes nullopt instead.
    auto *card = new MeetingArtifactCard(inner, QMargins());
    card->setObjectName(QStringLiteral("meeting-ai-viewpoint-card"));
    return card;
}

// Takes the inputs by non-const reference because it moves onEditIdentity out of them; the
// callback must not be used afterwards. The order of appending is the order of the returned list,
// with the feedback last.
QList<QWidget *> insightChildren(const S &s, MeetingDetailInsightTab::Inputs &inputs)
{
    const MeetingInsight &insight = inputs.insight;
    QList<QWidget *> children { insightIdentityCard(s, insight.identityJudgment, inputs.identityUpdated, std::move(inputs.onEditIdentity)) };
    // These are the same three fields that insightBasicInfo shows. A field added there must be
    // tested here too, or an insight holding only that field would get no section.
    if (!insight.meetingType.isEmpty() || !insight.summary.isEmpty() || !insight.interpretation.isEmpty())
        children.append(new MeetingArtifactSection(s.meetingBasics(), insightBasicInfo(insight)));
    if (!insight.chapters.isEmpty()) {
        QWidget *list = insightColumn(nullptr, kInsightCardGap);
        for (const MeetingChapter &chapter : insight.chapters)
            list->layout()->addWidget(insightChapterCard(chapter));
        children.append(new MeetingArtifactSection(s.meetingChapterOverview(), list));
    }
    if (!insight.attendeeInsights.isEmpty()) {
        QWidget *list = insightColumn(nullptr, kInsightCardGap);
        for (const MeetingAttendeeInsight &attendee : insight.attendeeInsights)
            list->layout()->addWidget(insightViewpointCard(s, attendee));
        children.append(new MeetingArtifactSection(s.meetingViewpoints(), list));
    }
    if (inputs.feedback)
        children.append(inputs.feedback);
    return children;
}

} // namespace

// With just one of the two fields present, that field fills the single slot of the same text, so a
// company alone reads like a role alone. With both, the company is the first argument and the role
// the second.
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

// Depends on the stance alone, so a card can name a role in its title and still show the
// unrecognized body.
QString meetingIdentityBody(const S &s, const std::optional<MeetingIdentityJudgment> &judgment)
{
    const QString stance = judgment ? judgment->stance.trimmed() : QString();
    return stance.isEmpty() ? s.meetingIdentityUnrecognizedBody() : stance;
}

// The texts are looked up through the parent because this object's QWidget base does not exist yet
// while the base's arguments are evaluated.
MeetingDetailInsightTab::MeetingDetailInsightTab(Inputs inputs, QWidget *parent)
    : MeetingArtifactList(QStringLiteral("meeting-ai-section-list"), insightChildren(windowTexts(parent), inputs), parent)
{
}

} // namespace vexo
