#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QPoint;
class QWidget;

namespace vexo {

class VexoVirtualList;

// One text selection over everything a widget holds (a page's tab): a drag that starts in one
// selectable text (a label or a read-only text box) and moves on into others selects from where it began to where the pointer is,
// through every text between; Ctrl+A selects all of them and Ctrl+C copies what is selected, one
// text a line, in reading order. A press elsewhere in the area drops the selection. Painted lists
// inside keep their own selection; the area copies it along and drops it with the rest. Lives as
// long as the widget it covers. UI thread.
class VexoSelectionArea : public QObject
{
    Q_OBJECT

public:
    VexoSelectionArea(QWidget *root, QString key);

    [[nodiscard]] const QString &key() const { return m_key; }
    // The area covering a widget, if any.
    [[nodiscard]] static VexoSelectionArea *of(const QWidget *widget);

    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] bool hasSelection() const;
    void selectAll();
    void clearSelection();
    // Puts the selected text on the clipboard; nothing when none is selected.
    void copySelection() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    // The area's selectable texts that show, in reading order.
    [[nodiscard]] QList<QWidget *> texts() const;
    [[nodiscard]] QList<VexoVirtualList *> lists() const;
    // Carries a drag from the anchor text on to the text under the pointer.
    void extendTo(const QPoint &global);

    QWidget *m_root;
    QString m_key;
    QPointer<QWidget> m_anchor; // the text a drag began in
};

} // namespace vexo
