#pragma once

#include "theme/vexo_colors.h"
#include "widgets/base/vexo_common.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo {

class VexoIcon;
class VexoText;

enum class VexoStatusDotStatus { inactive, success, warning, danger };
enum class VexoProgressTone { accent, success, warning, danger };

[[nodiscard]] VexoColor statusDotColor(const VexoColors &colors, VexoStatusDotStatus status);
[[nodiscard]] VexoColor progressToneColor(const VexoColors &colors, VexoProgressTone tone);
// The value a progress bar draws: clamped to 0..1 (not-a-number counts as 0).
[[nodiscard]] double clampVexoProgress(double value);
// The clamped value as a whole percentage, halves away from zero, with "%".
[[nodiscard]] QString vexoProgressPercentText(double value);

// A small coloured dot, optionally with a caption beside it.
class VexoStatusDot : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString label;
        VexoStatusDotStatus status = VexoStatusDotStatus::inactive;
        bool showLabel = false;
    };

    explicit VexoStatusDot(Options options, QWidget *parent = nullptr);

    void setStatus(VexoStatusDotStatus status);
    [[nodiscard]] VexoColor dotColor() const;
    [[nodiscard]] QRectF dotRect() const;
    [[nodiscard]] VexoText *labelText() const { return m_label; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Options m_options;
    VexoText *m_label = nullptr;
};

// The full-width warning strip: icon, message (with an optional detail) and an inert action label.
class VexoStatusStrip : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString message;
        std::optional<QString> detail;
        QString icon = QStringLiteral("assets/icons/vexo/warning.svg");
        std::optional<QString> actionLabel;
    };

    explicit VexoStatusStrip(Options options, QWidget *parent = nullptr);

    [[nodiscard]] static QString composeText(const QString &message, const std::optional<QString> &detail);
    [[nodiscard]] VexoText *messageText() const { return m_text; }
    [[nodiscard]] VexoPressable *action() const { return m_action; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Options m_options;
    VexoIcon *m_icon;
    VexoText *m_text;
    VexoPressable *m_action = nullptr;
    VexoText *m_actionText = nullptr;
};

// A large round icon at the head of result panels.
class VexoStatusGlyph : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString icon;
        VexoTone tone = VexoTone::neutral;
        bool large = false;
        std::optional<QString> semanticLabel;
    };

    explicit VexoStatusGlyph(Options options, QWidget *parent = nullptr);

    [[nodiscard]] double diameter() const { return m_options.large ? 72 : 48; }
    [[nodiscard]] double iconSize() const;
    [[nodiscard]] VexoIcon *icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void restyle();

    Options m_options;
    VexoIcon *m_icon;
};

// A tinted message block with title, optional message, icon and action; a live region.
class VexoBanner : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        std::optional<QString> message;
        VexoTone tone = VexoTone::neutral;
        std::optional<QString> icon;
    };

    // action (optional) is taken over and placed at the row's end.
    explicit VexoBanner(Options options, QWidget *action = nullptr, QWidget *parent = nullptr);

    void setTexts(const QString &title, const std::optional<QString> &message);
    [[nodiscard]] VexoToneColors toneColors() const;
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *messageText() const { return m_message; }
    [[nodiscard]] VexoIcon *icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Options m_options;
    VexoIcon *m_icon = nullptr;
    VexoText *m_title;
    VexoText *m_message;
    QPointer<QWidget> m_action;
};

// An in-page note; drawn exactly like a banner.
class VexoInlineAlert : public VexoBanner
{
    Q_OBJECT

public:
    using VexoBanner::VexoBanner;
};

// A labelled determinate progress bar.
class VexoProgress : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        double value = 0;
        std::optional<QString> label;
        VexoProgressTone tone = VexoProgressTone::accent;
    };

    explicit VexoProgress(Options options, QWidget *parent = nullptr);

    void setValue(double value);
    [[nodiscard]] double value() const { return clampVexoProgress(m_options.value); }
    [[nodiscard]] VexoColor barColor() const;
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QRectF fillRect() const;
    [[nodiscard]] VexoText *labelText() const { return m_label; }
    [[nodiscard]] VexoText *percentText() const { return m_percent; }

private:
    void restyle();

    Options m_options;
    VexoText *m_label = nullptr;
    VexoText *m_percent = nullptr;
    QWidget *m_bar;
};

// A static placeholder block where content is still loading; it never animates.
class VexoSkeleton : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        std::optional<double> width;
        std::optional<double> height;
    };

    explicit VexoSkeleton(Options options = {}, QWidget *parent = nullptr);

    [[nodiscard]] double blockHeight() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    Options m_options;
};

} // namespace vexo
