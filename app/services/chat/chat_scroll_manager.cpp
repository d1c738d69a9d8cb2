/*
 * Keeps the message list at offset 0, the newest end, while replies stream in, unless the reader
 * has moved away. Scroll notifications and position changes lead to the sync methods, which set
 * the lock and stick flags from the current offset; the follow step reads those flags before it
 * jumps. Immediate jumps and the animation raise a programmatic flag, so the scroll updates they
 * cause aren't taken for the reader's own movement. Steps that wait for a frame check their
 * conditions again when they run.
 */
#include "services/chat/chat_scroll_manager.h"

#include <cmath>
#include <utility>

namespace vexo {

ChatScrollManager::ChatScrollManager(ChatScrollPosition &position, Callbacks callbacks)
    : m_position(position)
    , m_callbacks(std::move(callbacks))
{ }

// Not the opposite of shouldAutoScrollToLatest(): until the extents are known, both return false.
// An offset of 120 still counts as near, 121 as away.
bool ChatScrollManager::isScrolledAwayFromLatest() const
{
    return known() && m_position.pixels() > kNearLatestPx;
}

bool ChatScrollManager::shouldAutoScrollToLatest() const
{
    return known() && m_position.pixels() <= kNearLatestPx;
}

bool ChatScrollManager::isViewingHistory() const
{
    return m_autoScrollLocked || m_jumpButtonVisible || isScrolledAwayFromLatest();
}

// While a send scroll is pending, rebuilds go ahead even if the list is still far from the newest
// end.
bool ChatScrollManager::shouldDeferStreamUiRebuild() const
{
    return !m_pendingSendScroll && isViewingHistory();
}

void ChatScrollManager::changed()
{
    if (m_callbacks.onChanged)
        m_callbacks.onChanged();
}

void ChatScrollManager::hideJumpButton()
{
    if (!m_jumpButtonVisible)
        return;
    m_jumpButtonVisible = false;
    changed();
}

// Without the callback the step runs at once, inside the caller, so a flag that the step clears
// must be set before this call or it would stay set.
void ChatScrollManager::afterFrame(std::function<void()> step)
{
    if (m_callbacks.afterFrame)
        m_callbacks.afterFrame(std::move(step));
    else
        step();
}

void ChatScrollManager::jumpProgrammatically(double pixels)
{
    m_programmaticScroll = true;
    m_position.jumpTo(pixels);
    m_programmaticScroll = false;
}

void ChatScrollManager::jumpToLatestImmediate()
{
    if (!m_position.isAttached())
        return;
    jumpProgrammatically(0);
    hideJumpButton();
}

void ChatScrollManager::onMessageScroll()
{
    if (!m_position.isAttached())
        return;
    syncStickToBottomFromScroll();
    updateScrollToBottomVisibility();
}

bool ChatScrollManager::onScrollNotification(const ChatScrollNotification &notification)
{
    if (notification.depth != 0)
        return false;
    switch (notification.kind) {
    case ChatScrollNotification::Kind::userScroll:
        onUserScrollNotification(notification);
        break;
    case ChatScrollNotification::Kind::scrollUpdate:
        if (!m_programmaticScroll) {
            syncStickToBottomFromScroll();
            updateScrollToBottomVisibility();
        }
        break;
    case ChatScrollNotification::Kind::other:
        break;
    }
    return false;
}

void ChatScrollManager::onUserScrollNotification(const ChatScrollNotification &notification)
{
    if (m_programmaticScroll) {
        // During a programmatic move sticking can be dropped here but not regained.
        syncAutoScrollLockFromScroll();
        return;
    }
    if (notification.userIdle) {
        syncStickToBottomFromScroll();
    } else {
        // A drag locks at any offset, even within the near distance, so streaming doesn't pull the
        // list away from the reader. Once the list is idle, the offset alone decides.
        m_autoScrollLocked = true;
        m_stickToLatest = false;
    }
    updateScrollToBottomVisibility();
}

void ChatScrollManager::syncAutoScrollLockFromScroll()
{
    m_autoScrollLocked = isScrolledAwayFromLatest();
    if (m_autoScrollLocked)
        m_stickToLatest = false;
    else if (!m_programmaticScroll)
        m_stickToLatest = true;
}

void ChatScrollManager::syncStickToBottomFromScroll()
{
    if (!known())
        return;
    syncAutoScrollLockFromScroll();
    if (m_autoScrollLocked)
        return;
    const bool near = shouldAutoScrollToLatest();
    if (!m_programmaticScroll)
        m_stickToLatest = near;
    else if (!near)
        m_stickToLatest = false;
}

void ChatScrollManager::updateScrollToBottomVisibility()
{
    if (!known())
        return;
    const bool away = isScrolledAwayFromLatest();
    if (away) {
        m_autoScrollLocked = true;
        m_stickToLatest = false;
    } else if (m_jumpButtonVisible && m_callbacks.applyDeferred) {
        // The reader came back: what streamed in meanwhile is shown now.
        m_callbacks.applyDeferred(true);
    }
    // Equal values mean the button is already right, so onChanged runs only on a real switch.
    if (away == m_jumpButtonVisible || !mounted())
        return;
    m_jumpButtonVisible = away;
    changed();
}

void ChatScrollManager::scrollToLatest()
{
    if (!m_position.isAttached())
        return;
    if (m_callbacks.applyDeferred)
        m_callbacks.applyDeferred(true);
    m_pendingSendScroll = false;
    m_autoScrollLocked = false;
    m_stickToLatest = true;
    // Stays up until the animation's done callback, so scrollUpdate notifications from the offsets
    // passed on the way are ignored.
    m_programmaticScroll = true;
    m_position.animateTo(0, kScrollToLatestMs, [this] {
        m_programmaticScroll = false;
        if (mounted())
            hideJumpButton();
    });
}

void ChatScrollManager::scrollToLatestAfterUserSend()
{
    m_pendingSendScroll = true;
    m_stickToLatest = true;
    m_autoScrollLocked = false;
    hideJumpButton();
    // Jumps twice, one frame apart, because layout after the first jump can move the list again.
    // The send stays pending if the list isn't known to be near the newest end by then, and
    // scheduleSendScrollJump() can finish it.
    afterFrame([this] {
        if (!mounted())
            return;
        jumpToLatestImmediate();
        afterFrame([this] {
            if (!mounted() || !m_pendingSendScroll)
                return;
            jumpToLatestImmediate();
            if (shouldAutoScrollToLatest())
                m_pendingSendScroll = false;
        });
    });
}

void ChatScrollManager::scheduleSendScrollJump()
{
    // Several calls before the next frame share one jump.
    if (m_sendJumpScheduled)
        return;
    m_sendJumpScheduled = true;
    afterFrame([this] {
        m_sendJumpScheduled = false;
        if (!mounted() || !m_pendingSendScroll)
            return;
        jumpToLatestImmediate();
        if (shouldAutoScrollToLatest())
            m_pendingSendScroll = false;
    });
}

void ChatScrollManager::followLatestIfStuck()
{
    if (m_autoScrollLocked || m_jumpButtonVisible || isScrolledAwayFromLatest()) {
        m_autoScrollLocked = true;
        m_stickToLatest = false;
        return;
    }
    if (m_followScheduled)
        return;
    m_followScheduled = true;
    afterFrame([this] { runFollowStep(); });
}

void ChatScrollManager::runFollowStep()
{
    m_followScheduled = false;
    if (!mounted() || !m_position.isAttached())
        return;
    // The reader may have started dragging between scheduling and this frame; the drag wins.
    if (m_position.isUserScrolling()) {
        m_autoScrollLocked = true;
        m_stickToLatest = false;
        return;
    }
    // The flags are worked out afresh from the offset. A list locked at 50 px is unlocked and
    // sticks again, but this step doesn't jump; a later follow call does.
    if (m_autoScrollLocked || !shouldAutoScrollToLatest()) {
        m_autoScrollLocked = isScrolledAwayFromLatest();
        m_stickToLatest = !m_autoScrollLocked;
        return;
    }
    // A list already at the newest end is left alone.
    if (m_stickToLatest && std::abs(m_position.pixels()) >= 0.5) {
        jumpProgrammatically(0);
        hideJumpButton();
    }
}

// Clears the button without calling onChanged itself. The two scheduled flags are left alone,
// since the steps already queued clear them.
void ChatScrollManager::reset()
{
    m_jumpButtonVisible = false;
    m_autoScrollLocked = false;
    m_pendingSendScroll = false;
    m_stickToLatest = true;
    resetOffset();
}

void ChatScrollManager::resetOffset()
{
    if (m_position.isAttached())
        jumpProgrammatically(0);
}

} // namespace vexo
