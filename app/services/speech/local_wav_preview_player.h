#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class QTemporaryFile;

namespace vexo {

class Clock;
class MeetingAudioPlayerBackend;

// Plays one finished clip (a WAV, or bytes the player may recognise) from a private temporary file
// through a media player; the last clip's file is replaced by the next and removed with the player.
// Main thread only.
class LocalWavPreviewPlayer : public QObject
{
    Q_OBJECT

public:
    struct Result
    {
        bool ok = false;
        QString error;
    };
    static constexpr qsizetype minimumBytes = 1000;

    // `temporaryFolder` holds the clip files; the system's temporary folder when empty.
    LocalWavPreviewPlayer(std::unique_ptr<MeetingAudioPlayerBackend> player, Clock &clock,
        QString temporaryFolder = {}, QString logTag = QStringLiteral("timbre"), QObject *parent = nullptr);
    ~LocalWavPreviewPlayer() override;

    // Completes once the clip is audibly playing, or with the reason it is not.
    QCoro::Task<Result> playBytes(QByteArray bytes, QString key);
    // Completes once the media player has stopped.
    QCoro::Task<> stop();

    [[nodiscard]] bool isPlaying() const { return m_playing; }
    [[nodiscard]] bool isPreparing() const { return m_preparing; }
    // The current clip's file; empty before the first.
    [[nodiscard]] QString currentFilePath() const;

signals:
    // The playing or preparing flag was set or cleared.
    void changed();

private:
    void setFlags(bool preparing, bool playing);
    void onCompleted();

    std::unique_ptr<MeetingAudioPlayerBackend> m_player;
    Clock &m_clock;
    QString m_folder;
    QString m_tag;
    std::unique_ptr<QTemporaryFile> m_file;
    bool m_suppressCompletion = false;
    bool m_completedSincePlay = false;
    bool m_playing = false;
    bool m_preparing = false;
};

} // namespace vexo
