#pragma once

#include <QWidget>

namespace vexo {

class VexoIconButton;
class VexoPopover;
class VexoPopoverController;

// The recordings header's "+" button and its menu: a new recording, or an audio file to import.
// The import row stays open and shows a busy mark while the page checks whether an upload may
// start; both rows are disabled meanwhile. Texts are the window's. UI thread.
class RecordingAddMenu : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMinWidth = 156;

    explicit RecordingAddMenu(QWidget *parent = nullptr);

    void setUploadBusy(bool busy);
    [[nodiscard]] bool uploadBusy() const { return m_uploadBusy; }
    void open();
    void close();
    [[nodiscard]] bool isOpen() const;
    // The floating menu of the popover ("meeting-add-recording") while open; rebuilt when the rows change.
    [[nodiscard]] QWidget *panel() const;
    [[nodiscard]] VexoIconButton *trigger() const { return m_trigger; }

signals:
    void newRecordingChosen();
    void uploadChosen();

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildActions();

    VexoIconButton *m_trigger = nullptr;
    VexoPopoverController *m_controller = nullptr;
    VexoPopover *m_popover = nullptr;
    bool m_uploadBusy = false;
};

} // namespace vexo
