/*
 * Drives a real calendar entry page through picking, uploading, retrying, removing, saving and
 * cancelling attachments, and checks the outcome in three places: the form's rows, the objects
 * held by the store and the PUT bodies the gateway received. A test seeds a schedule, opens its
 * page, sets the files the fake dialog will hand back, clicks widgets found by object name, and
 * then polls until the asynchronous work shows its result. Faults that delay or fail a request are
 * queued before the click that triggers it. The fixture owns the services, window and counters the
 * page's callbacks write to, so the page has to be gone before they are.
 */
#include "i18n/app_localization_delegate.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "pages/calendar/calendar_entry_page.h"
#include "providers/app_providers.h"
#include "providers/calendar_providers.h"
#include "providers/provider_container.h"
#include "services/upload/oss_signed_url_service.h"
#include "tests/net/upload/upload_test_support.h"
#include "tests/support/private_app_data_folder.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_icon.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

// Builds a schedule as the server would send it, lasting one hour from 10:00 local time, with the
// id worked into the rule id and title. Without files the list is present but empty, so an
// uploaded file is then the first entry.
QJsonObject attachmentWire(const QString &id, QJsonArray files = {})
{
    const QDateTime start(QDate(2026, 3, 5), QTime(10, 0));
    return QJsonObject{{"scheduleId", id},
                       {"scheduleRuleId", QStringLiteral("rule-") + id},
                       {"title", QStringLiteral("Review ") + id},
                       {"type", -1},
                       {"startTime", double(start.toMSecsSinceEpoch())},
                       {"endTime", double(start.addSecs(3600).toMSecsSinceEpoch())},
                       {"status", 0},
                       {"fileList", files}};
}

// Clicks the middle of the widget. A null widget is recorded as a failure here instead of crashing
// the click, but the assertion returns from this helper alone: the calling test goes on, and
// usually stops at its next wait.
void attachmentClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The entry form's attachments against the stand-in and its object store, in a zh_CN window.
class CalendarEntryAttachmentsTest : public test::UploadFixture
{
protected:
    // The base fixture comes first because the upload service, the HTTP client and the user id
    // used below are taken from it. The texts are loaded before the window gets its scope, so that
    // the widgets built later find them.
    void SetUp() override
    {
        UploadFixture::SetUp();
        ASSERT_TRUE(dataFolder.isValid());
        uploads = std::make_unique<UploadService>(makeService());
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, userId, std::nullopt});
        // The session is put together on every call from the fixture's current user, so the
        // callback needs the fixture to be alive for as long as the service is used.
        service = std::make_shared<CalendarService>(http(), [this]() -> std::optional<UserSession> {
            UserSession session;
            session.userId = userId;
            session.userToken = userToken;
            return session;
        });
        AppLocalizationDelegate().load(messages, InterfaceLocale::fromSubtags(QStringLiteral("zh"), QStringLiteral("CN")));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        new WindowTextsScope(window.get(), messages); // owned by window
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    // The page is a child of the window and holds a raw pointer to the upload service. Destroying
    // the window first ends the page while that service, the texts and the base fixture's servers
    // still exist.
    void TearDown() override
    {
        window.reset();
        UploadFixture::TearDown();
    }

    void setSchedules(const QJsonArray &schedules)
    {
        // A client of its own carries the control call, apart from the one the calendar service
        // uses. The call is waited for, so the schedules are in place when this returns.
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/calendar/schedules"),
                                                  {.data = QJsonValue(QJsonObject{{"userId", userId}, {"schedules", schedules}})}));
        EXPECT_TRUE(result.ok());
    }

    // Opens the schedule's page and its form; the file dialog answers with the files of picks.
    void openForm(const QJsonObject &wire)
    {
        setSchedules({wire});
        openPage(wire);
    }
    // Opens the page of a schedule the stand-in holds (its detail is read from there) and its form.
    void openPage(const QJsonObject &wire, bool andEdit = true)
    {
        // An earlier page has to go before the next is built, or the lookups by object name could
        // hit its widgets. The guarded pointer is null if the test deleted the page itself, and
        // events still queued are run before going on.
        if (page) {
            delete page.data();
            QCoreApplication::processEvents();
        }
        CalendarEntryPage::Inputs inputs{.schedule = *CalendarSchedule::fromJson(QCborMap::fromJsonObject(wire)),
                                         .service = service,
                                         .onChanged = [this] { ++changed; },
                                         .onClose = [this] { ++closed; },
                                         .uploads = uploads.get(),
                                         .pickFiles =
                                             [this](QWidget *, std::function<void(std::optional<QList<DesktopPickedFile>>)> done) {
                                                 // Stands in for the file dialog: it counts the
                                                 // opening and answers at once, inside the click,
                                                 // with whatever picks holds at that moment. A test
                                                 // therefore sets picks before it clicks the add
                                                 // button.
                                                 ++dialogs;
                                                 done(picks);
                                             }};
        page = new CalendarEntryPage(std::move(inputs), window.get());
        window->layout()->addWidget(page);
        // The edit button shows that the detail has arrived. If it doesn't come within five
        // seconds the helper returns here and editing is not started.
        ASSERT_TRUE(test::waitUntil([this] { return !page->isLoading() && find("calendar-entry-edit"); }, 5000));
        if (andEdit)
            edit();
    }
    // Starts the edit by a direct call, and counts it as begun once the add button is there. It
    // also serves to enter the edit again on a page whose edit was cancelled.
    void edit()
    {
        page->startEditing();
        ASSERT_TRUE(test::waitUntil([this] { return find("calendar-entry-add-attachment"); }, 3000));
    }
    // Picks count files and waits until each is stored.
    void uploadFiles(int count)
    {
        // The count is taken before the click so that rows already in the form are allowed for:
        // with one row present and two files picked, the wait ends at three, all of them uploaded.
        const qsizetype before = page->form().attachments().size();
        picks = files(count);
        attachmentClick(find("calendar-entry-add-attachment"));
        ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().size() == before + count && allUploaded(); },
                                    10000));
    }
    void removeRow(int index)
    {
        // The position is turned into the row's id first. The widget names carry the id, and
        // positions shift as soon as a row is gone, so the id is what can still be asked for
        // afterwards.
        const quint64 id = page->form().attachments().at(index).id;
        ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("calendar-entry-attachment-remove-%1").arg(id)); }, 3000));
        attachmentClick(find(QStringLiteral("calendar-entry-attachment-remove-%1").arg(id)));
        ASSERT_TRUE(test::waitUntil([&] { return !page->form().attachment(id); }, 3000));
    }
    // Waits for the store to hold count schedule files, then a while longer to see it stays so.
    bool storeSettlesAt(int count)
    {
        // Where the count is right from the start, as when two files should stay, the first wait
        // ends at once. It is the second look after 600 ms that would notice a late deletion or a
        // late upload.
        const bool reached = test::waitUntil([&] { return scheduleObjects() == count; }, 5000);
        QTest::qWait(600);
        return reached && scheduleObjects() == count;
    }
    // Writes count files named note-0.txt onwards, passing a different letter for each (a, b, c)
    // so that their contents can be told apart. The names start over on each call. The default
    // size of 3000 is the one the save test expects in the request.
    QList<DesktopPickedFile> files(int count, qint64 size = 3000)
    {
        QList<DesktopPickedFile> list;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("note-%1.txt").arg(i);
            list.append({writeFile(name, size, char('a' + i)), name});
        }
        return list;
    }
    // Finds a widget by its exact object name, skipping those hidden within the window, as
    // different states of the page may keep widgets around. Null means not there yet, which the
    // waits use as their condition.
    QWidget *find(const QString &key) const
    {
        for (QWidget *w : window->findChildren<QWidget *>(key))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    // For widgets whose name ends in an attachment id the test does not know. The first visible
    // match is returned, so it suits forms with a single row, and a short prefix also matches the
    // icon and the buttons inside the row.
    QWidget *findPrefixed(const QString &prefix) const
    {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    // Toasts come up some time after the action, so this polls for up to three seconds for a
    // visible one whose text matches exactly.
    bool toastWith(const QString &text) const
    {
        return test::waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>())
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    return true;
            return false;
        }, 3000);
    }
    // A row counts as uploaded when it has its stored attachment and is not uploading, so a failed
    // row does not pass. An empty form does pass, which is why the callers also check the number
    // of rows or know that there is one.
    bool allUploaded() const
    {
        for (const CalendarEntryAttachmentItem &item : page->form().attachments())
            if (!item.attachment || item.isUploading)
                return false;
        return true;
    }
    // Counts only keys under the schedule folder, so objects stored elsewhere do not disturb the
    // figures.
    int scheduleObjects()
    {
        int count = 0;
        for (auto it = store().objects.begin(); it != store().objects.end(); ++it)
            count += it.key().contains(QStringLiteral("quarnasst/quarn/schedule")) ? 1 : 0;
        return count;
    }
    // The saves sent for one schedule, in the order the gateway lists them. Requests to the same
    // path with another method are left out.
    QList<gateway::GatewayRequest> puts(const QString &id)
    {
        QList<gateway::GatewayRequest> sent;
        for (const gateway::GatewayRequest &r : gateway().requestsTo(CalendarService::kSchedulePath + id))
            if (r.methodName() == QStringLiteral("PUT"))
                sent.append(r);
        return sent;
    }

    vexo::test::PrivateAppDataFolder dataFolder;
    ProviderContainer providers;
    std::shared_ptr<CalendarService> service;
    std::unique_ptr<UploadService> uploads;
    MessageFacility messages;
    std::unique_ptr<QWidget> window;
    // Clears itself when the page is deleted, either by a test or along with the window, so a test
    // may delete the page through it and open another.
    QPointer<CalendarEntryPage> page;
    // Without a value until a test sets it, and kept after the click, so the stored bytes can be
    // compared with the files that were picked.
    std::optional<QList<DesktopPickedFile>> picks;
    int dialogs = 0;
    int changed = 0;
    int closed = 0;
};

// The widths of the two groups of ink a one-line text draws on either side of its widest gap
// (a number and its unit), left one first; none when it draws fewer than two.
std::optional<std::pair<int, int>> inkGroupsOf(QWidget *text)
{
    const QImage drawn = text->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The most frequent colour is taken as the ground, since a line of text covers less of its box
    // than it leaves free. The widget must have a size, as an empty image would give no colour to
    // start from.
    QHash<QRgb, int> counts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            ++counts[drawn.pixel(x, y)];
    QRgb background = counts.cbegin().key();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    const QColor ground = QColor::fromRgba(background);
    // Collects, from left to right, the columns holding at least one clearly inked pixel. Alpha is
    // compared as well as lightness, so this works on a transparent ground too, and the thresholds
    // leave out faint edge smoothing.
    QList<int> inked;
    for (int x = 0; x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            const QColor c = drawn.pixelColor(x, y);
            if (std::abs(c.alpha() - ground.alpha()) > 80 || std::abs(c.lightness() - ground.lightness()) > 60) {
                inked.append(x);
                break;
            }
        }
    }
    // Looks for the widest step between neighbouring inked columns; the first wins a tie. With ink
    // in columns 3, 4, 5, 12 and 13 the steps are 1, 1 and 7, so the split falls after 5 and the
    // widths are 5 - 3 + 1 = 3 and 13 - 12 + 1 = 2. In "17 B" the space is wider than the gap
    // between the digits.
    int gapAfter = -1;
    for (int i = 1; i < inked.size(); ++i)
        if (gapAfter < 0 || inked[i] - inked[i - 1] > inked[gapAfter + 1] - inked[gapAfter])
            gapAfter = i - 1;
    if (gapAfter < 0)
        return std::nullopt;
    return std::pair{inked[gapAfter] - inked.first() + 1, inked.last() - inked[gapAfter + 1] + 1};
}

// The application's direction for one case, put back after it.
struct ApplicationDirection
{
    // The old direction is saved in the initialiser, before the body changes it. The destructor
    // restores it even when an assertion leaves the test early, so later tests are not affected.
    explicit ApplicationDirection(Qt::LayoutDirection direction) : before(QGuiApplication::layoutDirection())
    {
        QGuiApplication::setLayoutDirection(direction);
    }
    ~ApplicationDirection() { QGuiApplication::setLayoutDirection(before); }
    Qt::LayoutDirection before;
};

} // namespace

// An attachment's size is a number and a Latin unit: it reads "17 B" left to right in the
// detail's row and in the form's, in a right-to-left window too, and whatever direction the
// application has (an Arabic window's is right to left, from Qt's own Arabic texts).
TEST_F(CalendarEntryAttachmentsTest, ASizeReadsItsNumberThenItsUnitInEitherDirection)
{
    const struct
    {
        const char *name;
        Qt::LayoutDirection application;
        Qt::LayoutDirection window;
    } cases[] = {{"application and window right to left", Qt::RightToLeft, Qt::RightToLeft},
                 {"window right to left", Qt::LeftToRight, Qt::RightToLeft},
                 {"application right to left", Qt::RightToLeft, Qt::LeftToRight},
                 {"both left to right", Qt::LeftToRight, Qt::LeftToRight}};
    for (const auto &c : cases) {
        // Lives for one pass of the loop. Both directions are set before the page is opened, so
        // its widgets are built under them.
        const ApplicationDirection application(c.application);
        window->setLayoutDirection(c.window);
        const char *name = c.name;
        const QJsonObject wire = attachmentWire("s", {QJsonObject{{"name", "memo.txt"}, {"size", 17}, {"type", "text/plain"},
                                                                  {"url", "https://x/memo.txt"}}});
        setSchedules({wire});
        openPage(wire, false);
        // The text is the same string in every direction, so only the drawn ink can show the
        // order. Had the unit been drawn first, the left group would have the width of "B" and not
        // that of "17". An assertion in here leaves the lambda, not the test.
        const auto checkSize = [&](VexoText *size, const char *row) {
            ASSERT_NE(size, nullptr) << name << " " << row;
            ASSERT_EQ(size->text(), QStringLiteral("17 B")) << name << " " << row;
            const QFontMetricsF metrics(size->font());
            const std::optional<std::pair<int, int>> groups = inkGroupsOf(size);
            ASSERT_TRUE(groups) << name << " " << row;
            EXPECT_NEAR(groups->first, metrics.tightBoundingRect(QStringLiteral("17")).width(), 2.5)
                << name << " " << row << ": the number stands first from the left";
            EXPECT_NEAR(groups->second, metrics.tightBoundingRect(QStringLiteral("B")).width(), 2.5)
                << name << " " << row << ": the unit follows it";
        };
        checkSize(window->findChild<VexoText *>(QStringLiteral("calendar-schedule-info-trailing")), "detail");
        edit();
        VexoText *formSize = nullptr;
        for (VexoText *text : window->findChildren<VexoText *>())
            if (text->text() == QStringLiteral("17 B") && text->isVisibleTo(window.get()))
                formSize = text;
        checkSize(formSize, "form");
    }
}

// Picked files go up one after another into the schedule folder; the save sends each with the
// name, size, type and stored address the upload gave, after those the schedule had.
TEST_F(CalendarEntryAttachmentsTest, PickedFilesUploadInTurnAndTheSaveSendsThem)
{
    openForm(attachmentWire("a", {QJsonObject{{"name", "old.pdf"}, {"size", 10}, {"type", "application/pdf"},
                                              {"url", "https://x/old.pdf"}}}));
    picks = files(2);
    attachmentClick(find("calendar-entry-add-attachment"));
    // Three rows are one from the schedule plus two picked. The store still holds only two
    // objects, because old.pdf came as a bare address and was not uploaded here.
    ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().size() == 3 && allUploaded(); }, 10000));
    EXPECT_EQ(scheduleObjects(), 2);
    attachmentClick(find("calendar-entry-submit"));
    QList<gateway::GatewayRequest> sent;
    // The predicate keeps the list it found, so the checks below read the same request that ended
    // the wait.
    ASSERT_TRUE(test::waitUntil([&] { return !(sent = puts("a")).isEmpty(); }, 8000));
    const QJsonArray fileList = sent.first().bodyObject().value("fileList").toArray();
    ASSERT_EQ(fileList.size(), 3);
    EXPECT_EQ(fileList.at(0).toObject().value("name").toString(), "old.pdf");
    // Entry 0 is the old file, so entry i belongs to pick i - 1: entry 1 is note-0.txt. The
    // address sent is looked up in the store and its bytes compared with the file on disk, which
    // proves that it leads to the right object.
    for (int i = 1; i < 3; ++i) {
        const QJsonObject file = fileList.at(i).toObject();
        EXPECT_EQ(file.value("name").toString(), QStringLiteral("note-%1.txt").arg(i - 1));
        EXPECT_EQ(file.value("size").toInt(), 3000);
        EXPECT_EQ(file.value("type").toString(), "text/plain");
        const std::optional<QByteArray> stored = store().objectForReference(file.value("url").toString());
        ASSERT_TRUE(stored) << file.value("url").toString().toStdString();
        EXPECT_EQ(*stored, bytesOf(picks->at(i - 1).path));
    }
}

// A failed upload is told, keeps the save refused until it is retried, then goes through.
TEST_F(CalendarEntryAttachmentsTest, AFailedUploadRefusesTheSaveUntilItsRetrySucceeds)
{
    openForm(attachmentWire("b"));
    // Queued before the pick, so that it meets the upload's first put; the retry further down gets
    // through.
    inject(Fault::Action::status, Kind::put, 1, 500);
    picks = files(1);
    attachmentClick(find("calendar-entry-add-attachment"));
    const S s = S::of(messages);
    EXPECT_TRUE(toastWith(CalendarService::kAttachmentUploadFailed));
    ASSERT_TRUE(test::waitUntil([&] { return findPrefixed("calendar-entry-attachment-retry-"); }, 3000));
    // Looks the icon up afresh on each call, as the row may be rebuilt when its state changes.
    // Without an icon there is no tint, and the comparisons fail instead of crashing.
    const auto fileTint = [&] {
        auto *icon = qobject_cast<VexoIcon *>(findPrefixed("calendar-entry-attachment-icon-"));
        return icon ? icon->effectiveTint() : std::nullopt;
    };
    EXPECT_EQ(fileTint(), vexo::vexo(find("calendar-entry-submit")).statusDanger) << "a failed row's file icon is red";
    attachmentClick(find("calendar-entry-submit"));
    EXPECT_TRUE(toastWith(s.calendarAttachmentFailedRetry()));
    // The toast just seen shows that the click was handled, so an empty list means the save was
    // refused before any request went out.
    EXPECT_TRUE(puts("b").isEmpty());
    attachmentClick(findPrefixed("calendar-entry-attachment-retry-"));
    ASSERT_TRUE(test::waitUntil([&] { return allUploaded(); }, 8000));
    // The next wait passes the submit button straight on to read the theme's colours from it, so
    // the button has to be there first.
    ASSERT_TRUE(test::waitUntil([&] { return find("calendar-entry-submit"); }, 3000));
    ASSERT_TRUE(test::waitUntil([&] { return fileTint() == vexo::vexo(find("calendar-entry-submit")).textSecondary; }, 3000))
        << "an uploaded row's file icon is in the secondary text colour";
    attachmentClick(find("calendar-entry-submit"));
    ASSERT_TRUE(test::waitUntil([&] { return !puts("b").isEmpty(); }, 8000));
    EXPECT_EQ(puts("b").first().bodyObject().value("fileList").toArray().size(), 1);
}

// Removing a row while its file goes up takes it out at once and stops the upload: nothing is
// stored for it and nothing is told, also when the store had taken the whole file already and its
// answer, or the signing of its link, was still on the way.
TEST_F(CalendarEntryAttachmentsTest, RemovingAnAttachmentWhileItUploadsStopsIt)
{
    // The three moments at which a removal can meet an upload: the put has arrived but nothing is
    // stored, the object is stored but the answer is held back, or the link is still being signed.
    enum class Hold { storeWaits, storeAnswersLate, linkWaits };
    const struct
    {
        const char *name;
        Hold hold;
    } cases[] = {{"before the store took it", Hold::storeWaits},
                 {"the store took it, its answer late", Hold::storeAnswersLate},
                 {"the store took it, its link being signed", Hold::linkWaits}};
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last round's page is deleted before the store is emptied, not just when the next one
        // opens, so nothing of the old page is at work on the store once it has been cleared.
        if (page) {
            delete page.data();
            QCoreApplication::processEvents();
        }
        store().objects.clear();
        openForm(attachmentWire(QStringLiteral("c%1").arg(++round)));
        switch (c.hold) {
        case Hold::storeWaits: inject(Fault::Action::delay, Kind::put, 1, 0, 1500); break;
        case Hold::storeAnswersLate: inject(Fault::Action::answerLate, Kind::put, 1, 0, 1500); break;
        case Hold::linkWaits:
            gateway().addFault(gateway::GatewayFault{.path = OssSignedUrlService::kPath, .delayMs = 1500});
            break;
        }
        picks = files(1);
        attachmentClick(find("calendar-entry-add-attachment"));
        // The removal must land inside the 1.5 second delay, so this waits for a row that is still
        // uploading and for proof of the stage: a put received in the first case, a stored object
        // in the other two, and for the last also a request to the signing service.
        ASSERT_TRUE(test::waitUntil([&] {
            if (page->form().attachments().isEmpty() || !page->form().attachments().first().isUploading ||
                !findPrefixed("calendar-entry-attachment-remove-"))
                return false;
            if (c.hold == Hold::storeWaits)
                return objectRequests(Kind::put) > 0;
            return scheduleObjects() == 1 &&
                   (c.hold == Hold::storeAnswersLate || !gateway().requestsTo(OssSignedUrlService::kPath).isEmpty());
        }, 5000));
        attachmentClick(findPrefixed("calendar-entry-attachment-remove-"));
        ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().isEmpty(); }, 3000));
        // Outlasts the 1.5 second fault by a second, so a late answer has come in and any row,
        // object or toast it could cause would be visible to the checks below.
        QTest::qWait(2500);
        EXPECT_EQ(scheduleObjects(), 0);
        // The trailing hyphen matters: it matches a row and its parts, but not the section, whose
        // name goes on with an "s".
        EXPECT_FALSE(findPrefixed("calendar-entry-attachment-"));
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            EXPECT_FALSE(toast->isVisibleTo(window.get())) << toast->messageLabel()->text().toStdString();
    }
}

// A file this edit uploaded that the schedule was not saved with leaves the store when it is
// dropped: its row removed, the edit cancelled or the page closed. What the save sent stays.
TEST_F(CalendarEntryAttachmentsTest, AnUploadDroppedBeforeTheSaveLeavesTheStore)
{
    // The ways an edit can let go of its two uploads. The number in each case is what the store
    // should hold at the end: one where one file was saved, none where nothing was.
    enum class Drop { removeRowThenSave, cancelEdit, closePage, failedSaveThenRemove };
    const struct
    {
        const char *name;
        Drop drop;
        int left;
    } cases[] = {{"a row removed, the other saved", Drop::removeRowThenSave, 1},
                 {"the edit cancelled", Drop::cancelEdit, 0},
                 {"the page closed while editing", Drop::closePage, 0},
                 {"a failed save, then both rows removed", Drop::failedSaveThenRemove, 0}};
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store().objects.clear();
        const QString id = QStringLiteral("u%1").arg(++round);
        openForm(attachmentWire(id));
        uploadFiles(2);
        ASSERT_EQ(scheduleObjects(), 2);
        // The counter runs on through the cases, so each compares with its value at the start.
        const int closedBefore = closed;
        switch (c.drop) {
        case Drop::removeRowThenSave:
            removeRow(0);
            // The removed file leaves the store before the save is even clicked. After the save
            // the page is deleted as well, to show that closing it does not take the saved file
            // along.
            EXPECT_TRUE(storeSettlesAt(1));
            attachmentClick(find("calendar-entry-submit"));
            ASSERT_TRUE(test::waitUntil([&] { return closed == closedBefore + 1; }, 8000));
            ASSERT_EQ(puts(id).first().bodyObject().value("fileList").toArray().size(), 1);
            delete page.data();
            break;
        case Drop::cancelEdit: attachmentClick(find("calendar-entry-cancel-edit")); break;
        case Drop::closePage: delete page.data(); break;
        case Drop::failedSaveThenRemove:
            gateway().addFault(gateway::GatewayFault{.method = QStringLiteral("PUT"),
                                                     .path = CalendarService::kSchedulePath + id, .status = 500});
            attachmentClick(find("calendar-entry-submit"));
            // The PUT being recorded does not mean that its answer is back, so the end of saving
            // is awaited too. Both files must still be there at that point, since the user may try
            // the save again.
            ASSERT_TRUE(test::waitUntil([&] { return !puts(id).isEmpty() && !page->isSaving(); }, 8000));
            EXPECT_TRUE(storeSettlesAt(2)) << "a failed save keeps what the edit holds";
            // Back to front, so the second call's index is valid whatever the first one shifted.
            removeRow(1);
            removeRow(0);
            break;
        }
        EXPECT_TRUE(storeSettlesAt(c.left));
    }
}

// A file a saved schedule refers to stays at the store: its row removed and the edit cancelled,
// its row removed and saved, and a file the save is sending when the page closes.
TEST_F(CalendarEntryAttachmentsTest, AFileASavedScheduleRefersToStaysAtTheStore)
{
    const QJsonObject wire = attachmentWire("s");
    openForm(wire);
    uploadFiles(1);
    attachmentClick(find("calendar-entry-submit"));
    ASSERT_TRUE(test::waitUntil([&] { return closed == 1; }, 8000));
    ASSERT_EQ(scheduleObjects(), 1);

    openPage(wire);
    ASSERT_EQ(page->form().attachments().size(), 1) << "the saved schedule lists the file";
    removeRow(0);
    attachmentClick(find("calendar-entry-cancel-edit"));
    EXPECT_TRUE(storeSettlesAt(1)) << "removed, then cancelled";
    // After the cancel the row is back in the form, so the same file can be removed again, this
    // time with a save.
    edit();
    removeRow(0);
    attachmentClick(find("calendar-entry-submit"));
    ASSERT_TRUE(test::waitUntil([&] { return closed == 2; }, 8000));
    EXPECT_TRUE(storeSettlesAt(1)) << "removed and saved";

    openPage(wire);
    // The schedule was last saved without files, so the form starts empty here. The fault holds
    // the PUT for 1.2 seconds, which leaves time to delete the page while it is saving.
    gateway().addFault(gateway::GatewayFault{.method = QStringLiteral("PUT"), .path = CalendarService::kSchedulePath + "s",
                                             .delayMs = 1200});
    uploadFiles(1);
    attachmentClick(find("calendar-entry-submit"));
    ASSERT_TRUE(test::waitUntil([&] { return page->isSaving(); }, 3000));
    delete page.data();
    QTest::qWait(1500);
    // One PUT from each of the three saves, the last with a single file. The store ends at two
    // objects: the first file, which outlived its removal, and the one the closed page was
    // sending.
    ASSERT_EQ(puts("s").size(), 3);
    EXPECT_EQ(puts("s").last().bodyObject().value("fileList").toArray().size(), 1);
    EXPECT_TRUE(storeSettlesAt(2)) << "the file the closed page's save sent";
}

// Each row stands flat on the surface colour with the card's rounded corners, rows and the upload
// button are a tight gap apart, and the button leads with a 14 px plus.
TEST_F(CalendarEntryAttachmentsTest, RowsStandOnTheSurfaceATightGapApartAndTheButtonLeadsWithAPlus)
{
    QJsonArray present;
    for (int i = 0; i < 2; ++i)
        present.append(QJsonObject{{"name", QStringLiteral("p%1.pdf").arg(i)}, {"size", 2048}, {"type", "application/pdf"},
                                   {"url", QStringLiteral("https://x/p%1.pdf").arg(i)}});
    openForm(attachmentWire("g", present));
    QList<QWidget *> rows;
    for (const CalendarEntryAttachmentItem &item : page->form().attachments())
        rows.append(find(QStringLiteral("calendar-entry-attachment-%1").arg(item.id)));
    ASSERT_EQ(rows.size(), 2);
    ASSERT_TRUE(rows[0] && rows[1]);
    QWidget *add = find("calendar-entry-add-attachment");
    const VexoColors &colors = vexo::vexo(add);
    const int gap = qRound(vexoSpace(add).inlineTight());
    const double radius = vexoShape(add).containerCard();

    QWidget *section = find("calendar-entry-attachments");
    ASSERT_TRUE(section);
    // Brings a widget's box into the section's coordinates, which are also those of the image
    // drawn below.
    const auto box = [&](QWidget *w) { return QRect(w->mapTo(section, QPoint()), w->size()); };
    // The bottom of a QRect is its last row of pixels, hence the - 1: with one row covering 0 to
    // 39 and the next starting at 46, the gap is 46 - 39 - 1 = 6.
    EXPECT_EQ(box(rows[1]).top() - box(rows[0]).bottom() - 1, gap) << "between the rows";
    EXPECT_EQ(box(add).top() - box(rows[1]).bottom() - 1, gap) << "after the last row";

    // Allows two steps per channel for rounding when colours are blended.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    // The section drawn by itself on a ground of another colour (it paints no background of its
    // own): whatever lies outside a row's rounded box is not its fill.
    QImage shot(section->size(), QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::magenta);
    section->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor surface = colors.backgroundSurface.toQColor();
    for (QWidget *row : rows) {
        const QRect r = box(row);
        // Sampled halfway down and two pixels in from the left edge, away from the rounded corners
        // and the row's contents.
        EXPECT_TRUE(near(shot.pixelColor(r.left() + 2, r.center().y()), surface))
            << "the row's fill " << shot.pixelColor(r.left() + 2, r.center().y()).name().toStdString();
        // Along the top edge the fill is whole from where a corner of the card's radius meets it.
        int firstFilled = -1;
        // Searches the left half of the top edge. With a radius of 8, a first filled pixel at 6, 7
        // or 8 is accepted. Square corners would give 0, and an edge without any fill leaves -1;
        // both fail.
        for (int x = 0; x < r.width() / 2 && firstFilled < 0; ++x)
            if (near(shot.pixelColor(r.left() + x, r.top()), surface))
                firstFilled = x;
        EXPECT_NEAR(firstFilled, radius - 1, 1.0) << "the corner of a " << radius << " px radius";
        // A flat row: outside its rounded corner nothing is darker than the gap below it, no shade.
        const QColor gapColour = shot.pixelColor(r.left(), r.bottom() + 2);
        // Checks the sixteen pixels at the lower left corner. One counts as shade when it is more
        // than two steps darker than the gap, which was sampled on the second pixel row below the
        // box.
        int shaded = 0;
        for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                shaded += shot.pixelColor(r.left() + dx, r.bottom() - dy).lightness() < gapColour.lightness() - 2 ? 1 : 0;
        EXPECT_EQ(shaded, 0) << "shaded pixels at the lower corner, against the gap's " << gapColour.name().toStdString();
    }

    auto *plus = qobject_cast<VexoIcon *>(add->findChild<QWidget *>(QStringLiteral("calendar-entry-add-attachment-icon")));
    ASSERT_TRUE(plus);
    EXPECT_EQ(plus->asset(), QStringLiteral("assets/icons/vexo/plus.svg"));
    EXPECT_EQ(plus->geometry().size(), QSize(14, 14));
    auto *button = qobject_cast<VexoButton *>(add);
    ASSERT_TRUE(button);
    EXPECT_LE(plus->geometry().right(), button->labelRect().left()) << "the plus leads the label";
    const QImage face = add->grab().toImage();
    const VexoButtonPalette palette = VexoButton::resolvePalette(VexoButtonVariant::secondary, colors);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // A plus: ink down the middle column and across the middle row, none in the corners.
    const QRect icon = plus->geometry();
    // Smoothed pixels lie between the two colours, so a pixel counts as ink when it is nearer to
    // the button's foreground than to its background.
    const auto inked = [&](int x, int y) {
        const QColor c = face.pixelColor(x, y);
        return distance(c, palette.foreground.toQColor()) < distance(c, palette.background.toQColor());
    };
    // A 14 px icon has two middle lines, so both are tried. The loop skips two pixels at each end
    // and covers ten positions, each worth a point for the horizontal bar and one for the
    // vertical, 20 at most.
    int stroke = 0;
    for (int i = icon.left() + 2; i <= icon.right() - 2; ++i)
        stroke += (inked(i, icon.center().y()) || inked(i, icon.center().y() + 1) ? 1 : 0) +
                  (inked(icon.center().x(), i - icon.left() + icon.top()) ||
                           inked(icon.center().x() + 1, i - icon.left() + icon.top())
                       ? 1
                       : 0);
    EXPECT_GE(stroke, 12) << "the plus's strokes are drawn in the button's ink";
    EXPECT_FALSE(inked(icon.left(), icon.top()) || inked(icon.right(), icon.bottom())) << "its corners are not";
}

// At most ten: twelve picked beside three present add the first seven; at ten the button is off
// and a pick is refused with its notice.
TEST_F(CalendarEntryAttachmentsTest, NoMoreThanTenAttachments)
{
    QJsonArray present;
    for (int i = 0; i < 3; ++i)
        present.append(QJsonObject{{"name", QStringLiteral("p%1.pdf").arg(i)}, {"size", 1}, {"type", "application/pdf"},
                                   {"url", QStringLiteral("https://x/p%1.pdf").arg(i)}});
    openForm(attachmentWire("d", present));
    picks = files(12, 200);
    attachmentClick(find("calendar-entry-add-attachment"));
    // Three present and seven of the twelve make ten. The last row is index 9 = 3 + 6, so
    // note-6.txt there shows that the files were kept in the order picked and the surplus cut from
    // the end.
    ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().size() == 10 && allUploaded(); }, 20000));
    EXPECT_EQ(page->form().attachments().at(9).name, "note-6.txt");
    // Seven and not ten, as the three present files are only addresses.
    EXPECT_EQ(scheduleObjects(), 7);
    ASSERT_TRUE(test::waitUntil([&] {
        auto *add = qobject_cast<VexoButton *>(find("calendar-entry-add-attachment"));
        return add && add->isDisabled();
    }, 3000));
    // A disabled button takes no click, so the pick is called directly to reach the page's own
    // check. The fake dialog counts at the moment it is opened, so an unchanged counter shows that
    // the refusal came first.
    const int before = dialogs;
    page->pickAttachments();
    EXPECT_TRUE(toastWith(S::of(messages).calendarMaxAttachments()));
    EXPECT_EQ(dialogs, before) << "no dialog opens at ten";
}
