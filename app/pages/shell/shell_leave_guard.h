#pragma once

#include <functional>

namespace vexo {

// A module page with work under way that the shell's switch to another module would end: it may
// hold the switch and ask its user first.
class ShellLeaveGuard
{
public:
    virtual ~ShellLeaveGuard() = default;
    // True when the page holds the switch; it then calls `proceed` once, if the user agrees to leave.
    virtual bool holdLeave(std::function<void()> proceed) = 0;
};

} // namespace vexo
