#pragma once

#include "widgets/base/vexo_button.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

// The right-aligned footer row of one or two small buttons (onboarding steps, settings panels,
// forms): the secondary button, when it has a label, left of the primary one.
class VexoDesktopActionGroup : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString primaryLabel;
        std::function<void()> onPrimary;
        VexoButtonVariant primaryVariant = VexoButtonVariant::primary;
        bool primaryLoading = false;
        std::optional<QString> secondaryLabel;
        std::function<void()> onSecondary;
        VexoButtonVariant secondaryVariant = VexoButtonVariant::secondary;
        bool secondaryLoading = false;
        std::optional<double> radius;
    };

    explicit VexoDesktopActionGroup(Options options, QWidget *parent = nullptr);

    [[nodiscard]] VexoButton *primaryButton() const { return m_primary; }
    [[nodiscard]] VexoButton *secondaryButton() const { return m_secondary; }

private:
    VexoButton *m_primary;
    VexoButton *m_secondary = nullptr;
};

} // namespace vexo
