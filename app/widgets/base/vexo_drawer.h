#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace vexo {

class VexoIconButton;
class VexoText;

// A side panel with a title and a close button. Opening builds its content at once and reveals
// it as the width grows; closing removes the content at once while the width shrinks to zero,
// both over 220 ms on an ease-out cubic curve. UI thread only.
class VexoDrawer : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        bool open = false;
        std::function<void()> onClose;
        QWidget *child = nullptr; // the body; the drawer owns it
        QString title;
        double width = 220;
    };

    explicit VexoDrawer(Options options, QWidget *parent = nullptr);

    void setOpen(bool open);
    [[nodiscard]] bool isOpen() const { return m_options.open; }
    // 0 closed .. 1 open, as currently drawn.
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] QVariantAnimation *animation() { return &m_animation; }
    [[nodiscard]] QWidget *content() const { return m_content; }
    [[nodiscard]] VexoIconButton *closeButton() const { return m_close; }
    [[nodiscard]] VexoText *titleLabel() const { return m_title; }
    // Box width and left margin as drawn now.
    [[nodiscard]] int boxWidth() const;
    [[nodiscard]] int leftMargin() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyProgress(double progress);
    void layoutContent();

    Options m_options;
    QWidget *m_content;
    VexoText *m_title;
    VexoIconButton *m_close;
    QVariantAnimation m_animation;
    double m_progress = 0;
};

} // namespace vexo
