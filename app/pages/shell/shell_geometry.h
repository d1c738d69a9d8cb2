/*
 * Fixed sizes for the shell's layout; the sidebar takes its expanded and collapsed widths and its
 * first top margin from here.
 */
#pragma once

namespace vexo {

// The desktop shell's fixed sizes.
struct ShellGeometry
{
    static constexpr int sidebarWidth = 236;
    static constexpr int sidebarCollapsedWidth = 60;
    static constexpr double titleBarHeight = 42.5;
    static constexpr int workspaceHeaderHeight = 56;
    static constexpr int inspectorWidth = 296;
    static constexpr int contentMaxWidth = 1280;
};

} // namespace vexo
