#pragma once

#include "widgets/meetings/recording_pull_gesture.h"

#include <QDateTime>
#include <QScrollArea>
#include <QTimer>

#include <functional>

namespace vexo {

class VexoSpinner;

// The vertical scroller of the day and week timelines. Any pointer, the mouse too, drags it (a tap
// on an entry still opens it). At the top of the hours a wheel turned on upwards, or a press dragged
// down, pulls the timeline to refresh; a ring shows the pull.
class CalendarTimelineScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit CalendarTimelineScrollView(QWidget *parent = nullptr);

    // day: the shown day, or the first shown day of a week.
    void showDay(const QDateTime &day, double initialOffset);
    [[nodiscard]] int offset() const;

    // Without one the timeline cannot be pulled.
    void setOnPullRefresh(std::function<void()> onPull) { m_onPull = std::move(onPull); }
    // While refreshing a spinner shows and a new pull does nothing.
    void setRefreshing(bool refreshing);
    [[nodiscard]] bool isRefreshing() const { return m_refreshing; }
    [[nodiscard]] double pullProgress() const { return m_pull.progress(); }

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void jumpTo(double offset);
    [[nodiscard]] bool atTop() const;
    void startRefresh();
    void placeMarks();

    QDateTime m_day;
    quint64 m_generation = 0;
    std::function<void()> m_onPull;
    RecordingPullGesture m_pull;
    QTimer m_pullSettle;
    bool m_refreshing = false;
    QWidget *m_pullMark = nullptr;
    VexoSpinner *m_spinner = nullptr;
};

} // namespace vexo
