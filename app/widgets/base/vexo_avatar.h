#pragma once

#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_text.h"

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
    };

    explicit VexoAvatar(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoColor fillColor() const;
    [[nodiscard]] VexoTextTone initialsTone() const;
    [[nodiscard]] bool showsPicture() const { return !m_picture.isNull(); }
    [[nodiscard]] VexoText *initialsText() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();

    Options m_options;
    QPixmap m_picture;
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
