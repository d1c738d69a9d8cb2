#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class MeetingDesktopSelectionToolbarController;
class MeetingTranscriptListView;
class VexoPressable;

// The pill the selection toolbar shows: the search icon and "Selection analysis".
class MeetingDesktopSelectionToolbar : public QWidget
{
    Q_OBJECT

public:
    MeetingDesktopSelectionToolbar(std::function<void()> onInterpret, QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    void trigger();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_onInterpret;
    QString m_label;
    bool m_hovered = false;
};

// The transcript tab's main column: the transcript list and, while a selection is shown, the
// selection toolbar at the selection's end, kept inside the column.
class MeetingDesktopTranscriptColumn : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kToolbarRoom = 140;

    MeetingDesktopTranscriptColumn(MeetingTranscriptListView *list, MeetingDesktopSelectionToolbarController *controller,
                                   std::function<void()> onInterpret, QWidget *parent = nullptr);

    [[nodiscard]] MeetingTranscriptListView *list() const { return m_list; }
    [[nodiscard]] MeetingDesktopSelectionToolbar *toolbar() const { return m_toolbar; }
    [[nodiscard]] std::optional<QPointF> localAnchor() const { return m_localAnchor; }
    // Where the toolbar's top left goes for an anchor, in column coordinates: its bottom left at
    // the anchor, kept inside the column.
    [[nodiscard]] static QPoint toolbarPosition(QPointF localAnchor, QSize toolbar, int columnWidth, double insetCard,
                                                double pageGutter);
    // The toolbar's top left for a selection: at its end where nothing of the sentence would be
    // covered there; else standing on the selection's first line (selectionTop, column y), so
    // neither the selection nor the text after it is hidden; at the end again when the column has
    // no room above.
    [[nodiscard]] static QPoint toolbarPlacement(QPointF localAnchor, double selectionTop, bool endIsClear, QSize toolbar,
                                                 int columnWidth, double insetCard, double pageGutter);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void syncAnchor();
    void placeToolbar();

    MeetingTranscriptListView *m_list;
    QPointer<MeetingDesktopSelectionToolbarController> m_controller;
    MeetingDesktopSelectionToolbar *m_toolbar;
    std::optional<QPointF> m_localAnchor;
    double m_localSelectionTop = 0;
    bool m_endIsClear = true;
};

} // namespace vexo
