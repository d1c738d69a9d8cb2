#pragma once

#include "theme/vexo_colors.h"
#include "widgets/minutes/meeting_mind_map_renderer.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace vexo {

class VexoDialogRoute;

enum class MeetingMindMapImagePhase { empty, loading, ready, failure };

// The mind map of the minutes tab as a picture: rendered on the next turn of the event loop
// whenever the text or the theme's colours change; only the latest render started may land.
// UI thread only.
class MeetingMindMapImage : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingMindMapImage(const QString &markdown, QWidget *parent = nullptr);
    ~MeetingMindMapImage() override;

    void setMarkdown(const QString &markdown);
    [[nodiscard]] MeetingMindMapImagePhase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<MeetingMindMapRenderResult> &result() const { return m_result; }
    // Opens the full-screen view of the picture; nothing while there is none.
    VexoDialogRoute *openFullscreen();
    void retry() { startRender(); }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void phaseChanged(MeetingMindMapImagePhase phase);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void startRender();
    void finishRender(quint64 generation);
    void setPhase(MeetingMindMapImagePhase phase);
    void fitHeight();
    void rebuildChrome();
    void followColors();

    QString m_markdown;
    std::optional<VexoColors> m_colors;
    std::optional<MeetingMindMapRenderResult> m_result;
    QPixmap m_picture;
    MeetingMindMapImagePhase m_phase = MeetingMindMapImagePhase::loading;
    quint64 m_generation = 0;
    QWidget *m_chrome = nullptr; // spinner or failure text, by phase
};

} // namespace vexo
