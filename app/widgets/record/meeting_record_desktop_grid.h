#pragma once

#include "widgets/record/meeting_desktop_grid_layout.h"

#include <QPointer>
#include <QWidget>

namespace vexo {

// The record page's column grid. It spans the shell's full width and keeps the shell's side
// margins itself, so the main column can overhang into the start margin (row backgrounds,
// selection) and the last column's scrollbar can run in the borrowed end margin. Lays its
// slots out again whenever its size, its parts or what they want change; handing it the parts
// it already holds does nothing, so a page may hand them on every rebuild. Mirrors in
// right-to-left text.
class MeetingRecordDesktopGrid : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingRecordDesktopGrid(QWidget *parent = nullptr);

    // The grid takes over the widgets (null removes); the previous ones are hidden, not deleted.
    void setMain(QWidget *main);
    void setSide(QWidget *side, bool sideIsInterpret);
    // Floats over the side column: the word panel while interpretation is shown.
    void setFloating(QWidget *floating);
    // Floats over the main column's bottom-end corner.
    void setMainCornerWidget(QWidget *corner);
    // Under the main column, past a gap and a divider: the speaker confirmation bar, ending the
    // control inset above the grid's bottom edge. Its height follows its width (heightForWidth).
    void setMainFooter(QWidget *footer);

    [[nodiscard]] const MeetingDesktopGridLayout &layoutResult() const { return m_layout; }
    [[nodiscard]] QWidget *main() const { return m_main; }
    [[nodiscard]] QWidget *side() const { return m_side; }
    [[nodiscard]] QWidget *floating() const { return m_floating; }
    [[nodiscard]] QWidget *mainFooter() const { return m_footer; }
    // The visible end margin of the shell minus what the grid borrows.
    [[nodiscard]] double endInset() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    [[nodiscard]] QRect visual(const QRectF &logical) const;
    // Whether the slot took another widget.
    bool adopt(QPointer<QWidget> &slot, QWidget *widget);

    QPointer<QWidget> m_main;
    QPointer<QWidget> m_side;
    QPointer<QWidget> m_floating;
    QPointer<QWidget> m_corner;
    QPointer<QWidget> m_footer;
    bool m_sideIsInterpret = false;
    MeetingDesktopGridLayout m_layout;
    QRectF m_divider;
    QRectF m_footerDivider;
};

} // namespace vexo
