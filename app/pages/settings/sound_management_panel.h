#pragma once

#include "pages/settings/settings_panels.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

class AppContext;
class SettingsPreviewAudioCoordinator;
class VexoBadge;
class VexoButton;
class VexoText;
class VexoVoiceprintWaveform;
class VoiceprintRecordingView;

// The sound settings: the user's voiceprint (name, preview of the cloned voice, renaming) and
// the official read-aloud voice with its preview. Both previews go through the window's preview
// coordinator, so at most one sample sounds; entering and leaving the panel silences them and
// the chat reader.
class SoundManagementPanel : public QWidget
{
    Q_OBJECT

public:
    SoundManagementPanel(AppContext &context, SettingsPanelHooks hooks, QWidget *parent = nullptr);
    ~SoundManagementPanel() override;

    // The first code point of the trimmed name, ASCII letters upper-cased; the fallback when blank.
    [[nodiscard]] static QString initialsFromName(const QString &name, const QString &fallback);

    [[nodiscard]] VexoBadge *badge() const { return m_badge; }
    [[nodiscard]] VexoText *displayName() const { return m_name; }
    [[nodiscard]] VexoButton *myVoiceButton() const { return m_myVoiceButton; }
    [[nodiscard]] VexoButton *timbreButton() const { return m_timbreButton; }
    [[nodiscard]] VexoButton *editNameButton() const { return m_editButton; }
    [[nodiscard]] QWidget *timbreCard() const { return m_timbreCard; }
    [[nodiscard]] QWidget *recordButton() const { return m_recordButton; }
    [[nodiscard]] VexoVoiceprintWaveform *waveform() const { return m_waveform; }
    [[nodiscard]] QWidget *avatar() const { return m_avatar; }

    void toggleOfficialPreview();
    void toggleMyVoicePreview();
    // Opens the rename dialog over the window.
    void editNickname();
    // Silences the previews, then shows the voiceprint recorder in place of the cards.
    void openRecorder();
    [[nodiscard]] VoiceprintRecordingView *recorder() const;

private:
    void render();
    void replaceBody(QWidget *body);
    QWidget *buildVoiceprintCard(QWidget *parent);
    QWidget *buildTimbreCard(QWidget *parent);
    void saveNickname(QString name);
    void showRecorder(const QString &userId, const QString &nickname);
    void closeRecorder();
    [[nodiscard]] bool myVoiceActive() const;
    [[nodiscard]] bool timbreActive() const;

    AppContext &m_context;
    SettingsPanelHooks m_hooks;
    SettingsPreviewAudioCoordinator *m_previews = nullptr;
    QPointer<QWidget> m_body;
    VexoBadge *m_badge = nullptr;
    VexoText *m_name = nullptr;
    VexoButton *m_myVoiceButton = nullptr;
    VexoButton *m_timbreButton = nullptr;
    VexoButton *m_editButton = nullptr;
    QWidget *m_timbreCard = nullptr;
    QWidget *m_recordButton = nullptr;
    QWidget *m_avatar = nullptr;
    VexoVoiceprintWaveform *m_waveform = nullptr;
    QPointer<VoiceprintRecordingView> m_recorder;
};

} // namespace vexo
