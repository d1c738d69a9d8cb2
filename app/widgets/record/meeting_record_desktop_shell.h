#pragma once

#include "widgets/record/meeting_record_status_banners.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;
class QVBoxLayout;

namespace vexo {

class MeetingRecordDesktopGrid;
class VexoButton;
class VexoSegmentedControl;

enum class MeetingArtifactTab { transcript, translation };

// Everything of the record page below the window frame: the top bar (given from outside) over a
// 1 px border, the status banners, the tab row and the column grid; or, while the page is blocked,
// only the blocking panel (given from outside).
class MeetingRecordDesktopShell : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingRecordDesktopShell(QWidget *parent = nullptr);

    // The shell takes over the widget; a previous one is deleted.
    void setTopBar(QWidget *topBar);
    void setBlockingPanel(QWidget *panel);
    // Shows the blocking panel instead of everything else (when one is set).
    void setBlocked(bool blocked);
    [[nodiscard]] bool blocked() const { return m_blocked; }

    // Rebuilt only when the list differs from the shown one.
    void setBanners(const QList<MeetingRecordBannerSpec> &banners, std::function<void(MeetingRecordBannerActionKind)> onAction);
    [[nodiscard]] const QList<MeetingRecordBannerSpec> &banners() const { return m_banners; }
    [[nodiscard]] QWidget *bannerStack() const { return m_bannerStack; }

    void setTab(MeetingArtifactTab tab);
    void setOnTabSelected(std::function<void(MeetingArtifactTab)> onSelected) { m_onTabSelected = std::move(onSelected); }
    // The globe button at the row's end on the translation tab; an empty label hides it.
    void setLanguageButton(const QString &label, std::function<void()> onPressed);
    [[nodiscard]] VexoSegmentedControl *tabs() const { return m_tabs; }
    [[nodiscard]] VexoButton *languageButton() const { return m_languageButton; }

    [[nodiscard]] MeetingRecordDesktopGrid *grid() const { return m_grid; }
    [[nodiscard]] QWidget *topBar() const { return m_topBar; }
    [[nodiscard]] QWidget *blockingPanel() const { return m_blockingPanel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();
    void rebuildTabs();
    void applyBlocked();

    QStackedLayout *m_stack;
    QWidget *m_content;
    QVBoxLayout *m_topBarSlot;
    QWidget *m_border;
    QWidget *m_bannerStack;
    QVBoxLayout *m_bannerLayout;
    QWidget *m_tabRow;
    VexoSegmentedControl *m_tabs = nullptr;
    VexoButton *m_languageButton = nullptr;
    MeetingRecordDesktopGrid *m_grid;
    QPointer<QWidget> m_topBar;
    QPointer<QWidget> m_blockingPanel;
    bool m_blocked = false;
    MeetingArtifactTab m_tab = MeetingArtifactTab::transcript;
    std::function<void(MeetingArtifactTab)> m_onTabSelected;
    QList<MeetingRecordBannerSpec> m_banners;
    std::function<void(MeetingRecordBannerActionKind)> m_onBannerAction;
};

} // namespace vexo
