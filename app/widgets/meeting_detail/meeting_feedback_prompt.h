#pragma once

#include "models/meeting_detail_parts.h"

#include <QWidget>

#include <functional>

namespace vexo {

class VexoIconButton;

// Thumb up and thumb down under a tab's content; shows the current rating and reports presses.
class MeetingFeedbackPrompt : public QWidget
{
    Q_OBJECT

public:
    MeetingFeedbackPrompt(MeetingFeedbackTab tab, MeetingFeedbackStatus status, bool busy, std::function<void()> onLike,
                          std::function<void()> onDislike, QWidget *parent = nullptr);

    [[nodiscard]] VexoIconButton *likeButton() const { return m_like; }
    [[nodiscard]] VexoIconButton *dislikeButton() const { return m_dislike; }

private:
    VexoIconButton *m_like = nullptr;
    VexoIconButton *m_dislike = nullptr;
};

} // namespace vexo
