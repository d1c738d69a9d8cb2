#pragma once

class QScrollArea;

namespace vexo {

// Lets the surface under a scroll area show through: neither its viewport nor the widget it
// scrolls fills itself with the style's window colour (light grey even in the dark style). Call
// after setWidget, which turns the widget's own fill on.
void makeScrollAreaSeeThrough(QScrollArea *area);

} // namespace vexo
