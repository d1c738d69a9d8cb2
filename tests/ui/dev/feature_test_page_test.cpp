/*
 * Drives FeatureTestPage, the hub of developer tiles, with real mouse clicks in a themed window.
 * The fixture gives it a log session over temporary folders, a save target that runs test code
 * while its dialog is open, and a confirmation that counts and refuses. One test calls back into
 * the page from inside an export to check that log work never overlaps. The other reads the pages
 * carried by the pageRequested signal, first from a hub without the optional services and then
 * from one that has them.
 */
#include "pages/dev/feature_test_page.h"

#include "pages/dev/feature_test_location_page.h"
#include "pages/dev/feature_test_permissions_page.h"
#include "pages/dev/feature_test_tile.h"
#include "pages/dev/feature_test_user_info_page.h"
#include "pages/dev/feature_test_wns_page.h"
#include "services/core/desktop_log_session.h"
#include "theme/vexo_theme_scope.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// A save dialog that, while it is open, lets the test tap the hub as a user could.
class TappingTarget final : public LogExportSaveTarget
{
public:
    // Called from inside pickSavePath, so the export that opened the dialog is still waiting for
    // its answer. When empty, the dialog is cancelled at once.
    std::function<void()> whileOpen;
    int dialogs = 0;
    LogExportSaveChoice pickSavePath(const std::function<QString(const vexo::S &)> &, const QString &) override
    {
        // Counted before the hook runs, so a second dialog opened from inside the hook would raise
        // the count to 2.
        ++dialogs;
        if (whileOpen)
            whileOpen();
        return LogExportSaveChoice::cancelled();
    }
    bool revealInFileManager(const QString &) override { return true; }
};

class FeatureTestPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DesktopLogFileSinkOptions options;
        options.supportFolder = support.path();
        options.documentsFolder = documents.path();
        logs = std::make_unique<DesktopLogSession>(0, std::move(options));
        // The session has started before the page gets it. A failed assertion in SetUp makes gtest
        // skip the test body.
        ASSERT_TRUE(QCoro::waitFor(logs->start()));
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        // The fourth entry is the confirmation: it counts the request and answers no, so a tap on
        // "clear" gets as far as asking.
        page = new FeatureTestPage({*logs, [] { return FeatureTestUserInfoSnapshot{}; }, target,
                                    [this](QWidget *) {
                                        ++confirmations;
                                        return false;
                                    }},
                                   window.get());
        window->layout()->addWidget(page);
        window->resize(520, 800);
        window->show();
    }

    // Clicks the tile's centre, so the tile's own tap handling decides what happens. An unknown
    // name fails the test but returns only from this helper.
    void tap(const QString &name)
    {
        FeatureTestTile *tile = page->tile(name);
        ASSERT_NE(tile, nullptr) << name.toStdString();
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }

    QTemporaryDir support;
    QTemporaryDir documents;
    std::unique_ptr<DesktopLogSession> logs;
    std::shared_ptr<TappingTarget> target = std::make_shared<TappingTarget>();
    int confirmations = 0;
    // Declared after the session, target and counter, so it is destroyed before them and takes the
    // page, its child, along while they still exist.
    std::unique_ptr<QWidget> window;
    FeatureTestPage *page = nullptr;
};

// While an export runs, neither tile starts anything; afterwards both take taps again.
TEST_F(FeatureTestPageTest, OneLogOperationAtATime)
{
    // Starts false, so the test also fails if the hook never runs.
    bool sawBusy = false;
    target->whileOpen = [&] {
        sawBusy = page->isExporting() && page->tile(QStringLiteral("export"))->isBusy()
                  && !page->tile(QStringLiteral("export"))->takesTaps()
                  && !page->tile(QStringLiteral("clear"))->takesTaps()
                  && page->tile(QStringLiteral("export"))->subtitle() == QStringLiteral("正在打包最近 3 天日志与崩溃报告…");
        tap(QStringLiteral("export"));
        tap(QStringLiteral("clear"));
        // The direct calls go past the tiles and test the page's own guard. They must finish at
        // once: the running export can't end until this hook returns, so a call that waited for it
        // would hang.
        QCoro::waitFor(page->clearLogs());
        QCoro::waitFor(page->exportLogs());
    };
    tap(QStringLiteral("export"));
    // Both halves count: the dialog must have been reached and the export must have ended. A
    // second dialog would make the count 2 and let the wait time out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target->dialogs == 1 && !page->isExporting(); }, 5000));
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(target->dialogs, 1);
    EXPECT_EQ(confirmations, 0);
    EXPECT_FALSE(page->tile(QStringLiteral("export"))->isBusy());

    target->whileOpen = {};
    tap(QStringLiteral("clear"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmations == 1 && !page->isClearing(); }, 5000));
    tap(QStringLiteral("export"));
    // The count is a running total: one dialog from the first export and one from this tap.
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->dialogs == 2; }, 5000));
}

// Each diagnostic tile opens its page; a page whose service the hub was not given takes no taps.
TEST_F(FeatureTestPageTest, DiagnosticTilesOpenTheirPagesWhenTheirServicesAreThere)
{
    QSignalSpy opened(page, &FeatureTestPage::pageRequested);
    tap(QStringLiteral("userInfo"));
    ASSERT_EQ(opened.size(), 1);
    auto *shown = opened.first().first().value<QWidget *>();
    EXPECT_NE(qobject_cast<FeatureTestUserInfoPage *>(shown), nullptr);
    // The page arrives as the signal's argument and is put in no layout here, so the test deletes
    // it.
    delete shown;
    for (const QString &name : {QStringLiteral("permissions"), QStringLiteral("location"), QStringLiteral("wns")}) {
        tap(name);
        EXPECT_FALSE(page->tile(name)->takesTaps()) << name.toStdString();
    }
    EXPECT_EQ(opened.size(), 1);

    // The location and push callbacks return null on purpose: having the callback is enough for a
    // tile to take taps, whatever it returns.
    auto *served = new FeatureTestPage({*logs, {}, target, {}, [] { return std::shared_ptr<UserLocationService>(); },
                                        [] {
                                            DesktopPermissions::Options options;
                                            return std::make_shared<DesktopPermissions>(options);
                                        },
                                        [] { return static_cast<WindowsWnsPushStrategy *>(nullptr); }},
                                       window.get());
    page->hide();
    window->layout()->addWidget(served);
    QSignalSpy servedOpened(served, &FeatureTestPage::pageRequested);
    for (const QString &name : {QStringLiteral("permissions"), QStringLiteral("location"), QStringLiteral("wns")})
        EXPECT_TRUE(served->tile(name)->takesTaps()) << name.toStdString();
    for (const QString &name : {QStringLiteral("permissions"), QStringLiteral("location"), QStringLiteral("wns")}) {
        FeatureTestTile *tile = served->tile(name);
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    }
    // Has to stop the test on failure, as the lookups below index entries 0 to 2, in the order of
    // the clicks.
    ASSERT_EQ(servedOpened.size(), 3);
    const auto openedPage = [&](int i) { return servedOpened.at(i).first().value<QWidget *>(); };
    EXPECT_NE(qobject_cast<FeatureTestPermissionsPage *>(openedPage(0)), nullptr);
    EXPECT_NE(qobject_cast<FeatureTestLocationPage *>(openedPage(1)), nullptr);
    EXPECT_NE(qobject_cast<FeatureTestWnsPage *>(openedPage(2)), nullptr);
    for (int i = 0; i < 3; ++i)
        delete openedPage(i);
}

} // namespace
} // namespace vexo
