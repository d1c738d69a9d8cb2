#pragma once

#include "widgets/base/vexo_text.h"

#include <QString>

class QVBoxLayout;
class QWidget;

namespace vexo::onboarding_frame {

// A wrapping text of the steps.
VexoText *flowText(const QString &value, VexoText::Options options, QWidget *parent);

// Title, description and the footer of a step around its own content.
struct StepFrame
{
    QWidget *widget;
    QVBoxLayout *content;
};

StepFrame stepFrame(const QString &title, const QString &description, QWidget *parent);

} // namespace vexo::onboarding_frame
