/*
 * Builds a small row of two thumb buttons that shows a rating and hands presses to the caller's
 * callbacks. Status and busy are read only while the row is built, and the callbacks go straight
 * into the buttons, so the prompt itself keeps neither.
 */
#include "widgets/meeting_detail/meeting_feedback_prompt.h"

#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/window_texts.h"

#include <QHBoxLayout>

namespace vexo {

// A status other than like or dislike leaves both thumbs unselected.
MeetingFeedbackPrompt::MeetingFeedbackPrompt(MeetingFeedbackTab tab, MeetingFeedbackStatus status, bool busy,
                                             std::function<void()> onLike, std::function<void()> onDislike,
                                             QWidget *parent)
    : QWidget(parent)
{
    // The tab's wire word keeps the object names of different tabs apart: a word "x" gives
    // "meeting-feedback-x" for the row, with "-like" and "-dislike" added for its buttons.
    const QString key = QStringLiteral("meeting-feedback-") + wireWord(tab);
    setObjectName(key);
    const S s = windowTexts(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // While a rating is sent both thumbs take no presses; the shown rating stays.
    m_like = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("thumb-up")), s.meetingFeedbackLike(),
                                busy ? std::function<void()>() : std::move(onLike),
                                { .selected = status == MeetingFeedbackStatus::like, .size = VexoControlSize::xs, .iconSize = 16 },
                                this);
    m_like->setObjectName(key + QStringLiteral("-like"));
    m_dislike = new VexoIconButton(VexoIcons::assetPath(QStringLiteral("thumb-down")), s.meetingFeedbackDislike(),
                                   busy ? std::function<void()>() : std::move(onDislike),
                                   { .selected = status == MeetingFeedbackStatus::dislike, .size = VexoControlSize::xs,
                                     .iconSize = 16 },
                                   this);
    m_dislike->setObjectName(key + QStringLiteral("-dislike"));
    row->addWidget(m_like);
    row->addWidget(m_dislike);
    // Takes up the spare width, so the thumbs stay together at the start edge.
    row->addStretch(1);
}

} // namespace vexo
