#pragma once

#include <functional>

namespace vexo {

// The message list's scroll position as the scroll manager sees it. Distances are measured from
// the newest end (0) towards the oldest end (maxExtent). UI thread only.
class ChatScrollPosition
{
public:
    virtual ~ChatScrollPosition() = default;
    // The list is laid out and has its one position.
    [[nodiscard]] virtual bool isAttached() const = 0;
    // The extents are known (the content has been measured).
    [[nodiscard]] virtual bool hasExtents() const = 0;
    [[nodiscard]] virtual double pixels() const = 0;
    [[nodiscard]] virtual double maxExtent() const = 0;
    // The user is dragging or flinging the list right now.
    [[nodiscard]] virtual bool isUserScrolling() const = 0;
    virtual void jumpTo(double pixels) = 0;
    // Animates with an ease-out curve; done runs when it ends (or is cut short).
    virtual void animateTo(double pixels, int durationMs, std::function<void()> done) = 0;
};

// A scroll notification of the list: the user moved (or let go of) it, or its offset changed.
struct ChatScrollNotification
{
    enum class Kind
    {
        userScroll,
        scrollUpdate,
        other
    };
    Kind kind = Kind::other;
    // Nested scrollables (a code block, a table) report a depth above 0 and are ignored.
    int depth = 0;
    // For userScroll: the user's direction is idle (a drag or fling ended).
    bool userIdle = true;
};

// Whether the message list follows the newest message while a reply streams, when the
// jump-to-latest button shows, and when held-back stream updates are applied. UI thread only.
class ChatScrollManager
{
public:
    // Near the newest end means at most this far from it; the same distance everywhere.
    static constexpr double kNearLatestPx = 120;
    static constexpr int kScrollToLatestMs = 240;

    struct Callbacks
    {
        std::function<bool()> isMounted;
        // Rebuilds the page when it is mounted.
        std::function<void()> onChanged;
        // Applies the stream updates the session held back.
        std::function<void(bool force)> applyDeferred;
        // Runs the callback after the next frame has been drawn.
        std::function<void(std::function<void()>)> afterFrame;
    };

    // The position must outlive the manager.
    ChatScrollManager(ChatScrollPosition &position, Callbacks callbacks);

    void onMessageScroll();
    // Always false: the notification travels on.
    bool onScrollNotification(const ChatScrollNotification &notification);
    void scrollToLatest();
    void scrollToLatestAfterUserSend();
    void scheduleSendScrollJump();
    void followLatestIfStuck();
    void jumpToLatestImmediate();
    void reset();
    void resetOffset();

    [[nodiscard]] bool isScrolledAwayFromLatest() const;
    [[nodiscard]] bool shouldAutoScrollToLatest() const;
    // The user is reading older messages: locked, the jump button shows, or the list is away.
    [[nodiscard]] bool isViewingHistory() const;
    [[nodiscard]] bool shouldDeferStreamUiRebuild() const;

    [[nodiscard]] bool jumpButtonVisible() const { return m_jumpButtonVisible; }
    [[nodiscard]] bool stickToLatest() const { return m_stickToLatest; }
    [[nodiscard]] bool autoScrollLocked() const { return m_autoScrollLocked; }
    [[nodiscard]] bool pendingSendScroll() const { return m_pendingSendScroll; }

private:
    [[nodiscard]] bool mounted() const { return !m_callbacks.isMounted || m_callbacks.isMounted(); }
    [[nodiscard]] bool known() const { return m_position.isAttached() && m_position.hasExtents(); }
    void changed();
    void hideJumpButton();
    void afterFrame(std::function<void()> step);
    void runFollowStep();
    void onUserScrollNotification(const ChatScrollNotification &notification);
    void syncAutoScrollLockFromScroll();
    void syncStickToBottomFromScroll();
    void updateScrollToBottomVisibility();
    void jumpProgrammatically(double pixels);

    ChatScrollPosition &m_position;
    Callbacks m_callbacks;
    bool m_jumpButtonVisible = false;
    bool m_stickToLatest = true;
    bool m_autoScrollLocked = false;
    bool m_programmaticScroll = false;
    bool m_pendingSendScroll = false;
    bool m_sendJumpScheduled = false;
    bool m_followScheduled = false;
};

} // namespace vexo
