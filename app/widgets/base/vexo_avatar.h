#pragma once

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

#include <QPainter>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <optional>

namespace vexo {

enum class VexoAvatarTone { brand, neutral, soft };
enum class VexoAvatarSize { sm, md, lg };

[[nodiscard]] double avatarDiameter(VexoAvatarSize size);
[[nodiscard]] VexoTextVariant avatarInitialsVariant(VexoAvatarSize size);
// The first user-perceived character of a name, or "?" for an empty one.
[[nodiscard]] QString avatarInitialOf(const QString &name);

// Loads a stored avatar picture (an http or https address only) through the window's image cache
// of `avatar`, which must already sit in its window; done runs with the decoded picture, only while
// avatar lives. False when nothing was asked (no address, another scheme, no cache).
bool requestAvatarPicture(QWidget *avatar, const std::optional<QString> &url, std::function<void(const QImage &)> done);
// The picture scaled once to cover the avatar's circle in device pixels.
[[nodiscard]] QPixmap avatarPictureFor(const QImage &image, const QWidget *avatar);
// Draws the picture cut to the widget's circle, covering it, centred.
void paintAvatarPicture(QPainter &painter, const QWidget *avatar, const QPixmap &picture);

// A round avatar: a picture from the app's assets or, without one (or when it fails), initials
// on the tone's fill. Announced as an image labelled with its label.
class VexoAvatar : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString label;
        VexoAvatarSize size = VexoAvatarSize::md;
        VexoAvatarTone tone = VexoAvatarTone::brand;
        std::optional<QString> imageAsset;
        // A stored picture (http or https), loaded through the window's image cache once the avatar
        // shows; the initials stay while it loads and when it cannot be had.
        std::optional<QString> imageUrl;
    };

    explicit VexoAvatar(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] VexoTextTone initialsTone() const;
    [[nodiscard]] bool showsPicture() const { return !m_picture.isNull(); }
    [[nodiscard]] VexoText *initialsText() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void restyle();
    void loadImageUrl();

    Options m_options;
    QPixmap m_picture;
    bool m_urlRequested = false;
    VexoText *m_initials;
};

// A selectable person row: avatar, name, detail and a trailing note.
class VexoCompactContactRow : public VexoPressable
{
    Q_OBJECT

public:
    struct Options
    {
        QString name;
        VexoAvatarTone avatarTone = VexoAvatarTone::soft;
        std::optional<QString> detail;
        std::optional<QString> trailing;
        bool selected = false;
        bool showDivider = false;
        bool disabled = false;
    };

    // avatar (optional) is taken over; without one a small avatar of the name's first character.
    VexoCompactContactRow(Options options, std::function<void()> onTap, QWidget *avatar = nullptr,
                          QWidget *parent = nullptr);

    [[nodiscard]] bool isHighlighted() const;
    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] double contentOpacity() const;
    [[nodiscard]] QWidget *avatar() const { return m_avatar; }
    [[nodiscard]] VexoText *nameText() const { return m_name; }
    [[nodiscard]] VexoText *detailText() const { return m_detail; }
    [[nodiscard]] VexoText *trailingText() const { return m_trailing; }
    [[nodiscard]] static QString semanticLabelOf(const Options &options);

protected:
    void paintEvent(QPaintEvent *event) override;
    void onPressableStateChanged() override;

private:
    void restyle();

    Options m_options;
    QWidget *m_avatar;
    VexoText *m_name;
    VexoText *m_detail = nullptr;
    VexoText *m_trailing = nullptr;
};

} // namespace vexo
