#pragma once

#include <QPointer>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace vexo {

class MeetingWordInterpretPanel;

// Holds the floating word panel over the interpretation column, sized to all the space it gets,
// and brings it in once when it first shows: over 220 ms it fades in while sliding up 28 px and in
// 16 px from the end. Content changes of the open panel do not replay it.
class MeetingWordInterpretFloatingHost : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kEntranceMs = 220;

    MeetingWordInterpretFloatingHost(MeetingWordInterpretPanel *panel, QWidget *parent = nullptr);

    [[nodiscard]] MeetingWordInterpretPanel *panel() const { return m_panel; }
    // The entrance's progress, 0 to 1.
    [[nodiscard]] double entrance() const { return m_t; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    MeetingWordInterpretPanel *m_panel;
    QPointer<QVariantAnimation> m_animation;
    double m_t = 0;
    bool m_entered = false;
};

// The flag button floating over the transcript's bottom-end corner; disabled without an action.
class MeetingMarkFab : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingMarkFab(QWidget *parent = nullptr);

    void setState(bool marked, std::function<void()> onTap);
    [[nodiscard]] bool marked() const { return m_marked; }
    [[nodiscard]] bool enabledForTap() const { return bool(m_onTap); }
    [[nodiscard]] QWidget *button() const { return m_button; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_button;
    bool m_marked = false;
    std::function<void()> m_onTap;
    QPixmap m_face; // shadow and disc
    std::pair<QRgb, QRgb> m_faceColors{0, 0};
};

} // namespace vexo
