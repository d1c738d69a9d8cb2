#pragma once

#include "widgets/base/vexo_common.h"

#include <QString>

#include <functional>

namespace vexo {

class VexoSpinner;

// A 32 x 32 glyph button of the chat's action rows: the label is its tooltip and accessible name,
// the glyph tertiary until the button is active. It paints its glyph itself (every reply holds a
// row of these: a child icon each was a widget more to build, polish and show per button).
class ChatIconButton : public VexoPressable
{
    Q_OBJECT

public:
    ChatIconButton(const QString &asset, const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);

    void setAsset(const QString &asset);
    void setLabel(const QString &label);
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    // A 14 px accent spinner stands in for the glyph while loading.
    void setLoading(bool loading);
    [[nodiscard]] bool isLoading() const { return m_spinner != nullptr; }
    [[nodiscard]] QString asset() const { return m_asset; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_asset;
    VexoSpinner *m_spinner = nullptr;
    bool m_active = false;
};

} // namespace vexo
