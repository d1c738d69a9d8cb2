/*
 * Opens the two editor dialogs over a real window and measures the laid-out widgets, once per
 * brightness. openMinutesEditor builds a themed window, opens the dialog over it and lets the
 * event loop settle before looking it up among the window's children. The tests then compare
 * widths with fixed numbers or with the space the scroll viewport leaves. The minutes test also
 * grabs the window and compares one margin pixel with the dialog's theme colour.
 */
#include "widgets/minutes/meeting_minutes_editor_dialog.h"

#include "theme/vexo_theme_scope.h"
#include "widgets/minutes/meeting_minutes_section_editor.h"
#include "widgets/minutes/meeting_template_note_editor_dialog.h"

#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vexo;

namespace {

// The editor dialogs as the app opens them over a window of the given width, in each style.
class MinutesEditorRouteFixture : public ::testing::TestWithParam<VexoBrightness>
{
protected:
    // Replacing window deletes the previous one with its child dialogs, so a dialog pointer from
    // an earlier call is dead and findChild can meet only the new dialog.
    void makeWindow(int width)
    {
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(GetParam(), VexoThemeStyle::classic, nullptr)); // owned by window
        window->setAutoFillBackground(true);
        window->resize(width, 820);
        window->show();
        QApplication::processEvents();
    }

    MeetingMinutesEditorDialog *openMinutesEditor(int windowWidth)
    {
        makeWindow(windowWidth);
        MeetingMinutesEditorDialog::Options options;
        options.document.overviewMarkdown = QStringLiteral("Overview");
        options.document.topicsMarkdown = QStringLiteral("## Topic");
        options.title = QStringLiteral("Weekly");
        // EXPECT rather than ASSERT, because a fatal assertion needs a void function; the caller
        // checks the returned pointer instead.
        EXPECT_NE(showMeetingMinutesEditorDialog(window.get(), std::move(options), {}), nullptr);
        settle();
        return window->findChild<MeetingMinutesEditorDialog *>();
    }

    static void settle()
    {
        // Four rounds with a 20 ms wait give posted layout events and short timers time to run
        // before sizes are read.
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    std::unique_ptr<QWidget> window;
};

// Compares red, green and blue with a tolerance of 2 and ignores alpha: 250 against 252 passes,
// 250 against 253 does not.
bool routeSameColour(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST_P(MinutesEditorRouteFixture, TheMinutesEditorIs980WideWithCentredSectionsUpTo760)
{
    struct Case
    {
        int windowWidth;
        int dialogWidth;
        bool columnCapped; // the sections stop at 760; otherwise they take all the body has
    };
    // 1200 leaves room for the full 980; at 640 the dialog takes the whole window width.
    for (const Case c : { Case { 1200, 980, true }, Case { 640, 640, false } }) {
        MeetingMinutesEditorDialog *dialog = openMinutesEditor(c.windowWidth);
        ASSERT_NE(dialog, nullptr) << c.windowWidth;
        EXPECT_EQ(dialog->width(), c.dialogWidth);
        const auto *body = dialog->findChild<QScrollArea *>(QStringLiteral("minutes-editor-body"));
        ASSERT_NE(body, nullptr);
        const int inset = static_cast<int>(vexoSpace(dialog).insetCard());
        const int column = c.columnCapped ? 760 : body->viewport()->width() - 2 * inset;
        // Guards the uncapped case: the computed column must itself stay within the cap.
        EXPECT_LE(column, 760) << c.windowWidth;
        EXPECT_EQ(dialog->overviewSection()->width(), column) << c.windowWidth;
        EXPECT_EQ(dialog->topicsSection()->width(), column) << c.windowWidth;
        // Centred: as much room on either side.
        const QPoint left = dialog->overviewSection()->mapTo(body->viewport(), QPoint(0, 0));
        // An odd remainder cannot be halved: 215 spare pixels split into 107 and 108, hence the
        // tolerance of 1.
        EXPECT_NEAR(left.x(), body->viewport()->width() - left.x() - column, 1) << c.windowWidth;

        // The body shows the dialog's surface in either style, never the window colour of the palette.
        const QImage picture = window->grab().toImage();
        // Half an inset in from the corner lies in the padding outside the sections, so the pixel
        // shows the background and no text.
        const QPoint margin = body->mapTo(window.get(), QPoint(inset / 2, inset / 2));
        const QColor surface = vexo::vexo(dialog).backgroundCanvas.toQColor();
        EXPECT_TRUE(routeSameColour(picture.pixelColor(margin), surface))
            << picture.pixelColor(margin).name().toStdString() << " instead of " << surface.name().toStdString();
    }
}

TEST_P(MinutesEditorRouteFixture, TheTemplateNoteEditorIs980WideWithItsNoteUpTo760)
{
    makeWindow(1200);
    MeetingTemplateNoteEditorDialog::Options options;
    options.markdown = QStringLiteral("## Decisions");
    options.title = QStringLiteral("Plan");
    ASSERT_NE(showMeetingTemplateNoteEditorDialog(window.get(), std::move(options), {}), nullptr);
    settle();
    auto *dialog = window->findChild<MeetingTemplateNoteEditorDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 980);
    EXPECT_EQ(dialog->section()->width(), 760);
}

INSTANTIATE_TEST_SUITE_P(Styles, MinutesEditorRouteFixture, ::testing::Values(VexoBrightness::light, VexoBrightness::dark),
    [](const ::testing::TestParamInfo<VexoBrightness> &info) {
        return info.param == VexoBrightness::dark ? std::string("dark") : std::string("light");
    });
