/*
 * Shows a meeting's minutes as one scrolling page, a card with its sections stacked, or an empty
 * state when there is nothing to show or edit. setInputs and setFeedback go through rebuild, which
 * drops the old page and builds a new one from m_inputs. The feedback widget and the mind map
 * picture can outlive a page, so rebuild first moves them out to the tab. replaceFeedback and
 * takeTodoState change the standing page in place instead, and return false when they can't, which
 * leaves the caller to ask for a rebuild.
 */
#include "widgets/minutes/meeting_minutes_tab.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_empty_state.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/base/vexo_see_through_scroll.h"
#include "widgets/minutes/meeting_mind_map_image.h"
#include "widgets/minutes/meeting_minutes_markdown_view.h"
#include "widgets/minutes/meeting_todo_row.h"
#include "widgets/minutes/minutes_text_style.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vexo {

namespace {

constexpr int kPageSide = 24;
constexpr int kPageTop = 16;
constexpr int kPageBottom = 32;

// The one card around all sections.
class MinutesTabOuterCard : public QWidget
{
public:
    explicit MinutesTabOuterCard(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("meeting-minutes-outer-card"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Colour and radius are read at each paint, so the card keeps no copy that a theme change
        // would make stale.
        painter.setBrush(vexo(this).backgroundSurface.toQColor());
        const double radius = vexoShape(this).containerCard();
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

QWidget *mutedText(const QString &text, QWidget *parent)
{
    return new VexoText(text, { VexoTextVariant::body, VexoTextTone::tertiary }, parent);
}

} // namespace

MeetingMinutesTab::MeetingMinutesTab(MeetingMinutesTabInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // rebuild adds its content to layout(), so the layout has to be there first.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void MeetingMinutesTab::setInputs(MeetingMinutesTabInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

void MeetingMinutesTab::setFeedback(QWidget *feedback)
{
    // An earlier feedback widget in the card is no longer the one rebuild moves out, so it is
    // deleted together with the old page.
    m_feedback = feedback;
    rebuild();
}

// Swaps the feedback widget at its place in the card while the rest of the page stays as it is. It
// refuses a null widget, and also the case where no feedback stands in a card: a current widget
// whose parent is the tab itself was kept but not placed.
bool MeetingMinutesTab::replaceFeedback(QWidget *feedback)
{
    QWidget *holder = m_feedback ? m_feedback->parentWidget() : nullptr;
    if (!feedback || !holder || holder == this)
        return false;
    auto *column = qobject_cast<QVBoxLayout *>(holder->layout());
    const int at = column ? column->indexOf(m_feedback) : -1;
    if (at < 0)
        return false;
    feedback->setParent(holder);
    // The new widget takes the old one's index and pushes it one further: with the old one at 9,
    // the new one gets 9 and the old one moves to 10, where it is removed by pointer.
    column->insertWidget(at, feedback);
    column->removeWidget(m_feedback);
    m_feedback->hide();
    // Deletion waits for the event loop, so a call that came from the old widget's own signal can
    // still return through it.
    m_feedback->deleteLater();
    m_feedback = feedback;
    // Changing a widget's parent hides it, so it is shown explicitly.
    feedback->show();
    return true;
}

// Hands new task states to the standing rows, all or none. Rows and items are matched by position,
// so the counts must be equal. The first loop only asks, which means that a refusal by the last
// row leaves the earlier ones untouched; the second loop then changes them.
bool MeetingMinutesTab::takeTodoState(const QList<MeetingTodoItem> &actionItems, const QSet<QString> &pendingTodoIds)
{
    if (actionItems.size() != m_todoRows.size())
        return false;
    for (qsizetype i = 0; i < actionItems.size(); ++i) {
        if (!m_todoRows.at(i) || !m_todoRows.at(i)->canTake(actionItems.at(i)))
            return false;
    }
    for (qsizetype i = 0; i < actionItems.size(); ++i)
        m_todoRows.at(i)->takeState(actionItems.at(i), pendingTodoIds.contains(actionItems.at(i).id));
    // The inputs must follow the rows, or the next rebuild, for instance after setFeedback, would
    // bring the old task states back.
    m_inputs.actionItems = actionItems;
    m_inputs.pendingTodoIds = pendingTodoIds;
    return true;
}

// Adds a divider, a title row and the body to the column; the first section on the page gets no
// divider. The edit button needs all three: a section id, the right to edit and a callback.
// editKey is used only as that button's object name, so sections without an id pass an empty one.
void MeetingMinutesTab::addSection(QVBoxLayout *column, const QString &title, QWidget *body, const char *editKey,
    std::optional<MeetingMinutesSectionId> section)
{
    QWidget *parent = column->parentWidget();
    if (!m_firstSection) {
        column->addSpacing(static_cast<int>(vexoSpace(parent).groupDefault()));
        column->addWidget(minutesDividerLine(parent));
        column->addSpacing(static_cast<int>(vexoSpace(parent).groupDefault()));
    }
    m_firstSection = false;
    auto *header = new QHBoxLayout;
    header->addWidget(new VexoText(title, { VexoTextVariant::titleSmall, VexoTextTone::primary, VexoTextWeight::semibold }, parent), 1);
    if (section && m_inputs.canEdit && m_inputs.onEditSection) {
        // The button holds its own copies of the callback and the id, so a click does not read
        // m_inputs, which may be replaced while the callback runs.
        const auto edit = m_inputs.onEditSection;
        const MeetingMinutesSectionId id = *section;
        auto *button = new VexoButton(windowTexts(parent).meetingMinutesEdit(), [edit, id] { edit(id); }, { VexoButtonVariant::ghost }, parent);
        button->setObjectName(QLatin1String(editKey));
        header->addWidget(button);
    }
    column->addLayout(header);
    // An empty optional is unequal to topics, so a section without an id takes the insetControl
    // gap.
    column->addSpacing(static_cast<int>(section == MeetingMinutesSectionId::topics ? vexoSpace(parent).pageGutter() : vexoSpace(parent).insetControl()));
    column->addWidget(body);
}

MeetingMindMapImage *MeetingMinutesTab::mindMapImage() const
{
    return m_mindMap;
}

// Moves the mind map picture into the new card under a title row of its own. m_mindMap must be set
// by then. This adds no divider, so it has to come before the other sections; clearing
// m_firstSection makes the overview draw the line between them.
void MeetingMinutesTab::addMindMap(QVBoxLayout *column)
{
    QWidget *parent = column->parentWidget();
    m_firstSection = false;
    const S texts = windowTexts(this);
    auto *header = new QHBoxLayout;
    header->addWidget(new VexoText(texts.meetingMindMap(), { VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold }, parent), 1);
    // The button watches the picture through a guarded pointer, so a click after the picture is
    // gone does nothing.
    QPointer<MeetingMindMapImage> image = m_mindMap;
    auto *open = new VexoButton(texts.meetingViewMindMap(), [image] {
        if (image)
            image->openFullscreen();
    }, { VexoButtonVariant::ghost, VexoControlSize::xs }, parent);
    open->setObjectName(QStringLiteral("meeting-open-mind-map"));
    header->addWidget(open);
    column->addLayout(header);
    column->addSpacing(static_cast<int>(vexoSpace(parent).insetControl()));
    m_mindMap->setParent(parent);
    column->addWidget(m_mindMap);
    // The change of parent above hid the picture.
    m_mindMap->show();
}

void MeetingMinutesTab::rebuild()
{
    if (m_feedback)
        m_feedback->setParent(this); // kept across the rebuild
    // Left in the old card, the picture would be deleted with it.
    if (m_mindMap)
        m_mindMap->setParent(this);
    if (m_content) {
        layout()->removeWidget(m_content);
        // The old page lives until the event loop runs again, so it is hidden now and does not
        // show beside the new one. The delay also lets a click handler inside the old page finish
        // after it has caused the rebuild.
        m_content->hide();
        m_content->deleteLater();
        m_content = nullptr;
    }
    m_firstSection = true;
    // These rows go with the old page, and takeTodoState must not find them any more.
    m_todoRows.clear();
    ++m_builds;
    const S texts = windowTexts(this);
    const MeetingMinutes &minutes = m_inputs.minutes;
    // Text made only of white space counts as missing, here and in the checks below.
    const bool overview = !minutes.summary.trimmed().isEmpty();
    const bool topics = !minutes.topicsMarkdown.trimmed().isEmpty();
    const bool mindMap = !minutes.mindMap.trimmed().isEmpty();
    // Older records have core topics instead of a topics outline.
    const bool coreTopics = !minutes.coreTopics.isEmpty() && !minutes.hasDetailGroups();
    const bool todos = !m_inputs.actionItems.isEmpty();
    const bool materials = !minutes.relatedMaterials.isEmpty();

    // Whoever may edit gets the page even when all six parts are missing: the overview, topics and
    // tasks sections then show placeholder texts, with edit buttons where a callback is set.
    if (!overview && !topics && !mindMap && !coreTopics && !todos && !materials && !m_inputs.canEdit) {
        VexoEmptyState::Options options;
        options.icon = QStringLiteral("assets/icons/vexo/doc.svg");
        options.title = texts.meetingNoMinutes();
        auto *empty = new VexoEmptyState(options, nullptr, this);
        empty->setObjectName(QStringLiteral("meeting-minutes-empty"));
        m_content = empty;
        layout()->addWidget(empty);
        // The feedback widget is not placed in this case. It stays a direct child of the tab,
        // which is how replaceFeedback sees that there is no card to swap it in.
        return;
    }

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("meeting-minutes-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *card = new MinutesTabOuterCard(scroll);
    auto *column = new QVBoxLayout(card);
    const int inset = static_cast<int>(vexoSpace(this).insetCard());
    column->setContentsMargins(inset, inset, inset, inset);
    // The column adds no space of its own, so the gaps between sections are just those that
    // addSection and addMindMap put in.
    column->setSpacing(0);

    if (mindMap) {
        // A picture that already exists takes the new text instead of being made again, so a
        // pointer obtained from mindMapImage stays good across this rebuild.
        if (m_mindMap)
            m_mindMap->setMarkdown(minutes.mindMap);
        else
            m_mindMap = new MeetingMindMapImage(minutes.mindMap, this);
        addMindMap(column);
    } else if (m_mindMap) {
        m_mindMap->hide();
        m_mindMap->deleteLater();
    }
    // The overview and the topics get their section even without text, because the section's title
    // row is where the edit button stands.
    addSection(column, texts.meetingOverview(),
        overview ? static_cast<QWidget *>(new MeetingMinutesMarkdownView(minutes.summary, card)) : mutedText(texts.commonEmpty(), card),
        "meeting-minutes-edit-overview", MeetingMinutesSectionId::overview);
    addSection(column, texts.meetingMainTopics(),
        topics ? static_cast<QWidget *>(new MeetingMinutesMarkdownView(minutes.topicsMarkdown, card)) : mutedText(texts.commonEmpty(), card),
        "meeting-minutes-edit-topics", MeetingMinutesSectionId::topics);
    if (coreTopics) {
        auto *cards = new QWidget(card);
        auto *stack = new QVBoxLayout(cards);
        stack->setContentsMargins(0, 0, 0, 0);
        for (const MeetingTopic &topic : minutes.coreTopics) {
            // A topic with a blank name loses only its heading; its content is still shown.
            if (!topic.topic.trimmed().isEmpty())
                stack->addWidget(new VexoText(topic.topic, { VexoTextVariant::body, VexoTextTone::primary, VexoTextWeight::semibold }, cards));
            stack->addWidget(new MeetingMinutesMarkdownView(topic.content, cards));
        }
        addSection(column, texts.meetingKeyTopics(), cards, "", std::nullopt);
    }
    QWidget *todoBody = nullptr;
    if (todos) {
        todoBody = new QWidget(card);
        auto *rows = new QVBoxLayout(todoBody);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < m_inputs.actionItems.size(); ++i) {
            const MeetingTodoItem &item = m_inputs.actionItems[i];
            // The third argument is true for each row but the last: three items give true, true,
            // false.
            auto *row = new MeetingTodoRow(item, m_inputs.pendingTodoIds.contains(item.id), i + 1 < m_inputs.actionItems.size(),
                m_inputs.onToggleTodo, todoBody);
            // Appended in the order of the items, since takeTodoState pairs row i with item i.
            m_todoRows.append(row);
            rows->addWidget(row);
        }
    } else {
        // Without tasks the row list stays empty, so takeTodoState accepts only another empty
        // list, and the first new task needs a rebuild.
        todoBody = mutedText(texts.meetingNoActionItems(), card);
    }
    addSection(column, texts.meetingActionItems(), todoBody, "meeting-minutes-edit-tasks", MeetingMinutesSectionId::tasks);
    if (materials) {
        auto *list = new QWidget(card);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const QString &material : minutes.relatedMaterials) {
            auto *text = new VexoText(material, { VexoTextVariant::body, VexoTextTone::primary }, list);
            text->setWordWrap(true);
            rows->addWidget(text);
        }
        addSection(column, texts.meetingRelatedMaterials(), list, "", std::nullopt);
    }
    if (m_feedback) {
        column->addSpacing(static_cast<int>(vexoSpace(this).groupDefault()));
        // Brings the kept widget from the tab into the new card, after the last section and
        // without a divider.
        m_feedback->setParent(card);
        column->addWidget(m_feedback);
    }
    // When the content is shorter than the visible area, the stretch takes the remaining height
    // and the sections stay at the top of the card.
    column->addStretch(1);
    // The card stands in the page's margins, as the other tabs' cards do, on both sides in either
    // direction (the scroll area's own edge is the tab's).
    auto *page = new QWidget(scroll);
    auto *pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(kPageSide, kPageTop, kPageSide, kPageBottom);
    pageColumn->addWidget(card);
    // The scroll area now owns the page, and the page holds the card, so the next rebuild drops
    // everything built here by deleting m_content alone.
    scroll->setWidget(page);
    makeScrollAreaSeeThrough(scroll);
    m_content = scroll;
    layout()->addWidget(scroll);
}

} // namespace vexo
