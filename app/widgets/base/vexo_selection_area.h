#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QPoint;
class QWidget;

namespace vexo {

// One text selection over everything a widget holds (a page's tab): a drag that starts in one
// selectable text (a label, a read-only text box or the rows of a painted list) and moves on into
// others selects from where it began to where the pointer is, through every text between; Ctrl+A
// selects all of them and Ctrl+C copies what is selected, one text (or list row) a line, in
// reading order. Its texts are labels, read-only text boxes, painted texts (VexoSelectableText)
// and the rows of painted lists; inside the widget rows of a list they read in the rows' order. A
// list's rows that the selection spans copy their text also when they are scrolled away. A press
// elsewhere in the area drops the selection; a right press keeps it, and the context menu of any
// of its texts copies the whole selection, unless the area shows no menu. Lives as long as the
// widget it covers. UI thread.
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
    // Whether a right press on a text opens the area's menu (Copy, Select all); without it no
    // menu shows at all, not even a text's own.
    void setShowsMenu(bool shows) { m_showsMenu = shows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QWidget *widget);
    // The area's selectable texts and text lists that show, in reading order.
    [[nodiscard]] QList<QWidget *> parts() const;
    // Carries a drag from the anchor on to the part under the pointer; whether that is another.
    bool extendTo(const QPoint &global);
    // The part an event sent to watched is meant for: a text, or a list or text box by its viewport.
    [[nodiscard]] QWidget *partReceiving(QObject *watched) const;
    void showMenu(const QPoint &global);

    QWidget *m_root;
    QString m_key;
    QPointer<QWidget> m_anchor; // the text or list a drag began in
    bool m_showsMenu = true;
};

// Whether a text within the widget (or the widget itself) has text selected.
[[nodiscard]] bool holdsSelectedText(const QWidget *widget);

} // namespace vexo
