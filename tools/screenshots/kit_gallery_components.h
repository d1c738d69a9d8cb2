#pragma once

class QWidget;

namespace vexo::gallery {


// Scenes: a workspace dialog over the sample page; the voiceprint capture card while ready.
void workspaceDialog(QWidget *window);
void voiceprintCapture(QWidget *window);

} // namespace vexo::gallery
