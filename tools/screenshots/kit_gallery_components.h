#pragma once

class QWidget;

namespace vexo::gallery {

// Gallery builders of the form, list and transcript components.
[[nodiscard]] QWidget *actionGroups(QWidget *parent);
[[nodiscard]] QWidget *textInputs(QWidget *parent);
[[nodiscard]] QWidget *singleSelectList(QWidget *parent);
[[nodiscard]] QWidget *voiceprintWaveforms(QWidget *parent);
[[nodiscard]] QWidget *translationTurns(QWidget *parent);

// Scenes: a workspace dialog over the sample page; the voiceprint capture card while ready.
void workspaceDialog(QWidget *window);
void voiceprintCapture(QWidget *window);

} // namespace vexo::gallery
