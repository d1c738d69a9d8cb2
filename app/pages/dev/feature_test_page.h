#pragma once

#include "generated/l10n.h"
#include "services/dev/feature_test_user_info_rows.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class DesktopLogSession;
class DesktopPermissions;
class UserLocationService;
class WindowsWnsPushStrategy;
class FeatureTestTile;
class LogExportSaveTarget;
class VexoIconButton;
class VexoText;

// The feature-test hub: the log tools, run in place, and the diagnostic pages, opened over it. At
// most one log operation runs at a time; a page closed meanwhile is not touched again. Its texts
// are its window's and follow a language switch.
class FeatureTestPage : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        DesktopLogSession &logs;
        std::function<FeatureTestUserInfoSnapshot()> userInfo;
        // Empty: the system save dialog.
        std::shared_ptr<LogExportSaveTarget> saveTarget;
        // Empty: the clearing dialog on the window.
        std::function<bool(QWidget *)> confirmClear;
        // The app's own services, read when their page opens; no page without them.
        std::function<std::shared_ptr<UserLocationService>()> location;
        std::function<std::shared_ptr<DesktopPermissions>()> permissions;
        // The window's push strategy, the one its sign-in binds with.
        std::function<WindowsWnsPushStrategy *()> push;
        // What the user-information page's reload gathers; empty: the gathered fields of `userInfo`.
        std::function<QCoro::Task<FeatureTestUserInfoGathered>()> gatherUserInfo;
    };

    explicit FeatureTestPage(Inputs inputs, QWidget *parent = nullptr);

    QCoro::Task<> exportLogs();
    QCoro::Task<> clearLogs();
    [[nodiscard]] bool isExporting() const { return m_exporting; }
    [[nodiscard]] bool isClearing() const { return m_clearing; }
    [[nodiscard]] FeatureTestTile *tile(const QString &name) const;

signals:
    void backRequested();
    // A diagnostic page to show over this one; the receiver takes it.
    void pageRequested(QWidget *page);

private:
    void refreshTiles();
    void applyTexts(const S &s);

    Inputs m_inputs;
    VexoIconButton *m_back;
    VexoText *m_title;
    VexoText *m_subtitle;
    VexoText *m_logSection;
    VexoText *m_coreSection;
    FeatureTestTile *m_export;
    FeatureTestTile *m_clear;
    bool m_exporting = false;
    bool m_clearing = false;
};

} // namespace vexo
