#include "pages/dev/feature_test_permissions_page.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_surface.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "tests/support/gateway_fixture.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using K = DesktopPermissionKind;
using test::waitUntil;

// The permission bridge over a consent store whose readings the test sets, and a settings program
// of the test's own on PATH (or none).
class FeatureTestPermissionsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir.path()));
        auto readings = this->readings;
        DesktopPermissions::Options options;
        options.consentStore = WindowsConsentStore([readings](const QString &root, const QString &keyPath) {
            if (root != QLatin1String("HKCU"))
                return ConsentReading::missing;
            for (const K kind : allDesktopPermissionKinds()) {
                if (keyPath == WindowsConsentStore::keyPath(root, kind))
                    return readings->value(kind, ConsentReading::missing);
            }
            return ConsentReading::missing;
        });
        permissions = std::make_shared<DesktopPermissions>(std::move(options));
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        window->resize(560, 900);
    }
    void TearDown() override
    {
        window.reset();
        qputenv("PATH", savedPath);
    }

    FeatureTestPermissionsPage *open()
    {
        page = new FeatureTestPermissionsPage(permissions, window.get());
        window->layout()->addWidget(page);
        window->show();
        return page;
    }
    // Notes the arguments it was started with.
    QString installSettingsProgram()
    {
        QFile script(dir.filePath("gnome-control-center"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(dir.filePath("settings.args")) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return dir.filePath("settings.args");
    }
    QWidget *card(K kind) const { return page->findChild<VexoSurface *>(QStringLiteral("permission:") + permissionKindName(kind)); }
    void press(K kind, const char *button)
    {
        auto *pressed = card(kind)->findChild<VexoButton *>(QString::fromLatin1(button));
        ASSERT_NE(pressed, nullptr) << button;
        QTest::mouseClick(pressed, Qt::LeftButton, {}, pressed->rect().center());
    }
    VexoDialogRoute *dialog() const { return window->findChild<VexoDialogRoute *>(QStringLiteral("featureTestPermissionDialog")); }
    QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }

    QTemporaryDir dir;
    QByteArray savedPath;
    std::shared_ptr<QMap<K, ConsentReading>> readings = std::make_shared<QMap<K, ConsentReading>>();
    std::shared_ptr<DesktopPermissions> permissions;
    std::unique_ptr<QWidget> window;
    QPointer<FeatureTestPermissionsPage> page;
};

// Before the first answer every card reads "checking" with no mapped status and the refresh
// button is off; then each card shows the bridge's status and the status mapped from it, in the
// six kinds' order.
TEST_F(FeatureTestPermissionsPageTest, CardsShowTheDisplayAndMappedStatusesOnceTheFirstRefreshEnds)
{
    (*readings)[K::microphone] = ConsentReading::allow;
    (*readings)[K::camera] = ConsentReading::deny;
    page = new FeatureTestPermissionsPage(permissions, window.get());
    EXPECT_TRUE(page->isLoading());
    for (const K kind : allDesktopPermissionKinds())
        EXPECT_EQ(page->statusLine(kind), QStringLiteral("展示：检查中… · TCC：—"));
    EXPECT_TRUE(page->findChild<VexoIconButton *>(QStringLiteral("refresh"))->isDisabled());
    window->layout()->addWidget(page);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_FALSE(page->findChild<VexoIconButton *>(QStringLiteral("refresh"))->isDisabled());
    EXPECT_EQ(page->statusLine(K::microphone), QStringLiteral("展示：已开启 · TCC：granted"));
    EXPECT_EQ(page->statusLine(K::camera), QStringLiteral("展示：未开启 · TCC：denied"));
    for (const K kind : {K::photos, K::location, K::notifications, K::calendar})
        EXPECT_EQ(page->statusLine(kind), QStringLiteral("展示：暂不可查 · TCC：unavailable")) << permissionKindName(kind).toStdString();
    EXPECT_EQ(card(K::camera)->findChild<VexoText *>(QStringLiteral("status"))->text(), page->statusLine(K::camera));

    QStringList order;
    for (VexoSurface *surface : page->findChildren<VexoSurface *>())
        order << surface->objectName();
    EXPECT_EQ(order, (QStringList{"permission:microphone", "permission:camera", "permission:photos",
                                  "permission:location", "permission:notifications", "permission:calendar"}));
}

// A change made outside the app shows at the latest after the next poll, and on the window
// coming back to the front.
TEST_F(FeatureTestPermissionsPageTest, AChangeOutsideShowsAfterThePollOrTheWindowsReturn)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    (*readings)[K::location] = ConsentReading::allow;
    const int before = page->refreshesFinished();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(page->refreshesFinished(), before + 1);
    EXPECT_EQ(page->statusLine(K::location), QStringLiteral("展示：已开启 · TCC：granted"));
    (*readings)[K::location] = ConsentReading::deny;
    EXPECT_TRUE(waitUntil([&] { return page->statusLine(K::location) == QStringLiteral("展示：未开启 · TCC：denied"); },
                          FeatureTestPermissionsPage::kPollMs + 1000));
}

// "Ask" on a granted kind opens its settings page; with no settings program that is a danger
// toast. The card is never left busy.
TEST_F(FeatureTestPermissionsPageTest, AskingForAGrantedKindOpensItsSettings)
{
    (*readings)[K::microphone] = ConsentReading::allow;
    open();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    press(K::microphone, "request");
    EXPECT_TRUE(toasts().contains(QStringLiteral("打开系统设置失败")));
    EXPECT_FALSE(page->requestingKind());

    const QString args = installSettingsProgram();
    press(K::microphone, "request");
    EXPECT_TRUE(toasts().contains(QStringLiteral("已打开系统设置")));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(args); }));
    EXPECT_FALSE(page->requestingKind());
}

// Any other kind explains in a dialog: "later" or a tap outside opens nothing, "open settings"
// opens the kind's page; each way the card stops being busy and a refresh runs.
TEST_F(FeatureTestPermissionsPageTest, ADeniedKindExplainsAndOpensSettingsOnlyWhenAsked)
{
    (*readings)[K::camera] = ConsentReading::deny;
    const QString args = installSettingsProgram();
    open();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));

    for (const char *closing : {"later", "outside"}) {
        press(K::camera, "request");
        ASSERT_NE(dialog(), nullptr) << closing;
        EXPECT_EQ(page->requestingKind(), K::camera);
        EXPECT_TRUE(card(K::camera)->findChild<VexoSpinner *>()->isVisibleTo(page));
        bool titled = false;
        for (VexoText *text : dialog()->findChildren<VexoText *>())
            titled = titled || text->text() == QStringLiteral("无法直接申请「相机」");
        EXPECT_TRUE(titled);
        // Another card's "ask" does nothing while this request runs.
        press(K::microphone, "request");
        EXPECT_EQ(page->requestingKind(), K::camera);
        const int before = page->refreshesFinished();
        if (QString::fromLatin1(closing) == QLatin1String("later")) {
            auto *later = dialog()->findChild<VexoButton *>(QStringLiteral("later"));
            QTest::mouseClick(later, Qt::LeftButton, {}, later->rect().center());
        } else {
            QTest::mouseClick(dialog(), Qt::LeftButton, {}, QPoint(2, 2));
        }
        // The answer comes once the dialog has gone.
        ASSERT_TRUE(waitUntil([&] { return !page->requestingKind(); })) << closing;
        EXPECT_FALSE(card(K::camera)->findChild<VexoSpinner *>()->isVisibleTo(page)) << closing;
        EXPECT_TRUE(waitUntil([&] { return page->refreshesFinished() > before; })) << closing;
        EXPECT_FALSE(QFile::exists(args)) << closing;
        QTest::qWait(20);
    }

    press(K::camera, "request");
    ASSERT_NE(dialog(), nullptr);
    auto *openSettings = dialog()->findChild<VexoButton *>(QStringLiteral("openSettings"));
    QTest::mouseClick(openSettings, Qt::LeftButton, {}, openSettings->rect().center());
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(args); }));
    EXPECT_TRUE(toasts().contains(QStringLiteral("已打开系统设置")));
    EXPECT_FALSE(page->requestingKind());
}

// A page closed while its dialog is open shows no toast afterwards.
TEST_F(FeatureTestPermissionsPageTest, ClosingThePageDuringARequestShowsNothing)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    press(K::calendar, "request");
    VexoDialogRoute *route = dialog();
    ASSERT_NE(route, nullptr);
    delete page.data();
    auto *openSettings = route->findChild<VexoButton *>(QStringLiteral("openSettings"));
    QTest::mouseClick(openSettings, Qt::LeftButton, {}, openSettings->rect().center());
    QTest::qWait(20);
    EXPECT_TRUE(toasts().isEmpty());
}

} // namespace
} // namespace vexo
