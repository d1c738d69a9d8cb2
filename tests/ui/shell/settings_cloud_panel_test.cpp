#include "tests/ui/shell/signed_in_window_fixture.h"

#include "pages/settings/cloud_storage_panel.h"
#include "pages/settings/settings_painted_rows.h"
#include "services/private_cloud/cloud_storage_files_notifier.h"
#include "services/private_cloud/cloud_storage_repository.h"
#include "tools/gateway/cloud_file_catalog.h"
#include "widgets/base/vexo_popover.h"
#include "widgets/base/vexo_chip.h"

#include "providers/cloud_storage_providers.h"
#include "services/private_cloud/cloud_storage_overview_notifier.h"
#include "network/http_manager.h"
#include "widgets/base/vexo_text.h"
#include "utils/text_direction.h"
#include "widgets/base/window_texts.h"
#include "services/core/window_locale.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

namespace {

// The pointer moving over a point of the list, as the window hands it on.
void hover(QWidget *list, QPoint at)
{
    // The event goes straight to the list with no button held, so a point outside it, such as (-5,
    // -5), can be delivered as well, which a test uses to take the hover off the rows.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list, &move);
}

// A tap on a painted row, where a user's pointer would land on it.
void clickFileRow(vexo::SettingsPaintedRows *list, int row)
{
    // A fatal assertion returns from this helper only, not from the test that called it, and it
    // compiles only in a function returning void.
    ASSERT_TRUE(list);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center());
}

using CloudRepo = vexo::CloudStorageRepository;

// The cloud panel of the real window over the stand-in's demo mix of recordings, files, a web
// link and pictures.
class CloudPanelFixture : public SignedInWindowFixture
{
protected:
    // Nothing is prepared here: the rows carry the signed-in user's id, so openPanel() seeds them
    // once that id can be read.
    void prepareGateway() override {}
    // Seeds the rows, opens the cloud entry and waits until the panel counts 9 of them. If the
    // wait runs out, the result is whatever the last look found: null when another kind of panel
    // stood there, otherwise the panel with the rows it had.
    CloudStoragePanel *openPanel()
    {
        const QString user = signedInUserId(context->providers()).value_or(QString());
        const QJsonArray rows = gateway().areaState<gateway::CloudFileCatalog>().makeDemoRows(user, baseUrl());
        QNetworkAccessManager network;
        QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/private-cloud/files"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // Declared after the network manager, so the reply is destroyed first. The manager is the
        // reply's parent and would otherwise delete it before the unique_ptr does.
        std::unique_ptr<QNetworkReply> reply(
            network.post(request, QJsonDocument(QJsonObject{{"userId", user}, {"rows", rows}}).toJson()));
        // The server must have taken the rows before the settings open, or the panel's first load
        // could list the space without them.
        waitUntil([&] { return reply->isFinished(); });
        home()->openSettings(AccountMenuKey::cloudStorage);
        CloudStoragePanel *panel = nullptr;
        waitUntil([&] {
            panel = qobject_cast<CloudStoragePanel *>(home()->settingsPage()->panel());
            return panel && panel->fileRowCount() == 9;
        });
        return panel;
    }
    // Finds a group by the title it is listed under, in the page the files holder has loaded. The
    // holder must have a value by now, which openPanel() waits for. An unknown title gives a
    // default-constructed item rather than a failure.
    CloudFileGroupItem item(const char *title)
    {
        for (const CloudFileGroupItem &i : context->providers().read(cloudStorageFilesProvider)->state().value->items) {
            if (i.title == QString::fromUtf8(title))
                return i;
        }
        return {};
    }
};

// The row's menu holds preview, download and delete; delete asks first, then the row goes.
TEST_F(CloudPanelFixture, TheRowMenuDeletesOnlyAfterConfirmation)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    snapshot(QStringLiteral("settings_cloud_files"));
    const CloudFileGroupItem doc = item("会议纪要模板.docx");
    VexoIconButton *more = panel->moreButton(doc.groupId);
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isInteractive()) << "drawn as a live control, not a disabled one";
    // The icon button is the popover's trigger and its direct child, so the menu is reached
    // through the button's parent.
    auto *menu = qobject_cast<VexoPopover *>(more->parentWidget());
    ASSERT_TRUE(menu);
    menu->accessiblePress();
    ASSERT_TRUE(waitUntil([&] { return menu->isOpen() && menu->panel(); }));
    const QList<VexoPopoverItem *> entries = menu->panel()->findChildren<VexoPopoverItem *>();
    ASSERT_EQ(entries.size(), 3);
    // Entries are taken in the order they are found: the third, index 2, is the delete, and its
    // destructive flag confirms that before it is clicked.
    EXPECT_TRUE(entries.at(2)->action().destructive);
    click(entries.at(2));
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->secondaryButton());
    // That a request was not sent cannot be waited for, so the test leaves 200 ms for one to reach
    // the log and then expects none.
    QTest::qWait(200);
    EXPECT_TRUE(gateway().requestsTo(CloudRepo::kGroupDeletePath).isEmpty());

    // The second round asks through the panel's own method instead of the menu and meets the same
    // confirmation; this time the primary button lets the delete through, and 9 rows become 8.
    panel->confirmDelete(doc);
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return panel->fileRowCount() == 8; }));
    EXPECT_EQ(gateway().requestsTo(CloudRepo::kGroupDeletePath).last().bodyObject().value("cascadeDelete"), true);
}

// The one "more" button stands over the hovered row's slot, at the row's end in either direction;
// from the keyboard, the menu key opens the ringed row's menu and its delete asks about that row.
TEST_F(CloudPanelFixture, TheMoreButtonGoesToTheHoveredOrRingedRowAndActsOnIt)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    SettingsPaintedRows *list = panel->fileList();
    ASSERT_TRUE(list);
    // Searches below whatever `list` points to at the time of the call, since `list` is captured
    // by reference. After the list is replaced further down, reassigning `list` is enough for this
    // to find the new button.
    const auto menuOf = [&] {
        auto *more = list->findChild<VexoIconButton *>(QStringLiteral("cloudFileMore"));
        return more ? qobject_cast<VexoPopover *>(more->parentWidget()) : nullptr;
    };
    VexoPopover *menu = menuOf();
    ASSERT_TRUE(menu);
    // The button's place in the list's own coordinates, the same ones rowRect() answers in, so
    // that the two rectangles can be compared directly.
    const auto slotOf = [&] { return QRect(menu->mapTo(list, QPoint(0, 0)), menu->size()); };
    // Two rows in turn show that the same button moves: `menu` was looked up once before the loop,
    // and its slot has to lie in row 3 and then in row 6.
    for (const int row : {3, 6}) {
        hover(list, list->rowRect(row).center());
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && list->rowRect(row).contains(slotOf()); })) << row;
        EXPECT_GT(slotOf().left(), list->rowRect(row).center().x()) << "at the row's end, left to right";
    }

    // The pointer leaves the rows first, so that the button's next place comes from the keyboard
    // ring and not from a row still hovered. Focus by Tab rings row 0, and two presses of Down
    // take it to row 2.
    hover(list, QPoint(-5, -5));
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->focusedRow(), 2);
    // Read before the delete, because afterwards index 2 names a different group or none.
    const QString ringed = context->providers().read(cloudStorageFilesProvider)->state().value->items.at(2).groupId;
    QTest::keyClick(list, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return menu->isOpen() && menu->panel(); }));
    EXPECT_TRUE(list->rowRect(2).contains(slotOf()));
    const QList<VexoPopoverItem *> entries = menu->panel()->findChildren<VexoPopoverItem *>();
    ASSERT_EQ(entries.size(), 3);
    click(entries.at(2));
    ASSERT_TRUE(waitUntil([&] { return dialogPanel() != nullptr; }));
    click(dialogPanel()->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !gateway().requestsTo(CloudRepo::kGroupDeletePath).isEmpty(); }));
    EXPECT_EQ(gateway().requestsTo(CloudRepo::kGroupDeletePath).last().bodyObject().value("groupId").toString(), ringed);

    window->setLayoutDirection(Qt::RightToLeft);
    // The 8 rows are the 9 seeded less the one deleted above. Waiting for that count makes sure
    // the reload is over before the list and its button are looked up again for the right-to-left
    // checks.
    ASSERT_TRUE(waitUntil([&] { return panel->fileRowCount() == 8; }));
    list = panel->fileList();
    menu = menuOf();
    ASSERT_TRUE(menu);
    hover(list, list->rowRect(1).center());
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible() && list->rowRect(1).contains(slotOf()); }));
    // The usage card's "/ 10 GB" keeps its order in the right-to-left line.
    auto *capacity = panel->findChild<VexoText *>(QStringLiteral("cloudUsageCapacity"));
    ASSERT_TRUE(capacity);
    const QString label = context->providers().read(cloudStorageOverviewProvider)->state().value->capacityLabel;
    EXPECT_EQ(capacity->text(), isolatedText(label));
    // The amounts stand at the card's start, its right edge here, and the percent at its left.
    auto *card = panel->findChild<QWidget *>(QStringLiteral("cloudUsageCard"));
    auto *percent = panel->findChild<VexoText *>(QStringLiteral("cloudUsagePercent"));
    ASSERT_TRUE(card && percent);
    // Coordinates from mapTo() grow from the left in either direction, so the start of a
    // right-to-left card has the larger x. The wait gives the layout time to follow the switch of
    // direction.
    EXPECT_TRUE(waitUntil([&] { return capacity->mapTo(card, QPoint(0, 0)).x() > card->width() / 2; }))
        << "the capacity starts at x " << capacity->mapTo(card, QPoint(0, 0)).x() << " of " << card->width();
    // The point mapped is the percent's right edge, so the whole label, not just its beginning,
    // has to fit in the card's left quarter.
    EXPECT_LT(percent->mapTo(card, QPoint(percent->width(), 0)).x(), card->width() / 4);
    // So does each legend's amount ("Recordings 5.2 GB" would read "GB 5.2").
    const QList<CloudUsageLegendItem> categories =
        context->providers().read(cloudStorageOverviewProvider)->state().value->usageCategories;
    const QList<VexoText *> legends = panel->findChildren<VexoText *>(QStringLiteral("cloudUsageLegend"));
    ASSERT_EQ(legends.size(), categories.size());
    for (qsizetype i = 0; i < legends.size(); ++i) {
        // The label is cut at its blanks, counted from the end: "Recordings 5.2 GB" gives "5.2 GB"
        // for the last two parts and "Recordings" for the rest. Counting from the end keeps a
        // category name of several words whole.
        const QString amount = categories.at(i).label.section(u' ', -2);
        ASSERT_TRUE(amount.endsWith(QStringLiteral(" GB"))) << amount.toStdString();
        EXPECT_TRUE(legends.at(i)->text().endsWith(isolatedText(amount))) << legends.at(i)->text().toStdString();
        EXPECT_TRUE(legends.at(i)->text().startsWith(categories.at(i).label.section(u' ', 0, -3)));
    }
    EXPECT_LT(slotOf().right(), list->rowRect(1).center().x()) << "at the row's end, right to left";
    // Its menu hangs from the button's end, the left edge here, and opens into the row.
    auto *more = list->findChild<VexoIconButton *>(QStringLiteral("cloudFileMore"));
    ASSERT_TRUE(more);
    click(more);
    ASSERT_TRUE(waitUntil([&] { return menu->isOpen() && menu->panel() && menu->panel()->isVisible(); }));
    // Both rectangles are taken in screen coordinates, so they can be compared whichever parents
    // the menu's panel and the button have.
    const QRect opened(menu->panel()->mapToGlobal(QPoint(0, 0)), menu->panel()->size());
    const QRect button(more->mapToGlobal(QPoint(0, 0)), more->size());
    EXPECT_EQ(opened.left(), button.left());
    EXPECT_GT(opened.right(), button.right());
    // A second click on the trigger shuts the menu. It has to be closed before the sort chip is
    // clicked, so that the next menu is opened from a clean state.
    click(more);
    ASSERT_TRUE(waitUntil([&] { return !menu->isOpen(); }));
    // The sort menu hangs from its chip's start, the right edge here.
    auto *sorts = qobject_cast<VexoPopover *>(panel->sortChip());
    ASSERT_TRUE(sorts);
    auto *chip = sorts->findChild<VexoChip *>();
    ASSERT_TRUE(chip);
    click(chip);
    ASSERT_TRUE(waitUntil([&] { return sorts->isOpen() && sorts->panel() && sorts->panel()->isVisible(); }));
    const QRect sortMenu(sorts->panel()->mapToGlobal(QPoint(0, 0)), sorts->panel()->size());
    const QRect sortChip(chip->mapToGlobal(QPoint(0, 0)), chip->size());
    // The chip starts at the right here, so the right edges meet and the menu grows to the left,
    // the mirror of the row menu just checked.
    EXPECT_EQ(sortMenu.right(), sortChip.right());
    EXPECT_LT(sortMenu.left(), sortChip.left());
}

// A download lands in the chosen folder under a safe name; a failed one keeps the user's file.
TEST_F(CloudPanelFixture, ADownloadLandsUnderASafeNameAndAFailureKeepsTheOldFile)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    QTemporaryDir folder;
    const CloudFileGroupItem pdf = item("2026 Q4 规划.pdf");
    // The proposed name tries two things: "../../" would climb out of the folder, and U+202E turns
    // the text after it around on screen, so that "evil" followed by it and "gnp.pdf" reads as
    // "evilfdp.png".
    panel->downloadInto(pdf, folder.path(), QStringLiteral("../../evil\u202Egnp.pdf"));
    // Counting files in the chosen folder also covers the path: a download that followed the "../"
    // would land elsewhere, the count would stay at 0 and the wait would run out.
    ASSERT_TRUE(waitUntil([&] { return QDir(folder.path()).entryList(QDir::Files).size() == 1; }));
    const QString saved = QDir(folder.path()).entryList(QDir::Files).front();
    EXPECT_FALSE(saved.contains(QLatin1Char('/')));
    EXPECT_FALSE(saved.contains(QChar(0x202E)));
    EXPECT_TRUE(QFileInfo(folder.filePath(saved)).size() > 0);

    QFile mine(folder.filePath(QStringLiteral("mine.pdf")));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own file");
    mine.close();
    const QJsonObject detail = gateway().areaState<gateway::CloudFileCatalog>().detailByGroup.value(pdf.groupId);
    // The path of the stored object, taken from the gateway's own record of the group. A fault on
    // this path fails the transfer itself and leaves the requests that look the file up working.
    const QString stored = QUrl(detail.value("files").toArray().first().toObject().value("storageUrl").toString()).path();
    ASSERT_FALSE(stored.isEmpty());
    GatewayFault broken;
    broken.method = QStringLiteral("GET");
    broken.path = stored;
    broken.status = 500;
    // The fault holds for up to 20 requests, so a repeated attempt at the object would fail as
    // well.
    broken.count = 20;
    gateway().addFault(broken);
    // The first download already asked for this path, so the second one is recognised by the count
    // growing, not by a request being there.
    const qsizetype before = gateway().requestsTo(stored).size();
    panel->downloadInto(pdf, folder.path(), QStringLiteral("mine.pdf"));
    ASSERT_TRUE(waitUntil([&] { return gateway().requestsTo(stored).size() > before; }));
    // The request being logged does not mean the download has dealt with the failure; the pause
    // lets it finish before the folder is judged.
    QTest::qWait(1500);
    QFile kept(folder.filePath(QStringLiteral("mine.pdf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "the user's own file");
    // The two are the first download and mine.pdf; a temporary file left by the failed attempt
    // would make three.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2) << "no partial file is left";
}

// A meeting's recording opens its meeting: the settings close.
TEST_F(CloudPanelFixture, AMeetingRecordingRowClosesTheSettingsToOpenItsMeeting)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    const CloudFileGroupItem meeting = item("产品周会 12月15日");
    ASSERT_TRUE(meeting.isMeetingNavigation());
    const QList<CloudFileGroupItem> shown = context->providers().read(cloudStorageFilesProvider)->state().value->items;
    // Painted rows are known by index only, so the item's title is turned into its place in the
    // loaded page. The loop ends at the first match, and -1 means the recording is not listed.
    int row = -1;
    for (int i = 0; i < shown.size() && row < 0; ++i)
        row = shown.at(i).title == meeting.title ? i : -1;
    ASSERT_GE(row, 0);
    clickFileRow(panel->fileList(), row);
    ASSERT_TRUE(waitUntil([&] { return home()->settingsPage() == nullptr; }));
}

} // namespace

// The sort chip is live: a click on it opens the four orders, and the chosen one is asked for.
TEST_F(CloudPanelFixture, TheSortChipOpensTheOrdersAndTheChosenOneIsAskedFor)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    auto *menu = qobject_cast<VexoPopover *>(panel->sortChip());
    ASSERT_TRUE(menu);
    auto *chip = menu->findChild<VexoChip *>();
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isInteractive()) << "drawn as a live control, not a disabled one";
    click(chip);
    ASSERT_TRUE(waitUntil([&] { return menu->isOpen() && menu->panel(); }));
    const QList<VexoPopoverItem *> orders = menu->panel()->findChildren<VexoPopoverItem *>();
    ASSERT_EQ(orders.size(), 4);
    click(orders.at(2));
    ASSERT_TRUE(waitUntil([&] {
        // Opening the panel already sent a list request, so it is the last one that has to carry
        // the new order. The third entry, index 2, stands for "sizeDesc".
        const auto seen = gateway().requestsTo(CloudRepo::kFileListPath);
        return !seen.isEmpty() && seen.last().bodyObject().value("sortBy") == QStringLiteral("sizeDesc");
    }));
}

namespace {

// A full space puts the "full" strip above the usage card; with room there is none. The file list
// carries its section title either way.
TEST_F(CloudPanelFixture, AFullSpaceShowsTheFullStripAboveTheUsageCard)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fullStrip(), nullptr) << "the demo space has room";
    // The texts of the body on show: the usage card's column.
    const auto column = [panel] { return panel->percentText()->parentWidget()->parentWidget(); };
    // Collects the labels anew at each call, so the texts come from the column as it stands after
    // a reload and not from the one seen first.
    const auto texts = [&column] {
        QStringList shown;
        for (const VexoText *label : column()->findChildren<VexoText *>())
            shown << label->text();
        return shown;
    };
    EXPECT_TRUE(texts().contains(windowTexts(panel).settingsCloudFilesSection()));

    const QString user = signedInUserId(context->providers()).value_or(QString());
    QNetworkAccessManager network;
    QNetworkRequest request(baseUrl().resolved(QUrl(QStringLiteral("/__control/private-cloud/storage-summary"))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Ten of ten bytes used, 100 percent and no upload allowed: the numbers and the flag agree
    // that the space is full.
    const QJsonObject full{{"usedBytes", 10}, {"totalQuotaBytes", 10}, {"usedPercent", 100}, {"allowUpload", false},
                           {"usageCategories", QJsonArray{}}};
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QJsonDocument(QJsonObject{{"userId", user}, {"resContent", full}}).toJson()));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    // The holder loaded the demo numbers when the panel opened and does not learn of the change on
    // the server by itself. Building it again fetches the new summary, and the panel follows the
    // holder's state.
    QCoro::Task<> reloading = context->providers().read(cloudStorageOverviewProvider)->build();
    Q_UNUSED(reloading);
    ASSERT_TRUE(waitUntil([&] { return panel->fullStrip() != nullptr; }));
    QWidget *card = panel->percentText()->parentWidget();
    // Confirms the nesting that column() relies on: the percent label sits directly in the usage
    // card, and the card directly in the column.
    ASSERT_EQ(card->objectName(), QStringLiteral("cloudUsageCard"));
    ASSERT_EQ(panel->fullStrip()->parentWidget(), column());
    // A smaller index in the column's layout means further up, so the order can be checked without
    // waiting for the geometry to settle.
    EXPECT_LT(column()->layout()->indexOf(panel->fullStrip()), column()->layout()->indexOf(card))
        << "the strip stands above the card";
    ASSERT_TRUE(panel->fullStrip()->findChild<VexoText *>());
    EXPECT_EQ(panel->fullStrip()->findChild<VexoText *>()->text(), windowTexts(panel).settingsCloudFullTitle());
    EXPECT_TRUE(texts().contains(windowTexts(panel).settingsCloudFilesSection()));
}

// A download first finds the file: a group without one says so and offers no save dialog; one
// with a file proposes the file's own name, and the chosen place receives it.
TEST_F(CloudPanelFixture, ADownloadAsksWhereToSaveOnlyForAGroupThatHasAFile)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // A save dialog may show up as a child of the window or as a visible top-level widget, so the
    // test looks in both places, for its absence as well as for its presence.
    const auto saveDialog = [this] { return window->window()->findChild<QFileDialog *>(QStringLiteral("cloudSaveDialog")); };
    const auto openSaveDialogs = [] {
        int open = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            open += w->objectName() == QLatin1String("cloudSaveDialog") && w->isVisible() ? 1 : 0;
        return open;
    };

    // The row titled with a web address is a link and has no file behind it, so the answer is a
    // message and not a dialog.
    panel->downloadItem(item("https://www.example.com/vexo/release-notes"));
    ASSERT_TRUE(waitUntil([&] {
        for (VexoToast *toast : window->findChildren<VexoToast *>()) {
            if (toast->messageLabel() && toast->messageLabel()->text() == windowTexts(panel).settingsCloudNoOpenUrl())
                return true;
        }
        return false;
    }));
    QTest::qWait(200);
    EXPECT_EQ(openSaveDialogs(), 0);
    EXPECT_EQ(saveDialog(), nullptr);

    panel->downloadItem(item("会议纪要模板.docx"));
    QFileDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("cloudSaveDialog") && w->isVisible())
                dialog = qobject_cast<QFileDialog *>(w);
        }
        if (!dialog)
            dialog = saveDialog();
        return dialog != nullptr;
    }));
    ASSERT_FALSE(dialog->selectedFiles().isEmpty());
    EXPECT_TRUE(dialog->selectedFiles().first().endsWith(QStringLiteral("会议纪要模板.docx")))
        << dialog->selectedFiles().first().toStdString();
    QTemporaryDir folder;
    // Emitting the signal stands in for the user's choice in the dialog, so the download gets a
    // path in the temporary folder without the dialog being operated.
    emit dialog->fileSelected(folder.filePath(QStringLiteral("minutes.docx")));
    dialog->close();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(folder.filePath(QStringLiteral("minutes.docx"))).size() > 0; }));
}

// While a step waits for the server, a spinner nobody can dismiss covers the window.
TEST_F(CloudPanelFixture, AWaitForTheServerIsCoveredByALoaderThatCannotBeDismissed)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    GatewayFault slow;
    slow.method = QStringLiteral("POST");
    slow.path = CloudRepo::kBase + QStringLiteral("group/detail");
    // The answer is held back for 1500 ms. The loader has to be up within 1000 ms, so it is seen
    // while the request is still open, and the Escape below falls into that same wait.
    slow.delayMs = 1500;
    gateway().addFault(slow);
    // Closed routes can still be children of the window for a while, so a route counts only when
    // it is open and holds the blocking loader.
    const auto loader = [this]() -> VexoDialogRoute * {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed() && route->findChild<QWidget *>(QStringLiteral("cloudBlockingLoader")))
                return route;
        }
        return nullptr;
    };
    panel->downloadItem(item("https://www.example.com/vexo/release-notes"));
    ASSERT_TRUE(waitUntil([&] { return loader() != nullptr; }, 1000));
    EXPECT_FALSE(loader()->barrierDismissible());
    QTest::keyClick(loader(), Qt::Key_Escape);
    QTest::qWait(100);
    EXPECT_NE(loader(), nullptr) << "Escape leaves it";
    EXPECT_TRUE(waitUntil([&] { return loader() == nullptr; }, 10000)) << "the answer takes it away";
}

} // namespace

// The rows and the legend held from an earlier visit name their kinds in the language chosen since:
// back on the entry, the space is asked again and labelled in the window's language now.
TEST_F(CloudPanelFixture, TheKindsReadInTheLanguageChosenSinceTheLastVisit)
{
    auto *scope = new WindowTextsScope(window.get(), context->messages()); // owned by the window
    WindowLocale &locale = WindowLocale::install(*context);
    QObject::connect(&locale.controller(), &DesktopLocaleController::localeChanged, scope,
                     &WindowTextsScope::notifyChanged);
    // The signal reports later changes only, so the scope is told once by hand to start from the
    // language in force now.
    scope->notifyChanged();
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // The holders are kept in hand across the visits: the same two objects are read before the
    // language changes and after the panel is opened again.
    const auto files = context->providers().read(cloudStorageFilesProvider);
    const auto overview = context->providers().read(cloudStorageOverviewProvider);
    const auto recordingMeta = [&]() -> QString {
        if (!files->state().value)
            return {};
        for (const CloudFileGroupItem &item : files->state().value->items)
            if (item.kind == CloudTypeFilter::recording)
                return item.subtitle;
        return {};
    };
    const auto legend = [&]() -> QString {
        return overview->state().value && !overview->state().value->usageCategories.isEmpty()
                   ? overview->state().value->usageCategories.first().label
                   : QString();
    };
    const QString before = windowTexts(panel).settingsCloudFilterRecording();
    // A recording's subtitle and the first legend label both begin with the kind's name, so one
    // word of the window's texts checks both.
    ASSERT_TRUE(waitUntil([&] { return recordingMeta().startsWith(before) && legend().startsWith(before); }));

    SettingsPage *page = home()->settingsPage();
    page->selectMenu(AccountMenuKey::language);
    auto *language = qobject_cast<SettingsLanguagePanel *>(page->panel());
    ASSERT_TRUE(language);
    // Picks a language that differs from the one the test started in: Japanese if the kind reads
    // "Recordings", English otherwise.
    const char *other = before == QStringLiteral("Recordings") ? "ja-JP" : "en-US";
    click(language->row(other));
    ASSERT_TRUE(waitUntil([&] { return context->providers().read(localeProvider)->state() == other; }));
    page->selectMenu(AccountMenuKey::cloudStorage);
    // The cloud panel from the first visit was replaced when the language entry was chosen, so the
    // texts are read through the page, which stayed.
    const QString after = windowTexts(page).settingsCloudFilterRecording();
    ASSERT_NE(after, before);
    EXPECT_TRUE(waitUntil([&] { return recordingMeta().startsWith(after); })) << recordingMeta().toStdString();
    EXPECT_TRUE(waitUntil([&] { return legend().startsWith(after); })) << legend().toStdString();
}

// The cloud holders ask the repository the window's provider holds, and one set there later is the
// one they ask from then on: one on a closed port leaves the panel with both loads failed although
// the window's own client reaches the stand-in, and the window's repository set back brings the rows.
TEST_F(CloudPanelFixture, TheHoldersAskTheRepositoryTheWindowsProviderHolds)
{
    CloudStoragePanel *panel = openPanel();
    ASSERT_TRUE(panel);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Listening without a port number lets the system pick a free one. Once the server is closed
    // nothing answers there, so connections are refused at once instead of timing out.
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    HttpManager unreachable([nowhere] { return HttpConfig{nowhere}; }, {});
    // Held so that the window's own repository can be put back after the override.
    const auto own = context->providers().read(cloudStorageRepositoryProvider);
    ASSERT_TRUE(own);

    SettingsPage *page = home()->settingsPage();
    // Another entry is chosen before the repository is changed, so that coming back opens the
    // cloud panel anew and both holders load through the new one.
    page->selectMenu(AccountMenuKey::about);
    context->providers().overrideWith(cloudStorageRepositoryProvider, std::make_shared<CloudRepo>(unreachable));
    page->selectMenu(AccountMenuKey::cloudStorage);
    const auto files = context->providers().read(cloudStorageFilesProvider);
    const auto overview = context->providers().read(cloudStorageOverviewProvider);
    ASSERT_TRUE(files && overview);
    EXPECT_TRUE(waitUntil([&] {
        return files->state().status == AsyncState<CloudFileListPage>::Status::error
            && overview->state().status == AsyncState<CloudStorageOverview>::Status::error;
    })) << files->state().error.toStdString() << " / " << overview->state().error.toStdString();
    panel = qobject_cast<CloudStoragePanel *>(page->panel());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileRowCount(), 0);

    page->selectMenu(AccountMenuKey::about);
    context->providers().overrideWith(cloudStorageRepositoryProvider, own);
    page->selectMenu(AccountMenuKey::cloudStorage);
    // The panel is looked up inside the wait, since choosing the entry builds a new one. The 9
    // rows and the overview's value together show that both holders are back on the first
    // repository.
    EXPECT_TRUE(waitUntil([&] {
        panel = qobject_cast<CloudStoragePanel *>(page->panel());
        return panel && panel->fileRowCount() == 9
            && context->providers().read(cloudStorageOverviewProvider)->state().value.has_value();
    }));
}
