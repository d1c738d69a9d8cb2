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
};

} // namespace vexo
