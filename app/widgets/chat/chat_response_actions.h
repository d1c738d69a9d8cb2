#pragma once

#include "models/chat_message.h"
#include "models/chat_stream_event.h"
#include "services/chat/chat_bubble_format.h"
#include "widgets/base/vexo_accessibility.h"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace vexo {

class ChatSourcesChip;
class ChatTtsService;
class VexoPopover;
class VexoSpinner;
class VexoText;

// The row under a finished reply: read aloud (when the window has a reader), copy, like, dislike, the sources chip and a "more" menu with
// regenerate, share and delete; the AI disclaimer under it. Feedback shows at once and follows the
// session's answer when that changes.
//
// Every reply holds one, so the row paints its buttons itself and hit-tests them: a widget per
// button was most of what a reply cost to build. The "more" menu's popover is built the first time
// it opens (or with the row when a sources chip stands before it, to keep the keyboard order).
class ChatResponseActions : public QWidget, public VexoPaintedControls
{
    Q_OBJECT

public:
    static constexpr int kCopiedResetMs = 1500;
    static constexpr int kButtonSize = 32;

    struct Handlers
    {
        std::function<void(AssistantMessageFeedback)> onFeedback;
        std::function<void()> onShare;
        std::function<void()> onRegenerate;
        std::function<void()> onDelete;
        // The window's reader; without one the row offers no read-aloud.
        ChatTtsService *tts = nullptr;
    };

    enum class Button { speak, copy, like, dislike, more };

    // What one of the row's buttons shows, where (in the row's coordinates).
    struct ButtonLook
    {
        QString key;
        QString asset;
        // Its tooltip and accessible name.
        QString label;
        bool active = false;
        bool loading = false;
        QRect rect;
    };

    ChatResponseActions(const ChatMessage &message, AssistantMessageFeedback feedback, ChatReplySources sources,
        Handlers handlers, QWidget *parent = nullptr);

    // The same reply again: a changed feedback input replaces the one shown.
    void setReply(const ChatMessage &message, AssistantMessageFeedback feedback);

    void copy();
    // Reads the reply aloud, or stops reading it when it is being read.
    void readAloud();
    void tapLike() { tapFeedback(AssistantMessageFeedback::like); }
    void tapDislike() { tapFeedback(AssistantMessageFeedback::dislike); }
    [[nodiscard]] AssistantMessageFeedback shownFeedback() const { return m_feedback; }
    [[nodiscard]] bool copied() const { return m_copied; }
    [[nodiscard]] QList<QString> menuLabels() const;

    // None when the row has no such button (read aloud without a reader).
    [[nodiscard]] std::optional<ButtonLook> button(Button which) const;
    [[nodiscard]] std::optional<Button> hoveredButton() const { return m_hovered; }
    [[nodiscard]] std::optional<Button> pressedButton() const { return m_pressed; }
    // The button keyboard focus is on while the row has it.
    [[nodiscard]] std::optional<Button> focusedButton() const;
    // The "more" menu; none until it first opens.
    [[nodiscard]] VexoPopover *moreMenu() const { return m_more; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    [[nodiscard]] QList<VexoPaintedControl> paintedControls() const override;
    void pressPaintedControl(int index) override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    enum class Opening { byPointer, byKeyboard };

    void tapFeedback(AssistantMessageFeedback value);
    void restyle();
    void place();
    void activate(Button which, Opening how);
    void openMore(Opening how);
    VexoPopover *buildMoreMenu();
    void setHovered(std::optional<Button> which);
    void setFocusedIndex(int index);
    // The buttons this row paints, in order from its start.
    [[nodiscard]] QList<Button> paintedButtons() const;
    [[nodiscard]] std::optional<Button> buttonAt(QPoint pos) const;
    [[nodiscard]] QRect rectOf(Button which) const;
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int rowWidth() const;
    [[nodiscard]] int disclaimerHeight(int width) const;
    void tellAssistiveTechnology(Button which, QAccessible::Event change);

    ChatMessage m_message;
    AssistantMessageFeedback m_input;
    AssistantMessageFeedback m_feedback;
    Handlers m_handlers;
    ChatSourcesChip *m_chip = nullptr;
    VexoText *m_disclaimer = nullptr;
    VexoPopover *m_more = nullptr;
    VexoSpinner *m_spinner = nullptr;
    QTimer *m_copiedReset = nullptr;
    bool m_copied = false;
    std::optional<Button> m_hovered;
    std::optional<Button> m_pressed;
    int m_focusIndex = 0;
    // Positions from the row's start, before a right-to-left window mirrors them.
    int m_chipStart = 0;
    int m_moreStart = 0;
};

} // namespace vexo
