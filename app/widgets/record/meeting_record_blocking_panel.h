#pragma once

#include "generated/l10n.h"
#include "services/recording/meeting_record_phase.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vexo {

class MeetingRecordSession;
class VexoButton;

// The words of one blocking condition; an empty secondary label means no secondary button.
struct MeetingRecordBlockingCopy
{
    QString icon;
    QString eyebrow;
    QString title;
    QString message;
    QString detail;
    QString primaryLabel;
    QString secondaryLabel;
    friend bool operator==(const MeetingRecordBlockingCopy &, const MeetingRecordBlockingCopy &) = default;
};

[[nodiscard]] MeetingRecordBlockingCopy meetingRecordBlockingCopy(const S &s, MeetingRecordBlockingKind kind);

// What the panel shows; the page passes it on every change.
struct MeetingRecordBlockingPanelState
{
    std::optional<MeetingRecordBlockingKind> kind;
    bool primaryBusy = false;
    bool primaryEnabled = true;
    // Replaces only the message line.
    std::optional<QString> messageOverride;
    friend bool operator==(const MeetingRecordBlockingPanelState &, const MeetingRecordBlockingPanelState &) = default;
};

// The full-page panel that replaces the recording layout while the page is blocked: saving, ended,
// a failed start, missing microphone permission, no local storage, storage exhausted while
// recording. Centred on the page's canvas colour; the ended notice stands alone, every other kind
// sits on an elevated card. Keeps no state of its own. UI thread.
class MeetingRecordBlockingPanel : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        // The system's microphone privacy settings (the permission panel's primary action).
        std::function<void()> openPrivacySettings;
        // Override the session's own actions.
        std::function<void()> onPrimary;
        std::function<void()> onSecondary;
    };

    // session may be null: the panel then shows what setState gives it.
    MeetingRecordBlockingPanel(MeetingRecordSession *session, Options options, QWidget *parent = nullptr);

    void setState(const MeetingRecordBlockingPanelState &state);
    [[nodiscard]] const MeetingRecordBlockingPanelState &state() const { return m_state; }
    void refresh();

    [[nodiscard]] VexoButton *primaryButton() const { return m_primary; }
    [[nodiscard]] VexoButton *secondaryButton() const { return m_secondary; }
    // The texts shown, top to bottom.
    [[nodiscard]] QStringList shownTexts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void runPrimary();
    void runSecondary();

    QPointer<MeetingRecordSession> m_session;
    Options m_options;
    MeetingRecordBlockingPanelState m_state;
    QVBoxLayout *m_slot = nullptr;
    QWidget *m_content = nullptr;
    VexoButton *m_primary = nullptr;
    VexoButton *m_secondary = nullptr;
};

} // namespace vexo
