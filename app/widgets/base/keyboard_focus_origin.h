#pragma once

#include <QFocusEvent>

namespace vexo {

// Whether a focus was brought by the keyboard. Qt reports the focus that a hidden or disabled widget hands
// on as if Tab had been pressed, so a click that hides or disables the focused button would otherwise
// light a keyboard ring further down the tab order; only the user's last input tells the two apart.
// UI thread only.
class KeyboardFocusOrigin
{
public:
    // Starts watching the application's input; once, later calls do nothing.
    static void install();
    // A Tab or Backtab focus while the user's latest input was a key press (any Tab focus before install).
    [[nodiscard]] static bool cameFromKeyboard(const QFocusEvent &event);
};

} // namespace vexo
