#pragma once

#include <QWidget>

#include <functional>

namespace vexo {

class VexoAnchoredPopover;
class VexoIconButton;

// How far the open menu row moves sideways to stay 4 px (plus the view padding) inside the
// window; negative moves it left. buttonLeft is in the overlay's coordinates.
[[nodiscard]] double composerMenuHorizontalShift(double buttonLeft, double buttonWidth, double rowWidth,
                                                 double overlayWidth, double paddingStart, double paddingEnd,
                                                 bool rightToLeft);
// The open row: the 216-wide menu card, plus a gap and the 336-wide connector panel when open.
[[nodiscard]] double composerMenuRowWidth(bool connectorPanelOpen, double gap);

// The add button at the start of the composer's bottom row and its menu: "file" opens the
// composer's picker, "connectors" takes the user to the connector page.
class ComposerAttachmentMenu : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onPickFiles;
        std::function<void()> onManageConnectors;
    };

    explicit ComposerAttachmentMenu(Actions actions, QWidget *parent = nullptr);

    void setHasAttachments(bool hasAttachments);
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] VexoIconButton *addButton() const { return m_button; }
    [[nodiscard]] VexoAnchoredPopover *popover() const { return m_popover; }

private:
    void select(const std::function<void()> &action);
    void restyle();
    QWidget *buildCard(double maxHeight);

    Actions m_actions;
    VexoIconButton *m_button = nullptr;
    VexoAnchoredPopover *m_popover = nullptr;
    bool m_hasAttachments = false;
};

} // namespace vexo
