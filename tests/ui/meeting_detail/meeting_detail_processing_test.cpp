#include "pages/meeting_detail/meeting_detail_page.h"
#include "repository/local_data_cache.h"
#include "services/meeting/meeting_detail_clock.h"
#include "services/meeting/meeting_detail_translation_controller.h"
#include "services/meeting/meeting_detail_notifier.h"
#include "services/meeting/meeting_detail_page_state.h"
#include "services/meeting/meeting_translate_http_service.h"
#include "services/meeting/meeting_translation_labels.h"
#include "tests/net/meeting/meeting_net_support.h"
#include "tests/support/painted_frames.h"
#include "theme/vexo_theme_scope.h"
#include "tools/gateway/meeting_processing_state.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/meeting_detail/meeting_detail_tab_strip.h"
#include "widgets/meeting_detail/meeting_insight_identity_dialog.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "widgets/base/vexo_selection.h"
#include "widgets/base/vexo_selection_area.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "widgets/meeting_detail/meeting_share_button.h"
#include "widgets/meeting_detail/meeting_share_picker.h"
#include "widgets/meeting_detail/meeting_detail_transcript_tab.h"
#include "widgets/meeting_detail/meeting_detail_translation_pick_target_body.h"
#include "widgets/meeting_detail/meeting_translation_tab.h"
#include "widgets/meeting_detail/meeting_detail_translation_bilingual_body.h"
#include "widgets/minutes/meeting_minutes_editor_dialog.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_minutes_task_editor.h"
#include "widgets/minutes/minutes_rich_text_edit.h"
#include "widgets/minutes/meeting_minutes_tab.h"
#include "widgets/minutes/meeting_todo_row.h"
#include "widgets/minutes/meeting_minutes_task_checkbox.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vexo {
namespace {

// Poll waits of a twentieth of a second, so the page follows the stand-in quickly.
class ProcessingUiFastClock final : public MeetingDetailClock
{
public:
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_await QCoro::sleepFor(std::chrono::milliseconds(50)); }
};

// A recorded meeting the stand-in is still processing, shown by the page as a new user sees it.
class MeetingDetailProcessingUiTest : public test::MeetingServiceFixture
{
protected:
    void SetUp() override
    {
        MeetingServiceFixture::SetUp();
        shared = std::make_shared<MeetingService>(http(), sessionUser(), texts);
        useBrightness(VexoBrightness::light);
    }

    void useBrightness(VexoBrightness brightness)
    {
        window = std::make_unique<QWidget>();
        window->resize(960, 720);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(brightness, VexoThemeStyle::classic, nullptr));
        snapshotPrefix = brightness == VexoBrightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_");
    }

    // A fresh light window reading the locale's texts (kept by the caller) in its direction.
    bool inLocale(const char *locale, MessageFacility &localized)
    {
        useBrightness(VexoBrightness::light);
        if (!intl::initializeMessages(localized, QLatin1String(locale)))
            return false;
        localized.setCurrentLocaleName(QLatin1String(locale));
        new WindowTextsScope(window.get(), localized); // owned by the window
        window->setLayoutDirection(QLatin1String(locale) == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
        return true;
    }

    // Saved under VEXO_MEETING_DETAIL_SNAPSHOT when set, to look at by eye.
    void snapshot(const QString &name)
    {
        QTest::qWait(30);
        const QByteArray dir = qgetenv("VEXO_MEETING_DETAIL_SNAPSHOT");
        if (!dir.isEmpty())
            window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + snapshotPrefix + name + QStringLiteral(".png"));
    }

    MeetingDetailPage *openProcessingMeeting()
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 6, 0);
        meeting.title = QStringLiteral("产品周会");
        auto &processing = gateway().areaState<gateway::MeetingProcessingState>();
        processing.start(meeting, QDateTime::currentMSecsSinceEpoch(), 3'600'000);
        meeting.prepareDetail = [&processing](gateway::MeetingState::Meeting &m) {
            processing.advance(m, QDateTime::currentMSecsSinceEpoch());
        };
        return openPage({ .title = meeting.title });
    }

    // A finished meeting with minutes, as the recordings pane opens it.
    gateway::MeetingState::Meeting &finishedMeeting()
    {
        gateway::MeetingState::Meeting &meeting = addMeeting(QStringLiteral("m1"), 4);
        meeting.title = QStringLiteral("产品周会");
        meeting.detailedSummary = QJsonObject { { "detailedSummary",
                                                  QJsonObject { { "summaryInfo", QJsonObject { { "content", "本周完成登录改版。" } } } } } };
        return meeting;
    }

    MeetingDetailPage *openPage(MeetingDetailPage::Options options)
    {
        MeetingDetailNotifier::Sources sources;
        sources.meetingId = QStringLiteral("m1");
        sources.service = shared;
        sources.texts = &texts;
        sources.cache = std::make_unique<LocalDataCache>(dir.path());
        sources.userId = [this] { return userId; };
        sources.isOffline = [] { return false; };
        MeetingDetailPage::Parts parts;
        parts.service = shared;
        MeetingDetailPageState::Sources page { QStringLiteral("m1"), std::make_shared<MeetingDetailNotifier>(std::move(sources)),
                                              shared, &texts, clock };
        page.sessionUser = sessionUser();
        page.translate = std::make_shared<MeetingTranslateHttpService>(http(), sessionUser(), texts);
        parts.state = std::make_unique<MeetingDetailPageState>(std::move(page));
        parts.suppressGlobalOfflineBanner = suppressOffline;
        auto *detailPage = new MeetingDetailPage(std::move(parts), std::move(options), window.get());
        window->layout()->addWidget(detailPage);
        window->show();
        detailPage->state().start();
        if (detailPage->state().loading())
            snapshot(QStringLiteral("loading"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !detailPage->state().loading(); }, 5000));
        QTest::qWait(10);
        return detailPage;
    }

    static int tabIndex(MeetingDetailPage &page, const QString &key)
    {
        const QList<MeetingDetailPageTab> tabs = page.state().pageTabs();
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).selectionKey() == key)
                return i;
        }
        return -1;
    }

    template<class W>
    W *find(const QString &name) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (W *w : window->findChildren<W *>(name)) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    }

    // The translation tab's turns once every translation came; none when they do not come.
    MeetingDetailTranslationBilingualBody *translatedTurns(MeetingDetailPage &page)
    {
        MeetingDetailTranslationController *controller = page.state().translation();
        if (!controller || !QTest::qWaitFor([&] { return controller->isComplete(); }, 5000))
            return nullptr;
        QTest::qWait(20);
        auto *tab = find<MeetingTranslationTab>(QStringLiteral("meeting-detail-translation-tab"));
        return tab ? tab->turnList() : nullptr;
    }

    // The translation tab before a language is picked.
    MeetingDetailTranslationPickTargetBody *openPickBody(MeetingDetailPage &page)
    {
        page.selectTab(tabIndex(page, QStringLiteral("standard-translation")));
        QTest::qWait(20);
        return find<MeetingDetailTranslationPickTargetBody>(QStringLiteral("meeting-detail-translation-pick"));
    }

    static QLabel *textReading(QWidget *in, const QString &text)
    {
        for (QLabel *label : in->findChildren<QLabel *>()) {
            if (label->text() == text)
                return label;
        }
        return nullptr;
    }

    // Gives segment i the speaker names[i] and the minute from i × 61 s to i × 61 s + 60 s.
    static void timeSegmentsByMinute(gateway::MeetingState::Meeting &meeting, const QStringList &names)
    {
        for (int i = 0; i < meeting.segments.size(); ++i) {
            meeting.segments[i]["speakerId"] = QStringLiteral("spk-%1").arg(i);
            meeting.segments[i]["speakerName"] = names.at(i);
            meeting.segments[i]["startTime"] = i * 61'000;
            meeting.segments[i]["endTime"] = i * 61'000 + 60'000;
        }
    }
    // A fresh page of the finished meeting, on its transcript tab.
    MeetingDetailPage *openOnTranscript()
    {
        MeetingDetailPage *page = openPage({});
        page->selectTab(tabIndex(*page, QStringLiteral("standard-transcript")));
        QTest::qWait(10);
        return page;
    }
    // Where a transcript row's text has the offset, in the list's viewport.
    static QPoint transcriptPoint(MeetingDetailTranscriptTab *list, int row, int offset)
    {
        return list->textPoint({ QStringLiteral("m1-s%1").arg(row + 1), 0, offset }).value_or(QPoint());
    }
    // What Ctrl+C in a widget puts on the clipboard ("before" when nothing).
    static QString copiedByKeys(QWidget *target)
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(target, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

    // A mouse drag from a point in target to a global point, in six moves.
    static void dragFrom(QWidget *target, QPoint from, QPoint toGlobal)
    {
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        const QPoint start = target->mapToGlobal(from);
        for (int i = 1; i <= 6; ++i) {
            const QPoint global = start + (toGlobal - start) * i / 6;
            QMouseEvent move(QEvent::MouseMove, target->mapFromGlobal(QPointF(global)), global, Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
        }
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(toGlobal));
    }

    // What the Copy of the context menu over a point copies, picked once the menu shows (whether it
    // runs a loop of its own or not): the clipboard's text, or "no copy entry" when Copy is off.
    QString copiedFromMenuOver(QWidget *target, QPoint at)
    {
        const QString copy = windowTexts(window.get()).msgCopy();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QString outcome = QStringLiteral("no menu");
        QTimer::singleShot(0, window.get(), [&outcome, copy] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            outcome = QStringLiteral("no copy entry");
            for (QAction *action : menu->actions()) {
                if (action->text() == copy && action->isEnabled()) {
                    action->trigger();
                    outcome = QGuiApplication::clipboard()->text();
                }
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        QTest::qWait(10);
        return outcome;
    }

    // The stand-in moves on one stage; the page's poll picks it up.
    void nextStage() { gateway().areaState<gateway::MeetingProcessingState>().run(QStringLiteral("m1"))->jumpedStages += 1; }

    QTemporaryDir dir;
    std::shared_ptr<MeetingService> shared;
    std::shared_ptr<ProcessingUiFastClock> clock = std::make_shared<ProcessingUiFastClock>();
    std::unique_ptr<QWidget> window;
    std::shared_ptr<StateHolder<bool>> suppressOffline = std::make_shared<StateHolder<bool>>(false);
    QString snapshotPrefix;
};

// Walks a meeting from processing to done through every tab, a new template note and offline.
void renderEveryDetailState(MeetingDetailPage *page,
                            const std::function<void(const QString &)> &snapshot, const std::function<void()> &nextStage)
{
    snapshot(QStringLiteral("processing"));
    for (int i = 0; i < 3; ++i)
        nextStage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().polling(); }, 8000));
    const QList<MeetingDetailPageTab> tabs = page->state().pageTabs();
    for (int i = 0; i < tabs.size(); ++i) {
        page->selectTab(i);
        ASSERT_NE(page->tabContent(), nullptr) << tabs.at(i).selectionKey().toStdString();
        EXPECT_FALSE(page->tabContent()->objectName().endsWith(QStringLiteral("-processing")));
        snapshot(QStringLiteral("done_") + tabs.at(i).selectionKey());
    }
    page->openShare();
    snapshot(QStringLiteral("share"));
    page->shareButton()->closePicker();
    const QString failure = QStringLiteral("x");
    ASSERT_FALSE(QCoro::waitFor(page->state().submitTemplateNote(failure, QStringLiteral("t-sales"), QStringLiteral("销售复盘"))).has_value());
    QTest::qWait(20);
    snapshot(QStringLiteral("template_note_generating"));
    page->selectTab(0);
    page->state().setOffline(true);
    snapshot(QStringLiteral("offline"));
    page->state().setOffline(false);
}

TEST_F(MeetingDetailProcessingUiTest, TheTabsFillInAsTheServerFinishesEachStage)
{
    MeetingDetailPage *page = openProcessingMeeting();
    ASSERT_NE(page->tabContent(), nullptr);
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-transcript-processing"));
    EXPECT_TRUE(page->state().polling());

    nextStage(); // transcribing: still nothing to read
    nextStage(); // analysing: the transcript is there, the insight is not
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->transcriptView() != nullptr; }, 5000));
    EXPECT_EQ(page->transcriptView()->segmentCount(), 6);
    page->selectTab(3); // the real-time interpretation tab now stands before the minutes
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-insight-processing"));

    nextStage(); // completed: every tab has its content and the poll ends
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().polling(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(page->selectedTabKey(), QStringLiteral("standard-insight"));
    EXPECT_EQ(page->tabContent()->objectName(), QStringLiteral("meeting-ai-section-list"));
}

// The poll redraws the page every few seconds; the share picker the user opened stays open, the
// same panel with the same ticks, whether the answer changed nothing, the title or the status.
TEST_F(MeetingDetailProcessingUiTest, AnOpenSharePickerOutlivesThePollsRedraws)
{
    MeetingDetailPage *page = openProcessingMeeting();
    ASSERT_TRUE(page->state().polling());
    page->openShare();
    MeetingShareButton *share = page->shareButton();
    ASSERT_NE(share, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return share->picker() != nullptr; }, 2000));
    QPointer<MeetingSharePicker> picker = share->picker();
    VexoCheckbox *recording = picker->checkbox(QStringLiteral("meeting-share-option-recording"));
    ASSERT_NE(recording, nullptr);
    QTest::mouseClick(recording, Qt::LeftButton);
    ASSERT_TRUE(picker->model().isModuleSelected(MeetingShareModule::recording));

    const QString detailPath = QStringLiteral("/quarnasst-meeting/v0/meeting/m1");
    const auto polls = [&] { return gateway().requestsTo(detailPath).size(); };
    int redraws = 0;
    QObject::connect(&page->state(), &MeetingDetailPageState::changed, page, [&] { ++redraws; });
    const auto stillOpen = [&](const char *after) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(page->shareButton(), share) << after;
        EXPECT_TRUE(share->isPickerOpen()) << after;
        EXPECT_FALSE(picker.isNull()) << after;
        EXPECT_EQ(share->picker(), picker.data()) << after;
        if (picker) {
            EXPECT_TRUE(picker->model().isModuleSelected(MeetingShareModule::recording)) << after;
        }
    };

    // A poll whose answer shows nothing new.
    const qsizetype before = polls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return polls() > before && redraws > 0; }, 3000));
    QTest::qWait(20);
    stillOpen("a quiet poll");

    // A new title from the server: the header shows it in place.
    meetings().find(userId, QStringLiteral("m1"))->title = QStringLiteral("产品周会（修订）");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto *title = window->findChild<VexoText *>(QStringLiteral("meeting-detail-title"));
        return title && title->text() == QStringLiteral("产品周会（修订）");
    }, 3000));
    stillOpen("a new title");

    // The meeting moves on a stage: the tabs fill in underneath the open picker.
    nextStage();
    nextStage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->transcriptView() != nullptr; }, 5000));
    stillOpen("a new status");

    // Confirming still reaches the page: the picker's ticks are what is sent.
    auto *confirm = picker->findChild<VexoButton *>(QStringLiteral("meeting-share-confirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway().requestsTo(QStringLiteral("/quarnasst-meeting/v2/meeting/share")).isEmpty(); }, 3000));
    EXPECT_TRUE(sentBody(QStringLiteral("/quarnasst-meeting/v2/meeting/share")).contains("RECORDING"));
    EXPECT_FALSE(share->isPickerOpen());
}

TEST_F(MeetingDetailProcessingUiTest, EveryStateRendersInTheLightStyle)
{
    renderEveryDetailState(openProcessingMeeting(), [this](const QString &n) { snapshot(n); }, [this] { nextStage(); });
}

TEST_F(MeetingDetailProcessingUiTest, EveryStateRendersInTheDarkStyle)
{
    useBrightness(VexoBrightness::dark);
    renderEveryDetailState(openProcessingMeeting(), [this](const QString &n) { snapshot(n); }, [this] { nextStage(); });
}

TEST_F(MeetingDetailProcessingUiTest, TheMinutesTabIsTheEditableMinutesAndItsEditEntryOpensTheEditor)
{
    finishedMeeting();
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-minutes")));
    ASSERT_NE(page->tabContent(), nullptr);
    EXPECT_NE(qobject_cast<MeetingMinutesTab *>(page->tabContent()), nullptr);
    auto *edit = find<VexoButton>(QStringLiteral("meeting-minutes-edit-overview"));
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<MeetingMinutesEditorDialog *>() != nullptr; }, 2000));
}

// Minutes as a server or a model writes them ("*" bullets, a blank line under a heading, an
// aligned table separator: nothing in the editor's own form), edited in one place through the
// page's editor and saved; what the save sent.
class MinutesSaveUiTest : public MeetingDetailProcessingUiTest
{
protected:
    QJsonObject saveAfterOneEdit(bool editTask)
    {
        gateway::MeetingState::Meeting &meeting = finishedMeeting();
        meeting.detailedSummary = QJsonObject { { "detailedSummary",
            QJsonObject { { "summaryInfo", QJsonObject { { "content", QStringLiteral("**结论：**按期上线\n\n会议要点：\n* 登录改版上线\n* 支付排期\n\n```bash\nmake release\n```\n") } } },
                { "detailInfo",
                    QJsonObject { { "type", "markdown" },
                        { "content", QStringLiteral("## 议题一\n\n| 事项 | 负责人 |\n|:--|:--|\n| 登录 | 王伟 |\n") } } } } } };
        meeting.todos = { QJsonObject { { "id", "t1" }, { "event", QStringLiteral("发纪要") }, { "completed", false } } };
        MeetingMinutesEditorDialog *dialog = openEditor();
        if (!dialog)
            return {};
        snapshot(QStringLiteral("server_minutes_editor"));
        if (editTask) {
            auto *event = dialog->taskEditor()->findChild<QLineEdit *>(QStringLiteral("minutes-task-event"));
            EXPECT_NE(event, nullptr);
            if (!event)
                return {};
            event->setFocus();
            event->end(false);
            QTest::keyClicks(event, QStringLiteral(" all"));
        } else {
            QWidget *edit = dialog->overviewSection()->edit();
            edit->setFocus();
            QTest::keyClicks(edit, QStringLiteral("More"));
        }
        auto *save = dialog->findChild<QWidget *>(QStringLiteral("minutes-editor-save"));
        EXPECT_NE(save, nullptr);
        if (!save)
            return {};
        QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
        const QString path = QStringLiteral("/quarnasst-meeting/v2/meeting/summary/edit");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gateway().requestsTo(path).isEmpty(); }, 3000));
        const QList<gateway::GatewayRequest> sent = gateway().requestsTo(path);
        return sent.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(sent.constLast().body()).object();
    }

    // The page on its minutes tab, with the editor opened from the overview's edit entry.
    MeetingMinutesEditorDialog *openEditor()
    {
        MeetingDetailPage *page = openPage({});
        page->selectTab(tabIndex(*page, QStringLiteral("standard-minutes")));
        snapshot(QStringLiteral("server_minutes"));
        auto *entry = find<VexoButton>(QStringLiteral("meeting-minutes-edit-overview"));
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        QTest::mouseClick(entry, Qt::LeftButton);
        MeetingMinutesEditorDialog *dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = window->findChild<MeetingMinutesEditorDialog *>()) != nullptr; }, 2000));
        return dialog;
    }
};

// A task written in the editor and saved is listed again from the server, with the server's id,
// and its mark ticks it off there like any other task.
TEST_F(MinutesSaveUiTest, ATaskAddedInTheEditorCanBeTickedOnceSaved)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.todos = { QJsonObject { { "id", "t1" }, { "event", QStringLiteral("发纪要") }, { "completed", true } } };
    QPointer<MeetingMinutesEditorDialog> dialog = openEditor();
    ASSERT_NE(dialog, nullptr);
    auto *add = dialog->taskEditor()->findChild<VexoButton *>(QStringLiteral("minutes-add-task"));
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    const QList<QLineEdit *> events = dialog->taskEditor()->findChildren<QLineEdit *>(QStringLiteral("minutes-task-event"));
    ASSERT_EQ(events.size(), 2);
    QLineEdit *added = events.constFirst()->text().isEmpty() ? events.constFirst() : events.constLast();
    added->setFocus();
    QTest::keyClicks(added, QStringLiteral("Book the room"));
    auto *save = dialog->findChild<QWidget *>(QStringLiteral("minutes-editor-save"));
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 5000)) << "the save closes the editor";

    // The minutes tab, reloaded, lists the new task under an id of the server's.
    MeetingTodoRow *row = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (MeetingTodoRow *candidate : window->findChildren<MeetingTodoRow *>()) {
            if (candidate->isVisible() && candidate->objectName() != QStringLiteral("meeting-todo-t1"))
                row = candidate;
        }
        return row != nullptr;
    }, 5000));
    const QString id = row->objectName().mid(QStringLiteral("meeting-todo-").size());
    ASSERT_FALSE(id.trimmed().isEmpty()) << "the new task came back without an id";
    EXPECT_FALSE(row->checkbox()->done());
    EXPECT_TRUE(find<MeetingTodoRow>(QStringLiteral("meeting-todo-t1"))->checkbox()->done()) << "the save kept the first task done";

    QTest::mouseClick(row->checkbox(), Qt::LeftButton, {}, row->checkbox()->rect().center());
    const QString path = QStringLiteral("/quarnasst-meeting/v0/meeting/todo/complete");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway().requestsTo(path).isEmpty(); }, 3000)) << "ticking the new task sent nothing";
    const QJsonObject sent = QJsonDocument::fromJson(gateway().requestsTo(path).constLast().body()).object();
    EXPECT_EQ(sent.value(QStringLiteral("todoId")).toString(), id);
    EXPECT_EQ(sent.value(QStringLiteral("completed")).toInt(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        auto *ticked = find<MeetingTodoRow>(QStringLiteral("meeting-todo-") + id);
        return ticked && ticked->checkbox()->done();
    }, 3000));
}

TEST_F(MinutesSaveUiTest, ATaskOnlyEditSendsTheTasksAlone)
{
    const QJsonObject body = saveAfterOneEdit(true);
    ASSERT_TRUE(body.contains(QStringLiteral("todo")));
    EXPECT_EQ(body.value(QStringLiteral("todo")).toArray().at(0).toObject().value(QStringLiteral("event")).toString(),
        QStringLiteral("发纪要 all"));
    EXPECT_FALSE(body.contains(QStringLiteral("detailedSummary"))) << "neither the overview nor the topics were edited";
}

TEST_F(MinutesSaveUiTest, AnOverviewEditLeavesTheTopicsAndTasksOut)
{
    const QJsonObject body = saveAfterOneEdit(false);
    const QJsonObject summary = body.value(QStringLiteral("detailedSummary")).toObject();
    ASSERT_TRUE(summary.contains(QStringLiteral("summaryInfo")));
    EXPECT_TRUE(summary.value(QStringLiteral("summaryInfo")).toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("More")));
    EXPECT_FALSE(summary.contains(QStringLiteral("detailInfo")));
    EXPECT_FALSE(body.contains(QStringLiteral("todo")));
}

TEST_F(MeetingDetailProcessingUiTest, MinutesStillBeingWrittenOfferNoEditEntry)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.summaryStatus = 0; // read-only until the server has finished them
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-minutes")));
    ASSERT_FALSE(page->state().canEditMinutes());
    EXPECT_EQ(find<VexoButton>(QStringLiteral("meeting-minutes-edit-overview")), nullptr);
}

TEST_F(MeetingDetailProcessingUiTest, TheOfflineBannerStandsInForTheWindowsOwnAndGoesWhenOnline)
{
    finishedMeeting();
    MeetingDetailPage *page = openPage({});
    EXPECT_EQ(page->offlineBanner(), nullptr);
    page->state().setOffline(true);
    QTest::qWait(10);
    ASSERT_NE(page->offlineBanner(), nullptr);
    EXPECT_TRUE(suppressOffline->state());
    // The cached meeting stays readable underneath.
    EXPECT_NE(page->transcriptView(), nullptr);
    page->state().setOffline(false);
    QTest::qWait(10);
    EXPECT_EQ(page->offlineBanner(), nullptr);
    EXPECT_FALSE(suppressOffline->state());
}

TEST_F(MeetingDetailProcessingUiTest, AnAddedTemplateNoteIsSelectedAndDeletingItSelectsTheMinutes)
{
    finishedMeeting();
    std::optional<MeetingDetailPage::TemplateChooserRequest> asked;
    MeetingDetailPage *page = openPage({ .openTemplateChooser = [&](QWidget *, MeetingDetailPage::TemplateChooserRequest r) {
        asked = std::move(r);
    } });
    ASSERT_NE(page->tabStrip()->addButton(), nullptr);
    page->openTemplateChooser();
    ASSERT_TRUE(asked.has_value());
    page->openTemplateChooser(); // one chooser at a time
    MeetingTemplateDefinition sales;
    sales.id = QStringLiteral("t-sales");
    sales.name = QStringLiteral("销售复盘");
    EXPECT_FALSE(QCoro::waitFor(asked->select(sales)).has_value());
    asked->closed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedTabKey().startsWith(QStringLiteral("template-")); }, 2000));
    const QString noteKey = page->selectedTabKey();
    EXPECT_TRUE(page->tabContent()->objectName().endsWith(QStringLiteral("-processing")));

    const MeetingTemplateNote note = page->state().detail()->templateNotes.first();
    page->deleteTemplateNote(note);
    const QList<VexoDesktopDialogPanel *> panels = window->findChildren<VexoDesktopDialogPanel *>();
    ASSERT_FALSE(panels.isEmpty());
    VexoButton *confirm = panels.constLast()->primaryButton();
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedTabKey() == QStringLiteral("standard-minutes"); }, 5000));
    // A poll's fetch begun before the delete may still list the note once; the next one does not.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tabIndex(*page, noteKey) == -1; }, 5000));
}

TEST_F(MeetingDetailProcessingUiTest, TheInsightsModifyButtonOpensTheIdentityDialog)
{
    finishedMeeting();
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-insight")));
    auto *modify = find<VexoButton>(QStringLiteral("meeting-insight-edit-identity"));
    ASSERT_NE(modify, nullptr);
    QTest::mouseClick(modify, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<MeetingInsightIdentityDialog *>() != nullptr; }, 2000));
}

// The translation tab is built anew only when its parts change: a status check that changes nothing
// and rows streamed into the open tab update the turns already on screen. Built for every notice,
// a 300-sentence tab froze the window for seconds at a time.
TEST_F(MeetingDetailProcessingUiTest, TheTranslationTabTakesStatusChecksAndStreamedRowsInPlace)
{
    finishedMeeting().translateLanguage = QStringLiteral("ja-JP");
    gateway::MeetingState::StreamFault cut; // the first stream breaks off after two rows
    cut.endAfterFrames = 2;
    meetings().translateFault = cut;
    MeetingDetailPage *page = openPage({});
    MeetingDetailTranslationController *controller = page->state().translation();
    ASSERT_NE(controller, nullptr);
    const int translation = tabIndex(*page, QStringLiteral("standard-translation"));
    page->selectTab(translation);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isUnfinished(); }, 5000));
    QTest::qWait(20);
    QPointer<MeetingTranslationTab> tab = find<MeetingTranslationTab>(QStringLiteral("meeting-detail-translation-tab"));
    ASSERT_FALSE(tab.isNull());
    const auto turnOf = [](const MeetingTranslationTab *shown, const QString &segmentId) -> std::optional<MeetingTranslationTurnRow> {
        if (!shown || !shown->turnList())
            return std::nullopt;
        for (const MeetingTranslationTurnRow &row : shown->turnList()->rows()) {
            if (row.segmentId == segmentId)
                return row;
        }
        return std::nullopt;
    };
    QPointer<MeetingDetailTranslationBilingualBody> list = tab->turnList();
    ASSERT_FALSE(list.isNull());
    ASSERT_TRUE(turnOf(tab, QStringLiteral("m1-s4")).has_value());
    EXPECT_EQ(turnOf(tab, QStringLiteral("m1-s4"))->translation, QStringLiteral("\u2014"));

    QCoro::waitFor(controller->probeCompletionStatus()); // still unfinished: nothing to show anew
    QTest::qWait(20);
    EXPECT_FALSE(tab.isNull()) << "a status check that changed nothing rebuilt the tab";

    // Back on the tab the rest streams in, row by row, into the turns on screen.
    page->selectTab(0);
    page->selectTab(translation);
    tab = find<MeetingTranslationTab>(QStringLiteral("meeting-detail-translation-tab"));
    ASSERT_FALSE(tab.isNull());
    list = tab->turnList();
    ASSERT_FALSE(list.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isComplete(); }, 5000));
    QTest::qWait(20);
    ASSERT_FALSE(list.isNull()) << "a streamed row rebuilt the tab";
    ASSERT_EQ(tab->turnList(), list.data());
    const std::optional<MeetingTranslationTurnRow> last = turnOf(tab, QStringLiteral("m1-s4"));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->translation, QStringLiteral("[ja-JP] Sentence 4"));
    EXPECT_TRUE(last->translated);
    EXPECT_EQ(find<MeetingTranslationTab>(QStringLiteral("meeting-detail-translation-tab")), tab.data());
}

// The translation tab's turns lie on the window's canvas and paint it themselves, as the other
// tabs' lists do: in either style the window looks exactly as it does with the canvas showing
// through, and a turn whose translation changes repaints that turn alone.
TEST_F(MeetingDetailProcessingUiTest, TheTranslationTurnsPaintTheWindowsCanvasThemselves)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.translateLanguage = QStringLiteral("ja-JP");
    for (int i = 0; i < 40; ++i) {
        meeting.segments.append(QJsonObject { { "segmentId", QStringLiteral("m1-x%1").arg(i) },
                                              { "text", QStringLiteral("Sentence %1 of the review").arg(i) },
                                              { "speakerId", "spk-1" },
                                              { "speakerName", "Ann" },
                                              { "startTime", 10'000 + i * 1000 },
                                              { "endTime", 10'900 + i * 1000 } });
    }
    for (const VexoBrightness style : {VexoBrightness::light, VexoBrightness::dark}) {
        SCOPED_TRACE(int(style));
        useBrightness(style);
        window->setAutoFillBackground(true); // as the app's window roots paint their canvas
        MeetingDetailPage *page = openPage({});
        page->selectTab(tabIndex(*page, QStringLiteral("standard-translation")));
        MeetingDetailTranslationBilingualBody *list = translatedTurns(*page);
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->rows().size(), 40);
        test::nextDetailFrame();
        EXPECT_TRUE(list->paintsOwnCanvas());
        const QImage own = test::detailDrawnAfresh(window.get());
        EXPECT_EQ(test::detailOnScreen(window.get()), own);
        list->setPaintsCanvas(false);
        test::nextDetailFrame();
        EXPECT_EQ(test::detailDrawnAfresh(window.get()), own) << "the canvas differs from the window's";
        list->setPaintsCanvas(true);
        test::nextDetailFrame();

        test::PaintedRegions underneath(window.get());
        test::PaintedRegions rows(list->viewport());
        list->setTranslation(1, QStringLiteral("A translation written anew"), true);
        test::nextDetailFrame();
        EXPECT_TRUE(underneath.painted.isEmpty()) << underneath.painted.boundingRect().height();
        EXPECT_FALSE(rows.painted.isEmpty());
        EXPECT_LE(rows.painted.boundingRect().height(), list->rowRect(1).height() + 16);
        EXPECT_EQ(test::detailOnScreen(window.get()), test::detailDrawnAfresh(window.get()));
        window.reset();
    }
}

// The translation tab before a language is picked holds texts (its headings) and the painted rows
// of the transcript in one selection: a drag from a heading on into the rows selects the rest of
// the heading and the rows down to the pointer, each row's speaker above its sentence included; a
// drag from a row back up into the heading selects from there to the row; Ctrl+A then Ctrl+C
// copies the tab's texts in reading order, rows scrolled out of view included. Left to right and
// right to left.
TEST_F(MeetingDetailProcessingUiTest, ASelectionRunsFromTheTabsTextsIntoItsPaintedRowsAndBack)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    const QStringList names = { QStringLiteral("Ann"), QStringLiteral("Bo Li"), QStringLiteral("陈静") };
    QStringList turns; // each turn as it reads: its speaker, then its sentence
    for (int i = 0; i < 80; ++i) {
        const QString sentence = QStringLiteral("Sentence %1").arg(i + 1);
        const QString &name = names.at(i % names.size());
        turns.append(name + QLatin1Char('\n') + sentence);
        if (i >= meeting.segments.size()) {
            meeting.segments.append(QJsonObject { { "segmentId", QStringLiteral("m1-s%1").arg(i + 1) },
                                                  { "text", sentence }, { "speakerId", "spk-1" },
                                                  { "startTime", i * 1000 }, { "endTime", i * 1000 + 900 } });
        }
        meeting.segments[i]["speakerId"] = QStringLiteral("spk-%1").arg(i % names.size());
        meeting.segments[i]["speakerName"] = name;
    }
    for (const char *locale : { "en_US", "ar_AE" }) {
        SCOPED_TRACE(locale);
        MessageFacility localized;
        ASSERT_TRUE(inLocale(locale, localized));
        const S s = windowTexts(window.get());
        MeetingDetailPage *page = openPage({});
        MeetingDetailTranslationPickTargetBody *pick = openPickBody(*page);
        ASSERT_NE(pick, nullptr);
        auto *source = pick->findChild<MeetingTranslationSourceList *>(QStringLiteral("meeting-detail-translation-source"));
        ASSERT_NE(source, nullptr);
        QLabel *heading = textReading(pick, s.meetingTranslationAsrSourceTitle());
        QLabel *chooseHeading = textReading(pick, s.meetingTranslationChooseTarget());
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(chooseHeading, nullptr);
        auto *detected = pick->findChild<QLabel *>(QStringLiteral("meeting-detail-translation-detected"));
        const QString between = detected ? detected->text() + QLatin1Char('\n') : QString();
        VexoSelectionArea *area = page->selectionArea();
        ASSERT_NE(area, nullptr);
        ASSERT_GT(source->rowRect(79).top(), source->viewport()->height()) << "the last rows lie out of view";

        // Halfway into the heading's text, from the edge it starts at.
        const QFontMetrics metrics(heading->font());
        const QRect box = heading->contentsRect();
        const int half = metrics.horizontalAdvance(heading->text()) / 2;
        const QPoint inHeading(heading->isRightToLeft() ? box.right() - half : box.left() + half, box.top() + metrics.height() / 2);
        const auto key = [&](int row) { return source->items().at(row).segmentId; };
        const auto inRow = [&](int row, int offset) {
            const std::optional<QPoint> at = source->textPoint({ key(row), 0, offset });
            return at ? source->viewport()->mapToGlobal(*at) : QPoint();
        };

        // From the heading down into the third row.
        const QPoint third = inRow(2, 4);
        ASSERT_FALSE(third.isNull());
        dragFrom(heading, inHeading, third);
        ASSERT_TRUE(heading->hasSelectedText());
        EXPECT_TRUE(heading->text().endsWith(heading->selectedText()));
        EXPECT_NE(heading->selectedText(), heading->text()) << "the heading is selected from where the drag began";
        ASSERT_TRUE(source->hasTextSelection()) << "the drag runs on into the rows";
        EXPECT_EQ(source->textSelection()->anchor, (VexoListTextPoint { key(0), 0, -1 })) << "before the first speaker";
        EXPECT_EQ(source->textSelection()->cursor, (VexoListTextPoint { key(2), 0, 4 }));
        const QString forward = heading->selectedText() + QLatin1Char('\n') + between
            + QStringLiteral("Ann\nSentence 1\nBo Li\nSentence 2\n陈静\nSent");
        EXPECT_EQ(area->selectedText(), forward);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(heading, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), forward);

        // From the fourth row back up into the heading.
        const QPoint fourth = inRow(3, 5);
        ASSERT_FALSE(fourth.isNull());
        dragFrom(source->viewport(), source->viewport()->mapFromGlobal(fourth), heading->mapToGlobal(inHeading));
        ASSERT_TRUE(heading->hasSelectedText()) << "the drag runs on out of the rows";
        EXPECT_TRUE(heading->text().endsWith(heading->selectedText()));
        ASSERT_TRUE(source->hasTextSelection());
        EXPECT_EQ(source->textSelection()->anchor, (VexoListTextPoint { key(3), 0, 5 }));
        EXPECT_EQ(source->textSelection()->cursor, (VexoListTextPoint { key(0), 0, -1 }));
        const QString backward = heading->selectedText() + QLatin1Char('\n') + between
            + QStringLiteral("Ann\nSentence 1\nBo Li\nSentence 2\n陈静\nSentence 3\nAnn\nSente");
        EXPECT_EQ(area->selectedText(), backward);
        QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), backward);

        // Everything, in reading order: the source column (the rows scrolled away too), then the
        // languages' heading.
        QTest::keyClick(source, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(source, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), heading->text() + QLatin1Char('\n') + between
                                                             + turns.join(QLatin1Char('\n')) + QLatin1Char('\n')
                                                             + chooseHeading->text());
    }
}

// A right press keeps what a drag selected across the translation tab's heading and rows (the
// press moves the focus from the heading into the rows), and the context menu of either copies
// all of it: the heading's part, then each row's speaker and sentence.
TEST_F(MeetingDetailProcessingUiTest, ARightPressAndItsMenuKeepTheTabsSelectionAndCopyAllOfIt)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.segments[1]["speakerName"] = QStringLiteral("Bo Li");
    const S s = windowTexts(window.get());
    MeetingDetailPage *page = openPage({});
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    MeetingDetailTranslationPickTargetBody *pick = openPickBody(*page);
    ASSERT_NE(pick, nullptr);
    auto *source = pick->findChild<MeetingTranslationSourceList *>(QStringLiteral("meeting-detail-translation-source"));
    ASSERT_NE(source, nullptr);
    QLabel *heading = textReading(pick, s.meetingTranslationAsrSourceTitle());
    ASSERT_NE(heading, nullptr);
    VexoSelectionArea *area = page->selectionArea();
    ASSERT_NE(area, nullptr);

    const QRect box = heading->contentsRect();
    const QPoint inHeading(box.left() + QFontMetrics(heading->font()).horizontalAdvance(heading->text()) / 2, box.center().y());
    const std::optional<QPoint> second = source->textPoint({ source->items().at(1).segmentId, 0, 5 });
    ASSERT_TRUE(second);
    dragFrom(heading, inHeading, source->viewport()->mapToGlobal(*second));
    ASSERT_TRUE(heading->hasSelectedText());
    auto *detected = pick->findChild<QLabel *>(QStringLiteral("meeting-detail-translation-detected"));
    const QString between = detected ? detected->text() + QLatin1Char('\n') : QString();
    const QString selected = heading->selectedText() + QLatin1Char('\n') + between + QStringLiteral("Ann\nSentence 1\nBo Li\nSente");
    ASSERT_EQ(area->selectedText(), selected);
    EXPECT_EQ(QApplication::focusWidget(), heading) << "the press on the heading took the focus";

    const auto rightPress = [](QWidget *target, QPoint at) {
        QTest::mousePress(target, Qt::RightButton, {}, at);
        QTest::mouseRelease(target, Qt::RightButton, {}, at);
    };
    // In the rows, past the selected ones.
    const QPoint below = source->rowRect(3).center();
    rightPress(source->viewport(), below);
    EXPECT_EQ(QApplication::focusWidget(), source) << "the right press moved the focus into the rows";
    EXPECT_TRUE(heading->hasSelectedText()) << "the heading kept its part";
    EXPECT_EQ(area->selectedText(), selected);
    EXPECT_EQ(copiedFromMenuOver(source->viewport(), below), selected);
    EXPECT_EQ(area->selectedText(), selected);
    // Over the heading.
    rightPress(heading, inHeading);
    EXPECT_EQ(area->selectedText(), selected);
    EXPECT_EQ(copiedFromMenuOver(heading, inHeading), selected);
    EXPECT_EQ(area->selectedText(), selected);

    // A left press in the rows still starts afresh.
    QTest::mouseClick(source->viewport(), Qt::LeftButton, {}, below);
    EXPECT_FALSE(heading->hasSelectedText());
    EXPECT_EQ(area->selectedText(), QString());
}

// In the turns of a translated meeting a drag through the rows of one column copies what it
// runs over as it reads: the speaker above each source sentence, the language above each
// translation; a double click on a speaker takes the name alone.
TEST_F(MeetingDetailProcessingUiTest, ADragThroughTheTranslatedTurnsCopiesTheSpeakersAndLanguagesItRunsOver)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    meeting.segments[1]["speakerName"] = QStringLiteral("Bo Li");
    meeting.segments[2]["speakerName"] = QStringLiteral("陈静");
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-translation")));
    QTest::qWait(20);
    QCoro::waitFor(page->state().confirmTranslationTarget(MeetingTranslationTarget::enUS));
    MeetingDetailTranslationBilingualBody *list = translatedTurns(*page);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 4);
    const auto key = [&](int row) { return list->rows().at(row).segmentId; };
    const auto at = [&](int row, int lane, int offset) {
        const std::optional<QPoint> point = list->textPoint({ key(row), lane, offset });
        return point.value_or(QPoint());
    };
    const auto copied = [&] {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    };
    const int source = MeetingDetailTranslationBilingualBody::kSourceLane;
    const int translation = MeetingDetailTranslationBilingualBody::kTranslationLane;

    dragFrom(list->viewport(), at(0, source, 3), list->viewport()->mapToGlobal(at(2, source, 4)));
    EXPECT_EQ(copied(), QStringLiteral("tence 1\nBo Li\nSentence 2\n陈静\nSent"));

    // A row's speaker and language stand above its texts, halfway between the row's top and them.
    const auto above = [&](int row, int lane) {
        return QPoint(at(row, lane, 2).x(), (list->rowRect(row).top() + at(row, lane, 0).y()) / 2 - 4);
    };
    const QString label = list->rows().at(1).label;
    ASSERT_FALSE(label.isEmpty());
    // Back up from a translation onto the language above the one before it.
    dragFrom(list->viewport(), at(2, translation, 2), list->viewport()->mapToGlobal(above(1, translation)));
    EXPECT_EQ(copied(), label + QLatin1Char('\n') + list->rows().at(1).translation + QLatin1Char('\n') + label
                            + QLatin1Char('\n') + list->rows().at(2).translation.left(2));
    // Ending at a translation's first letter stops short of its language.
    dragFrom(list->viewport(), at(2, translation, 2), list->viewport()->mapToGlobal(at(1, translation, 0)));
    EXPECT_EQ(copied(), list->rows().at(1).translation + QLatin1Char('\n') + label + QLatin1Char('\n')
                            + list->rows().at(2).translation.left(2));

    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, above(1, source));
    EXPECT_EQ(copied(), QStringLiteral("Bo Li"));
}

// A drag through the transcript tab's rows takes the line above each text it runs over, its start
// time and its speaker, highlighted and copied before the text; a drag that ends at a text's first
// letter stops short of that text's line; Ctrl+A takes every row so. Left to right and right to left.
TEST_F(MeetingDetailProcessingUiTest, ADragThroughTheTranscriptTakesTheTimeAndSpeakerOfEachRowItRunsOver)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    timeSegmentsByMinute(meeting, { QStringLiteral("Ann"), QStringLiteral("Bo Li"), QStringLiteral("陈静"), QStringLiteral("Ann") });
    for (const char *locale : { "en_US", "ar_AE" }) {
        SCOPED_TRACE(locale);
        MessageFacility localized;
        ASSERT_TRUE(inLocale(locale, localized));
        MeetingDetailPage *page = openOnTranscript();
        MeetingDetailTranscriptTab *list = page->transcriptView();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->segmentCount(), 4);
        VexoSelectionArea *area = page->selectionArea();
        ASSERT_NE(area, nullptr);
        const auto at = [&](int row, int offset) { return transcriptPoint(list, row, offset); };
        const auto global = [&](QPoint point) { return list->viewport()->mapToGlobal(point); };
        const auto copied = [&] { return copiedByKeys(list); };
        // Between a row's time and its speaker: the page where nothing is drawn unless selected.
        const auto betweenTimeAndName = [&](const QImage &shot, int row) {
            const QRect time = list->timeRect(row);
            const QRect name = list->speakerRect(row);
            const int x = time.right() < name.left() ? (time.right() + name.left()) / 2 : (name.right() + time.left()) / 2;
            return shot.pixelColor(x, time.center().y());
        };

        // From inside the first text down into the third.
        dragFrom(list->viewport(), at(0, 3), global(at(2, 4)));
        const QString down = QStringLiteral("tence 1\n01:01 Bo Li\nSentence 2\n02:02 陈静\nSent");
        EXPECT_EQ(area->selectedText(), down);
        EXPECT_EQ(copied(), down);
        const QImage shot = list->viewport()->grab().toImage();
        EXPECT_EQ(betweenTimeAndName(shot, 0), betweenTimeAndName(shot, 3)) << "the first row's line is not selected";
        EXPECT_NE(betweenTimeAndName(shot, 1), betweenTimeAndName(shot, 0)) << "the second row's line is drawn selected";
        EXPECT_NE(betweenTimeAndName(shot, 2), betweenTimeAndName(shot, 0)) << "the third row's line is drawn selected";

        // Back up from the third text onto the line above the second.
        dragFrom(list->viewport(), at(2, 2), global(list->speakerRect(1).center()));
        EXPECT_EQ(copied(), QStringLiteral("01:01 Bo Li\nSentence 2\n02:02 陈静\nSe"));
        // Ending at the second text's first letter stops short of its line.
        dragFrom(list->viewport(), at(2, 2), global(at(1, 0)));
        EXPECT_EQ(copied(), QStringLiteral("Sentence 2\n02:02 陈静\nSe"));

        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(copied().startsWith(QStringLiteral("00:00 Ann\nSentence 1\n01:01 Bo Li\nSentence 2\n02:02 陈静\nSentence 3\n"
                                                       "03:03 Ann\nSentence 4")));
        window.reset();
    }
}

// A marked row's badge closes the line above its text: a drag over the line highlights the
// badge's text with the time and the speaker and copies it after them; a drag that stays below the
// line leaves the badge as it was drawn. Left to right and right to left.
TEST_F(MeetingDetailProcessingUiTest, ADragOverAMarkedRowsLineTakesItsBadgeAfterTheSpeaker)
{
    gateway::MeetingState::Meeting &meeting = finishedMeeting();
    timeSegmentsByMinute(meeting, QStringList(int(meeting.segments.size()), QStringLiteral("Ann")));
    meeting.segments[1]["marked"] = true;
    for (const char *locale : { "en_US", "ar_AE" }) {
        SCOPED_TRACE(locale);
        MessageFacility localized;
        ASSERT_TRUE(inLocale(locale, localized));
        MeetingDetailTranscriptTab *list = openOnTranscript()->transcriptView();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->segmentCount(), 4);
        const QString badge = windowTexts(list).meetingMarkedLabel();
        const QRect marked = list->markedRect(1);
        ASSERT_FALSE(marked.isEmpty()) << "the second row carries its badge";
        const auto at = [&](int row, int offset) { return transcriptPoint(list, row, offset); };
        const auto copied = [&] { return copiedByKeys(list); };
        const QImage unselected = list->viewport()->grab(marked).toImage();

        // Inside the second text only: the badge stays as drawn.
        dragFrom(list->viewport(), at(1, 2), list->viewport()->mapToGlobal(at(1, 8)));
        EXPECT_EQ(copied(), QStringLiteral("ntence"));
        EXPECT_EQ(list->viewport()->grab(marked).toImage(), unselected) << "the badge is drawn selected";

        // From the first text over the second row's line.
        dragFrom(list->viewport(), at(0, 3), list->viewport()->mapToGlobal(at(1, 4)));
        EXPECT_EQ(copied(), QStringLiteral("tence 1\n01:01 Ann ") + badge + QStringLiteral("\nSent"));
        EXPECT_NE(list->viewport()->grab(marked).toImage(), unselected) << "the badge is not drawn selected";
        // Backing up from the third text onto the badge itself takes the whole line.
        dragFrom(list->viewport(), at(2, 3), list->viewport()->mapToGlobal(marked.center()));
        EXPECT_EQ(copied(), QStringLiteral("01:01 Ann ") + badge + QStringLiteral("\nSentence 2\n02:02 Ann\nSen"));
        window.reset();
    }
}

// A press in the transcript that does not move selects nothing: the tab says it holds no
// selection, the context menu's Copy is off, and Ctrl+C leaves the clipboard as it was.
TEST_F(MeetingDetailProcessingUiTest, APressWithoutADragInTheTranscriptLeavesNothingToCopy)
{
    finishedMeeting();
    MeetingDetailPage *page = openPage({});
    MeetingDetailTranscriptTab *list = page->transcriptView();
    ASSERT_NE(list, nullptr);
    VexoSelectionArea *area = page->selectionArea();
    ASSERT_NE(area, nullptr);
    const std::optional<QPoint> first = list->textPoint({ QStringLiteral("m1-s1"), 0, 3 });
    const std::optional<QPoint> second = list->textPoint({ QStringLiteral("m1-s2"), 0, 4 });
    ASSERT_TRUE(first && second);
    dragFrom(list->viewport(), *first, list->viewport()->mapToGlobal(*second));
    ASSERT_TRUE(area->hasSelection()) << "a drag selects";

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *second);
    EXPECT_FALSE(area->hasSelection());
    EXPECT_EQ(area->selectedText(), QString());
    EXPECT_EQ(copiedFromMenuOver(list->viewport(), *second), QStringLiteral("no copy entry"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

// A picked language redraws the translation tab, not the whole page: rebuilt once the stream
// had filled the tab, the page built all its turns a second time.
TEST_F(MeetingDetailProcessingUiTest, PickingATranslationLanguageRedrawsOnlyTheTranslationTab)
{
    finishedMeeting();
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-translation")));
    QTest::qWait(20);
    ASSERT_NE(find<QWidget>(QStringLiteral("meeting-detail-translation-pick")), nullptr);
    const int builds = page->bodyBuildCount();

    QCoro::waitFor(page->state().confirmTranslationTarget(MeetingTranslationTarget::enUS));
    QTest::qWait(20);
    EXPECT_EQ(page->bodyBuildCount(), builds);
    auto *tab = find<MeetingTranslationTab>(QStringLiteral("meeting-detail-translation-tab"));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->turnList(), nullptr);
    ASSERT_FALSE(tab->turnList()->rows().isEmpty());
    const MeetingTranslationTurnRow &last = tab->turnList()->rows().last();
    EXPECT_EQ(last.segmentId, QStringLiteral("m1-s4"));
    EXPECT_EQ(last.translation, QStringLiteral("[en-US] Sentence 4"));
    EXPECT_NE(find<QWidget>(QStringLiteral("meeting-detail-translation-language")), nullptr);
}

// Where a part of a one-line text stands, laid out in the given direction as a label draws it:
// the x of a caret inside the part.
double visualPlaceOf(const QString &text, const QString &part, Qt::LayoutDirection direction)
{
    QTextLayout layout(text, QApplication::font());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    const int at = text.indexOf(part);
    EXPECT_GE(at, 0) << part.toStdString() << " is not in " << text.toStdString();
    return line.cursorToX(at + part.size() / 2);
}

// The language label reads from the detected source to the target in either direction, whatever
// scripts the two names are written in.
TEST(MeetingTranslationDirectionLabel, ReadsFromTheSourceToTheTargetInEitherDirection)
{
    using T = MeetingTranslationTarget;
    struct Case
    {
        const char *locale;
        std::optional<T> source;
        T target;
    } cases[] = {
        { "ar_AE", T::zhCN, T::enUS }, { "ar_AE", T::enUS, T::jaJP }, { "ar_AE", T::esMX, T::viVN },
        { "ar_AE", T::arAE, T::enUS }, { "ar_AE", T::zhCN, T::arAE }, { "ar_AE", std::nullopt, T::enUS },
        { "en_US", T::zhCN, T::enUS }, { "en_US", T::arAE, T::enUS }, { "en_US", std::nullopt, T::arAE },
    };
    for (const Case &c : cases) {
        MessageFacility localized;
        ASSERT_TRUE(intl::initializeMessages(localized, QLatin1String(c.locale)));
        localized.setCurrentLocaleName(QLatin1String(c.locale));
        const S s = localized.current();
        const Qt::LayoutDirection direction = QLatin1String(c.locale) == QLatin1String("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight;
        const QString label = meetingTranslationDirectionLabel(s, c.target, c.source, direction);
        const QString from = c.source ? meetingTranslationTargetLabel(s, *c.source) : s.meetingTranslationSourceAuto();
        const QString to = meetingTranslationTargetLabel(s, c.target);
        SCOPED_TRACE(label.toStdString());
        const double fromX = visualPlaceOf(label, from, direction);
        const double toX = visualPlaceOf(label, to, direction);
        if (direction == Qt::RightToLeft)
            EXPECT_GT(fromX, toX) << "right to left, the source stands right of the target";
        else
            EXPECT_LT(fromX, toX) << "left to right, the source stands left of the target";
    }
}

// The same on the page: an Arabic window whose meeting was heard in Chinese and is translated into
// English names Chinese first as it reads.
TEST_F(MeetingDetailProcessingUiTest, TheTranslationLanguageReadsFromTheHeardLanguageRightToLeft)
{
    finishedMeeting();
    MessageFacility localized;
    ASSERT_TRUE(inLocale("ar_AE", localized));
    MeetingDetailPage *page = openPage({});
    page->selectTab(tabIndex(*page, QStringLiteral("standard-translation")));
    QCoro::waitFor(page->state().confirmTranslationTarget(MeetingTranslationTarget::enUS));
    auto *language = find<VexoButton>(QStringLiteral("meeting-detail-translation-language"));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        language = find<VexoButton>(QStringLiteral("meeting-detail-translation-language"));
        return language && language->label().contains(localized.current().meetingTranslationDetectedPrefix());
    }, 5000)) << "the heard language is named";
    const S s = windowTexts(language);
    const QString label = language->label();
    ASSERT_EQ(language->layoutDirection(), Qt::RightToLeft);
    EXPECT_GT(visualPlaceOf(label, s.meetingTranslationLangZh(), Qt::RightToLeft),
              visualPlaceOf(label, s.meetingTranslationLangEn(), Qt::RightToLeft))
        << label.toStdString();
}

} // namespace
} // namespace vexo
