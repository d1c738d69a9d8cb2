// Pictures of the minutes screens in the light and the dark style, written when
// VEXO_MINUTES_SNAPSHOT names a folder, for a look by eye.
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/minutes/meeting_mind_map_image.h"
#include "widgets/minutes/meeting_minutes_editor_dialog.h"
#include "widgets/minutes/meeting_minutes_tab.h"
#include "widgets/minutes/meeting_template_chooser_dialog.h"
#include "widgets/minutes/meeting_template_dialogs.h"
#include "widgets/minutes/meeting_template_note_content.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vexo;
using vexo::test::waitUntil;

namespace {

// One root with three branches; the nested bullets under the first branch add a deeper level to
// the drawing. The bytes are UTF-8 and have to be decoded with fromUtf8.
const char *const screensMindMap = "# 产品周会\n## 进度\n- 客户端 3.2 发布\n- 服务端迁移到新集群\n  - 数据库切换\n  - 灰度 20%\n## 风险\n- 测试人手不足\n## 下一步\n- 周五前确认发布窗口";

class MinutesScreensFixture : public ::testing::TestWithParam<VexoBrightness>
{
protected:
    // GTEST_SKIP returns from here and keeps the test body from running, so folder and window are
    // set whenever a body runs. Without the variable no window is created.
    void SetUp() override
    {
        const QByteArray dir = qgetenv("VEXO_MINUTES_SNAPSHOT");
        if (dir.isEmpty())
            GTEST_SKIP() << "VEXO_MINUTES_SNAPSHOT names no folder";
        // Environment values arrive in the local 8-bit encoding, so the path is decoded that way
        // to keep non-ASCII folder names intact.
        folder = QString::fromLocal8Bit(dir);
        // Creates missing parent folders too and succeeds when the folder exists. The result is
        // not checked here; a folder that cannot be written to shows up when shoot saves its
        // picture.
        QDir().mkpath(folder);
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(GetParam(), VexoThemeStyle::classic, nullptr)); // owned by window
        window->setAutoFillBackground(true);
        window->resize(1200, 820);
        window->show();
        QApplication::processEvents();
    }

    // Runs the event loop for about 100 ms, then grabs the widget. The brightness goes into the
    // file name, so "editor-table" becomes editor-table-light.png and editor-table-dark.png and
    // the two runs do not overwrite each other. A later run replaces the pictures of an earlier
    // one. Failures are non-fatal, so a test with two pictures still tries the second.
    void shoot(QWidget *what, const char *name)
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
        const QString path = folder + QLatin1Char('/') + QLatin1String(name)
            + (GetParam() == VexoBrightness::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
        const QImage picture = what->grab().toImage();
        EXPECT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
    }

    QString folder;
    std::unique_ptr<QWidget> window;
};

// Templates t2 and t3 appear both in the first group and in a group of their own, so the same id
// occurs more than once in the catalog. t2 has a long description in the first group to show how
// it is cut, and t3 has none, which shows a card without one.
MeetingTemplateCatalog screensCatalog()
{
    MeetingTemplateCatalog catalog;
    catalog.groups.append({ QStringLiteral("RECOMMEND"), QStringLiteral("推荐"),
        { { QStringLiteral("t1"), QStringLiteral("周会纪要"), QStringLiteral("按进度、风险、下一步整理例会内容，适合团队周会。") },
            { QStringLiteral("t2"), QStringLiteral("客户拜访"), QStringLiteral("记录客户诉求、承诺事项与后续跟进人，便于销售复盘和交接。内容较长时只显示两行。") },
            { QStringLiteral("t3"), QStringLiteral("面试评估"), QString() } } });
    catalog.groups.append({ QStringLiteral("SALES"), QStringLiteral("销售"), { { QStringLiteral("t2"), QStringLiteral("客户拜访"), QStringLiteral("记录客户诉求") } } });
    catalog.groups.append({ QStringLiteral("HR"), QStringLiteral("人事"), { { QStringLiteral("t3"), QStringLiteral("面试评估"), QString() } } });
    return catalog;
}

} // namespace

TEST_P(MinutesScreensFixture, EditorWithATable)
{
    MeetingMinutesEditorDialog::Options options;
    options.document.title = QStringLiteral("产品周会");
    options.document.overviewMarkdown = QStringLiteral("本周完成客户端 3.2 的发布准备，服务端迁移进入灰度。");
    // A table with two body rows followed by a nested list, so one picture covers both kinds of
    // block.
    options.document.topicsMarkdown = QStringLiteral("## 发布计划\n| 模块 | 负责人 | 状态 |\n| - | - | - |\n| 客户端 | 李雷 | 已完成 |\n| 服务端 | 韩梅梅 | 灰度中 |\n\n- 周五前确认发布窗口\n  - 准备回滚方案");
    MeetingMinutesEditableTask task;
    task.id = QStringLiteral("t1");
    task.event = QStringLiteral("整理发布说明");
    task.assignee = QStringLiteral("李雷");
    task.datetime = QStringLiteral("2026-12-20T18:00");
    options.document.tasks = { task };
    // Starts at the topics section, since the table to be pictured is there.
    options.initialSection = MeetingMinutesSectionId::topics;
    options.title = QStringLiteral("产品周会");
    options.onSave = [](MeetingMinutesEditableDocument) -> QCoro::Task<bool> { co_return true; };
    ASSERT_NE(showMeetingMinutesEditorDialog(window.get(), std::move(options), {}), nullptr);
    shoot(window.get(), "editor-table");
}

TEST_P(MinutesScreensFixture, MindMapInTheTabAndFullScreen)
{
    MeetingMinutesTabInputs inputs;
    inputs.minutes.mindMap = QString::fromUtf8(screensMindMap);
    inputs.minutes.summary = QStringLiteral("本周完成客户端 3.2 的发布准备。");
    inputs.canEdit = true;
    inputs.onEditSection = [](MeetingMinutesSectionId) {};
    // The window owns the tab but has no layout, so the geometry is set by hand. A child added to
    // a window that is already visible stays hidden until show() is called.
    auto *tab = new MeetingMinutesTab(std::move(inputs), window.get());
    tab->setGeometry(window->rect());
    tab->show();
    // The image gets ready asynchronously. Waiting up to 5 seconds for the ready phase keeps an
    // unfinished state out of the picture, and openFullscreen below is called only once the image
    // exists.
    ASSERT_TRUE(waitUntil([tab] { return tab->mindMapImage()->phase() == MeetingMindMapImagePhase::ready; }, 5000));
    shoot(window.get(), "mind-map-tab");
    ASSERT_NE(tab->mindMapImage()->openFullscreen(), nullptr);
    shoot(window.get(), "mind-map-fullscreen");
}

TEST_P(MinutesScreensFixture, TemplateChooser)
{
    MeetingTemplateChooserOptions options;
    options.usedTemplateIds = { QStringLiteral("t1") };
    // The coroutine finishes without suspending, with a catalog and no error value; shoot's event
    // rounds then leave time for the chooser to show it. The lambda captures nothing, so it may
    // outlive this function's locals.
    options.loadTemplates = []() -> QCoro::Task<MeetingTemplateCatalogResult> { co_return MeetingTemplateCatalogResult { screensCatalog(), std::nullopt }; };
    options.onTemplateChosen = [](MeetingTemplateDefinition) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    ASSERT_NE(showMeetingTemplateChooserDialog(window.get(), std::move(options)), nullptr);
    shoot(window.get(), "template-chooser");
}

TEST_P(MinutesScreensFixture, LimitAndDeleteDialogs)
{
    VexoDialogRoute *limit = showMeetingTemplateLimitDialog(window.get());
    ASSERT_NE(limit, nullptr);
    shoot(window.get(), "template-limit");
    // Closes the first dialog before the second opens, so that the delete picture does not show
    // both.
    limit->close();
    MeetingTemplateDeleteDialogOptions options;
    options.title = windowTexts(window.get()).meetingTemplateDeleteTitle(QStringLiteral("周会纪要"));
    options.message = windowTexts(window.get()).meetingTemplateDeleteMessage();
    options.confirmLabel = windowTexts(window.get()).meetingTemplateDeleteConfirm();
    options.onConfirm = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    ASSERT_NE(showMeetingTemplateDeleteDialog(window.get(), std::move(options), {}), nullptr);
    shoot(window.get(), "template-delete");
}

TEST_P(MinutesScreensFixture, TemplateNoteReady)
{
    MeetingTemplateNoteContentInputs inputs;
    inputs.note.noteId = 3;
    inputs.note.status = MeetingTemplateNoteStatus::succeeded;
    // The last list item is left empty on purpose, as is the value after the first label: an
    // unfilled template has such gaps.
    inputs.note.markdownContent = QStringLiteral("# 周会纪要\n\n## 结论\n- 负责人：\n- 发布窗口：周五 10:00\n## 待跟进\n- ");
    inputs.canEdit = true;
    inputs.onEdit = [] {};
    auto *content = new MeetingTemplateNoteContent(std::move(inputs), window.get());
    content->setGeometry(window->rect());
    content->show();
    shoot(window.get(), "template-note");
}

// The generator's names end the test names, as in
// Styles/MinutesScreensFixture.TemplateChooser/dark; they must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Styles, MinutesScreensFixture, ::testing::Values(VexoBrightness::light, VexoBrightness::dark),
    [](const auto &info) { return info.param == VexoBrightness::dark ? std::string("dark") : std::string("light"); });
