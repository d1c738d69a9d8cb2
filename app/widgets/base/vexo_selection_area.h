#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QPoint;
class QTimer;
class QWidget;

namespace vexo {

// One text selection over everything a widget holds (a page's tab): a drag that starts in one
// selectable text (a label, a read-only text box or the rows of a painted list) and moves on into
// others selects from where it began to where the pointer is, through every text between; Ctrl+A
// selects all of them and Ctrl+C copies what is selected, one text (or list row) a line, in
// reading order, wherever in the area the focus is (a text, a button, the list), except in a
// text field, which keeps its own keys, and in a part left its keys. A press on what takes no
// focus (the background) brings the focus into the area, so the keys act there. Its texts are
// labels, read-only text boxes, painted texts (VexoSelectableText) and the rows of painted
// lists; inside the widget rows of a list they read in the rows' order. A
// list's rows that the selection spans copy their text also when they are scrolled away. A press
// elsewhere in the area drops the selection; a drag held past the top or bottom of a scrolled list
// scrolls it, faster the farther the pointer is, and selects on into what scrolls in; a right press keeps it, and the context menu of any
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
    // Selects every text, also those of a widget-row list's rows that are not built: their text
    // comes from what the rows show, and rows built later take the highlight as they come.
    void selectAll();
    // Everything is selected (by selectAll, until a press or a clear).
    [[nodiscard]] bool selectsEverything() const { return m_everything; }
    void clearSelection();
    // Puts the selected text on the clipboard; nothing when none is selected.
    void copySelection() const;
    // Whether a right press on a text opens the area's menu (Copy, Select all); without it no
    // menu shows at all, not even a text's own.
    void setShowsMenu(bool shows) { m_showsMenu = shows; }
    // Keys pressed with the focus within widget are its own (Ctrl+A selects nothing of the area),
    // and a press in it leaves the focus where it is.
    void leaveKeysTo(QWidget *widget);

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
    // The text of everything, rows not built in their places.
    [[nodiscard]] QString wholeText() const;
    // Parts built since everything was selected take the highlight.
    void selectNewParts();
    // A drag held beyond the top or bottom of the list its text is read in scrolls that list while
    // it stays there, the selection following onto what comes in.
    void followDragAtEdge(const QPoint &global);
    void scrollAtEdge();
    // Whether Ctrl+A and Ctrl+C pressed with the focus on widget are the area's.
    [[nodiscard]] bool takesKeysOf(const QWidget *widget) const;
    [[nodiscard]] bool keysLeftTo(const QWidget *widget) const;
    // A press on what takes no focus moves the focus into the area, out of a text field elsewhere.
    void focusOnPress(QWidget *pressed);

    QWidget *m_root;
    QString m_key;
    QPointer<QWidget> m_anchor; // the text or list a drag began in
    bool m_showsMenu = true;
    bool m_everything = false;
    QTimer *m_newParts = nullptr;
    QTimer *m_edgeScroll = nullptr;
    QPoint m_dragAt; // where the pointer of the drag under way is, global
    bool m_leftHeld = false;
    QList<QPointer<QWidget>> m_keysLeftTo;
};

// Whether a text within the widget (or the widget itself) has text selected.
[[nodiscard]] bool holdsSelectedText(const QWidget *widget);

// What an area copies of a widget when all of it is selected: the selectable texts within it that
// are not hidden, one a line, in reading order (a part's own lines as it copies them).
// A widget for which ownText gives a text stands for itself with that text, its insides unread.
// It selects the texts it reads: meant for a widget all of whose text is selected, or not shown.
[[nodiscard]] QString wholeTextOf(QWidget *widget, const std::function<std::optional<QString>(QWidget *)> &ownText = {});

// Whether a widget stays off screen when its parent shows: hidden while its parent shows, or
// hidden by a call of its own in a parent not yet shown.
[[nodiscard]] bool hiddenWithin(const QWidget *widget);

// Where the selection stands in each selectable text within a widget (the widget first, then in the
// order they were made), for the same widget built again (in another theme or language) to take it
// back through giveBackSelection; empty when none holds a selection.
[[nodiscard]] QVariantList keptSelectionOf(QWidget *widget);
void giveBackSelection(QWidget *widget, const QVariantList &kept);

} // namespace vexo
