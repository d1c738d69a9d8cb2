#pragma once

#include "widgets/base/vexo_dialog.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace vexo {

class VexoIconButton;
class VexoText;

// A large working panel, exactly the wide tier's width and at most its height: a header with the
// title and a close button, a divider, and a body filling the rest.
class VexoDesktopWorkspaceDialogPanel : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;
        QWidget *body = nullptr; // taken over by the panel
        std::function<void()> onClose;
        bool closeDisabled = false;
        VexoDesktopDialogWidth width = VexoDesktopDialogWidth::wide;
    };

    explicit VexoDesktopWorkspaceDialogPanel(Options options, QWidget *parent = nullptr);

    // The panel's height for the height its parent offers (none: unbounded).
    [[nodiscard]] static double heightFor(std::optional<double> offered);

    [[nodiscard]] VexoIconButton *closeButton() const { return m_close; }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] QWidget *body() const { return m_options.body; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Options m_options;
    // Holds the column, so the panel's size comes from its tier and never from its content.
    QWidget *m_frame;
    VexoText *m_title;
    VexoIconButton *m_close;
};

// Opens a barrier-dismissible route holding the builder's content, at most the wide tier's width
// and 0.85 of the window's height, inside the page gutter. Returns the route (owned by the window).
VexoDialogRoute *showVexoWorkspaceDialog(QWidget *context, const std::function<QWidget *(VexoDialogRoute *)> &builder,
                                         VexoDialogRoute::ResultCallback onResult = {});

} // namespace vexo
