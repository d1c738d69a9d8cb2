#pragma once

#include "models/meeting_detail_tabs.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_page_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace vexo {

class AppContext;
class MeetingAudioCard;
class MeetingDetailTabStrip;
class MeetingService;
class MeetingTranscriptView;

// One recorded meeting: header with share, the tab strip, the selected tab's content in its
// artifact state, and the audio card. Built fresh for every meeting; the recordings pane and the
// calendar open it through open().
class MeetingDetailPage : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        QString title;        // shown above the spinner of the first load
        bool embedded = true; // inside the recordings pane; standalone pages carry a title bar
        std::function<void()> onBackToRecords;
    };

    struct Parts
    {
        std::unique_ptr<MeetingDetailPageState> state;
        std::unique_ptr<MeetingDetailAudio> audio; // none: no player on this machine
        std::shared_ptr<MeetingService> service;   // none: the speaker dialog cannot save
    };

    MeetingDetailPage(Parts parts, Options options, QWidget *parent = nullptr);
    ~MeetingDetailPage() override;

    // The page of one meeting in the window of context, its first load started.
    [[nodiscard]] static MeetingDetailPage *open(AppContext &context, const QString &meetingId, Options options,
                                                 QWidget *parent);

    [[nodiscard]] MeetingDetailPageState &state() const { return *m_state; }
    [[nodiscard]] MeetingDetailAudio *audio() const { return m_audio.get(); }
    [[nodiscard]] MeetingDetailTabStrip *tabStrip() const;
    [[nodiscard]] MeetingTranscriptView *transcriptView() const;
    [[nodiscard]] QWidget *tabContent() const;
    [[nodiscard]] QString selectedTabKey() const { return m_selectedKey; }
    void selectTab(int index);

    void openShare();
    void editSpeaker(const MeetingTranscriptSegment &segment);

private:
    void rebuild();
    void rebuildTabContent();
    [[nodiscard]] QWidget *buildBody();
    [[nodiscard]] QWidget *buildContent();
    [[nodiscard]] QWidget *buildStandardTab(MeetingDetailTab tab);
    [[nodiscard]] QWidget *feedbackFor(MeetingDetailTab tab, bool force);
    void onAudioChanged();
    void showShareLink(const QString &link);

    std::unique_ptr<MeetingDetailPageState> m_state;
    std::unique_ptr<MeetingDetailAudio> m_audio;
    std::shared_ptr<MeetingService> m_service;
    Options m_options;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QVBoxLayout> m_tabSlot;
    QPointer<QWidget> m_tabContent;
    QPointer<MeetingDetailTabStrip> m_strip;
    QPointer<MeetingTranscriptView> m_transcript;
    QPointer<MeetingAudioCard> m_audioCard;
    QString m_selectedKey;
    QString m_tabsSignature;
    int m_audioLook = -1; // the audio card's last built look (phase and flags)
};

} // namespace vexo
