#include "tests/ui/shell/signed_in_window_fixture.h"

#include "i18n/interface_locale.h"
#include "i18n/layout_direction.h"
#include "network/http_json.h"
#include "services/core/window_locale.h"
#include "widgets/base/window_texts.h"
#include "pages/settings/memory_import_overlay_shell.h"
#include "pages/settings/memory_import_panel.h"
#include "pages/settings/settings_painted_rows.h"
#include "pages/settings/user_memory_panel.h"
#include "pages/onboarding/onboarding_step_flow.h"
#include "providers/onboarding_providers.h"
#include "services/onboarding/onboarding_service.h"
#include "widgets/base/vexo_text.h"
#include "services/settings/settings_extras_repository.h"
#include "services/upload/oss_object_client.h"
#include "widgets/base/vexo_chip.h"
#include "widgets/base/vexo_icon.h"
#include "services/settings/memory_item_fields.h"
#include "utils/text_direction.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_text_area.h"

#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QScrollBar>

namespace {

// A tap on a painted row, where a user's pointer would land on it.
void clickMemoryRow(vexo::SettingsPaintedRows *list, int row)
{
    // The rows are painted and are not widgets of their own, so a row is hit by clicking the list
    // at the centre of that row's rectangle.
    ASSERT_TRUE(list);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
}

using MemoryRepo = vexo::SettingsExtrasRepository;
using MemorySubpage = vexo::UserMemoryPanel::Subpage;

// The memory panel of the real window against the stand-in, seeded with the user's memories.
class MemoryPanelFixture : public SignedInWindowFixture
{
protected:
    // Stores one memory for the signed-in user through the control endpoint and returns the id the
    // server gave it, for later comparison with requests. A reply without that field gives an
    // empty string.
    QString seed(const QString &content, const QString &dimension)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/settings/memory"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject body{{"userId", signedInUserId(context->providers()).value_or(QString())},
                               {"content", content},
                               {"dimension", dimension}};
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        // Waiting for the answer puts the memory on the server before the test goes on, and lets
        // tests seed several in a fixed order.
        waitUntil([&] { return reply->isFinished(); });
        return QJsonDocument::fromJson(reply->readAll()).object().value("resContent").toObject().value("itemId").toString();
    }
    void control(const QString &path, const QJsonObject &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson()));
        waitUntil([&] { return reply->isFinished(); });
    }
    // The panel counts as ready when the server has said whether there are memories and the home
    // page with its switch is built. Before that hasMemories() has no value, which is different
    // from false.
    UserMemoryPanel *openPanel()
    {
        home()->openSettings(AccountMenuKey::memory);
        UserMemoryPanel *panel = nullptr;
        waitUntil([&] {
            panel = qobject_cast<UserMemoryPanel *>(home()->settingsPage()->panel());
            return panel && panel->hasMemories().has_value() && panel->findChild<SettingsSwitchTile *>();
        });
        return panel;
    }
    // Waits for a list of exactly this many rows with no load under way. Without the loading
    // check, the old list could satisfy the count while a new answer is still coming.
    bool listShown(UserMemoryPanel *panel, qsizetype rows)
    {
        return waitUntil([&] {
            return !panel->loadingMemories() && panel->memoryList() && panel->memoryList()->rowCount() == rows;
        });
    }
    QList<gateway::GatewayRequest> listRequests() { return gateway().requestsTo(MemoryRepo::kMemoryListPath); }
    // The import dialog the settings page shows over itself, none while it shows none.
    MemoryImportOverlayShell *importOverlay()
    {
        SettingsPage *page = home()->settingsPage();
        // A shell that is held by the page but not visible counts as none, so a closing dialog
        // reads as gone as soon as it is hidden.
        auto *shell = page ? qobject_cast<MemoryImportOverlayShell *>(page->memoryImportOverlay()) : nullptr;
        return shell && shell->isVisible() ? shell : nullptr;
    }
    VexoDesktopDialogPanel *importDialog()
    {
        MemoryImportOverlayShell *shell = importOverlay();
        return shell ? shell->panel() : nullptr;
    }
    // No dialog window of the app is open: the import's dialogs stand on the settings page only.
    bool noDialogWindow()
    {
        // Closed routes may still hang below the window until they are deleted, so only one that
        // is not closed counts as an open dialog.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return false;
        }
        return true;
    }
};

// The filter is applied by the server: the panel asks again with the chosen dimension in the
// query. Going home drops the choice, so the next visit asks without one.
TEST_F(MemoryPanelFixture, TheListFiltersByDimensionAndGoingHomeClearsTheFilter)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    seed(QStringLiteral("学日语"), QStringLiteral("goal"));
    seed(QStringLiteral("晚上读书"), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->hasMemories(), std::optional<bool>(true));
    ASSERT_TRUE(panel->deleteAllRow());
    EXPECT_EQ(panel->deleteAllRow()->label(), windowTexts(panel).settingsMemoryDelete());
    SettingsPage *page = home()->settingsPage();

    // The first visit goes through the row on the home page, as a user would; the later one calls
    // openManage() directly.
    click(panel->findChild<SettingsValueTile *>(QStringLiteral("memoryManageRow")));
    ASSERT_TRUE(listShown(panel, 3));
    EXPECT_EQ(page->title(), windowTexts(panel).settingsMemoryTitle());
    EXPECT_TRUE(page->hasHeaderBack());
    ASSERT_TRUE(panel->filterButton());
    EXPECT_TRUE(panel->filterButton()->isInteractive()) << "drawn as a live control, not a disabled one";

    // The menu's habit entry: the list is asked again for that dimension only.
    auto *menu = panel->filterButton()->parentWidget();
    auto *popover = qobject_cast<VexoPopover *>(menu);
    ASSERT_TRUE(popover);
    click(panel->filterButton());
    ASSERT_TRUE(waitUntil([&] { return popover->isOpen() && popover->panel(); }));
    QList<VexoPopoverItem *> items = popover->panel()->findChildren<VexoPopoverItem *>();
    // Index 4 of the six entries is the habit dimension, which the panel's dimension() and the
    // request's query both confirm after the click. Two of the three seeded memories belong to it.
    ASSERT_EQ(items.size(), 6);
    click(items.at(4));
    ASSERT_TRUE(listShown(panel, 2));
    EXPECT_EQ(panel->dimension(), "habit");
    EXPECT_EQ(listRequests().last().queryValue("dimension"), "habit");
    snapshot(QStringLiteral("settings_memory_manage"));

    // Back home and in again: all dimensions, no dimension parameter.
    ASSERT_TRUE(page->hasHeaderBack());
    panel->goHome();
    EXPECT_FALSE(page->hasHeaderBack());
    EXPECT_TRUE(panel->dimension().isEmpty());
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 3));
    // Three rows alone could also come from a stale list, so the last request is checked for
    // having no dimension.
    EXPECT_TRUE(listRequests().last().queryValue("dimension").isEmpty());
}

// The manage page waits a frame for its list before the loading page goes up, the header changing
// with it; the filter menu and add button made for the first visit stand in the header of the next
// and go with the panel.
TEST_F(MemoryPanelFixture, ASlowListShowsTheLoadingPageWithItsHeaderAndTheHeaderControlsAreKept)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    SettingsPage *page = home()->settingsPage();
    const QString settingsTitle = page->title();
    const QString manageTitle = windowTexts(panel).settingsMemoryTitle();
    GatewayFault slow;
    slow.method = QStringLiteral("GET");
    slow.path = MemoryRepo::kMemoryListPath;
    slow.delayMs = 800;
    // The delay applies to one list request, the one openManage() sends next; the later visits are
    // answered at normal speed.
    slow.count = 1;
    gateway().addFault(slow);

    // A page replaced earlier (the home's own loading) is hidden at once and deleted a turn later.
    const auto shownLoading = [&] {
        // Goes by visibility, because a loading page that has been replaced can still be found
        // among the children.
        for (const SettingsPanelLoading *loading : panel->findChildren<SettingsPanelLoading *>())
            if (loading->isVisible())
                return true;
        return false;
    };
    panel->openManage();
    // Read straight after the call, before the event loop has run, so it catches the header still
    // carrying the settings title.
    EXPECT_EQ(page->title(), settingsTitle) << "the header changes with the page, not before it";
    ASSERT_TRUE(waitUntil(shownLoading));
    EXPECT_EQ(page->title(), manageTitle);
    EXPECT_TRUE(page->hasHeaderBack());
    ASSERT_TRUE(listShown(panel, 1));
    // With the list up, the loading page must be hidden in the same state, not merely on its way
    // out.
    EXPECT_FALSE(shownLoading()) << "the loading page still shows over the list";
    EXPECT_EQ(page->title(), manageTitle);

    // Guarded pointers, since the test later needs to see these controls deleted: a QPointer turns
    // null when its object goes.
    const QPointer<VexoIconButton> filter(panel->filterButton());
    ASSERT_TRUE(filter);
    // The button sits in its popover, and the popover in the container of the header controls,
    // hence two steps up.
    const QPointer<QWidget> controls(filter->parentWidget()->parentWidget());
    ASSERT_TRUE(controls && controls->isVisible());
    panel->goHome();
    EXPECT_FALSE(page->hasHeaderBack());
    EXPECT_FALSE(controls->isVisible());
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 1));
    // The same address as on the first visit shows that the button was kept and not made again.
    EXPECT_EQ(panel->filterButton(), filter.data());
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(page->title(), manageTitle);
    panel->chooseDimension(QStringLiteral("goal"));
    // No memory with this dimension was seeded, so the answer is empty. The wait looks at the
    // loaded memories and not at listShown(), as an empty result need not have a painted list.
    ASSERT_TRUE(waitUntil([&] { return !panel->loadingMemories() && panel->memories() && panel->memories()->isEmpty(); }));
    EXPECT_EQ(panel->filterButton(), filter.data()) << "a filter change keeps the controls";

    page->selectMenu(AccountMenuKey::about);
    EXPECT_TRUE(waitUntil([&] { return controls.isNull(); })) << "the header controls outlive their panel";
}

// Switching the filter twice quickly: the list ends with the last choice even when the first
// answer comes late.
TEST_F(MemoryPanelFixture, ALateAnswerOfAnEarlierFilterNeverReplacesTheLastOne)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    seed(QStringLiteral("学日语"), QStringLiteral("goal"));
    UserMemoryPanel *panel = openPanel();
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 2));
    GatewayFault slow;
    slow.method = QStringLiteral("GET");
    slow.path = MemoryRepo::kMemoryListPath;
    // Only the first of the two requests is held back, by 600 ms. The second is answered promptly,
    // so the answers arrive in the opposite order to the questions.
    slow.delayMs = 600;
    slow.count = 1;
    gateway().addFault(slow);
    panel->chooseDimension(QStringLiteral("habit"));
    // The short pause lets the habit request leave first and take up the single delay; without it
    // the delay could fall on the goal request.
    QTest::qWait(50);
    panel->chooseDimension(QStringLiteral("goal"));
    ASSERT_TRUE(listShown(panel, 1));
    // One memory was seeded for each filter, so the row count cannot tell them apart. After 800 ms
    // the delayed answer has had time to arrive, and the content shows which of the two is kept.
    QTest::qWait(800);
    ASSERT_EQ(panel->memories()->size(), 1);
    EXPECT_EQ(panel->memories()->front().value("content"), "学日语");
}

// The painted list: a long memory takes two lines and no more, a short one one line; the keyboard
// rings a row, names it for assistive tools and opens it.
TEST_F(MemoryPanelFixture, TheListCapsALongMemoryAtTwoLinesAndTheKeyboardOpensTheRingedRow)
{
    // Eight repeats make the text far longer than two lines, so the cap is what limits the row's
    // height.
    const QString longText = QStringLiteral("每周一上午十点和产品组对齐进度，会前整理上周的数据与风险清单，").repeated(8);
    const QString longId = seed(longText, QStringLiteral("habit"));
    const QString shortId = seed(QStringLiteral("学日语"), QStringLiteral("goal"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 2));
    SettingsPaintedRows *list = panel->memoryList();
    // The order in which the server lists the two is not assumed. The long one is found by its
    // text at the end of the row's name, and with two rows the other index is 1 minus it.
    const int longRow = list->rowName(0).endsWith(longText) ? 0 : 1;
    const int shortRow = 1 - longRow;
    // A row's name for assistive tools is the kind, a full-width comma and then the memory's text.
    ASSERT_TRUE(list->rowName(shortRow).endsWith(QStringLiteral("，学日语")));
    // A text widget made just for this gives the line height of the body variant. The two rows
    // should differ by exactly one such line, with a pixel allowed for rounding.
    const double line = VexoText(QString(), {.variant = VexoTextVariant::body}, panel).lineHeight();
    EXPECT_NEAR(list->rowRect(longRow).height() - list->rowRect(shortRow).height(), line, 1.0)
        << "two lines for the long memory, one for the short";

    // Focus that arrives by Tab rings the first row, and the list's accessible name becomes that
    // row's name.
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(list->focusedRow(), 0);
    EXPECT_EQ(list->accessibleName(), list->rowName(0));
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->focusedRow(), 1);
    EXPECT_EQ(list->accessibleName(), list->rowName(1));
    // From the last row, Up and then Down return to it, so Return has to open row 1.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return panel->subpage() == MemorySubpage::detail && panel->detail().has_value(); }));
    // Row 1 may be either memory, so the id expected in the detail request follows from the order
    // found above.
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryDetailPath).last().queryValue(QStringLiteral("itemId")),
              shortRow == 1 ? shortId : longId);
}

// The list built again over the same memories (back from the home page) draws the texts the last
// list shaped; a memory that is new to it is shaped, the others are not.
TEST_F(MemoryPanelFixture, TheListBuiltAgainDrawsTheTextsTheLastOneShaped)
{
    seed(QStringLiteral("每周一上午十点和产品组对齐进度，会前整理上周的数据与风险清单"), QStringLiteral("habit"));
    seed(QStringLiteral("Prefers meetings before noon, with the agenda a day ahead."), QStringLiteral("preference"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // Opens the manage page and makes sure the list has been painted: the events settle its
    // layout, and repaint() draws at once, so the count of shaped texts is complete when it is
    // read.
    const auto shownList = [&](qsizetype rows) -> SettingsPaintedRows * {
        panel->openManage();
        if (!listShown(panel, rows))
            return nullptr;
        QApplication::processEvents();
        panel->memoryList()->repaint();
        return panel->memoryList();
    };
    SettingsPaintedRows *list = shownList(2);
    ASSERT_TRUE(list);
    // The cost of shaping both texts from nothing, the measure for the comparisons below.
    const int shaped = list->textShapes();
    ASSERT_GT(shaped, 0);
    list->repaint();
    EXPECT_EQ(list->textShapes(), shaped) << "a repaint shapes nothing";

    panel->goHome();
    QApplication::processEvents();
    list = shownList(2);
    ASSERT_TRUE(list);
    // The new list reports its own count. Zero means that both texts came from what the earlier
    // list had shaped.
    EXPECT_EQ(list->textShapes(), 0) << "the same memories again";

    panel->goHome();
    seed(QStringLiteral("学日语"), QStringLiteral("goal"));
    QApplication::processEvents();
    list = shownList(3);
    ASSERT_TRUE(list);
    EXPECT_GT(list->textShapes(), 0) << "the new memory is shaped";
    // Shaping all three again would cost more than the first two did, so a count above zero but
    // below that first cost means that shaping was limited to the new text.
    EXPECT_LT(list->textShapes(), shaped) << "and only it";
}

// A list taller than the window draws at its final width from its first frame: the scroll bar
// coming in narrows the column, and the column's padding follows before that frame is drawn rather
// than after it (which drew the whole list twice, first at the wrong width).
TEST_F(MemoryPanelFixture, ATallListIsDrawnOnlyAtItsFinalWidth)
{
    for (int i = 0; i < 30; ++i)
        seed(QStringLiteral("每周一上午十点和产品组对齐进度（%1）").arg(i + 1), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // Set on the application, the filter sees events for any object, and it notes the width
    // whenever a painted list is about to draw. Returning false lets the events go on as usual.
    struct PaintWidths : QObject
    {
        QList<int> widths;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                if (auto *rows = qobject_cast<SettingsPaintedRows *>(watched))
                    widths << rows->width();
            return false;
        }
    } paints;
    // Installed before the page is opened, so that the list's very first paint is recorded too.
    qApp->installEventFilter(&paints);
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 30));
    ASSERT_TRUE(waitUntil([&] { return !paints.widths.isEmpty(); }));
    // A few more turns of the event loop give a late second layout the chance to paint and be
    // recorded; otherwise the check could end before a wrong width showed.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // Taken off before the local object goes out of scope and before the final width is read.
    qApp->removeEventFilter(&paints);
    // The list sits inside the scroll area's viewport, so the scroll area is found by climbing the
    // parents.
    auto *scroll = panel->memoryList()->parentWidget();
    while (scroll && !qobject_cast<QScrollArea *>(scroll))
        scroll = scroll->parentWidget();
    ASSERT_TRUE(scroll);
    // Without a visible scroll bar nothing would have narrowed the column, and equal widths would
    // prove nothing.
    ASSERT_TRUE(static_cast<QScrollArea *>(scroll)->verticalScrollBar()->isVisible()) << "the list overflows";
    const int final = panel->memoryList()->width();
    for (const int width : std::as_const(paints.widths))
        EXPECT_EQ(width, final);
}

// The voice row opens its sheet over the window: the panel with its start button stands inside
// the window, on the scrim.
TEST_F(MemoryPanelFixture, TheVoiceRowOpensItsSheetWithThePanelInsideTheWindow)
{
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    panel->openImport();
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    auto *row = panel->importPanel()->findChild<QWidget *>(QStringLiteral("memoryImportVoiceTile"));
    ASSERT_TRUE(row);
    click(row);
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel()->voiceSheet() != nullptr; }));
    // One turn of the event loop lets the new sheet take its geometry before it is measured.
    QApplication::processEvents();
    EXPECT_EQ(home()->settingsPage()->memoryImportOverlay(), panel->importPanel()->voiceSheet())
        << "the sheet stands over the settings page";
    EXPECT_EQ(panel->importPanel()->voiceSheet()->geometry(), home()->settingsPage()->rect());
    auto *sheetPanel = panel->importPanel()->voiceSheet()->findChild<QWidget *>(QStringLiteral("vexoVoiceSheetPanel"));
    ASSERT_TRUE(sheetPanel);
    // Measured in the window's coordinates, so that it can be compared with the window's own
    // rectangle. The height check rules out a panel that is visible but collapsed.
    const QRect box(sheetPanel->mapTo(window.get(), QPoint(0, 0)), sheetPanel->size());
    EXPECT_TRUE(sheetPanel->isVisible());
    EXPECT_GT(box.height(), 100) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    EXPECT_TRUE(window->rect().contains(box)) << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
    snapshot(QStringLiteral("settings_memory_import_voice_sheet"));
}

// An edit is trimmed before it is sent and an empty result is not sent at all. A delete goes out
// only after the confirmation, and then the panel returns to the list and loads it again.
TEST_F(MemoryPanelFixture, ADetailIsEditedWithTrimmedTextAndDeletedAfterConfirmation)
{
    const QString id = seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    seed(QStringLiteral("学日语"), QStringLiteral("goal"));
    UserMemoryPanel *panel = openPanel();
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 2));
    // Row 0 is the habit memory seeded first, which the text in the edit field confirms below.
    clickMemoryRow(panel->memoryList(), 0);
    ASSERT_TRUE(waitUntil([&] { return panel->subpage() == MemorySubpage::detail && panel->detail().has_value(); }));
    EXPECT_EQ(home()->settingsPage()->title(), windowTexts(panel).settingsMemoryDetailTitle());
    auto *source = panel->findChild<VexoText *>(QStringLiteral("memoryDetailSource"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->text(), windowTexts(panel).settingsMemorySource(QStringLiteral("对话")));
    snapshot(QStringLiteral("settings_memory_detail"));

    // Blanks only: nothing is sent.
    panel->showEditDialog();
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    auto *field = dialogPanel()->findChild<VexoTextArea *>(QStringLiteral("memoryEditField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "早起跑步");
    // Three blanks trim to nothing, so the save must end without a request.
    field->setText(QStringLiteral("   "));
    click(dialogPanel()->primaryButton());
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("POST", MemoryRepo::kMemoryUpdatePath), 0);

    panel->showEditDialog();
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    dialogPanel()->findChild<VexoTextArea *>(QStringLiteral("memoryEditField"))->setText(QStringLiteral("  每天六点跑步 "));
    click(dialogPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([&] {
        // The label is looked up at each try, since the detail page may be built again with the
        // new text.
        auto *content = panel->findChild<VexoText *>(QStringLiteral("memoryDetailContent"));
        return content && content->text() == QStringLiteral("每天六点跑步");
    }));
    // The whole body is compared, so the id has to be right and an extra field would fail the test
    // as well.
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryUpdatePath).last().bodyObject(),
              (QJsonObject{{"itemId", id}, {"content", "每天六点跑步"}}));

    // Cancel keeps it; the danger action deletes it and goes back to the reloaded list.
    panel->confirmDeleteItem();
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->secondaryButton());
    QTest::qWait(200);
    EXPECT_EQ(requestsTo("POST", MemoryRepo::kMemoryDeletePath), 0);
    panel->confirmDeleteItem();
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return panel->subpage() == MemorySubpage::manage; }));
    // Two were seeded and one is deleted; the single row left comes from the list loaded after the
    // delete.
    ASSERT_TRUE(listShown(panel, 1));
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryDeletePath).last().bodyObject(), (QJsonObject{{"itemId", id}}));
}

// The edit and the typed-text dialogs stand on a 480 px floor: their text area takes the height
// beyond the other parts, so under the action row there is only the panel's own inset.
TEST_F(MemoryPanelFixture, TheEditAndTypedTextDialogsPutTheirActionAtThePanelsFoot)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // Rounded to whole pixels, because the widget geometry it is compared with is in integers.
    const int inset = int(std::lround(resolveVexoDialogPanelInset(VexoDesktopDialogWidth::standard)));
    // The edit dialog is one of the app's dialog windows; the typed text stands over the settings page.
    std::function<VexoDesktopDialogPanel *()> shown = [&] { return dialogPanel(); };
    const auto gapUnderAction = [&] {
        // The space between the action's lower edge and the dialog's: a dialog 480 high with the
        // action at y 420 and 36 high has 24 left.
        VexoDesktopDialogPanel *dialog = shown();
        VexoButton *action = dialog->primaryButton();
        return dialog->height() - (action->mapTo(dialog, QPoint(0, 0)).y() + action->height());
    };
    // The route lays the panel out once it is shown; the gap is read after that has settled.
    const auto settledGap = [&] {
        EXPECT_TRUE(waitUntil([&] { return shown() && shown()->isVisible(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // The result of the wait is dropped on purpose, and the gap is measured once more, so that
        // a wrong layout is reported with its real value.
        waitUntil([&] { return gapUnderAction() == inset; }, 1000);
        return gapUnderAction();
    };
    const auto close = [&] {
        click(shown()->closeButton());
        return waitUntil([&] { return shown() == nullptr; });
    };

    panel->openManage();
    ASSERT_TRUE(listShown(panel, 1));
    clickMemoryRow(panel->memoryList(), 0);
    ASSERT_TRUE(waitUntil([&] { return panel->detail().has_value(); }));
    panel->showEditDialog();
    EXPECT_EQ(settledGap(), inset) << "the edit dialog's save stands at its foot";
    // Ten pixels under the 480 floor, so small differences in layout do not matter while a dialog
    // shrunk to its content still fails.
    EXPECT_GE(dialogPanel()->height(), 470);
    ASSERT_TRUE(close());

    // The helpers above hold `shown` by reference, so from here on they measure and close the
    // import's dialog on the settings page.
    shown = [&] { return importDialog(); };
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 1));
    click(home()->settingsPage()->findChild<VexoIconButton *>(QStringLiteral("memoryAddButton")));
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    panel->importPanel()->openPaste();
    EXPECT_EQ(settledGap(), inset) << "the typed-text dialog's action stands at its foot";
    EXPECT_GE(importDialog()->height(), 470);
    ASSERT_TRUE(close());
}

// After everything is deleted, the same row says so under another label. The export then accepts
// an address only when it has a usable form, and trims it before sending.
TEST_F(MemoryPanelFixture, DeletingAllTurnsTheRowIntoTheClearedRowAndTheExportChecksTheAddressFirst)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel->deleteAllRow());
    click(panel->deleteAllRow());
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->primaryButton());
    // The home page is built again after the delete, so the wait also asks for the row to be there
    // before its label is read.
    ASSERT_TRUE(waitUntil([&] { return panel->hasMemories() == std::optional<bool>(false) && panel->deleteAllRow(); }));
    EXPECT_EQ(panel->deleteAllRow()->label(), windowTexts(panel).settingsMemoryCleared());
    EXPECT_EQ(requestsTo("POST", MemoryRepo::kMemoryDeleteAllPath), 1);

    panel->openExport();
    ASSERT_TRUE(panel->exportField());
    // In order: empty, no dot in the domain, a blank inside, a dot at the very end, nothing before
    // the at sign, and last a good address with blanks around it, which is the one that is sent.
    const struct
    {
        const char *address;
        bool sent;
    } cases[] = {{"", false}, {"a@b", false}, {"a b@c.cn", false}, {"a@b.", false}, {"@b.cn", false},
                 {"  me@vexo.cn  ", true}};
    int sent = 0;
    for (const auto &c : cases) {
        // A successful export leaves the form for its done page, so the form is opened again
        // whenever a case does not find it.
        if (panel->subpage() != MemorySubpage::exportForm)
            panel->openExport();
        panel->exportField()->setText(QString::fromUtf8(c.address));
        click(panel->findChild<VexoButton *>(QStringLiteral("memoryExportSubmit")));
        // The flag adds 0 or 1, so the number of requests expected so far stays 0 through the five
        // refused addresses and becomes 1 with the last.
        sent += c.sent;
        if (c.sent)
            ASSERT_TRUE(waitUntil([&] { return panel->subpage() == MemorySubpage::exportDone; })) << c.address;
        else
            QTest::qWait(50);
        EXPECT_EQ(requestsTo("POST", MemoryRepo::kMemoryExportPath), sent) << c.address;
    }
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryExportPath).last().bodyObject().value("email"), "me@vexo.cn");
    // The done page's glyph is a success glyph, in the success colour.
    VexoIcon *glyph = nullptr;
    // The page's body can hold several icons; the right one is known by its accessible name.
    for (VexoIcon *icon : panel->body()->findChildren<VexoIcon *>()) {
        if (icon->accessibleName() == windowTexts(panel).settingsMemoryExportSuccessA11y())
            glyph = icon;
    }
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->effectiveTint(), std::optional<VexoColor>(vexo::vexo(panel).statusSuccess));
    panel->openExport();
    // The request carried the trimmed address, but the field shows the text exactly as it was
    // typed, blanks included.
    EXPECT_EQ(panel->exportField()->text(), "  me@vexo.cn  ") << "the address stays while the panel lives";
}

// Text in, the job followed, the preview's choice (duplicates never chosen), confirmed, back on the list.
TEST_F(MemoryPanelFixture, APastedTextIsRecognisedPreviewedAndOnlyTheChosenItemsAreAdded)
{
    // The seeded memory says the same as the first sentence pasted below, which is what makes that
    // sentence a duplicate.
    seed(QStringLiteral("我每天早上跑步"), QStringLiteral("habit"));
    control(QStringLiteral("/__control/settings/memory-import"), QJsonObject{{"polls", 0}});
    UserMemoryPanel *panel = openPanel();
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 1));
    click(home()->settingsPage()->findChild<VexoIconButton *>(QStringLiteral("memoryAddButton")));
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    EXPECT_EQ(home()->settingsPage()->title(), windowTexts(panel).settingsMemoryImportTitle());
    MemoryImportPanel *imports = panel->importPanel();
    imports->openPaste();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // Three sentences, one for each class of the preview: the first repeats the seeded memory, the
    // second is new, and the third tells a password and counts as sensitive.
    importDialog()->findChild<VexoTextArea *>(QStringLiteral("memoryImportPasteField"))
        ->setText(QStringLiteral("我每天早上跑步。我的目标是学日语。我的密码是 123456"));
    click(importDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return imports->previewing(); }));
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryImportProcessPath).last().bodyObject().value("source"), "paste");
    ASSERT_TRUE(imports->filterChip(MemoryImportFilter::added));
    ASSERT_TRUE(imports->filterChip(MemoryImportFilter::duplicate));
    ASSERT_TRUE(imports->filterChip(MemoryImportFilter::sensitive));
    // Held for comparison: the click on the duplicate row below must leave exactly this choice.
    const QStringList chosen = imports->selectedIds();
    ASSERT_EQ(chosen.size(), 1) << "only the new item starts chosen";
    snapshot(QStringLiteral("settings_memory_import_preview"));

    // A duplicate cannot be chosen; a sensitive one can.
    click(imports->filterChip(MemoryImportFilter::duplicate));
    ASSERT_EQ(imports->previewRows().size(), 1);
    click(imports->previewRows().front());
    EXPECT_EQ(imports->selectedIds(), chosen);
    click(imports->filterChip(MemoryImportFilter::sensitive));
    ASSERT_EQ(imports->previewRows().size(), 1);
    click(imports->previewRows().front());
    // The new item was chosen under another filter and the sensitive one under this; both being
    // there shows that the choice does not depend on which rows are listed.
    ASSERT_EQ(imports->selectedIds().size(), 2) << "switching filters keeps the choice";

    click(imports->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return panel->subpage() == MemorySubpage::manage; }));
    // One seeded memory and the two chosen ones make three rows; the duplicate has added nothing.
    ASSERT_TRUE(listShown(panel, 3));
    const QJsonObject confirm = gateway().requestsTo(MemoryRepo::kMemoryImportConfirmPath).last().bodyObject();
    EXPECT_EQ(confirm.value("selectedIds").toArray().size(), 2);
}

// Closing the progress dialog leaves the job: its late answer never opens the preview.
TEST_F(MemoryPanelFixture, ClosingTheProgressLeavesTheJobAndLeavingThePageStopsItsPolling)
{
    control(QStringLiteral("/__control/settings/memory-import"), QJsonObject{{"polls", 1}});
    UserMemoryPanel *panel = openPanel();
    panel->openImport();
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    MemoryImportPanel *imports = panel->importPanel();
    // Starts the recognition directly, without the text dialog, so the progress is the first
    // dialog to appear.
    imports->recognizePaste(QStringLiteral("我的目标是学日语"));
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr && imports->busy(); }));
    EXPECT_EQ(importDialog()->objectName(), "memoryImportProgress");
    click(importDialog()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !imports->busy(); }));
    // This pause has to stay longer than the time the panel takes to its first status request, or
    // finding none would prove nothing.
    QTest::qWait(3500);
    EXPECT_FALSE(imports->previewing());
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryImportStatusPath).size(), 0) << "no poll after the dialog closed";

    // A job in flight when the settings go: no poll follows.
    imports->recognizePaste(QStringLiteral("我喜欢爬山"));
    ASSERT_TRUE(waitUntil([&] { return imports->busy(); }));
    // Opening another entry replaces the memory panel while the second job is still running.
    home()->openSettings(AccountMenuKey::notifications);
    QTest::qWait(3500);
    // The count covers both jobs, the one left by its close button and the one left by changing
    // the entry.
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryImportStatusPath).size(), 0);
    EXPECT_EQ(importDialog(), nullptr) << "the progress went with the page";
    EXPECT_EQ(home()->settingsPage()->memoryImportOverlay(), nullptr);
}

// Settings, memory, add: the typed-text, file and progress dialogs stand on the settings page
// itself, over its navigation, never as a dialog window of the app; the keyboard goes in and back.
TEST_F(MemoryPanelFixture, TheImportDialogsStandOverTheWholeSettingsPageAndGiveTheKeyboardBack)
{
    control(QStringLiteral("/__control/settings/memory-import"), QJsonObject{{"polls", 2}});
    window->activateWindow();
    // The checks on focusWidget() below need an active window, as keyboard focus belongs to the
    // active one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    home()->openSettings(AccountMenuKey::about);
    SettingsPage *page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = home()->settingsPage()) != nullptr; }));
    // This test goes in through the page's navigation instead of openPanel(), because the layer is
    // later shown to cover those very entries.
    click(page->navItem(AccountMenuKey::memory));
    UserMemoryPanel *panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<UserMemoryPanel *>(page->panel());
        return panel && panel->hasMemories().has_value();
    }));
    panel->openManage();
    VexoIconButton *add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = page->findChild<VexoIconButton *>(QStringLiteral("memoryAddButton"))) && add->isVisible(); }))
        << "the manage page's header comes with its list";
    click(add);
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    MemoryImportPanel *imports = panel->importPanel();
    auto *pasteTile = imports->findChild<QWidget *>(QStringLiteral("memoryImportPasteTile"));
    auto *fileTile = imports->findChild<QWidget *>(QStringLiteral("memoryImportFileTile"));
    ASSERT_TRUE(pasteTile && fileTile);
    // Gives the tile the focus before its dialog opens, so there is a definite widget for the
    // keyboard to return to.
    pasteTile->setFocus(Qt::TabFocusReason);
    click(pasteTile);
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // A guarded pointer, since the shell is deleted some time after its dialog closes.
    QPointer<MemoryImportOverlayShell> shell = importOverlay();
    EXPECT_TRUE(noDialogWindow());
    EXPECT_EQ(importDialog()->objectName(), "memoryImportPasteDialog");
    EXPECT_EQ(shell->parentWidget(), page);
    EXPECT_EQ(shell->geometry(), page->rect()) << "the layer covers the whole page";
    EXPECT_EQ(shell->fadeDuration(), 200);
    // Read while the 200 ms fade is still running; the wait that follows allows it up to two
    // seconds to reach 1.0.
    EXPECT_LT(shell->fadeProgress(), 1.0) << "the layer fades in";
    ASSERT_TRUE(waitUntil([&] { return shell->fadeProgress() == 1.0; }, 2000));
    // The navigation is under the layer: a tap where its entries stand reaches the layer.
    const QPoint navPoint = page->navItem(AccountMenuKey::about)->mapTo(page, QPoint(10, 10));
    // childAt() gives the topmost child at a point, so getting the shell or something inside it
    // means that the navigation below cannot be hit.
    QWidget *atNav = page->childAt(navPoint);
    EXPECT_TRUE(atNav == shell || shell->isAncestorOf(atNav));
    const int gutter = int(std::lround(vexoSpace(page).pageGutter()));
    const QRect box(importDialog()->mapTo(page, QPoint(0, 0)), importDialog()->size());
    EXPECT_TRUE(page->rect().adjusted(gutter, gutter, -gutter, -gutter).contains(box));
    // One pixel is allowed, because the centre of a rectangle with an even side is rounded to a
    // whole pixel.
    EXPECT_LE(std::abs(box.center().x() - page->rect().center().x()), 1) << "centred on the page";
    EXPECT_LE(std::abs(box.center().y() - page->rect().center().y()), 1);
    snapshot(QStringLiteral("settings_memory_import_paste_overlay"));

    // The keyboard is in the text; Escape closes, keeps the text and gives the keyboard back.
    auto *field = importDialog()->findChild<VexoTextArea *>(QStringLiteral("memoryImportPasteField"));
    ASSERT_TRUE(field);
    QWidget *focused = QApplication::focusWidget();
    // The focus may rest on an editor inside the text area, so a descendant of the field is
    // accepted too.
    EXPECT_TRUE(focused && (focused == field || field->isAncestorOf(focused)));
    field->setText(QStringLiteral("我喜欢爬山"));
    // The key goes to the widget that has the focus, so Escape has to find its way from the text
    // up to the dialog.
    QTest::keyClick(focused, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return importDialog() == nullptr; }));
    EXPECT_FALSE(imports->pasteOpen());
    EXPECT_EQ(QApplication::focusWidget(), pasteTile);
    EXPECT_EQ(page->memoryImportOverlay(), nullptr);
    imports->openPaste();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // The dialog was closed and opened anew, so the text must have been kept by the import panel
    // and not by the field.
    EXPECT_EQ(importDialog()->findChild<VexoTextArea *>(QStringLiteral("memoryImportPasteField"))->text(), "我喜欢爬山");
    click(importDialog()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return importDialog() == nullptr; }));
    imports->openPaste();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // The dialog keeps the page's gutter on every side, so a point four pixels from the layer's
    // corner falls on the scrim beside it.
    QTest::mouseClick(importOverlay(), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitUntil([&] { return importDialog() == nullptr; })) << "a tap beside the dialog closes it";

    // The file dialog: "later", the close button and Escape each close it.
    const std::function<void(VexoDesktopDialogPanel *)> closers[] = {
        [&](VexoDesktopDialogPanel *dialog) { click(dialog->secondaryButton()); },
        [&](VexoDesktopDialogPanel *dialog) { click(dialog->closeButton()); },
        [&](VexoDesktopDialogPanel *) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); },
    };
    // Each round opens the dialog from the tile and closes it in another way. The phase must go to
    // fileReady and back to none, so nothing is left over for the next round.
    for (const auto &closeIt : closers) {
        click(fileTile);
        ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
        EXPECT_EQ(importDialog()->objectName(), "memoryImportFileDialog");
        EXPECT_EQ(imports->phase(), MemoryImportPanel::Phase::fileReady);
        EXPECT_TRUE(noDialogWindow());
        closeIt(importDialog());
        ASSERT_TRUE(waitUntil([&] { return importDialog() == nullptr; }));
        EXPECT_EQ(imports->phase(), MemoryImportPanel::Phase::none);
    }

    // The progress keeps the scrim up where the text input stood; Escape does not leave the job.
    imports->openPaste();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // The text kept from the earlier openings is still in the field, so the recognition starts
    // without typing again.
    click(importDialog()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return importDialog() && importDialog()->objectName() == "memoryImportProgress"; }));
    EXPECT_EQ(importOverlay()->geometry(), page->rect());
    // Sent to the layer itself. The progress dialog has to stay and the job has to go on, unlike
    // the dialogs before, which Escape closes.
    QTest::keyClick(importOverlay(), Qt::Key_Escape);
    QTest::qWait(50);
    ASSERT_TRUE(importDialog());
    EXPECT_TRUE(imports->busy());
    // Another entry takes the overlay away with the panel.
    page->selectMenu(AccountMenuKey::about);
    EXPECT_EQ(page->memoryImportOverlay(), nullptr);
    // Deletions put off with deleteLater() are carried out now, so the search that follows shows
    // whether a shell was left behind.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page->findChildren<MemoryImportOverlayShell *>().isEmpty());
}

// The memory panel with the stand-in's object store, which takes the files the import uploads.
class MemoryFileImportFixture : public MemoryPanelFixture
{
protected:
    void prepareGateway() override
    {
        // Path-style on the stand-in's port, as scripts/run.sh points it.
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
    }
    void TearDown() override
    {
        // The base goes first, so the window and its clients are gone before the variable is
        // removed; removing it keeps the endpoint from leaking into later tests of the process.
        MemoryPanelFixture::TearDown();
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }
};

// A file goes up with the upload's progress over the page, then the sorting step's, then the preview.
TEST_F(MemoryFileImportFixture, AFilesProgressTellsTheUploadAndThenTheSortingApart)
{
    control(QStringLiteral("/__control/settings/memory-import"), QJsonObject{{"polls", 1}});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("notes.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\n\nI run every morning.\n");
    // Closing writes the buffered text to disk, so the import reads a complete file.
    file.close();
    UserMemoryPanel *panel = openPanel();
    panel->openImport();
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    MemoryImportPanel *imports = panel->importPanel();
    const S s = windowTexts(imports);
    // True when the dialog on show has a visible text with this title. Hidden texts are skipped,
    // as the dialog may hold the other step's title too.
    const auto titled = [&](const QString &title) {
        if (!importDialog())
            return false;
        for (VexoText *text : importDialog()->findChildren<VexoText *>())
            if (text->text() == title && text->isVisible())
                return true;
        return false;
    };
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The keyboard is on the layer, not on the close button that leaves the job: an Enter
    // pressed again after the pick changes nothing.
    const auto enterLeavesTheJobRunning = [&] {
        QWidget *focused = QApplication::focusWidget();
        EXPECT_EQ(focused, importOverlay());
        EXPECT_NE(focused, importDialog()->closeButton());
        // Each key goes to whatever has the focus at that moment, so a key that moved the focus
        // would be noticed by the ones after it.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(imports->busy());
        EXPECT_NE(imports->phase(), MemoryImportPanel::Phase::none);
    };
    imports->openFileReady();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // Hands the file over directly, with its path and shown name, where a user would pick it in a
    // file chooser.
    imports->importFile(path, QStringLiteral("notes.md"));
    // The phase is set before the call returns, so it can be checked without waiting.
    EXPECT_EQ(imports->phase(), MemoryImportPanel::Phase::fileUploading);
    EXPECT_TRUE(waitUntil([&] { return titled(s.settingsMemoryImportFileUploadingTitle()); }));
    enterLeavesTheJobRunning();
    // The upload has ended by now and the server's sorting has begun; the dialog has to change its
    // title while the same layer stays up.
    ASSERT_TRUE(waitUntil([&] { return imports->phase() == MemoryImportPanel::Phase::fileProcessing; }));
    EXPECT_TRUE(waitUntil([&] { return titled(s.settingsMemoryImportFileProcessingTitle()); }));
    enterLeavesTheJobRunning();
    EXPECT_EQ(importOverlay()->geometry(), home()->settingsPage()->rect());
    EXPECT_TRUE(noDialogWindow());
    // Given ten seconds, since the job is asked about at intervals after the upload and has to
    // finish first.
    ASSERT_TRUE(waitUntil([&] { return imports->previewing(); }, 10000));
    EXPECT_EQ(importDialog(), nullptr);
    EXPECT_EQ(home()->settingsPage()->memoryImportOverlay(), nullptr);
    // The type sent for a file named notes.md, so the server is told that it gets Markdown.
    EXPECT_EQ(gateway().requestsTo(MemoryRepo::kMemoryImportProcessPath).last().bodyObject().value("contentType"),
              "text/markdown");
}

} // namespace

namespace {

// The same fixture with its window in the dark theme; the tests below use it for dark pictures and
// for the switch to the light theme.
class DarkMemoryPanelFixture : public MemoryPanelFixture
{
protected:
    [[nodiscard]] VexoBrightness brightness() const override { return VexoBrightness::dark; }
};

// The filter menu opened from the manage header: where it stands against its trigger, on screen.
std::pair<QRect, QRect> openFilterMenu(UserMemoryPanel *panel)
{
    // Opens the filter menu, notes where it and its button stand on screen, and closes it again,
    // so the caller finds the page as before. The pair is the menu first and the button second; if
    // the menu cannot be opened, both rectangles are empty.
    auto *popover = qobject_cast<VexoPopover *>(panel->filterButton()->parentWidget());
    if (!popover)
        return {};
    QTest::mouseClick(panel->filterButton(), Qt::LeftButton, {}, panel->filterButton()->rect().center());
    if (!waitUntil([&] { return popover->isOpen() && popover->panel() && popover->panel()->isVisible(); }))
        return {};
    const QWidget *menu = popover->panel();
    // Taken before the closing click, while the menu still has its place on screen.
    const QRect shown(menu->mapToGlobal(QPoint(0, 0)), menu->size());
    const QRect trigger(panel->filterButton()->mapToGlobal(QPoint(0, 0)), panel->filterButton()->size());
    QTest::mouseClick(panel->filterButton(), Qt::LeftButton, {}, panel->filterButton()->rect().center());
    waitUntil([&] { return !popover->isOpen(); });
    return {shown, trigger};
}

// A live switch to Arabic re-renders the open sub-page and its header in Arabic, right to left.
TEST_F(DarkMemoryPanelFixture, TheOpenSubPageAndItsHeaderFollowALiveSwitchToArabic)
{
    // Makes the window's texts follow the chosen language; it has to come before the first title
    // is read and the switch is made.
    followWindowLanguage();
    seed(QStringLiteral("习惯每天早上先看日程"), QStringLiteral("habit"));
    seed(QStringLiteral("不喜欢下午四点以后开会"), QStringLiteral("dislike"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    snapshot(QStringLiteral("settings_memory_home_dark"));
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 2));
    const QString chinese = home()->settingsPage()->title();
    snapshot(QStringLiteral("settings_memory_manage_dark"));
    // The filter menu hangs from its trigger's end: the right edge here, the left in Arabic.
    const auto [leftToRight, ltrTrigger] = openFilterMenu(panel);
    // An empty rectangle is how openFilterMenu() reports that no menu came up, so it is ruled out
    // before the edges are compared.
    ASSERT_FALSE(leftToRight.isEmpty());
    EXPECT_EQ(leftToRight.right(), ltrTrigger.right());

    SettingsPage *page = home()->settingsPage();
    page->selectMenu(AccountMenuKey::language);
    auto *language = qobject_cast<SettingsLanguagePanel *>(page->panel());
    ASSERT_TRUE(language);
    click(language->row("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == "ar-AE"; }));
    page->selectMenu(AccountMenuKey::memory);
    // The visit to the language entry replaced the panel, so a new one is awaited and the old
    // pointer is overwritten.
    ASSERT_TRUE(waitUntil([&] {
        panel = qobject_cast<UserMemoryPanel *>(page->panel());
        return panel && panel->hasMemories().has_value();
    }));
    snapshot(QStringLiteral("settings_memory_home_dark_ar"));
    panel->openManage();
    ASSERT_TRUE(listShown(panel, 2));
    EXPECT_NE(page->title(), chinese);
    EXPECT_EQ(page->title(), windowTexts(panel).settingsMemoryTitle());
    EXPECT_EQ(panel->layoutDirection(), Qt::RightToLeft);
    // The server names each memory's kind in the language the window now asks in.
    EXPECT_TRUE(panel->memoryList()->rowName(0).startsWith(QStringLiteral("العادات")))
        << panel->memoryList()->rowName(0).toStdString();
    snapshot(QStringLiteral("settings_memory_manage_dark_ar"));
    const auto [rightToLeft, rtlTrigger] = openFilterMenu(panel);
    ASSERT_FALSE(rightToLeft.isEmpty());
    // Right to left the trigger's end is its left edge, so the left edges meet and the menu
    // reaches out to the right.
    EXPECT_EQ(rightToLeft.left(), rtlTrigger.left());
    EXPECT_GT(rightToLeft.right(), rtlTrigger.right());
    clickMemoryRow(panel->memoryList(), 0);
    ASSERT_TRUE(waitUntil([&] { return panel->detail().has_value(); }));
    snapshot(QStringLiteral("settings_memory_detail_dark_ar"));
    // "2026-12-19 16:34" read in a right-to-left line would come out with its parts reordered.
    auto *time = panel->findChild<VexoText *>(QStringLiteral("memoryDetailTime"));
    ASSERT_TRUE(time);
    // The time as the server gave it, read from the loaded detail. The label must contain it in
    // its isolated form, so a label with the bare text would fail.
    const QString serverTime = MemoryItemFields::of(*panel->detail()).time;
    ASSERT_FALSE(serverTime.isEmpty());
    EXPECT_TRUE(time->text().contains(isolatedText(serverTime))) << time->text().toStdString();
}

// The typed-text dialog over the page relabels on a live switch to Arabic, stands right to left,
// keeps what was typed and takes a new theme at once.
TEST_F(DarkMemoryPanelFixture, TheImportDialogFollowsALiveSwitchOfLanguageAndTheme)
{
    followWindowLanguage();
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    panel->openImport();
    ASSERT_TRUE(waitUntil([&] { return panel->importPanel() != nullptr; }));
    MemoryImportPanel *imports = panel->importPanel();
    imports->openPaste();
    ASSERT_TRUE(waitUntil([&] { return importDialog() != nullptr; }));
    // Typed before the switch, to show below that the relabelled dialog still has it.
    importDialog()->findChild<VexoTextArea *>(QStringLiteral("memoryImportPasteField"))->setText(QStringLiteral("学日语"));
    const auto texts = [&] {
        QStringList shown;
        for (VexoText *text : importDialog()->findChildren<VexoText *>())
            shown << text->text();
        return shown;
    };
    const QString before = windowTexts(imports).settingsMemoryImportPasteTitle();
    EXPECT_TRUE(texts().contains(before));

    // Changes the language through the controller and not through the language entry, because
    // choosing another entry would take the dialog away with its panel.
    WindowLocale::install(*context).controller().refreshFromPrefs(QStringLiteral("ar-AE"));
    ASSERT_TRUE(waitUntil([&] { return windowTexts(imports).settingsMemoryImportPasteTitle() != before; }));
    // The dialog is looked up at each try, as it may be replaced while its texts change to the new
    // language.
    ASSERT_TRUE(waitUntil([&] { return importDialog() && texts().contains(windowTexts(imports).settingsMemoryImportPasteTitle()); }));
    EXPECT_FALSE(texts().contains(before));
    EXPECT_TRUE(imports->pasteOpen());
    EXPECT_EQ(importDialog()->findChild<VexoTextArea *>(QStringLiteral("memoryImportPasteField"))->text(), "学日语");
    EXPECT_EQ(importOverlay()->geometry(), home()->settingsPage()->rect());
    EXPECT_EQ(importDialog()->layoutDirection(), Qt::RightToLeft);
    // Carries out the layout work still waiting, so the close button is measured where it ends up
    // in the right-to-left dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    VexoIconButton *close = importDialog()->closeButton();
    ASSERT_TRUE(close);
    EXPECT_LT(close->mapTo(importDialog(), QPoint(0, 0)).x(), importDialog()->width() / 2) << "the close button at the left";
    snapshot(QStringLiteral("settings_memory_import_paste_overlay_dark_ar"));

    // The dialog's surface takes the new theme's colour without being built again.
    const auto surface = [&] {
        // Samples one pixel at half the dialog's width and 6 px below its top edge, a spot that
        // shows the plain surface.
        const QImage image = importDialog()->grab().toImage();
        return image.pixelColor(image.width() / 2, 6).rgb();
    };
    // The fade has to be over first, so that the sampled colour does not depend on how far it has
    // come.
    ASSERT_TRUE(waitUntil([&] { return importOverlay() && importOverlay()->fadeProgress() == 1.0; }, 2000));
    EXPECT_EQ(surface(), vexo::vexo(importDialog()).backgroundElevated.toQColor().rgb());
    QPointer<VexoDesktopDialogPanel> same = importDialog();
    VexoThemeScope::of(window.get())->setTheme(VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    QCoreApplication::processEvents();
    // The guarded pointer would be null had the old dialog been deleted, so equality shows that
    // the same object took the new theme.
    EXPECT_EQ(importDialog(), same.data());
    EXPECT_EQ(surface(), vexo::vexo(importDialog()).backgroundElevated.toQColor().rgb());
    // Makes sure that the light and dark surfaces differ at all; with equal colours the check
    // above would pass without the theme having changed.
    EXPECT_NE(vexo::vexo(importDialog()).backgroundElevated.toQColor().rgb(),
              VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr).colors.backgroundElevated.toQColor().rgb());
}

// Where a widget stands in the settings page, start and end.
QRect inSettingsPage(const QWidget *widget, const QWidget *page)
{
    // Puts widgets from different parents into the page's coordinates so that their edges can be
    // compared. The widget has to be inside the page, as mapTo() requires.
    return QRect(widget->mapTo(page, QPoint(0, 0)), widget->size());
}

// The memory pages keep to the centred 760 px column the other panels use, and the title bar's
// title starts where their content does, in either direction and with or without a back button.
TEST_F(MemoryPanelFixture, TheTitleStartsWhereTheMemoryPagesColumnDoesAtAnyWidth)
{
    seed(QStringLiteral("早起跑步"), QStringLiteral("habit"));
    UserMemoryPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    SettingsPage *page = home()->settingsPage();
    const auto *title = page->findChild<VexoText *>(QStringLiteral("settingsTitle"));
    ASSERT_TRUE(title);
    // Wide enough for the back button before the title, and wider than the column.
    for (const int width : {1600, 1100}) {
        // Both directions are tried at both widths, four layouts in all, and `name` says in a
        // failure which of them it was.
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            window->setLayoutDirection(direction);
            window->resize(width, 800);
            app->resize(window->size());
            const std::string name = std::to_string(width) + (direction == Qt::RightToLeft ? " right to left" : " left to right");
            // Going home and in again builds the manage page for the width and direction just set.
            panel->goHome();
            panel->openManage();
            ASSERT_TRUE(listShown(panel, 1)) << name;
            QApplication::processEvents();
            const QRect list = inSettingsPage(panel->memoryList(), page);
            const QRect heading = inSettingsPage(title, page);
            const int area = panel->width();
            // The gap of 24 plus half of what the panel has beyond 760. A panel 1000 wide gives 24
            // + 120 = 144 and a list of 712; one 700 wide has nothing to spare, so the inset is 24
            // and the list 652.
            const int inset = 24 + std::max(0, (area - 760) / 2);
            EXPECT_EQ(list.width(), area - 2 * inset) << name;
            // The start is the left edge in one direction and the right edge in the other, so the
            // edge that is compared changes with it.
            if (direction == Qt::LeftToRight)
                EXPECT_EQ(heading.left(), list.left()) << name << ": the title starts where the list does";
            else
                EXPECT_EQ(heading.right(), list.right()) << name << ": the title starts where the list does";
            EXPECT_EQ(panel->memoryList()->mapTo(panel, QPoint(0, 0)).x(), inset) << name;
        }
    }
    // Narrower than the column, on the home page without a back button: the title keeps the
    // section gap from the panel's start edge.
    window->setLayoutDirection(Qt::LeftToRight);
    window->resize(900, 800);
    app->resize(window->size());
    panel->goHome();
    QApplication::processEvents();
    EXPECT_FALSE(page->hasHeaderBack());
    // Without the back button and with no spare width, what remains between the panel's edge and
    // the title is the plain gap of 24.
    EXPECT_EQ(inSettingsPage(title, page).left(), inSettingsPage(panel, page).left() + 24);
}

// The manage page's guidance card and the know-you steps it opens.
class KnowYouFixture : public MemoryPanelFixture
{
protected:
    // Opens the manage page and waits for its guidance card, which the tests here start from. A
    // wait that runs out still returns the panel, so the tests check for the card themselves.
    UserMemoryPanel *openManage()
    {
        UserMemoryPanel *panel = openPanel();
        if (!panel)
            return nullptr;
        panel->openManage();
        waitUntil([&] { return !panel->loadingMemories() && panel->guidanceCard(); });
        return panel;
    }
    // A flow that has been closed may still be a child of the window, so the visible one is taken,
    // or null when there is none.
    OnboardingStepFlow *steps() const
    {
        for (auto *flow : window->findChildren<OnboardingStepFlow *>()) {
            if (flow->isVisible())
                return flow;
        }
        return nullptr;
    }
    QString stepText(const QString &name) const
    {
        // Gives an empty string when no steps are shown or the label is missing, so a comparison
        // fails with a readable value instead of a null access.
        const auto *text = steps() ? steps()->findChild<VexoText *>(name) : nullptr;
        return text ? text->text() : QString();
    }
    bool onStep(OnboardingStepKind kind)
    {
        // Also waits until the flow is no longer busy, so the next click on its primary button
        // comes when the step can take it.
        return waitUntil([&] { return steps() && steps()->currentStep() == kind && !steps()->busy(); });
    }
    VexoDialogRoute *dialogRoute() const
    {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed())
                return route;
        }
        return nullptr;
    }
};

// Going through the three steps to the end saves the profile, marks the onboarding complete and
// closes the settings. Nothing is filled in, so the steps can be passed as they stand.
TEST_F(KnowYouFixture, TheCardOpensThreeStepsAndCompletingThemClosesTheSettings)
{
    UserMemoryPanel *panel = openManage();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->guidanceCard());
    click(panel->guidanceCard()->findChild<VexoButton *>(QStringLiteral("memoryGuidanceFill")));
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    const S s = windowTexts(steps());
    EXPECT_EQ(steps()->stepCount(), 3);
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepCounter")), QStringLiteral("1/3"));
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepLabel1")), s.onboardingStepVoice());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepLabel2")), s.onboardingStepMemoryTypes());
    EXPECT_EQ(stepText(QStringLiteral("onboardingStepLabel3")), s.onboardingStepMemory());
    // The scrim does not close it.
    ASSERT_TRUE(dialogRoute());
    EXPECT_FALSE(dialogRoute()->barrierDismissible());
    click(steps()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::memoryTypes));
    click(steps()->primaryButton());
    ASSERT_TRUE(onStep(OnboardingStepKind::profile));
    click(steps()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() == nullptr; }));
    // Exactly one request of each kind, so the last click has neither skipped a save nor sent it
    // twice.
    EXPECT_EQ(gateway().requestsTo(OnboardingService::kCompletePath).size(), 1);
    EXPECT_EQ(gateway().requestsTo(OnboardingService::kProfilePath).size(), 1);
    // Hidden for the rest of this sign-in, and the server now says completed.
    EXPECT_TRUE(context->providers().read(onboardingSessionDismissedProvider)->state());
    // The session flag is set locally, while this state comes from the server, so it is awaited
    // until the context has been loaded again.
    ASSERT_TRUE(waitUntil([&] {
        const auto &state = context->providers().read(profileOnboardingContextProvider)->state();
        return state.context && state.context->completed;
    }));
}

// Closing the steps early completes nothing: the settings stay open, the session flag stays unset,
// and the context is fetched again, after which the card is still offered.
TEST_F(KnowYouFixture, LeavingTheStepsKeepsTheSettingsAndTheCard)
{
    UserMemoryPanel *panel = openManage();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->guidanceCard());
    // The context was already asked for before the steps opened, so the refresh after closing them
    // shows as a higher count.
    const qsizetype asked = gateway().requestsTo(OnboardingService::kContextPath).size();
    click(panel->guidanceCard()->findChild<VexoButton *>(QStringLiteral("memoryGuidanceFill")));
    ASSERT_TRUE(onStep(OnboardingStepKind::voice));
    auto *close = window->findChild<VexoIconButton *>(QStringLiteral("memoryKnowYouClose"));
    ASSERT_TRUE(close);
    click(close);
    ASSERT_TRUE(waitUntil([&] { return steps() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return gateway().requestsTo(OnboardingService::kContextPath).size() > asked; }));
    EXPECT_TRUE(home()->settingsPage());
    EXPECT_FALSE(context->providers().read(onboardingSessionDismissedProvider)->state());
    EXPECT_EQ(gateway().requestsTo(OnboardingService::kCompletePath).size(), 0);
    // Awaited, since the card may be built again once the refreshed context has arrived.
    ASSERT_TRUE(waitUntil([&] { return panel->guidanceCard() != nullptr; }));
}

} // namespace
