#pragma once

#include "services/chat/chat_bubble_format.h"
#include "widgets/chat/chat_bubble.h"

#include <QWidget>

namespace vexo {

class VexoText;

// One message of the list: the time label above it, where its place gives one, and its bubble.
// Paints nothing itself, so a message that grows paints only what it added. It places its two
// children itself (a layout for a label over a bubble was a pass more per row shown), and most
// messages show no time: the label is made only for one that does.
class ChatMessageItem : public QWidget
{
    Q_OBJECT

public:
    // shownWidth: the width the list will give it, when known (0: not known).
    ChatMessageItem(const ChatBubbleInputs &inputs, const ChatBubbleActions &actions, QWidget *parent = nullptr,
                    int shownWidth = 0);

    [[nodiscard]] ChatBubble *bubble() const { return m_bubble; }
    // None while the message shows no time.
    [[nodiscard]] VexoText *timeLabel() const { return m_time; }
    void setTime(const ChatMessageTimeInfo &time);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] bool timeShown() const;
    // The height the time label and the gap under it take (0 without a time).
    [[nodiscard]] int timeHeight() const;
    void place();

    VexoText *m_time = nullptr;
    ChatBubble *m_bubble = nullptr;
};

} // namespace vexo
