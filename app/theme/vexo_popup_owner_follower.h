#pragma once

#include <QObject>

class QWidget;

namespace vexo {

// Menus, tooltips, pickers and dialogs open as windows of their own, and Qt gives a new window
// the application's layout direction and palette, not those of the window that opened it. This
// application-wide filter gives each such popup its owner window's direction, palette and font
// when it is first polished or shown, and again when that window switches language or style;
// menus and tooltips take the app style's look of that window's theme instead. A popup whose code
// set one of them itself keeps that one. A tooltip on screen takes its widget's new words, and
// the size its new look gives it. UI thread only.
class VexoPopupOwnerFollower : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on the running application once; later calls do nothing.
    static void ensureInstalled();

    // What a popup takes its direction, palette and font from: the nearest widget above the one it
    // was opened from that carries a theme (the window's root), else the root shown in that
    // widget's window, else the window; none for a plain window or a popup without an owner.
    [[nodiscard]] static QWidget *ownerWindow(const QWidget *popup);

    // The popups owner opened take its direction and look now: a theme changed in a way its
    // palette and font do not show (the type of tips and menus alone).
    static void followFrom(QWidget *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit VexoPopupOwnerFollower(QObject *parent) : QObject(parent) {}
};

} // namespace vexo
