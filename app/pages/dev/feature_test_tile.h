#pragma once

#include "widgets/base/vexo_surface.h"

#include <functional>

namespace vexo {

class VexoIcon;
class VexoSpinner;
class VexoText;

// A full-width card of the feature-test hub: icon, title over subtitle, and a chevron or, while
// busy, a spinner. Without a tap action it looks the same but ignores taps.
class FeatureTestTile : public VexoSurface
{
    Q_OBJECT

public:
    FeatureTestTile(const QString &iconAsset, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setOnTap(std::function<void()> onTap);
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool takesTaps() const { return bool(m_onTap); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitle() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VexoText *m_title;
    VexoText *m_subtitle;
    VexoIcon *m_chevron;
    VexoSpinner *m_spinner;
    std::function<void()> m_onTap;
    bool m_busy = false;
};

} // namespace vexo
