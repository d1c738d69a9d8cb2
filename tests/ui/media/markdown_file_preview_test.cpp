/*
 * Opens Markdown files in the desktop preview page and checks what it shows and what it answers.
 * Opening starts a coroutine that stores the answer in a shared optional once the page is closed,
 * so a test opens, looks at the page, closes it and then waits for the answer. True means that a
 * file which was read was closed with the button; a failed read or Escape gives false. The page is
 * found by searching the window's visible children, as it is not returned by the call.
 */
#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/desktop_file_preview_screen.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

using namespace vexo;

namespace {

// Both parameters are taken by value, so they live in the coroutine for as long as the page is
// open. The optional stays empty until then, which keeps "not answered yet" apart from false.
QCoro::Task<> collectPreviewAnswer(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> out)
{
    *out = co_await std::move(task);
}

// A shown, themed window with its texts, a screen in it that previews files the desktop way, and a
// folder of files to open.
class MarkdownFilePreviewTest : public ::testing::Test
{
protected:
    MarkdownFilePreviewTest()
    {
        new VexoThemeScope(&window, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&window, facility); // owned by the window
        screen = new QWidget(&window);
        window.resize(1000, 700);
        window.show();
        // A constructor cannot use ASSERT macros, so a window that does not appear is recorded and
        // the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Opens the file as Markdown and waits until the page has read it.
    std::shared_ptr<std::optional<bool>> open(const QString &path, const QString &displayName)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        // The task object ends with this function while its coroutine stays suspended until the
        // page closes. What reaches the test is the shared answer, not the task.
        QCoro::Task<> collecting = collectPreviewAnswer(desktopFilePreviewScreen(screen).openMarkdown(path, displayName), answer);
        Q_UNUSED(collecting);
        // Either outcome ends the wait, a visible document or the failure text, so tests for
        // unreadable files do not run into the timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return document() || shownText(S::of(facility).filePreviewReadFailed()); }, 3000));
        return answer;
    }
    [[nodiscard]] QTextBrowser *document() const
    {
        // A hidden browser does not count, so null means that no document is shown.
        for (QTextBrowser *view : window.findChildren<QTextBrowser *>())
            if (view->isVisibleTo(&window))
                return view;
        return nullptr;
    }
    [[nodiscard]] VexoText *shownText(const QString &text) const
    {
        for (VexoText *label : window.findChildren<VexoText *>())
            if (label->text() == text && label->isVisibleTo(&window))
                return label;
        return nullptr;
    }
    // A failed ASSERT leaves just this helper; the caller then fails while waiting for the answer.
    void pressClose() const
    {
        auto *close = window.findChild<VexoIconButton *>(QStringLiteral("markdown-file-preview-close"));
        ASSERT_NE(close, nullptr);
        QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    }
    static bool answered(const std::shared_ptr<std::optional<bool>> &answer)
    {
        return QTest::qWaitFor([&] { return answer->has_value(); }, 2000);
    }

    // Declared before the window and so destroyed after it, because the texts scope owned by the
    // window was built on it.
    MessageFacility facility;
    QWidget window;
    QWidget *screen = nullptr;
    QTemporaryDir folder;
};

TEST_F(MarkdownFilePreviewTest, TheFileShowsUnderItsOwnNameOverTheWholeWindowAndItsCloseButtonAnswersTrue)
{
    const QString path = write(QStringLiteral("notes.md"), QByteArrayLiteral("# 周会\n\n- 第一项\n- 第二项\n"));
    const auto answer = open(path, QStringLiteral("说明.md"));
    // The title is the display name passed in, not notes.md, the name on disk.
    ASSERT_NE(shownText(QStringLiteral("说明.md")), nullptr);
    QTextBrowser *view = document();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("周会")));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("第二项")));
    // The page covers the window, not a dialog in its middle.
    const QRect covered(view->mapTo(&window, QPoint(0, 0)), view->size());
    // Right and bottom edges are compared because the title row takes the space above the text.
    // QRect counts the last pixel inside, hence the 1 taken off.
    EXPECT_EQ(covered.right(), window.width() - 1);
    EXPECT_EQ(covered.bottom(), window.height() - 1);

    pressClose();
    ASSERT_TRUE(answered(answer));
    EXPECT_TRUE(**answer);
}

TEST_F(MarkdownFilePreviewTest, ALongFileOpensAtItsTop)
{
    QByteArray text("# Top\n\n");
    for (int i = 0; i < 200; ++i)
        text += "- line " + QByteArray::number(i) + "\n";
    const auto answer = open(write(QStringLiteral("long.md"), text), QStringLiteral("long.md"));
    QTextBrowser *view = document();
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    // Makes sure that there is something to scroll; in a short document the position would be 0 in
    // any case.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(MarkdownFilePreviewTest, AnEmptyFileShowsAnEmptyPage)
{
    const auto answer = open(write(QStringLiteral("empty.md"), {}), QStringLiteral("empty.md"));
    QTextBrowser *view = document();
    // An empty file counts as read: it gets a document and not the failure text, and closing it
    // answers true.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->toPlainText(), QString());
    pressClose();
    ASSERT_TRUE(answered(answer));
    EXPECT_TRUE(**answer);
}

// A file that cannot be read says so in the window's language; closing then answers false, which
// the preview turns into "cannot open".
TEST_F(MarkdownFilePreviewTest, AFileThatCannotBeReadSaysSoAndAnswersFalse)
{
    const struct
    {
        const char *name;
        // The write runs while the table is built, so the first file exists before the loop
        // starts; gone.md is never created.
        QString path;
    } cases[] = {
        {"not UTF-8", write(QStringLiteral("latin.md"), QByteArray("caf\xe9 \xff\xfe", 8))},
        {"gone", folder.filePath(QStringLiteral("gone.md"))},
    };
    const QString failed = S::of(facility).filePreviewReadFailed();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = open(c.path, QStringLiteral("a.md"));
        EXPECT_NE(shownText(failed), nullptr);
        EXPECT_EQ(document(), nullptr);
        pressClose();
        ASSERT_TRUE(answered(answer));
        EXPECT_FALSE(**answer);
        // Deletes the closed page before the next round. Its failure text could otherwise end the
        // wait in open() too early, and its close button could be found in place of the new one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MarkdownFilePreviewTest, LeavingWithEscapeAnswersFalse)
{
    const auto answer = open(write(QStringLiteral("n.md"), QByteArrayLiteral("text\n")), QStringLiteral("n.md"));
    ASSERT_NE(document(), nullptr);
    // The key goes to the focused widget as it would for a user, or to the window if nothing has
    // the focus.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    ASSERT_TRUE(answered(answer));
    // The file was read without trouble, so this false comes from the way of leaving.
    EXPECT_FALSE(**answer);
}

} // namespace
