#include "i18n/app_localization_delegate.h"
#include "i18n/layout_direction.h"
#include "i18n/message_facility.h"
#include "mock/manual_clock.h"
#include "network/http_json.h"
#include "services/connector/connector_apps_notifier.h"
#include "services/connector/connector_oauth_service.h"
#include "services/core/desktop_custom_protocol.h"
#include "tests/ui/connector/connector_flow_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_common.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_spinner.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"
#include "widgets/chat/composer_attachment_menu.h"
#include "widgets/chat/composer_menu_item.h"
#include "widgets/chat/composer_surface_panel.h"
#include "widgets/chat/connector_brand_icon.h"
#include "widgets/chat/conversation_connector_panel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace vexo::test {
namespace {

// A themed window with the add menu at the bottom, wired to the stand-in's connector service
// through a real app list and sign-in on a manual clock; the browser only records its address.
class ComposerConnectorPanelTest : public ConnectorFlowFixture
{
protected:
    void SetUp() override
    {
        ConnectorFlowFixture::SetUp();
        signInWithConnectors(QStringLiteral("40007"));
        freshWindow();
    }

    // A new themed window (the old one and its menu go); Arabic also takes the ar_AE texts and the
    // right-to-left direction, as the window root gives them.
    void freshWindow(VexoBrightness brightness = VexoBrightness::light, bool arabic = false)
    {
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        if (arabic)
            speak(QStringLiteral("ar"), QStringLiteral("AE"));
    }
    // The window takes that language's texts and direction, as the window root gives them.
    void speak(const QString &language, const QString &region)
    {
        const InterfaceLocale locale = InterfaceLocale::fromSubtags(language, region);
        AppLocalizationDelegate().load(facility, locale);
        new WindowTextsScope(window.get(), facility); // owned by the window
        window->setLayoutDirection(layoutDirectionOf(locale));
    }

    void TearDown() override
    {
        window.reset();
        HttpManagerFixture::TearDown();
    }

    // The menu at the bottom, at the start (or the end) of its row.
    void build(bool atEnd = false, QSize size = {720, 560})
    {
        auto *column = new QVBoxLayout(window.get());
        column->addStretch(1);
        auto *row = new QHBoxLayout;
        column->addLayout(row);
        ComposerConnectorDeps connectors{apps, [this] { return oauth; }, focus};
        menu = new ComposerAttachmentMenu({[this] { ++filePicks; },
                                           [this] {
                                               ++pageOpens;
                                               if (onPageOpen)
                                                   onPageOpen();
                                           }},
                                          connectors, window.get());
        if (atEnd)
            row->addStretch(1);
        row->addWidget(menu);
        if (!atEnd)
            row->addStretch(1);
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The shown widget of that name: rebuilt cards leave hidden ones behind until deferred deletion.
    template<class T = QWidget>
    T *shown(const QString &name) const
    {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    void clickAdd() { QTest::mouseClick(menu->addButton(), Qt::LeftButton); }
    void hover(const char *item)
    {
        auto *row = shown<ComposerMenuItem>(QString::fromLatin1(item));
        ASSERT_NE(row, nullptr) << item;
        const QPointF at(4, 4);
        QEnterEvent enter(at, row->mapTo(window.get(), at), row->mapToGlobal(at));
        QApplication::sendEvent(row, &enter);
    }
    // Opens the menu and its connector panel and waits for the app list.
    void openPanel()
    {
        clickAdd();
        ASSERT_TRUE(menu->isOpen());
        hover("chat-input-add-connectors");
        ASSERT_TRUE(waitUntil([&] { return rowOf("gmail") != nullptr; }));
    }
    QWidget *rowOf(const QString &code) const
    {
        return shown(QStringLiteral("composer-connector-row-") + code);
    }
    VexoButton *connectButton(const QString &code) const
    {
        return shown<VexoButton>(QStringLiteral("composer-connector-connect-") + code);
    }
    QStringList toasts() const
    {
        QStringList out;
        for (VexoToast *t : window->findChildren<VexoToast *>())
            if (t->isVisibleTo(window.get()))
                out.append(t->messageLabel()->text());
        return out;
    }
    VexoButton *dialogButton(const QString &label) const { return ConnectorFlowFixture::dialogButton(*window, label); }

    MessageFacility facility;
    std::unique_ptr<QWidget> window;
    ComposerAttachmentMenu *menu = nullptr;
    int filePicks = 0;
    int pageOpens = 0;
    std::function<void()> onPageOpen;
};

TEST_F(ComposerConnectorPanelTest, EachRowShowsTheStatusOrTheActionOfItsApp)
{
    build();
    openPanel();
    const S s;
    const struct
    {
        const char *code;
        std::optional<QString> button;
        std::optional<QString> status;
    } cases[] = {
        {"gmail", std::nullopt, s.connectorStatusConnected()},
        {"google_calendar", s.connectorStatusConnect(), std::nullopt},
        {"notion", s.connectorReauthorize(), std::nullopt},
        {"slack", s.connectorStatusConnect(), std::nullopt},
        {"github", s.connectorStatusConnect(), std::nullopt},
    };
    for (const auto &c : cases) {
        const QString code = QString::fromLatin1(c.code);
        ASSERT_NE(rowOf(code), nullptr) << c.code;
        VexoButton *button = connectButton(code);
        EXPECT_EQ(button ? std::optional(button->label()) : std::nullopt, c.button) << c.code;
        auto *status = shown<VexoText>(QStringLiteral("composer-connector-status-") + code);
        EXPECT_EQ(status ? std::optional(status->text()) : std::nullopt, c.status) << c.code;
    }
    // The accessible name of a row names the app, its status and the detail action.
    auto *open = shown<VexoPressable>(QStringLiteral("composer-connector-open-notion"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), QStringLiteral("Notion · ") + s.connectorStatusConnect() + QStringLiteral(" · ") +
                                          s.composerConnectorOpenDetail());
}

TEST_F(ComposerConnectorPanelTest, TheAddButtonTogglesTheMenuAndHoverMovesThePanel)
{
    build();
    clickAdd();
    ASSERT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->connectorCard(), nullptr);
    hover("chat-input-add-connectors");
    EXPECT_EQ(menu->panel(), ComposerAttachmentPanelId::connector);
    ASSERT_NE(menu->connectorCard(), nullptr);
    // The cards line up at their bottom edges.
    EXPECT_EQ(menu->menuCard()->geometry().bottom(), menu->connectorCard()->geometry().bottom());

    hover("chat-input-add-file");
    EXPECT_TRUE(menu->isOpen());
    EXPECT_FALSE(menu->panel());
    EXPECT_EQ(menu->connectorCard(), nullptr);

    // The barrier covers the add button: its click lands on the barrier and closes the menu.
    QTest::mouseClick(menu->barrier(), Qt::LeftButton, {}, menu->barrier()->mapFromGlobal(menu->addButton()->mapToGlobal(QPoint(4, 4))));
    EXPECT_FALSE(menu->isOpen());
    clickAdd();
    EXPECT_TRUE(menu->isOpen());
    QTest::mouseClick(menu->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(ComposerConnectorPanelTest, ConnectingShowsTheRingOnThatRowThenTheToastAndTheConnectedRow)
{
    build();
    openPanel();
    QTest::mouseClick(connectButton("notion"), Qt::LeftButton);
    EXPECT_EQ(menu->connectingAppCode(), QStringLiteral("notion"));
    EXPECT_NE(shown<VexoSpinner>(QStringLiteral("composer-connector-progress-notion")), nullptr);
    EXPECT_EQ(connectButton("notion"), nullptr);
    EXPECT_NE(connectButton("slack"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));

    // Another app's button does nothing while one authorisation runs.
    QTest::mouseClick(connectButton("slack"), Qt::LeftButton);
    EXPECT_EQ(sessionsCreated("slack"), 0);
    EXPECT_EQ(menu->connectingAppCode(), QStringLiteral("notion"));

    browserCompletes(QStringLiteral("success"));
    nextCheck();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(S().composerConnectSuccessToast()); }));
    EXPECT_FALSE(menu->connectingAppCode());
    EXPECT_TRUE(menu->isOpen());
    ASSERT_TRUE(waitUntil([&] { return shown<VexoText>(QStringLiteral("composer-connector-status-notion")); }));
    EXPECT_EQ(connectButton("notion"), nullptr);
    EXPECT_EQ(apps->app("notion")->connectionStatus(), ConnectorConnectionStatus::connected);
}

TEST_F(ComposerConnectorPanelTest, ClosingTheMenuAbandonsTheAuthorisation)
{
    build();
    openPanel();
    QTest::mouseClick(connectButton("notion"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    QTest::mouseClick(menu->barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(oauth->isRunning());
    EXPECT_FALSE(menu->connectingAppCode());

    browserCompletes(QStringLiteral("success"));
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advanceBy(ConnectorOAuthService::kPollIntervalMs);
    EXPECT_FALSE(waitUntil([&] { return !toasts().isEmpty(); }, 200));
    EXPECT_EQ(apps->app("notion")->connectionStatus(), ConnectorConnectionStatus::actionRequired);
}

TEST_F(ComposerConnectorPanelTest, AFailedAuthorisationToastsAndKeepsTheButton)
{
    build();
    openPanel();
    QTest::mouseClick(connectButton("google_calendar"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    browserCompletes(QStringLiteral("failed"));
    nextCheck();
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(S().chatConnectorAuthorizeFailedToast()); }));
    EXPECT_NE(connectButton("google_calendar"), nullptr);
    EXPECT_FALSE(menu->connectingAppCode());
}

TEST_F(ComposerConnectorPanelTest, IncompletePermissionsMarkThePartialAppAndAskToContinue)
{
    const S s;
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "continue" : "later");
        freshWindow();
        build();
        openPanel();
        const qsizetype before = sessionsCreated("atlassian");
        QTest::mouseClick(connectButton("jira"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sessionsCreated("atlassian") == before + 1 && !oauth->sessionId().isEmpty(); }));
        browserCompletes(QStringLiteral("partial"));
        nextCheck();
        ASSERT_TRUE(waitUntil([&] { return dialogButton(s.connectorIncompletePermissionsContinue()) != nullptr; }));
        EXPECT_FALSE(menu->isOpen());
        EXPECT_EQ(apps->app("jira")->connectionStatus(), ConnectorConnectionStatus::partial);
        EXPECT_EQ(apps->app("jira")->accountId, kBrowserAccount);

        QTest::mouseClick(dialogButton(confirm ? s.connectorIncompletePermissionsContinue()
                                               : s.connectorIncompletePermissionsLater()),
                          Qt::LeftButton);
        if (confirm) {
            // The app is authorised again from the list; the menu stays closed meanwhile.
            ASSERT_TRUE(waitUntil([&] { return sessionsCreated("atlassian") == before + 2; }));
            EXPECT_EQ(menu->connectingAppCode(), QStringLiteral("jira"));
            EXPECT_FALSE(menu->isOpen());
            EXPECT_FALSE(toasts().contains(s.connectorCancelledTitle()));
        } else {
            ASSERT_TRUE(waitUntil([&] { return toasts().contains(s.connectorCancelledTitle()); }));
            EXPECT_EQ(sessionsCreated("atlassian"), before + 1);
        }
        menu->dismiss();
    }
}

TEST_F(ComposerConnectorPanelTest, AConnectedRowAndManageOpenTheConnectorPage)
{
    build();
    openPanel();
    QTest::mouseClick(shown<VexoPressable>(QStringLiteral("composer-connector-open-gmail")), Qt::LeftButton);
    EXPECT_EQ(focus->state(), QStringLiteral("gmail"));
    EXPECT_EQ(pageOpens, 1);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(opened.isEmpty());

    openPanel();
    QTest::mouseClick(shown<VexoPressable>(QStringLiteral("composer-connector-manage")), Qt::LeftButton);
    EXPECT_EQ(focus->state(), std::nullopt);
    EXPECT_EQ(pageOpens, 2);
    EXPECT_FALSE(menu->isOpen());
}

// The shell swaps in the connector page at once, and the chat page with its composer and this menu
// goes with it: the menu has closed before, and nothing touches it after.
TEST_F(ComposerConnectorPanelTest, TheConnectorPageMayTakeTheMenuAwayAsItOpens)
{
    for (const char *via : {"composer-connector-manage", "composer-connector-open-gmail"}) {
        SCOPED_TRACE(via);
        freshWindow();
        build();
        openPanel();
        bool closedFirst = false;
        onPageOpen = [this, &closedFirst] {
            closedFirst = !menu->isOpen();
            delete menu;
            menu = nullptr;
        };
        QTest::mouseClick(shown<VexoPressable>(QString::fromLatin1(via)), Qt::LeftButton);
        EXPECT_EQ(menu, nullptr);
        EXPECT_TRUE(closedFirst);
        QCoreApplication::processEvents(); // the overlay's deferred deletions run without the menu
        onPageOpen = nullptr;
    }
}

TEST_F(ComposerConnectorPanelTest, AListThatFailsToLoadShowsTheEmptyText)
{
    userToken = QStringLiteral("revoked-token");
    http().refreshHeaderCache();
    build();
    clickAdd();
    hover("chat-input-add-connectors");
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("composer-connectors-empty")); }));
    EXPECT_EQ(shown(QStringLiteral("composer-connectors-loading")), nullptr);
}

TEST_F(ComposerConnectorPanelTest, TheOpenRowKeepsFourPixelsInsideTheWindowOnEitherSide)
{
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        freshWindow();
        window->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        // The button sits at the end of the row: the right edge, or the left one in RTL.
        build(true, {700, 560});
        openPanel();
        const QRect row = menu->overlayRow()->geometry();
        if (rtl)
            EXPECT_EQ(row.left(), 4);
        else
            EXPECT_EQ(row.right() + 1, window->width() - 4);
        EXPECT_EQ(row.width(), menu->menuCard()->width() + menu->connectorCard()->width() +
                                   menu->overlayRow()->layout()->spacing());
        // Above the button.
        EXPECT_LE(row.bottom(), menu->addButton()->mapTo(window.get(), QPoint(0, 0)).y());
        menu->dismiss();
    }
}

// The connectors entry's chevron points to where the side panel opens: the end of the line, which
// is the left in right-to-left languages. Judged from the icon's pixels: the tip of the chevron is
// the column its middle row reaches furthest towards.
TEST_F(ComposerConnectorPanelTest, TheSubmenuChevronPointsToTheEndOfTheLine)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar_AE" : "zh_CN");
        freshWindow(VexoBrightness::light, arabic);
        build(arabic);
        clickAdd();
        auto *item = shown<ComposerMenuItem>(QStringLiteral("chat-input-add-connectors"));
        ASSERT_NE(item, nullptr);
        VexoIcon *chevron = nullptr;
        for (VexoIcon *icon : item->findChildren<VexoIcon *>())
            if (icon->asset().endsWith(QLatin1String("chevron-right.svg")))
                chevron = icon;
        ASSERT_NE(chevron, nullptr);
        // The chevron sits at the end of the row.
        const int centre = chevron->mapTo(item, chevron->rect().center()).x();
        EXPECT_EQ(centre > item->width() / 2, !arabic);

        const QImage drawn = chevron->renderedPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        if (const QByteArray dir = qgetenv("VEXO_CONNECTOR_SNAPSHOT"); !dir.isEmpty())
            drawn.save(QString::fromLocal8Bit(dir) + (arabic ? QStringLiteral("/chevron-ar.png") : QStringLiteral("/chevron.png")));
        // Ink per row: the leftmost and rightmost drawn columns.
        int topRow = -1;
        int bottomRow = -1;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) > 64) {
                    if (topRow < 0)
                        topRow = y;
                    bottomRow = y;
                }
        ASSERT_GE(topRow, 0) << "nothing drawn";
        const auto reach = [&](int y) {
            int lo = drawn.width();
            int hi = -1;
            for (int x = 0; x < drawn.width(); ++x)
                if (qAlpha(drawn.pixel(x, y)) > 64) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            return std::pair(lo, hi);
        };
        const auto middle = reach((topRow + bottomRow) / 2);
        const auto top = reach(topRow);
        if (arabic)
            EXPECT_LT(middle.first, top.first) << "the tip points right";
        else
            EXPECT_GT(middle.second, top.second) << "the tip points left";
        menu->dismiss();
    }
}

// Renders the open menu with the panel while one app connects, for a look at the screens:
// set VEXO_CONNECTOR_SNAPSHOT to a folder.
// The action button fills its 56 by 28 slot and no more: a taller button would be clipped by the
// slot and lose the rounding of its bottom corners.
TEST_F(ComposerConnectorPanelTest, TheActionButtonIsFiftySixByTwentyEightAndRoundedAtEveryCorner)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        freshWindow(dark ? VexoBrightness::dark : VexoBrightness::light);
        build();
        openPanel();
        VexoButton *button = connectButton(QStringLiteral("google_calendar"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->size(), QSize(56, 28));
        QWidget *slot = button->parentWidget();
        EXPECT_TRUE(slot->rect().contains(button->geometry())) << "slot " << slot->width() << "x" << slot->height();

        // What the window shows of the button: corners clear, the middle of each edge filled.
        const QImage shown = slot->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QRect box = button->geometry().intersected(slot->rect());
        const QRgb corner = shown.pixel(box.left(), box.bottom());
        const QRgb edge = shown.pixel(box.center().x(), box.bottom());
        const QRgb topCorner = shown.pixel(box.left(), box.top());
        EXPECT_NE(edge, corner) << "the bottom edge runs flat into its corner";
        EXPECT_EQ(corner, topCorner) << "bottom and top corners differ";
        menu->dismiss();
    }
}

// The header's manage button says its whole label on one line, in languages whose word for it is
// far wider than the 56 pixels of the row actions.
TEST_F(ComposerConnectorPanelTest, TheManageButtonShowsItsWholeLabelInEveryLanguage)
{
    for (const auto &locale : kLocales) {
        SCOPED_TRACE(std::string(locale[0]) + "_" + locale[1]);
        freshWindow();
        speak(QString::fromLatin1(locale[0]), QString::fromLatin1(locale[1]));
        build(QString::fromLatin1(locale[0]) == QLatin1String("ar"));
        openPanel();
        auto *manage = shown<VexoPressable>(QStringLiteral("composer-connector-manage"));
        ASSERT_NE(manage, nullptr);
        auto *label = manage->findChild<VexoText *>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), S::of(facility).composerManageConnectors());
        const int needed = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text())));
        EXPECT_GE(label->width(), needed) << label->text().toStdString();
        EXPECT_GE(manage->parentWidget()->width(), 56);
        // The button stays inside the panel card.
        auto *panel = shown(QStringLiteral("composer-connector-panel"));
        ASSERT_NE(panel, nullptr);
        const QRect inPanel(manage->mapTo(panel, QPoint(0, 0)), manage->size());
        EXPECT_TRUE(panel->rect().contains(inPanel));
        menu->dismiss();
    }
}

// The action button keeps its 56 pixels in every language: "connect" shows whole everywhere, at
// the caption size where that fits and at the micro size otherwise; a label too long even then is
// cut, and its tooltip says it whole. The connected status label in the same column shows whole.
TEST_F(ComposerConnectorPanelTest, TheActionLabelsFitTheirFixedBoxInEveryLanguage)
{
    for (const auto &locale : kLocales) {
        SCOPED_TRACE(std::string(locale[0]) + "_" + locale[1]);
        freshWindow();
        speak(QString::fromLatin1(locale[0]), QString::fromLatin1(locale[1]));
        build(QString::fromLatin1(locale[0]) == QLatin1String("ar"));
        openPanel();
        const S s = S::of(facility);
        for (const auto &[code, label] : {std::pair(QStringLiteral("google_calendar"), s.connectorStatusConnect()),
                                          std::pair(QStringLiteral("notion"), s.connectorReauthorize())}) {
            SCOPED_TRACE(label.toStdString());
            VexoButton *button = connectButton(code);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->size(), QSize(56, 28));
            EXPECT_EQ(button->label(), label);
            const bool whole = button->shownLabel() == label;
            if (code == QLatin1String("google_calendar")) {
                EXPECT_TRUE(whole) << "shown as " << button->shownLabel().toStdString();
            }
            // The caption size whenever it fits; the micro size only for a label that needs it.
            VexoTextStyle captionStyle = vexoType(button).forVariant(textVariantName(VexoTextVariant::caption));
            captionStyle.fontWeight = textWeightValue(VexoTextWeight::semibold);
            const QFont caption = captionStyle.toFont();
            const bool captionFits = std::ceil(QFontMetricsF(caption).horizontalAdvance(label)) <= 56;
            EXPECT_EQ(button->labelVariant(), captionFits ? VexoTextVariant::caption : VexoTextVariant::micro);
            EXPECT_EQ(button->toolTip(), whole ? QString() : label);
        }
        // The connected app's status label in its 56-pixel column: whole wherever the micro size
        // can hold it, as drawn; else cut, with the tooltip.
        auto *status = shown<VexoText>(QStringLiteral("composer-connector-status-gmail"));
        ASSERT_NE(status, nullptr);
        const QString connected = s.connectorStatusConnected();
        EXPECT_EQ(status->text(), connected);
        EXPECT_LE(status->width(), 56);
        VexoTextStyle microStyle = vexoType(status).forVariant(textVariantName(VexoTextVariant::micro));
        microStyle.fontWeight = textWeightValue(VexoTextWeight::medium);
        const bool microFits = std::ceil(QFontMetricsF(microStyle.toFont()).horizontalAdvance(connected)) <= 56;
        const bool statusWhole =
            status->width() >= int(std::ceil(QFontMetricsF(status->font()).horizontalAdvance(connected)));
        EXPECT_EQ(statusWhole, microFits) << connected.toStdString();
        EXPECT_EQ(status->toolTip(), statusWhole ? QString() : connected);
        menu->dismiss();
    }
}

TEST_F(ComposerConnectorPanelTest, RendersTheOpenPanelInEachStyleAndInArabic)
{
    const QByteArray dir = qgetenv("VEXO_CONNECTOR_SNAPSHOT");
    const struct
    {
        const char *name;
        VexoBrightness brightness;
        bool arabic;
    } looks[] = {{"light", VexoBrightness::light, false}, {"dark", VexoBrightness::dark, false},
                 {"ar_AE", VexoBrightness::light, true}};
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        freshWindow(look.brightness, look.arabic);
        build(look.arabic, {900, 620});
        openPanel();
        QTest::mouseClick(connectButton("google_calendar"), Qt::LeftButton);
        ASSERT_NE(shown<VexoSpinner>(QStringLiteral("composer-connector-progress-google_calendar")), nullptr);
        const QRect row = menu->overlayRow()->geometry();
        EXPECT_GE(row.left(), 0);
        EXPECT_LE(row.right(), window->width() - 1);
        waitUntil([] { return false; }, 100);
        if (!dir.isEmpty())
            window->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/composer-connectors-") +
                                QLatin1String(look.name) + QStringLiteral(".png"));
        menu->dismiss();
    }
}

TEST(ComposerPanelHeights, ASmallWindowStillGivesTheCardAndTheListTheirMinimum)
{
    const struct
    {
        double window;
        double padding;
        double panel;
        double list;
    } cases[] = {{200, 8, 120, 104}, {200, 30, 120, 80}, {100, 8, 120, 104}, {600, 8, 300, 284}, {300, 8, 150, 134}};
    for (const auto &c : cases) {
        const ComposerPanelHeights h = composerPanelHeights(c.window, c.padding);
        EXPECT_DOUBLE_EQ(h.panelMaxHeight, c.panel) << c.window;
        EXPECT_DOUBLE_EQ(h.maxListHeight, c.list) << c.window;
    }
}

TEST(ConversationConnectorPanelStates, LoadingShowsTheSpinnerAndNoAppsTheEmptyText)
{
    QWidget host;
    new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    ConversationConnectorPanel loading({.maxListHeight = 300, .isLoading = true}, &host);
    auto *box = loading.findChild<QWidget *>(QStringLiteral("composer-connectors-loading"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->height(), 120);
    EXPECT_NE(box->findChild<VexoSpinner *>(), nullptr);
    ConversationConnectorPanel empty({}, &host);
    auto *text = empty.findChild<VexoText *>(QStringLiteral("composer-connectors-empty"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), S().composerConnectorsEmpty());
}

TEST(ConnectorBrandIconFallback, APictureAddressWinsThenTheBrandGlyphThenTheMark)
{
    QWidget host;
    new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    ConnectorBrandIcon none(QString(), 24, std::nullopt, &host);
    EXPECT_TRUE(none.showsFallbackMark());
    ConnectorBrandIcon branded(QStringLiteral("javascript:alert(1)"), 24, QStringLiteral("assets/icons/vexo/brand-notion.svg"), &host);
    EXPECT_FALSE(branded.showsFallbackMark());
    EXPECT_NE(branded.findChild<QWidget *>(), nullptr);
    EXPECT_EQ(none.size(), QSize(24, 24));
}

} // namespace
} // namespace vexo::test
