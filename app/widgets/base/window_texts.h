#pragma once

#include "generated/l10n.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace vexo {

class MessageFacility;

// The texts of a widget subtree: a window root carries one, bound to its context's message
// facility. Widgets find the nearest scope through their parents and re-read their texts when it
// emits changed(). UI thread only.
class WindowTextsScope : public QObject
{
    Q_OBJECT

public:
    // Attaches to host (which owns the scope); the facility must outlive the host.
    WindowTextsScope(QWidget *host, const MessageFacility &facility);
    ~WindowTextsScope() override;

    [[nodiscard]] const MessageFacility &facility() const { return m_facility; }
    [[nodiscard]] S texts() const;

    // The facility's current locale was replaced: tells every follower.
    void notifyChanged() { emit changed(); }

    // The nearest scope at or above widget; for a widget outside any window root, that of the
    // window it belongs to (nearestWindowScope); none when no window carries one.
    [[nodiscard]] static WindowTextsScope *of(const QWidget *widget);

signals:
    void changed();

private:
    const MessageFacility &m_facility;
};

// The texts of the widget's window (its context's message facility); a widget no window reaches
// takes the newest window's texts; zh_CN only where no window carries texts at all.
[[nodiscard]] S windowTexts(const QWidget *widget);

// The name of the language the widget's window speaks (its dates and digits follow it, not the
// process locale), found as windowTexts finds its texts; zh_CN where no window carries texts.
[[nodiscard]] QString windowLocaleName(const QWidget *widget);

// Calls onChange whenever the texts the widget sees change: its window's language is replaced or
// the widget moves under another window. The link dies with widget.
void followWindowTexts(QWidget *widget, std::function<void()> onChange);

// Applies the widget's window texts now and again whenever they change (a label's text, a
// button's label): the usual way a widget keeps a fixed text in its window's language.
void bindWindowTexts(QWidget *widget, std::function<void(const S &)> apply);

// Adds an entry to menu worded by text in the menu's window language, now and after each switch.
QAction *addWindowTextAction(QMenu *menu, std::function<QString(const S &)> text);

} // namespace vexo
