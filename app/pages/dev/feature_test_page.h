#pragma once

#include "services/dev/feature_test_user_info_rows.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vexo {

class DesktopLogSession;
class FeatureTestTile;
class LogExportSaveTarget;

// "功能测试": the log tools, run in place, and the diagnostic pages, opened over it. At most
// one log operation runs at a time; a page closed meanwhile is not touched again.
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

    Inputs m_inputs;
    FeatureTestTile *m_export;
    FeatureTestTile *m_clear;
    bool m_exporting = false;
    bool m_clearing = false;
};

} // namespace vexo
