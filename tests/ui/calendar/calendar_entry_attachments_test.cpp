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
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vexo;

namespace {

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

void attachmentClick(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The entry form's attachments against the stand-in and its object store, in a zh_CN window.
class CalendarEntryAttachmentsTest : public test::UploadFixture
{
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        ASSERT_TRUE(dataFolder.isValid());
        uploads = std::make_unique<UploadService>(makeService());
        providers.read(authStateProvider)->setState({AuthStatus::signedIn, userId, std::nullopt});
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
    void TearDown() override
    {
        window.reset();
        UploadFixture::TearDown();
    }

    void setSchedules(const QJsonArray &schedules)
    {
        HttpManager client([this] { return config(); }, {});
        const HttpResult result = run(client.post(QStringLiteral("/__control/calendar/schedules"),
                                                  {.data = QJsonValue(QJsonObject{{"userId", userId}, {"schedules", schedules}})}));
        EXPECT_TRUE(result.ok());
    }

    // Opens the schedule's page and its form; the file dialog answers with the files of picks.
    void openForm(const QJsonObject &wire)
    {
        setSchedules({wire});
        CalendarEntryPage::Inputs inputs{.schedule = *CalendarSchedule::fromJson(QCborMap::fromJsonObject(wire)),
                                         .service = service,
                                         .onChanged = [this] { ++changed; },
                                         .onClose = [this] { ++closed; },
                                         .uploads = uploads.get(),
                                         .pickFiles =
                                             [this](QWidget *, std::function<void(std::optional<QList<DesktopPickedFile>>)> done) {
                                                 ++dialogs;
                                                 done(picks);
                                             }};
        page = new CalendarEntryPage(std::move(inputs), window.get());
        window->layout()->addWidget(page);
        ASSERT_TRUE(test::waitUntil([this] { return !page->isLoading() && find("calendar-entry-edit"); }, 5000));
        attachmentClick(find("calendar-entry-edit"));
        ASSERT_TRUE(test::waitUntil([this] { return find("calendar-entry-add-attachment"); }, 3000));
    }
    QList<DesktopPickedFile> files(int count, qint64 size = 3000)
    {
        QList<DesktopPickedFile> list;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("note-%1.txt").arg(i);
            list.append({writeFile(name, size, char('a' + i)), name});
        }
        return list;
    }
    QWidget *find(const QString &key) const
    {
        for (QWidget *w : window->findChildren<QWidget *>(key))
            if (w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    QWidget *findPrefixed(const QString &prefix) const
    {
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->objectName().startsWith(prefix) && w->isVisibleTo(window.get()))
                return w;
        return nullptr;
    }
    bool toastWith(const QString &text) const
    {
        return test::waitUntil([&] {
            for (VexoToast *toast : window->findChildren<VexoToast *>())
                if (toast->isVisibleTo(window.get()) && toast->messageLabel()->text() == text)
                    return true;
            return false;
        }, 3000);
    }
    bool allUploaded() const
    {
        for (const CalendarEntryAttachmentItem &item : page->form().attachments())
            if (!item.attachment || item.isUploading)
                return false;
        return true;
    }
    int scheduleObjects()
    {
        int count = 0;
        for (auto it = store().objects.begin(); it != store().objects.end(); ++it)
            count += it.key().contains(QStringLiteral("quarnasst/quarn/schedule")) ? 1 : 0;
        return count;
    }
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
    QPointer<CalendarEntryPage> page;
    std::optional<QList<DesktopPickedFile>> picks;
    int dialogs = 0;
    int changed = 0;
    int closed = 0;
};

} // namespace

// Picked files go up one after another into the schedule folder; the save sends each with the
// name, size, type and stored address the upload gave, after those the schedule had.
TEST_F(CalendarEntryAttachmentsTest, PickedFilesUploadInTurnAndTheSaveSendsThem)
{
    openForm(attachmentWire("a", {QJsonObject{{"name", "old.pdf"}, {"size", 10}, {"type", "application/pdf"},
                                              {"url", "https://x/old.pdf"}}}));
    picks = files(2);
    attachmentClick(find("calendar-entry-add-attachment"));
    ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().size() == 3 && allUploaded(); }, 10000));
    EXPECT_EQ(scheduleObjects(), 2);
    attachmentClick(find("calendar-entry-submit"));
    QList<gateway::GatewayRequest> sent;
    ASSERT_TRUE(test::waitUntil([&] { return !(sent = puts("a")).isEmpty(); }, 8000));
    const QJsonArray fileList = sent.first().bodyObject().value("fileList").toArray();
    ASSERT_EQ(fileList.size(), 3);
    EXPECT_EQ(fileList.at(0).toObject().value("name").toString(), "old.pdf");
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
    inject(Fault::Action::status, Kind::put, 1, 500);
    picks = files(1);
    attachmentClick(find("calendar-entry-add-attachment"));
    const S s = S::of(messages);
    EXPECT_TRUE(toastWith(CalendarService::kAttachmentUploadFailed));
    ASSERT_TRUE(test::waitUntil([&] { return findPrefixed("calendar-entry-attachment-retry-"); }, 3000));
    const auto fileTint = [&] {
        auto *icon = qobject_cast<VexoIcon *>(findPrefixed("calendar-entry-attachment-icon-"));
        return icon ? icon->effectiveTint() : std::nullopt;
    };
    EXPECT_EQ(fileTint(), vexo::vexo(find("calendar-entry-submit")).statusDanger) << "a failed row's file icon is red";
    attachmentClick(find("calendar-entry-submit"));
    EXPECT_TRUE(toastWith(s.calendarAttachmentFailedRetry()));
    EXPECT_TRUE(puts("b").isEmpty());
    attachmentClick(findPrefixed("calendar-entry-attachment-retry-"));
    ASSERT_TRUE(test::waitUntil([&] { return allUploaded(); }, 8000));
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
        QTest::qWait(2500);
        EXPECT_EQ(scheduleObjects(), 0);
        EXPECT_FALSE(findPrefixed("calendar-entry-attachment-"));
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            EXPECT_FALSE(toast->isVisibleTo(window.get())) << toast->messageLabel()->text().toStdString();
    }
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
    ASSERT_TRUE(test::waitUntil([&] { return page->form().attachments().size() == 10 && allUploaded(); }, 20000));
    EXPECT_EQ(page->form().attachments().at(9).name, "note-6.txt");
    EXPECT_EQ(scheduleObjects(), 7);
    ASSERT_TRUE(test::waitUntil([&] {
        auto *add = qobject_cast<VexoButton *>(find("calendar-entry-add-attachment"));
        return add && add->isDisabled();
    }, 3000));
    const int before = dialogs;
    page->pickAttachments();
    EXPECT_TRUE(toastWith(S::of(messages).calendarMaxAttachments()));
    EXPECT_EQ(dialogs, before) << "no dialog opens at ten";
}
