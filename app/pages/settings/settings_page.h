#pragma once

#include "models/account_menu_key.h"
#include "pages/settings/settings_panel_frame.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vexo {

class AppContext;
class SettingsNavItem;
class VexoIconButton;
class VexoText;

struct SettingsPageCallbacks
{
    std::function<void()> onClose;
    std::function<void(const QString &meetingId)> onOpenMeeting;
    // The shell's sign-out (a failure becomes a danger toast there); the page closes after it.
    std::function<void()> signOut;
};

// The settings over the shell's main content: the navigation column, the title bar and the panel of
// the active entry. A fresh page is built for every opening. UI thread only.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    SettingsPage(AppContext &context, AccountMenuKey initialKey, SettingsPageCallbacks callbacks,
                 QWidget *parent = nullptr);
    ~SettingsPage() override;

    // The shell opened settings again at another key while shown; the same key changes nothing.
    void setInitialKey(AccountMenuKey key);
    // Choosing the active entry again does nothing; another refreshes that panel's data first.
    void selectMenu(AccountMenuKey key);
    // A panel's sub-page header, or none for the entry's own title.
    void setHeader(std::optional<SettingsSubpageHeader> header);
    // Lays the component over the whole page, navigation included, and takes it over; none
    // takes the one shown away. Focus goes into it and back where it was once none is shown.
    // Every entry change takes it away.
    void setMemoryImportOverlay(QWidget *overlay);
    [[nodiscard]] QWidget *memoryImportOverlay() const { return m_overlay; }
    // Signs out, shows a failure as a danger toast and closes the settings.
    void signOut();

    [[nodiscard]] AccountMenuKey activeKey() const { return m_activeKey; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QWidget *panel() const { return m_panel; }
    [[nodiscard]] SettingsNavItem *navItem(AccountMenuKey key) const;
    [[nodiscard]] QWidget *backToHome() const { return m_backToHome; }
    [[nodiscard]] bool hasHeaderBack() const;

    // The panel area's content inset for a width: the title lines up with the centred column.
    [[nodiscard]] static int contentInset(int width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showPanel();
    void refreshTitle();
    // Pads the title row so the title starts where the panel content does, whatever the width
    // and whether a back button stands before it.
    void placeTitle();
    void writeCloudFlag(bool active);
    void forwardProfile();

    AppContext &m_context;
    SettingsPageCallbacks m_callbacks;
    AccountMenuKey m_initialKey;
    AccountMenuKey m_activeKey;
    std::optional<SettingsSubpageHeader> m_header;
    QList<SettingsNavItem *> m_items;
    QWidget *m_backToHome = nullptr;
    QWidget *m_titleRow = nullptr;
    VexoText *m_title = nullptr;
    VexoIconButton *m_headerBack = nullptr;
    QWidget *m_panelArea = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_overlay;
    QPointer<QWidget> m_focusBeforeOverlay;
    bool m_closing = false;
};

} // namespace vexo
