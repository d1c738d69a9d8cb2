#pragma once

#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_popover_item.h"

#include <QApplication>
#include <QTest>

namespace vexo::test {

// Opens one of the minutes toolbar's menus by clicking its trigger, as a user does, and clicks
// the entry with the label. False when the menu or the entry was not there.
inline bool chooseMinutesToolbarEntry(QWidget *toolbar, const char *triggerName, const QString &label)
{
    const auto settleMenu = [] {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QTest::qWait(10);
        }
    };
    QWidget *trigger = toolbar->findChild<QWidget *>(QLatin1String(triggerName));
    VexoPopover *menu = nullptr;
    for (VexoPopover *popover : toolbar->findChildren<VexoPopover *>()) {
        if (popover->trigger() == trigger)
            menu = popover;
    }
    if (!trigger || !menu)
        return false;
    QTest::mouseClick(trigger, Qt::LeftButton, {}, trigger->rect().center());
    settleMenu();
    if (!menu->panel())
        return false;
    for (VexoPopoverItem *row : menu->panel()->findChildren<VexoPopoverItem *>()) {
        if (row->action().label == label) {
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            settleMenu();
            return true;
        }
    }
    return false;
}

} // namespace vexo::test
