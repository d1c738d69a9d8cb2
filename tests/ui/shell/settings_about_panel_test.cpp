#include "tests/ui/shell/signed_in_window_fixture.h"
#include "services/core/window_locale.h"
#include "network/http_json.h"
#include "services/core/app_update.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// The about panel of the real window, over a stand-in whose version check gives a chosen answer.
class AboutPanelFixture : public SignedInWindowFixture
{
protected:
    void answerVersionCheck(const QJsonObject &content)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(QJsonObject{{"answer", QJsonObject{{"resCode", "OK"}, {"resContent", content}}}});
        const HttpResult result =
            QCoro::waitFor(HttpJson::post(context->http(), QStringLiteral("/__control/app/version"), std::move(args)));
        ASSERT_TRUE(HttpJson::wireEnvelope(result).isOk());
    }
    // The panel once the check it starts has answered with the given row text.
    SettingsAboutPanel *openAbout(const std::function<QString(const S &)> &answered)
    {
        home()->openSettings(AccountMenuKey::about);
        auto *panel = qobject_cast<SettingsAboutPanel *>(home()->settingsPage()->panel());
        if (panel) {
            EXPECT_TRUE(waitUntil([&] {
                const auto updates = context->providers().read(appUpdateControllerProvider);
                return !updates->state().checking && panel->checkValue().contains(answered(windowTexts(panel)));
            })) << panel->checkValue().toStdString();
        }
        return panel;
    }
    static QRect in(const QWidget *w, const QWidget *root) { return {w->mapTo(root, QPoint(0, 0)), w->size()}; }
    int versionChecks() { return requestsTo(QStringLiteral("POST"), AppUpdateRepository::kVersionCheckPath); }
    VexoDesktopDialogPanel *updatePanel(SettingsAboutPanel *panel)
    {
        return panel->updateDialog() ? qobject_cast<VexoDesktopDialogPanel *>(panel->updateDialog()->content()) : nullptr;
    }
};

} // namespace

// The home view, top to bottom: the logo, the version line, the two rows, then the credit line in
// the window's language; the credit follows a live switch.
TEST_F(AboutPanelFixture, TheHomeShowsTheLogoAboveTheVersionAndTheCreditBelowTheRows)
{
    SettingsAboutPanel *panel = openAbout([](const S &s) { return s.settingsAboutUpToDate(); });
    ASSERT_TRUE(panel);
    QWidget *logo = panel->logo();
    ASSERT_TRUE(logo && logo->isVisible());
    EXPECT_EQ(logo->size(), QSize(96, 38));
    const QRect logoRect = in(logo, window.get());
    const QRect versionRect = in(panel->versionLine(), window.get());
    EXPECT_LE(logoRect.bottom(), versionRect.top());
    EXPECT_NEAR(logoRect.center().x(), versionRect.center().x(), 1);
    // The mark is painted, in its own colours (not a block of the text colour).
    const QImage drawn = logo->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            colours.insert(drawn.pixel(x, y) & 0xF0F0F0);
    EXPECT_GE(colours.size(), 3);

    VexoText *credit = panel->credit();
    ASSERT_TRUE(credit && credit->isVisible());
    EXPECT_EQ(credit->text(), windowTexts(panel).settingsAboutCredit());
    EXPECT_FALSE(credit->text().isEmpty());
    EXPECT_GE(in(credit, window.get()).top(), in(panel->licencesRow(), window.get()).bottom());
    EXPECT_EQ(credit->options().tone, VexoTextTone::disabled);

    // A live switch, as the language panel makes it.
    auto *scope = new WindowTextsScope(window.get(), context->messages()); // owned by the window
    WindowLocale &locale = WindowLocale::install(*context);
    QObject::connect(&locale.controller(), &DesktopLocaleController::localeChanged, scope,
                     &WindowTextsScope::notifyChanged);
    scope->notifyChanged();
    home()->settingsPage()->selectMenu(AccountMenuKey::language);
    auto *language = qobject_cast<SettingsLanguagePanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(language);
    click(language->row("en-US"));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "en-US"; }));
    home()->settingsPage()->selectMenu(AccountMenuKey::about);
    panel = qobject_cast<SettingsAboutPanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(panel && panel->credit());
    ASSERT_TRUE(waitUntil([&] { return panel->credit()->text() == QStringLiteral("Built with Qt"); }))
        << panel->credit()->text().toStdString();
    snapshot(QStringLiteral("settings_about_en"));
}

// A pending optional release: the row shows the marker, a tap opens the update dialog (no new
// check), a second tap does not open another; its update action opens the web link and closes.
TEST_F(AboutPanelFixture, APendingOptionalUpdateOpensItsDialogAndTheLinkOpensInTheBrowser)
{
    answerVersionCheck({{"hasUpdate", true}, {"updateType", "optional"}, {"title", "Vexo 1.4"},
                        {"description", "Faster minutes."}, {"downloadUrl", "https://dl.example/vexo-1.4"}});
    SettingsAboutPanel *panel = openAbout([](const S &s) { return s.appUpdateAvailable(); });
    ASSERT_TRUE(panel);
    const int checks = versionChecks();

    test::DesktopUrlCatcher browser(QStringLiteral("https"));
    click(panel->checkRow());
    VexoDesktopDialogPanel *dialog = updatePanel(panel);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Vexo 1.4"));
    VexoDialogRoute *route = panel->updateDialog();
    panel->checkForUpdate(); // the row once more, with the dialog open
    EXPECT_EQ(panel->updateDialog(), route);
    EXPECT_EQ(window->findChildren<VexoDialogRoute *>().size(), 1);
    EXPECT_EQ(versionChecks(), checks) << "a pending release starts no check";
    snapshot(QStringLiteral("settings_about_optional_update"));

    ASSERT_TRUE(dialog->primaryButton());
    click(dialog->primaryButton());
    EXPECT_EQ(browser.urls, QList<QUrl>{QUrl(QStringLiteral("https://dl.example/vexo-1.4"))});
    ASSERT_TRUE(waitUntil([&] { return panel->updateDialog() == nullptr; }));

    // Closed, it can be opened again.
    click(panel->checkRow());
    ASSERT_TRUE(updatePanel(panel));
    click(updatePanel(panel)->closeButton());
    ASSERT_TRUE(waitUntil([&] { return panel->updateDialog() == nullptr; }));
    EXPECT_EQ(browser.urls.size(), 1);
}

// Only web links leave: a release whose links are no http or https address opens nothing and keeps
// the dialog, with the tip that the address could not be opened.
TEST_F(AboutPanelFixture, AnUpdateLinkThatIsNoWebAddressOpensNothing)
{
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://dl.example/vexo", "vexo://update"}) {
        SCOPED_TRACE(link);
        answerVersionCheck({{"hasUpdate", true}, {"updateType", "optional"}, {"downloadUrl", link}});
        SettingsAboutPanel *panel = openAbout([](const S &s) { return s.appUpdateAvailable(); });
        ASSERT_TRUE(panel);
        test::DesktopUrlCatcher files(QStringLiteral("file"));
        test::DesktopUrlCatcher scripts(QStringLiteral("javascript"));
        test::DesktopUrlCatcher ftp(QStringLiteral("ftp"));
        test::DesktopUrlCatcher own(QStringLiteral("vexo"));
        click(panel->checkRow());
        ASSERT_TRUE(updatePanel(panel));
        EXPECT_EQ(updatePanel(panel)->accessibleName(), windowTexts(panel).appUpdateDefaultTitle());
        click(updatePanel(panel)->primaryButton());
        ASSERT_TRUE(waitUntil([&] {
            return updatePanel(panel) && updatePanel(panel)->findChild<QWidget *>("vexoOptionalUpdateOpenFailed");
        }));
        EXPECT_TRUE(files.urls.isEmpty() && scripts.urls.isEmpty() && ftp.urls.isEmpty() && own.urls.isEmpty());
        click(updatePanel(panel)->closeButton());
        ASSERT_TRUE(waitUntil([&] { return panel->updateDialog() == nullptr; }));
        home()->closeSettings();
        QCoreApplication::processEvents();
    }
}

// The rows' chevrons point to where the row leads: at the line's end and turned to face it, in both
// directions, for the licences row and for the row of a pending update; no arrow is typed into a text.
TEST_F(AboutPanelFixture, TheChevronsStandAtTheEndOfTheirRowAndFaceItInEitherDirection)
{
    answerVersionCheck({{"hasUpdate", true}, {"updateType", "optional"}, {"downloadUrl", "https://dl.example/vexo"}});
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        const bool rtl = direction == Qt::RightToLeft;
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        window->setLayoutDirection(direction);
        SettingsAboutPanel *panel = openAbout([](const S &s) { return s.appUpdateAvailable(); });
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->checkValue().contains(QChar(0x203A))) << panel->checkValue().toStdString();
        for (QWidget *row : {panel->licencesRow(), panel->checkRow()}) {
            SCOPED_TRACE(row->objectName().toStdString());
            auto *chevron = row->findChild<VexoIcon *>(QStringLiteral("settingsAboutChevron"));
            ASSERT_TRUE(chevron);
            EXPECT_TRUE(chevron->isVisible());
            EXPECT_EQ(chevron->isMirrored(), rtl);
            for (const VexoText *text : row->findChildren<VexoText *>()) {
                if (!text->isVisible())
                    continue;
                EXPECT_FALSE(text->text().contains(QChar(0x203A))) << text->text().toStdString();
                const QRect t(text->mapTo(row, QPoint(0, 0)), text->size());
                const QRect c(chevron->mapTo(row, QPoint(0, 0)), chevron->size());
                if (rtl)
                    EXPECT_LE(c.right(), t.left()) << "the chevron ends the line on the left";
                else
                    EXPECT_GE(c.left(), t.right()) << "the chevron ends the line on the right";
            }
        }
        snapshot(rtl ? QStringLiteral("settings_about_rtl") : QStringLiteral("settings_about_ltr"));
        home()->closeSettings();
        QCoreApplication::processEvents();
    }
}

// In a window shorter than the list, the licences scroll: every component keeps both its lines (a
// squeezed row cut its name and laid it over its licence) and the last one can be reached.
TEST_F(AboutPanelFixture, TheLicencesScrollInAShortWindowAndEveryRowKeepsItsTwoLines)
{
    window->resize(1100, 640);
    app->resize(window->size());
    SettingsAboutPanel *panel = openAbout([](const S &s) { return s.settingsAboutUpToDate(); });
    ASSERT_TRUE(panel);
    click(panel->licencesRow());
    ASSERT_TRUE(panel->licencesShown());
    QCoreApplication::processEvents();
    const QList<QWidget *> rows = panel->findChildren<QWidget *>(QStringLiteral("settingsAboutLicence"));
    ASSERT_EQ(rows.size(), linkedComponents().size());
    for (QWidget *row : rows) {
        EXPECT_GE(row->height(), row->sizeHint().height()) << row->findChild<VexoText *>()->text().toStdString();
        for (VexoText *line : row->findChildren<VexoText *>()) {
            if (line->isVisible()) {
                EXPECT_GE(line->height(), line->sizeHint().height()) << line->text().toStdString();
            }
        }
    }
    auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("settingsAboutLicencesScroll"));
    ASSERT_TRUE(scroll);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QRect last = in(rows.last(), scroll->viewport());
    EXPECT_LE(last.bottom(), scroll->viewport()->height());
}
