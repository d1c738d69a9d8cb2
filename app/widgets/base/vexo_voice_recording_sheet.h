#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class S;
class VexoDesktopDialogPanel;
class VexoText;

enum class VexoVoiceRecordingState { ready, recording, processing, complete, captureError, processingError };
enum class VexoVoiceRecordingErrorReason { noSpeech, noisy, interrupted, network, timeout };

// What the recording card shows while recording: the elapsed time and the input level. The
// audio side implements it; the sheet only reads it whenever changed() fires.
class VexoVoiceRecordingMeter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VexoVoiceRecordingMeter() override = default;

    [[nodiscard]] virtual qint64 elapsedMs() const = 0;
    // The input level, 0 (silence) to 1.
    [[nodiscard]] virtual double level() const = 0;

signals:
    void changed();
};

// Minutes and seconds, two digits each ("00:18"); minutes keep counting past 59.
[[nodiscard]] QString formatVoiceRecordingElapsed(qint64 elapsedMs);

// The dimmed layer with a compact dialog panel through which the user records a short voice note.
// Presentational: it records nothing and never changes its own state; the host sets the state and
// receives the user's choices through the callbacks. A child widget of its host, never a nested loop.
class VexoVoiceRecordingSheet : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool visible = true;
        VexoVoiceRecordingState state = VexoVoiceRecordingState::ready;
        std::function<void()> onDismiss;
        std::function<void()> onStart;
        std::function<void()> onStop;
        std::function<void()> onRerecord;
        std::function<void()> onDone;
        std::function<void()> onReorganize; // none: onRerecord organises again
        std::optional<QString> readyDescription;
        std::optional<QString> transcript;
        QString elapsedLabel;
        std::optional<QString> doneLabel;
        std::optional<VexoVoiceRecordingErrorReason> errorReason;
        bool barrierDismissible = false;
        bool embedded = false; // false: fills its parent and follows its size
    };

    struct ErrorCopy
    {
        QString title;
        QString body;
    };
    // The reason shown (absent: noSpeech for capture errors, network otherwise) and its texts.
    [[nodiscard]] static VexoVoiceRecordingErrorReason effectiveReason(VexoVoiceRecordingState state,
                                                                      std::optional<VexoVoiceRecordingErrorReason> reason);
    [[nodiscard]] static ErrorCopy errorCopy(const S &s, VexoVoiceRecordingErrorReason reason);

    explicit VexoVoiceRecordingSheet(Options options, QWidget *parent = nullptr);

    void setOptions(Options options);
    [[nodiscard]] const Options &options() const { return m_options; }
    // Only the elapsed text changes: updated in place, focus and panel stay.
    void setElapsedLabel(const QString &label);
    // The recording card follows the meter (elapsed time and level) while it lives.
    void setMeter(VexoVoiceRecordingMeter *meter);

    [[nodiscard]] VexoDesktopDialogPanel *panel() const { return m_panel; }
    [[nodiscard]] QWidget *recordingCard() const { return m_card; }
    [[nodiscard]] double level() const { return m_level; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void relayout();
    void followParent();
    void readMeter();
    void call(const std::function<void()> &callback, const char *what);

    Options m_options;
    QPointer<VexoDesktopDialogPanel> m_panel;
    QPointer<QWidget> m_card;
    QPointer<VexoText> m_elapsed;
    QPointer<VexoVoiceRecordingMeter> m_meter;
    QMetaObject::Connection m_meterLink;
    QPointer<QWidget> m_watchedParent;
    double m_level = 0;
};

} // namespace vexo
