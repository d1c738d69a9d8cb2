#pragma once

#include "models/meeting_detail.h"
#include "widgets/meeting_detail/meeting_share_button.h"

#include <QWidget>

namespace vexo {

class VexoText;

// The block at the top of a meeting's detail: its title, its creation time and length, and the
// share button. The page hands it new inputs on every redraw; it changes its texts in place and
// keeps its share button, so an open share picker survives polls and reloads.
class MeetingDetailHeader : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        MeetingDetail detail;
        bool shareBusy = false;
        bool translationReady = false;
        std::function<void(const MeetingShareSelection &)> onShare;
    };

    // The shell navigation is the window's; it does not change with the inputs.
    MeetingDetailHeader(Inputs inputs, std::shared_ptr<StateHolder<QString>> shellNavigation, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);

    [[nodiscard]] MeetingShareButton *shareButton() const { return m_share; }
    [[nodiscard]] VexoText *titleText() const { return m_title; }
    [[nodiscard]] VexoText *metaText() const { return m_meta; }

private:
    [[nodiscard]] static MeetingShareButton::Inputs shareInputs(const Inputs &inputs);
    void syncTexts(const MeetingDetail &detail);

    VexoText *m_title = nullptr;
    VexoText *m_meta = nullptr;
    MeetingShareButton *m_share = nullptr;
};

} // namespace vexo
