#pragma once

#include <functional>

class QWidget;

namespace vexo {

class VexoDialogRoute;

// The dialog route of the minutes editors: not dismissed by the barrier, 980 wide, 680 high or
// 0.92 of a lower window. build gets the parent to build the editor under (inside the window, so
// it reads the window's texts and style from the start) and the function that closes the route
// with a result; onResult gets that result (false when the route went another way).
VexoDialogRoute *showMinutesEditorRoute(QWidget *context,
    const std::function<QWidget *(QWidget *parent, std::function<void(bool)> close)> &build,
    std::function<void(bool)> onResult);

} // namespace vexo
