#pragma once

#include "models/meeting_detail_tabs.h"
#include "models/meeting_template_catalog.h"
#include "pages/meeting_detail/meeting_detail_shown_tab.h"
#include "providers/provider.h"
#include "services/meeting/meeting_detail_audio.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "widgets/base/kept_scroll_offsets.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QVBoxLayout;

namespace vexo {

class AppContext;
class ConnectivityMonitor;
class MeetingDetailAudioCard;
class MeetingDetailHeader;
class MeetingDetailTabStrip;
class MeetingService;
class MeetingShareButton;
class MeetingDetailTranscriptTab;
class VexoSelectionArea;
enum class MeetingMinutesSectionId;

// One recorded meeting: header with share, the tab strip, the selected tab's content in its
// artifact state, and the audio card. Built fresh for every meeting; the recordings pane and the
// calendar open it through open().
class MeetingDetailPage : public QWidget
{
    Q_OBJECT

public:
    // What the template chooser gets: the templates the meeting already uses, the catalogue
    // loader, the select step (none: accepted, the chooser closes; a text: shown in the chooser)
    // and what to run once it has closed.
    struct TemplateChooserRequest
    {
        QSet<QString> usedTemplateIds;
        std::function<QCoro::Task<MeetingTemplateCatalogResult>()> loadCatalog;
        std::function<QCoro::Task<std::optional<QString>>(MeetingTemplateDefinition)> select;
        std::function<void()> closed;
    };
    using TemplateChooser = std::function<void(QWidget *context, TemplateChooserRequest request)>;

    struct Options
    {
        QString title;        // shown above the spinner of the first load
        bool embedded = true; // inside the recordings pane; standalone pages carry a title bar
        std::function<void()> onBackToRecords;
        // Standalone: what takes the page away (its title bar's back, and the unavailable state's
        // back when there is no back-to-records).
        std::function<void()> onClose;
        TemplateChooser openTemplateChooser; // none: template notes cannot be added here
    };

    struct Parts
    {
        std::unique_ptr<MeetingDetailPageState> state;
        std::unique_ptr<MeetingDetailAudio> audio; // none: no player on this machine
        std::shared_ptr<MeetingService> service;   // none: the speaker dialog cannot save
        QPointer<ConnectivityMonitor> connectivity; // none: always online
        // The window's offline banner steps aside while this page shows its own.
        std::shared_ptr<StateHolder<bool>> suppressGlobalOfflineBanner;
        // The shell's selected section: leaving the recordings closes the share picker.
        std::shared_ptr<StateHolder<QString>> shellNavigation;
    };

    MeetingDetailPage(Parts parts, Options options, QWidget *parent = nullptr);
    ~MeetingDetailPage() override;

    // The page of one meeting in the window of context, its first load started.
    [[nodiscard]] static MeetingDetailPage *open(AppContext &context, const QString &meetingId, Options options,
                                                 QWidget *parent);

    [[nodiscard]] MeetingDetailPageState &state() const { return *m_state; }
    [[nodiscard]] MeetingDetailAudio *audio() const { return m_audio.get(); }
    [[nodiscard]] MeetingDetailTabStrip *tabStrip() const;
    [[nodiscard]] MeetingDetailTranscriptTab *transcriptView() const;
    [[nodiscard]] QWidget *tabContent() const;
    [[nodiscard]] QString selectedTabKey() const { return m_selectedKey; }
    // The text selection over the selected tab's content.
    [[nodiscard]] VexoSelectionArea *selectionArea() const;
    // How many times the body has been built from the state, and its selected tab's content.
    [[nodiscard]] int bodyBuildCount() const { return m_bodyBuilds; }
    [[nodiscard]] int tabBuildCount() const { return m_tabBuilds; }
    void selectTab(int index);

    [[nodiscard]] MeetingShareButton *shareButton() const;
    [[nodiscard]] QWidget *offlineBanner() const { return m_offlineBanner; }

    void openShare();
    void editSpeaker(const MeetingTranscriptSegment &segment);
    void editInsightIdentity();
    void editMinutesSection(MeetingMinutesSectionId section);
    void editTemplateNote(const MeetingTemplateNote &note);
    void openTemplateChooser();
    void deleteTemplateNote(const MeetingTemplateNote &note);
    void openTranslationLanguageDialog();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Runs step on the next turn of the event loop, once however often it is asked before then.
    void runOnceNextTurn(bool MeetingDetailPage::*pending, void (MeetingDetailPage::*step)());
    void scheduleRebuild();
    // Applies the state by difference: an answer that changes nothing on screen changes nothing;
    // a change of the selected tab rebuilds only its content, a vote or a speaker only that part.
    void applyState();
    void rebuild();
    void rebuildTabContent();
    // What the body is made of apart from the header and the selected tab's content.
    [[nodiscard]] QString frameKey() const;
    [[nodiscard]] MeetingDetailShownTab shownTab() const;
    [[nodiscard]] QWidget *buildBody();
    [[nodiscard]] QWidget *buildContent();
    [[nodiscard]] QWidget *buildStandardTab(MeetingDetailTab tab);
    void syncHeader();
    [[nodiscard]] QWidget *feedbackFor(MeetingDetailTab tab, bool force, QWidget *parent = nullptr);
    // Takes a new vote or new done marks into the minutes tab shown; false when it needs a rebuild.
    [[nodiscard]] bool applyToMinutesInPlace(const MeetingDetailShownTab &shown);
    // A vote on the real-time, insight or knowledge tab takes only its prompt; false when more
    // changed.
    [[nodiscard]] bool applyVoteInPlace(const MeetingDetailShownTab &shown);
    void onAudioChanged();
    void onTranslationChanged();
    void refreshTranslation();
    void syncConnectivity();
    void syncOfflineSuppression();
    void selectTabByKey(const QString &key);
    void showShareLink(const QString &link);

    std::unique_ptr<MeetingDetailPageState> m_state;
    std::unique_ptr<MeetingDetailAudio> m_audio;
    std::shared_ptr<MeetingService> m_service;
    QPointer<ConnectivityMonitor> m_connectivity;
    std::shared_ptr<StateHolder<bool>> m_suppressOffline;
    std::shared_ptr<StateHolder<QString>> m_shellNavigation;
    Options m_options;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_body;
    QPointer<QVBoxLayout> m_tabSlot;
    QPointer<QWidget> m_tabContent;
    QPointer<MeetingDetailTabStrip> m_strip;
    QPointer<MeetingDetailTranscriptTab> m_transcript;
    QPointer<MeetingDetailAudioCard> m_audioCard;
    QPointer<QWidget> m_audioSlot; // the foot of the body being shown, where the card goes
    QPointer<MeetingDetailHeader> m_header;
    QPointer<QWidget> m_titleBar; // standalone only
    QPointer<QWidget> m_offlineBanner;
    bool m_chooserOpen = false;
    bool m_translationRefreshPending = false;
    bool m_rebuildPending = false;
    int m_bodyBuilds = 0;
    int m_tabBuilds = 0;
    QString m_frameKey;
    MeetingDetailShownTab m_shownTab;
    QString m_selectedKey;
    QString m_tabContentKey; // the tab m_tabContent was built for
    QHash<QString, KeptScrollOffsets> m_tabPlaces; // where the reader left each tab, by its key
    QHash<QString, QPointer<VexoSelectionArea>> m_selectionAreas; // each tab's text selection, by its key
    QString m_tabsSignature;
    int m_audioLook = -1; // the audio card's last built look (phase and flags)
};

} // namespace vexo
