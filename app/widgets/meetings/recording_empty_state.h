#pragma once

#include "widgets/base/vexo_empty_state.h"

#include <functional>

namespace vexo {

class VexoButton;

// The recordings page of a user with no meeting yet: the waveform picture, the title and message,
// and the buttons that upload a recording and start one, in the window's language.
class RecordingEmptyState : public VexoEmptyState
{
    Q_OBJECT

public:
    struct Inputs
    {
        std::function<void()> onStartRecording;
        std::function<void()> onUploadRecording; // none: the upload button stays off
        bool uploadBusy = false;
    };

    explicit RecordingEmptyState(Inputs inputs, QWidget *parent = nullptr);

    // An upload check or pick under way: the upload button is off until it ends.
    void setUploadBusy(bool busy);

private:
    bool m_canUpload;
    VexoButton *m_upload;
    VexoButton *m_record;
};

} // namespace vexo
