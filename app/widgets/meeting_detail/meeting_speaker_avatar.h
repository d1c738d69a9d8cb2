#pragma once

#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_image_cache.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace vexo {

// What a speaker's letter avatar shows: "?" on the soft tone for a placeholder speaker or a blank
// name, else the trimmed name's first user-perceived character upper-cased on the neutral tone.
struct MeetingSpeakerAvatarLook
{
    QString initial;
    VexoAvatarTone tone = VexoAvatarTone::soft;

    friend bool operator==(const MeetingSpeakerAvatarLook &, const MeetingSpeakerAvatarLook &) = default;
};
[[nodiscard]] MeetingSpeakerAvatarLook meetingSpeakerAvatarLook(const QString &speakerId, const QString &speakerName);

// A speaker's round avatar: the picture at the avatar address, scaled to cover, once it has
// loaded through the window's image cache; the letter avatar before that and when it fails.
class MeetingSpeakerAvatar : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString avatarUrl;
        QString speakerId;
        QString speakerName;
        VexoAvatarSize size = VexoAvatarSize::sm;
        // The letter's tone where the caller sets one (a placeholder speaker keeps the soft tone).
        std::optional<VexoAvatarTone> tone;
    };

    explicit MeetingSpeakerAvatar(Options options, QWidget *parent = nullptr);

    [[nodiscard]] const MeetingSpeakerAvatarLook &look() const { return m_look; }
    [[nodiscard]] bool showsPicture() const { return !m_picture.isNull(); }
    [[nodiscard]] VexoAvatar *letterAvatar() const { return m_letter; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadPicture();

    Options m_options;
    MeetingSpeakerAvatarLook m_look;
    VexoAvatar *m_letter;
    QImage m_picture;
    VexoScaledImage m_scaled;
    bool m_requested = false;
};

} // namespace vexo
