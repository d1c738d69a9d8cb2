/*
 * Builds a one-line text field with a search icon as its prefix, leaving all other behaviour to
 * the base class.
 */
#include "widgets/base/vexo_search_field.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_icon.h"

namespace vexo {

namespace {

// A free function, because the options must be complete before the base class is constructed.
VexoTextField::Options searchOptions(const QString &hintText, VexoTextFieldSize size, VexoTextFieldShape shape,
                                     bool enabled)
{
    VexoTextField::Options o;
    o.hintText = hintText;
    o.size = size;
    o.shape = shape;
    o.enabled = enabled;
    o.maxLines = 1;
    o.expands = false;
    o.autofocus = false;
    return o;
}

} // namespace

VexoSearchField::VexoSearchField(const QString &hintText, VexoTextFieldSize size, VexoTextFieldShape shape,
                                 bool enabled, QWidget *parent)
    : VexoTextField(searchOptions(hintText, size, shape, enabled), parent)
{
    auto *icon = new VexoIcon(VexoIcons::assetPath(QStringLiteral("search")), this); // the field takes it over
    // The size comes from the parent's theme, or from the field's own when it has no parent.
    icon->setSize(vexoIconSize(parent ? parent : this).control());
    setPrefix(icon);
}

} // namespace vexo
