#pragma once

#include "models/meeting_detail_parts.h"
#include "services/minutes/meeting_minutes_editor_session.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vexo {

class MeetingMindMapImage;
class MeetingTodoRow;

// What the meeting detail page hands the minutes tab on every rebuild.
struct MeetingMinutesTabInputs
{
    MeetingMinutes minutes; // with the page's unsaved edits merged in
    QList<MeetingTodoItem> actionItems; // with the page's local done overrides
    QSet<QString> pendingTodoIds; // done changes being sent
    std::function<void(const MeetingTodoItem &)> onToggleTodo;
    bool canEdit = false;
    // Opens the editor on a section; none when the page offers no editing.
    std::function<void(MeetingMinutesSectionId)> onEditSection;
};

// The read-only minutes of a meeting on the detail page: mind map outline, overview, main topics
// (or the core topics of older records), action items and related materials in one card, with
// an edit entry on the three editable sections. Stateless: setInputs rebuilds it.
class MeetingMinutesTab : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingMinutesTab(MeetingMinutesTabInputs inputs, QWidget *parent = nullptr);

    void setInputs(MeetingMinutesTabInputs inputs);
    // The page's feedback prompt, shown last; the tab takes it over (null removes it).
    void setFeedback(QWidget *feedback);
    // A new prompt in the place of the one shown, leaving the rest as it is; false when none is
    // shown to be replaced or none is given (setFeedback rebuilds for those).
    [[nodiscard]] bool replaceFeedback(QWidget *feedback);
    // New done marks and busy states for the same action items, taken by their rows in place; false
    // (nothing changed) when the items differ in anything else, which needs setInputs.
    [[nodiscard]] bool takeTodoState(const QList<MeetingTodoItem> &actionItems, const QSet<QString> &pendingTodoIds);
    // How many times the tab built its content.
    [[nodiscard]] int builds() const { return m_builds; }
    // The mind-map picture; none while the minutes have no mind map.
    [[nodiscard]] MeetingMindMapImage *mindMapImage() const;

private:
    void rebuild();
    void addSection(QVBoxLayout *column, const QString &title, QWidget *body, const char *editKey,
        std::optional<MeetingMinutesSectionId> section);
    void addMindMap(QVBoxLayout *column);

    MeetingMinutesTabInputs m_inputs;
    QWidget *m_content = nullptr;
    QWidget *m_feedback = nullptr;
    // Kept across rebuilds so the picture is drawn again only when its text or theme changes.
    QPointer<MeetingMindMapImage> m_mindMap;
    bool m_firstSection = true;
    QList<QPointer<MeetingTodoRow>> m_todoRows;
    int m_builds = 0;
};

} // namespace vexo
