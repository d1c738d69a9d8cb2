/*
 * Shows a speaker's letter avatar and replaces it with a round picture once that has loaded. The
 * constructor tries to load at once and showEvent tries again, until one request has gone to the
 * image cache. Success hides the letter and lets paintEvent draw; after a failure the letter stays
 * and no second request is made.
 */
#include "widgets/meeting_detail/meeting_speaker_avatar.h"

#include "services/meeting/meeting_speaker_pool.h"
#include "widgets/base/vexo_stable_network_image.h"

#include <QPainter>
#include <QPainterPath>

namespace vexo {

MeetingSpeakerAvatarLook meetingSpeakerAvatarLook(const QString &speakerId, const QString &speakerName)
{
    const QString name = speakerName.trimmed();
    if (isMeetingPlaceholderSpeakerId(speakerId) || name.isEmpty())
        return {QStringLiteral("?"), VexoAvatarTone::soft};
    return {avatarInitialOf(name).toUpper(), VexoAvatarTone::neutral};
}

MeetingSpeakerAvatar::MeetingSpeakerAvatar(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_look(meetingSpeakerAvatarLook(m_options.speakerId, m_options.speakerName))
{
    if (m_options.tone && !isMeetingPlaceholderSpeakerId(m_options.speakerId))
        m_look.tone = *m_options.tone;
    m_letter = new VexoAvatar({m_look.initial, m_options.size, m_look.tone, std::nullopt}, this);
    // The letter avatar sets the size of the whole widget, so nothing moves when the picture takes
    // its place.
    setFixedSize(m_letter->size());
    setAccessibleName(m_options.speakerName.trimmed().isEmpty() ? m_look.initial : m_options.speakerName.trimmed());
    loadPicture();
}

void MeetingSpeakerAvatar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Made before it joined a window, the avatar finds the window's image cache only now.
    loadPicture();
}

void MeetingSpeakerAvatar::loadPicture()
{
    const QString url = m_options.avatarUrl.trimmed();
    if (m_requested || url.isEmpty())
        return;
    VexoImageCache *cache = VexoImageCache::of(this);
    if (!cache)
        return;
    // Set only once a cache was found; set earlier, an attempt outside a window would block the
    // retry in showEvent.
    m_requested = true;
    cache->load(VexoStableNetworkImage(url), this, [this](const VexoImageResult &result) {
        if (!result.ok())
            return; // the letter avatar stays
        m_picture = result.image;
        m_letter->hide();
        update();
    });
}

void MeetingSpeakerAvatar::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    // Scaled to cover the circle, centred.
    const QSizeF cover = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // A 200 by 100 picture on a 40 by 40 avatar becomes 80 by 40 and starts at x = -20, so 20 are
    // cut off on each side.
    const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
    p.drawImage(target, m_scaled.at(m_picture, cover, devicePixelRatioF()));
}

} // namespace vexo
