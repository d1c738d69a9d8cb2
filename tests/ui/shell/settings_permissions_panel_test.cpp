#include "tests/ui/shell/signed_in_window_fixture.h"

#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "pages/settings/settings_permissions_panel.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "providers/desktop_service_providers.h"
#include "tests/support/settings_program_stand_in.h"

#include <QDir>
#include <QElapsedTimer>

#include <optional>

namespace {

// The desktop's answers as the test sets them: one reading per kind in the user's store.
class PermissionsPanelFixture : public SignedInWindowFixture
{
protected:
    void SetUp() override
    {
        SignedInWindowFixture::SetUp();
        auto readings = this->readings;
        DesktopPermissions::Options options;
        options.consentStore = WindowsConsentStore([readings](const QString &root, const QString &keyPath) {
            if (root != QLatin1String("HKCU"))
                return ConsentReading::missing;
            for (const DesktopPermissionKind kind : allDesktopPermissionKinds()) {
                if (keyPath == WindowsConsentStore::keyPath(root, kind))
                    return readings->value(kind, ConsentReading::missing);
            }
            return ConsentReading::missing;
        });
        context->providers().overrideWith(desktopPermissionsProvider, std::make_shared<DesktopPermissions>(options));
    }
    SettingsPermissionsPanel *openPanel()
    {
        home()->openSettings(AccountMenuKey::systemPermissions);
        return qobject_cast<SettingsPermissionsPanel *>(home()->settingsPage()->panel());
    }
    QString shown(SettingsPermissionsPanel *panel, DesktopPermissionKind kind) { return panel->row(kind)->value(); }
    // A settings program on a PATH of the test's own that notes its arguments.
    QString installSettingsProgram()
    {
        settingsProgram.emplace(dir.path());
        return settingsProgram->argumentsFile();
    }

    std::shared_ptr<QMap<DesktopPermissionKind, ConsentReading>> readings =
        std::make_shared<QMap<DesktopPermissionKind, ConsentReading>>();
    std::optional<vexo::test::SettingsProgramStandIn> settingsProgram;
};

} // namespace

// Every row reads "checking" until the first answer; then each state shows, a change made outside
// the app shows within the 2 s re-check, and the rows are redrawn only when something changed
// (the photos state included, which no row shows).
TEST_F(PermissionsPanelFixture, TheStatesFollowTheDesktopAndRedrawOnlyOnChange)
{
    using K = DesktopPermissionKind;
    const S s;
    (*readings)[K::microphone] = ConsentReading::allow;
    (*readings)[K::camera] = ConsentReading::deny;
    SettingsPermissionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    ASSERT_FALSE(panel->isFirstLoad()); // the store answers at once
    EXPECT_EQ(panel->redraws(), 1);
    EXPECT_EQ(shown(panel, K::microphone), s.settingsPermissionGranted());
    EXPECT_EQ(shown(panel, K::camera), s.settingsPermissionDenied());
    for (const K kind : {K::location, K::notifications, K::calendar})
        EXPECT_EQ(shown(panel, kind), s.settingsPermissionUnavailable()) << permissionKindName(kind).toStdString();
    EXPECT_EQ(panel->row(K::microphone)->label(), s.settingsPermissionMic());
    snapshot(QStringLiteral("settings_permissions"));

    QTest::qWait(SettingsPermissionsPanel::kRecheckMs + 300);
    EXPECT_EQ(panel->redraws(), 1) << "a re-check that finds nothing new draws nothing";

    (*readings)[K::microphone] = ConsentReading::deny;
    EXPECT_TRUE(waitUntil([&] { return shown(panel, K::microphone) == s.settingsPermissionDenied(); },
                          SettingsPermissionsPanel::kRecheckMs + 1000));
    EXPECT_EQ(panel->redraws(), 2);
    (*readings)[K::photos] = ConsentReading::allow;
    EXPECT_TRUE(waitUntil([&] { return panel->redraws() == 3; }, SettingsPermissionsPanel::kRecheckMs + 1000));
}

// A granted row opens the desktop's settings at once; a refused one asks first, and "later" opens
// nothing.
TEST_F(PermissionsPanelFixture, ATapOpensTheDesktopsSettingsOrAsksFirst)
{
    using K = DesktopPermissionKind;
    const S s;
    (*readings)[K::notifications] = ConsentReading::allow;
    (*readings)[K::camera] = ConsentReading::deny;
    const QString noted = installSettingsProgram();
    SettingsPermissionsPanel *panel = openPanel();
    ASSERT_TRUE(panel);

    click(panel->row(K::camera));
    VexoDialogRoute *asked = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed() && route->objectName() == "settingsPermissionDeniedDialog")
                asked = route;
        }
        return asked != nullptr;
    }));
    auto *dialog = qobject_cast<VexoDesktopDialogPanel *>(asked->content());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->secondaryButton()->label(), s.settingsPermissionLater());
    // "Later" is the quiet choice beside the confirm button.
    EXPECT_EQ(dialog->secondaryButton()->options().variant, VexoButtonVariant::ghost);
    EXPECT_EQ(dialog->primaryButton()->options().variant, VexoButtonVariant::confirm);
    click(dialog->secondaryButton());
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(noted));

    click(panel->row(K::notifications));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(noted); }, 5000));
    QFile args(noted);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).trimmed(), "notifications");
}

// The intro sends the user to the settings of the desktop the app runs on: in every language it
// names neither of the other two systems, and it follows a live language switch.
TEST_F(PermissionsPanelFixture, TheIntroNamesTheDesktopsOwnSettingsInEveryLanguage)
{
    for (const QString &locale : intl::deferredLibraries()) {
        SCOPED_TRACE(locale.toStdString());
        MessageFacility texts;
        ASSERT_TRUE(intl::initializeMessages(texts, locale));
        texts.setCurrentLocaleName(locale);
        QWidget host;
        new WindowTextsScope(&host, texts); // owned by the host
        auto *panel = new SettingsPermissionsPanel(*context, &host);
        auto *intro = panel->findChild<VexoText *>(QStringLiteral("settingsPermissionIntro"));
        ASSERT_TRUE(intro);
        const S s = windowTexts(panel);
        EXPECT_EQ(intro->text(), s.settingsPermissionIntroLinux());
        EXPECT_FALSE(intro->text().isEmpty());
        EXPECT_FALSE(intro->text().contains(QStringLiteral("macOS"))) << intro->text().toStdString();
        EXPECT_FALSE(intro->text().contains(QStringLiteral("Windows"))) << intro->text().toStdString();
    }
    MessageFacility texts;
    ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("en_US")));
    texts.setCurrentLocaleName(QStringLiteral("en_US"));
    QWidget host;
    auto *scope = new WindowTextsScope(&host, texts); // owned by the host
    auto *panel = new SettingsPermissionsPanel(*context, &host);
    auto *intro = panel->findChild<VexoText *>(QStringLiteral("settingsPermissionIntro"));
    ASSERT_TRUE(intro);
    const QString english = intro->text();
    ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("ar_AE")));
    texts.setCurrentLocaleName(QStringLiteral("ar_AE"));
    scope->notifyChanged();
    EXPECT_NE(intro->text(), english);
    EXPECT_EQ(intro->text(), windowTexts(panel).settingsPermissionIntroLinux());
}
