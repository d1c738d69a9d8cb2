/*
 * Lays out a footer row with a primary button and an optional secondary one before it, both made
 * by createVexoActionButton so that they match the buttons of dialog panels.
 */
#include "widgets/base/vexo_desktop_action_group.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"

#include <QHBoxLayout>

#include <cmath>

namespace vexo {

namespace {

constexpr const char *kActionGroupLogTag = "[VexoDesktopActionGroup]";

} // namespace

VexoDesktopActionGroup::VexoDesktopActionGroup(Options options, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this); // owned by this
    row->setContentsMargins(0, 0, 0, 0);
    // The spacing is read from the parent's theme when there is a parent.
    row->setSpacing(int(std::lround(vexoSpace(parent ? parent : this).insetControl())));
    // The stretch takes the free width and pushes the buttons to the end.
    row->addStretch(1);
    // Without a label no button is made and secondaryButton() stays null.
    if (options.secondaryLabel) {
        m_secondary = createVexoActionButton({*options.secondaryLabel, options.onSecondary, options.secondaryVariant,
                                              false, options.secondaryLoading, options.radius},
                                             false, kActionGroupLogTag, this);
        row->addWidget(m_secondary);
    }
    m_primary = createVexoActionButton({options.primaryLabel, options.onPrimary, options.primaryVariant, false,
                                        options.primaryLoading, options.radius},
                                       false, kActionGroupLogTag, this);
    row->addWidget(m_primary);
}

} // namespace vexo
