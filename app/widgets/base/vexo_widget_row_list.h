#pragma once

#include "widgets/base/vexo_virtual_list.h"

#include <QPointer>

#include <optional>

class QTimer;

namespace vexo {

// A virtual list whose rows are widget trees (a message with its texts and buttons) rather than
// paintings. A row gets its widget when it comes on screen or within a screen of it (rows on
// screen in the step that shows them, from where the reader looks, as many as a short slice of a
// turn builds; the rest in the turns after); the widget stands at the row's box and goes once the
// row is three screens away. A page of rows never measured is measured over the turns after it
// comes (setMeasuredAhead). A row's height, measured
// at the rows' width while it has its widget, is kept after the widget goes; a row never built
// stands at an estimate. While rows change height, come or go, what the reader sees stays where it
// is (keepShownPlace): a reader at the end stays at the end. A row holding the keyboard focus, and
// rows the subclass names, keep their widgets wherever they stand. UI thread.
class VexoWidgetRowList : public VexoVirtualList
{
    Q_OBJECT

public:
    explicit VexoWidgetRowList(QWidget *parent = nullptr);
    ~VexoWidgetRowList() override;

    // The row's widget; none while the row waits far from the screen.
    [[nodiscard]] QWidget *rowWidget(int row) const;
    // The row a widget stands for (a direct child of the viewport); -1 for any other.
    [[nodiscard]] int rowOfWidget(const QObject *widget) const;
    // Up to this many rows never measured at the rows' width are built and measured in the turns
    // after they come, nearest the screen first, a slice a turn: a page of new rows soon has its
    // heights without the step that brings it paying for them all. More wait at their estimates.
    void setMeasuredAhead(int rows) { m_measuredAhead = rows; }
    // Rows wait to be measured in the coming turns: the content's height is not yet its own.
    [[nodiscard]] bool measuringAhead() const { return m_measuringAhead; }
    // What the rows whose widget does not hold all their text copy when the whole list is selected
    // (rows not built, or built with texts still to come), each with its row.
    [[nodiscard]] QList<std::pair<int, QString>> textsOfRowsNotShown() const;

signals:
    // The rows that waited to be measured ahead all have their heights.
    void measuredAhead();

protected:
    // A new widget for the row, a child of parent (the viewport); the subclass shows it.
    [[nodiscard]] virtual QWidget *createRowWidget(int row, QWidget *parent) = 0;
    // The height a row stands at until it is built.
    [[nodiscard]] virtual int estimateRowHeight(int row, int width) const = 0;
    // The exact height of a row never built at width, where the subclass knows it without building
    // (a row of the same content measured before): such a row counts as measured and waits to be
    // built until it comes near the screen.
    [[nodiscard]] virtual std::optional<int> knownRowHeight(int row, int width) const;
    // The widget of a row that went far from the screen or was removed; deleted unless a subclass
    // takes it.
    virtual void releaseRowWidget(QWidget *widget);
    // A built row that stays built wherever it stands (one holding the focus always does).
    [[nodiscard]] virtual bool keepsRowWidget(int row) const;
    // The text a whole row copies, read from what it shows, when its widget does not give all of
    // it: none for a row whose widget's texts do (or that has no text).
    [[nodiscard]] virtual std::optional<QString> copiedRowText(int row) const;

    // Changes of rows between the two calls keep what the reader saw before the first (the row
    // keys the subclass gives then are those before the change). Calls may nest.
    void beginRowChanges();
    void endRowChanges();
    // The rows [first, first + removed) became [first, first + inserted); the removed rows' widgets go.
    void replaceWidgetRows(int first, int removed, int inserted);
    // What the row shows changed: a built row is measured again, one never built takes a new estimate.
    void rowChanged(int row);
    // Builds the row's widget now, wherever the row stands.
    void buildRowWidget(int row);
    // Builds what came on screen or near it, lets go what is far, and places the widgets.
    void syncRowWidgets();

    int measureRow(int row, int width) override;
    void paintRow(QPainter &p, int row, const QRect &rect) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Hosted
    {
        QPointer<QWidget> widget;
        int width = -1; // the width its height was measured at; -1: never measured
        int height = 0;
    };
    void release(int row);
    [[nodiscard]] bool holdsFocus(int row) const;
    // The built rows asked for new heights.
    void remeasureBuilt();
    void placeWidgets();
    // Lays out what changed, places the widgets and keeps the place the reader saw.
    void relayoutKeeping(const ShownPlace &place, bool paintFirst = true);
    // A subclass that lost track of its rows: every widget goes.
    void syncHosted();

    QList<Hosted> m_hosted;
    int m_measuredAhead = 0;
    bool m_measuringAhead = false;
    QTimer *m_syncTimer = nullptr;
    bool m_syncing = false;
    bool m_remeasureAfterSync = false;
    int m_changeDepth = 0;
    ShownPlace m_changePlace;
};

} // namespace vexo
