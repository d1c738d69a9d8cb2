// The recordings page's import notices: what each way out of the duplicate notice answers, and
// how both notices look in the two styles.

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/window_texts.h"
#include "widgets/meetings/recording_cloud_full_dialog.h"
#include "widgets/meetings/recording_duplicate_dialog.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

class RecordingUploadDialogsTest : public ::testing::Test
{
protected:
    // Can be called again within a test: the assignment destroys the previous window together with
    // the layout, scopes and other children it owns.
    void open(VexoBrightness style)
    {
        window = std::make_unique<QWidget>();
        window->resize(900, 640);
        new QVBoxLayout(window.get());
        new VexoThemeScope(window.get(), VexoTheme::build(style, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(window.get(), texts); // owned by window
        window->show();
        QTest::qWait(10);
    }

    // Saved under VEXO_RECORDING_DIALOG_SNAPSHOT when set, to look at by eye.
    void snapshot(const QString &name) const
    {
        // The wait runs the event loop, so pending layout and painting are done before the grab.
        // It happens even when no folder is set.
        QTest::qWait(40);
        const QByteArray dir = qgetenv("VEXO_RECORDING_DIALOG_SNAPSHOT");
        // The folder must already exist, as saving does not create it. A file is named like
        // light_cloud_full.png.
        if (!dir.isEmpty())
            window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    // Searches all depths and includes hidden labels, so a match proves that the panel holds the
    // text, not that it is on show.
    static QStringList labels(const QWidget *panel)
    {
        QStringList texts;
        for (const QLabel *label : panel->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    MessageFacility texts;
    // Declared after texts and so destroyed before it, since the window's scope was given that
    // facility.
    std::unique_ptr<QWidget> window;
};

TEST_F(RecordingUploadDialogsTest, OnlyChoosingAnotherFileAnswersTrue)
{
    open(VexoBrightness::light);
    // Reads the same facility the window was given, so the expected strings follow the notice's
    // own whatever the locale.
    const S s = S::of(texts);
    enum class Way { choose, cancel, closeControl, outside };
    struct Case
    {
        Way way;
        bool answer;
    } const cases[] = { { Way::choose, true }, { Way::cancel, false }, { Way::closeControl, false }, { Way::outside, false } };
    for (const Case &c : cases) {
        // Starts without a value for each case, to tell "not answered" from "answered false".
        // Three of the four ways expect false, and a plain bool starting at false would pass them
        // even if the callback never ran.
        std::optional<bool> answered;
        VexoDialogRoute *route = showMeetingRecordingUploadDuplicateDialog(window.get(), [&](bool again) { answered = again; });
        ASSERT_NE(route, nullptr);
        auto *panel = route->findChild<VexoDesktopDialogPanel *>();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(labels(panel).contains(s.meetingRecordingUploadFailedTitle()));
        EXPECT_TRUE(labels(panel).contains(s.meetingRecordingUploadDuplicateMessage()));
        ASSERT_NE(panel->primaryButton(), nullptr);
        ASSERT_NE(panel->secondaryButton(), nullptr);
        EXPECT_EQ(panel->primaryButton()->label(), s.meetingRecordingChooseAudioFile());
        EXPECT_EQ(panel->secondaryButton()->label(), s.commonCancel());
        QTest::qWait(20);
        switch (c.way) {
        case Way::choose: QTest::mouseClick(panel->primaryButton(), Qt::LeftButton); break;
        case Way::cancel: QTest::mouseClick(panel->secondaryButton(), Qt::LeftButton); break;
        case Way::closeControl:
            ASSERT_NE(panel->closeButton(), nullptr);
            QTest::mouseClick(panel->closeButton(), Qt::LeftButton, {}, panel->closeButton()->rect().center());
            break;
        // Closes the route itself rather than clicking beside the panel, so this case covers a
        // dismissal in which no button takes part.
        case Way::outside: route->close(); break;
        }
        // Returns as soon as the callback has run, or fails after two seconds. Being fatal, it
        // also guards the dereference on the next line. The number printed is the way's position
        // in the enum, such as 2 for closeControl.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 2000)) << int(c.way);
        EXPECT_EQ(*answered, c.answer) << int(c.way);
        // Gives the closed route time to go before the next case opens its notice over the same
        // window.
        QTest::qWait(20);
    }
}

TEST_F(RecordingUploadDialogsTest, BothNoticesRenderInTheLightAndDarkStyles)
{
    for (const VexoBrightness style : { VexoBrightness::light, VexoBrightness::dark }) {
        const QString prefix = style == VexoBrightness::dark ? QStringLiteral("dark_") : QStringLiteral("light_");
        open(style);
        VexoDialogRoute *full = showMeetingRecordingUploadCloudFullDialog(window.get());
        ASSERT_NE(full, nullptr);
        snapshot(prefix + QStringLiteral("cloud_full"));
        // The first notice is closed before the second opens, so each picture is taken with its
        // own notice.
        full->close();
        QTest::qWait(20);
        // The answer is ignored here because only the look matters; the test above checks the
        // answers.
        VexoDialogRoute *duplicate = showMeetingRecordingUploadDuplicateDialog(window.get(), [](bool) {});
        ASSERT_NE(duplicate, nullptr);
        auto *panel = duplicate->findChild<VexoDesktopDialogPanel *>();
        ASSERT_NE(panel, nullptr);
        QTest::qWait(40);
        // The compact panel stands whole inside the window.
        const QRect placed(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
        // Containment covers all four edges: in a window of 900 by 640, a panel 700 high would
        // fail wherever it stood.
        EXPECT_TRUE(window->rect().contains(placed)) << prefix.toStdString();
        // Needed beside the containment check, which a panel collapsed to no height could still
        // pass.
        EXPECT_GT(placed.height(), 0);
        snapshot(prefix + QStringLiteral("duplicate"));
        duplicate->close();
        QTest::qWait(20);
    }
}

} // namespace
} // namespace vexo
