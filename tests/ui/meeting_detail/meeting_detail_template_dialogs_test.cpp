// The detail page's template notes over the stand-in gateway: the add button at the limit and the
// delete of a note go through the minutes editor's own limit and delete dialogs.

#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/minutes/meeting_template_dialogs.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vexo;

namespace {

// Seeds one meeting with two finished template notes for the signed-in user, then opens a real
// detail page on it. The page's service talks to the gateway state the fixture holds, so a test
// can check a delete on both sides. Dialogs are looked up as VexoDialogRoute children of the
// window, and the template chooser is replaced by a counter.
class DetailTemplateDialogsTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the service below is built from its http() and
        // sessionUser().
        MeetingServiceFixture::SetUp();
        shared = std::make_shared<MeetingService>(http(), sessionUser(), texts);
        gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 2);
        meeting.detailedSummary = QJsonObject{{"detailedSummary", QJsonObject{{"summaryInfo", QJsonObject{{"content", "Overview"}}}}}};
        // Both tests rest on exactly two notes: the first needs them to reach the limit, the
        // second expects one to be left after deleting note 7.
        meeting.templateNotes.append(QJsonObject{{"noteId", 7}, {"templateId", "t-a"}, {"templateName", "Sales"}, {"status", "SUCCEEDED"}});
        meeting.templateNotes.append(QJsonObject{{"noteId", 8}, {"templateId", "t-b"}, {"templateName", "HR"}, {"status", "SUCCEEDED"}});
    }

    void TearDown() override
    {
        // The page's callbacks capture this fixture, so the window, which owns the page, goes
        // before the base is torn down.
        window.reset();
        MeetingServiceFixture::TearDown();
    }

    MeetingDetailPage *openPage()
    {
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.service = shared;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(cacheDir.path());
        sources.userId = [this] { return userId; };
        sources.isOffline = [] { return false; };
        // The notifier, the page state and the page all get the same service instance.
        MeetingDetailPageState::Sources state{QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)),
                                              shared, &texts, nullptr};
        state.sessionUser = sessionUser();
        MeetingDetailPage::Parts parts;
        parts.state = std::make_unique<MeetingDetailPageState>(std::move(state));
        parts.service = shared;
        MeetingDetailPage::Options options;
        options.openTemplateChooser = [this](QWidget *, MeetingDetailPage::TemplateChooserRequest) { ++choosers; };
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        // A layout built with the window as parent installs itself there, which is why
        // window->layout() works below.
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        auto *page = new MeetingDetailPage(std::move(parts), std::move(options), window.get());
        window->layout()->addWidget(page);
        window->show();
        page->state().start();
        // The detail arrives asynchronously, so the page is handed back once it is loaded. This is
        // EXPECT because ASSERT needs a function returning void; after a timeout the caller still
        // gets a page without detail.
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->state().detail().has_value(); }, 5000));
        return page;
    }

    [[nodiscard]] VexoDialogRoute *openRoute() const
    {
        // A closed route can still be a child of the window, so being found is not enough to count
        // as open.
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>())
            if (!route->isClosed())
                return route;
        return nullptr;
    }

    static void press(QWidget *widget)
    {
        // ASSERT returns from this helper alone; the calling test records the failure and carries
        // on.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    QTemporaryDir cacheDir;
    std::shared_ptr<MeetingService> shared;
    std::unique_ptr<QWidget> window;
    int choosers = 0;
};

} // namespace

TEST_F(DetailTemplateDialogsTest, AtTheLimitTheAddButtonShowsTheLimitNoticeAndNeverTheChooser)
{
    MeetingDetailPage *page = openPage();
    ASSERT_TRUE(page->state().templateNoteLimitReached());
    page->openTemplateChooser();
    ASSERT_TRUE(QTest::qWaitFor([this] { return openRoute() != nullptr; }, 2000));
    VexoDialogRoute *route = openRoute();
    EXPECT_NE(route->findChild<VexoButton *>(QStringLiteral("meeting-template-limit-close")), nullptr);
    press(route->findChild<VexoButton *>(QStringLiteral("meeting-template-limit-done")));
    EXPECT_TRUE(QTest::qWaitFor([this] { return openRoute() == nullptr; }, 2000));
    // Checked after the notice has closed, so a chooser opened by its done button would count too.
    EXPECT_EQ(choosers, 0);
}

TEST_F(DetailTemplateDialogsTest, DeletingTheSelectedNoteRunsInItsDialogAndLeavesTheMinutesSelected)
{
    MeetingDetailPage *page = openPage();
    QTest::qWait(20);
    const QList<MeetingDetailPageTab> tabs = page->state().pageTabs();
    // The tab is found by its key, not by position. If no tab matches, nothing is selected here
    // and the ASSERT below stops the test.
    for (int i = 0; i < tabs.size(); ++i)
        if (tabs.at(i).selectionKey() == QLatin1String("template-7"))
            page->selectTab(i);
    ASSERT_EQ(page->selectedTabKey(), QStringLiteral("template-7"));
    // Taken by value, so the note stays usable while the delete shrinks the detail's list.
    const MeetingTemplateNote note = page->state().detail()->templateNotes.first();
    page->deleteTemplateNote(note);
    ASSERT_TRUE(QTest::qWaitFor([this] { return openRoute() != nullptr; }, 2000));
    MeetingTemplateDeleteDialog *dialog = MeetingTemplateDeleteDialog::of(openRoute());
    ASSERT_NE(dialog, nullptr);
    press(openRoute()->findChild<VexoButton *>(QStringLiteral("meeting-template-delete-confirm")));
    ASSERT_TRUE(QTest::qWaitFor([this] { return openRoute() == nullptr; }, 5000));
    // Read with no further wait: by the time the dialog has closed, the gateway must already have
    // dropped the note.
    EXPECT_EQ(meetings().find(userId, QStringLiteral("m1"))->templateNotes.size(), 1);
    // The page's own copy may catch up later than the gateway, so it is polled, and so is the
    // selection that falls back from the deleted note's tab.
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->state().detail()->templateNotes.size() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([page] { return page->selectedTabKey() == QLatin1String("standard-minutes"); }, 2000));
}
