/*
 * Opens the link sharing dialog and the Markdown document dialog in a test window, works them with
 * clicks and keys, and checks what their callbacks receive. The link fixture keeps the copy's
 * completion function in pendingCopy, so a test decides when a copy ends and whether it succeeded.
 * Closing a dialog is followed by settle() before its result is read. Links are checked twice:
 * straight through the tap handler, and through the text view of an open dialog. In both cases the
 * launcher only records addresses, so no browser starts.
 */
#include "overlay_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_dialog.h"
#include "widgets/base/vexo_document_dialog.h"
#include "widgets/base/vexo_link_share_dialog.h"
#include "widgets/base/vexo_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextBrowser>

#include <stdexcept>

using namespace vexo;

namespace {

const QString kDialogLink = QStringLiteral("https://share.vexo.cn/m/77");

class LinkShareDialogTest : public test::OverlayWindowTest
{
protected:
    LinkShareDialogTest() : OverlayWindowTest({1000, 700}) {}

    // Each call opens a new dialog whose callbacks write into this fixture, so dialogs opened one
    // after another in a test share the same counters and lists.
    VexoDialogRoute *open(const QString &caption = QStringLiteral("链接 7 天内有效"))
    {
        VexoLinkShareDialogOptions o;
        o.title = QStringLiteral("分享会议");
        o.caption = caption;
        o.link = kDialogLink;
        o.key = QStringLiteral("meeting-share-dialog");
        // The copy is left unanswered here. A later copy overwrites pendingCopy, so a test must
        // answer the first one before it clicks again if that answer matters.
        o.onCopy = [this](const QString &text, std::function<void(bool)> done) {
            copied << text;
            pendingCopy = std::move(done);
        };
        // The count is kept beside the value because an empty result is a valid answer: only
        // results tells "closed with nothing" from "not called yet".
        return showVexoLinkShareDialog(&window, o, [this](std::optional<VexoLinkShareResult> r) {
            ++results;
            result = r;
        });
    }
    // The search stays under the given route, so another dialog in the window cannot be picked up
    // by mistake. It gives null when the route holds no body.
    VexoLinkShareDialogBody *body(VexoDialogRoute *route)
    {
        return route->findChild<VexoLinkShareDialogBody *>();
    }
    static void type(VexoTextField *field, const QString &text)
    {
        auto *edit = qobject_cast<QLineEdit *>(field->editor());
        edit->setFocus();
        // Moves the caret to the end and drops any selection, so the typed text is appended; with
        // the link selected, typing would replace it.
        edit->end(false);
        QTest::keyClicks(edit, text);
    }

    QStringList copied;
    std::function<void(bool)> pendingCopy;
    int results = 0;
    std::optional<VexoLinkShareResult> result;
};

TEST_F(LinkShareDialogTest, CopyMarksCopiedUntilTheTextChanges)
{
    VexoDialogRoute *route = open();
    ASSERT_NE(route, nullptr);
    ASSERT_NE(route->findChild<QWidget *>(QStringLiteral("meeting-share-dialog")), nullptr);
    VexoLinkShareDialogBody *b = body(route);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->field()->objectName(), QStringLiteral("vexo-link-share-field"));
    shoot(QStringLiteral("link_share_dialog"));

    click(b->copyButton());
    EXPECT_EQ(copied, QStringList{kDialogLink});
    EXPECT_FALSE(b->copied()); // not until the copy answers
    pendingCopy(false);
    EXPECT_FALSE(b->copied());
    EXPECT_EQ(b->copyButton()->label(), QStringLiteral("复制链接"));
    // A failed copy leaves the button usable: this click hands over a new completion function, and
    // answering that one with true sets the mark.
    click(b->copyButton());
    pendingCopy(true);
    EXPECT_TRUE(b->copied());
    EXPECT_EQ(b->copyButton()->label(), QStringLiteral("已复制"));
    EXPECT_EQ(b->copyIconAsset(), QStringLiteral("assets/icons/vexo/check.svg"));

    type(b->field(), QStringLiteral("x"));
    EXPECT_FALSE(b->copied());
    EXPECT_EQ(b->copyButton()->label(), QStringLiteral("复制链接"));
    EXPECT_EQ(b->copyIconAsset(), QStringLiteral("assets/icons/vexo/copy.svg"));

    // A new link replaces the text and clears the mark.
    click(b->copyButton());
    pendingCopy(true);
    b->setLink(QStringLiteral("https://share.vexo.cn/m/78"));
    EXPECT_EQ(b->field()->text(), QStringLiteral("https://share.vexo.cn/m/78"));
    EXPECT_FALSE(b->copied());
    // Copying, typing and replacing the link all leave the dialog open; the result callback has
    // not run once.
    EXPECT_EQ(results, 0);
}

TEST_F(LinkShareDialogTest, EmailReturnsTheEditedTextAnythingElseReturnsNone)
{
    VexoDialogRoute *route = open();
    VexoLinkShareDialogBody *b = body(route);
    // The text goes after the link already in the field, so the e-mail result must be the link
    // followed by "?from=mail", not the link the dialog was opened with.
    type(b->field(), QStringLiteral("?from=mail"));
    click(b->emailButton());
    settle();
    EXPECT_EQ(results, 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->action, VexoLinkShareAction::email);
    EXPECT_EQ(result->link, kDialogLink + QStringLiteral("?from=mail"));

    enum class How { closeButton, barrier, escape };
    for (How how : {How::closeButton, How::barrier, How::escape}) {
        results = 0;
        // Starts from a filled result, so that finding it empty afterwards proves the callback
        // stored an empty one. The count is reset as well, since the e-mail above already made it
        // 1.
        result = VexoLinkShareResult{};
        VexoDialogRoute *r = open();
        auto *panel = r->findChild<VexoDesktopDialogPanel *>();
        switch (how) {
        case How::closeButton: click(panel->closeButton()); break;
        // The point lies near the window's corner, away from the panel, so the click lands on the
        // barrier.
        case How::barrier: clickAt({3, 3}); break;
        case How::escape: QTest::keyClick(r, Qt::Key_Escape); break;
        }
        settle();
        EXPECT_EQ(results, 1) << int(how);
        EXPECT_FALSE(result.has_value()) << int(how);
    }
}

TEST_F(LinkShareDialogTest, LateCopyAnswerAndBlankCaption)
{
    VexoDialogRoute *route = open(QStringLiteral("   "));
    auto *panel = route->findChild<VexoDesktopDialogPanel *>();
    QStringList lines;
    for (QLabel *l : panel->findChildren<QLabel *>())
        lines << l->text();
    // Finding the title shows that the labels were collected, which gives the missing blank
    // caption below its meaning.
    EXPECT_TRUE(lines.contains(QStringLiteral("分享会议")));
    EXPECT_FALSE(lines.contains(QStringLiteral("   ")));
    click(body(route)->copyButton());
    // The dialog closes while its copy is still unanswered. The fixture holds the completion
    // function, so it outlives the body, and settle() lets the body go before the answer arrives.
    click(panel->closeButton());
    settle();
    EXPECT_NO_FATAL_FAILURE(pendingCopy(true)); // the body is gone; the answer is dropped

    // Blankness decides only whether a caption is shown; a caption with real text keeps its
    // leading space.
    VexoDialogRoute *captioned = open(QStringLiteral(" 链接 7 天内有效"));
    QStringList shown;
    for (QLabel *l : captioned->findChildren<QLabel *>())
        shown << l->text();
    EXPECT_TRUE(shown.contains(QStringLiteral(" 链接 7 天内有效"))); // shown untrimmed
}

TEST_F(LinkShareDialogTest, ThrowingCopyNeverEscapes)
{
    VexoLinkShareDialogOptions o;
    o.link = kDialogLink;
    // Throws before calling the completion function, so the dialog never gets an answer and must
    // not mark the link as copied.
    o.onCopy = [](const QString &, std::function<void(bool)>) { throw std::runtime_error("clipboard"); };
    VexoDialogRoute *route = showVexoLinkShareDialog(&window, o, {});
    // Qt does not support exceptions that leave an event handler, so the dialog has to catch this
    // one before it reaches the event loop.
    EXPECT_NO_THROW(click(body(route)->copyButton()));
    EXPECT_FALSE(body(route)->copied());
}

class DocumentDialogTest : public test::OverlayWindowTest
{
protected:
    DocumentDialogTest() : OverlayWindowTest({1000, 700}) {}

    // Walks the blocks and their fragments in document order and keeps every non-empty address. A
    // link split into differently formatted fragments is listed once per fragment, so the size may
    // exceed the number of links.
    static QStringList anchorsOf(QTextBrowser *view)
    {
        QStringList out;
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (const QString href = it.fragment().charFormat().anchorHref(); !href.isEmpty())
                    out << href;
        return out;
    }
};

TEST(DocumentLinks, OnlyWebAddressesLeaveTheApp)
{
    struct Case { QString href; bool opens; };
    const Case cases[] = {
        {QStringLiteral("https://www.vexo.cn/share/agreement/user"), true},
        {QStringLiteral("http://example.com/a"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("mailto:someone@example.com"), false},
        {QStringLiteral("vexo://open/meeting"), false},
        {QStringLiteral("smb://host/share"), false},
        {QStringLiteral("/relative/path"), false},
        {QStringLiteral("   "), false},
    };
    for (const Case &c : cases) {
        QList<QUrl> launched;
        // The launcher accepts whatever it gets, so a false return can only come from the check on
        // the address, and the list shows that the launcher was not even called.
        const bool opened = handleProtocolMarkdownLinkTap([&](const QUrl &u) { launched << u; return true; }, c.href);
        EXPECT_EQ(opened, c.opens) << c.href.toStdString();
        EXPECT_EQ(launched.size(), c.opens ? 1 : 0) << c.href.toStdString();
    }
    EXPECT_FALSE(handleProtocolMarkdownLinkTap([](const QUrl &) { return true; }, std::nullopt));
    // The resolver runs first; what it returns is checked the same way.
    QList<QUrl> launched;
    // The tapped address would pass on its own, so the empty list shows that the resolver's file
    // address was the one judged.
    handleProtocolMarkdownLinkTap([&](const QUrl &u) { launched << u; return true; },
                                  QStringLiteral("https://a.example/x"),
                                  [](const std::optional<QString> &) { return QStringLiteral("file:///tmp/x"); });
    EXPECT_TRUE(launched.isEmpty());
}

TEST_F(DocumentDialogTest, SampleDocumentAndBothButtonsJustClose)
{
    int closes = 0;
    // With default options the dialog shows a built-in sample, whose heading and function name are
    // looked for below.
    VexoDialogRoute *route = showProtocolMarkdownDialog(&window, {}, [&] { ++closes; });
    ASSERT_NE(route, nullptr);
    auto *view = route->findChild<QTextBrowser *>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->height(), 320);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("标题")));
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("showProtocolMarkdownDialog")));
    auto *panel = route->findChild<VexoDesktopDialogPanel *>();
    EXPECT_EQ(panel->primaryButton()->label(), QStringLiteral("确认"));
    EXPECT_EQ(panel->width(), 600);
    shoot(QStringLiteral("document_dialog"));
    click(panel->primaryButton());
    settle();
    EXPECT_EQ(closes, 1);
    // The first dialog is gone, so a second one tests the other button. The counter runs on: 1
    // after the confirm button, 2 after the close button.
    route = showProtocolMarkdownDialog(&window, {}, [&] { ++closes; });
    click(route->findChild<VexoDesktopDialogPanel *>()->closeButton());
    settle();
    EXPECT_EQ(closes, 2);
}

TEST_F(DocumentDialogTest, TappedLinksOpenOnlyOverHttp)
{
    QList<QUrl> launched;
    VexoProtocolMarkdownDialogOptions o;
    // Five Markdown links, of which only the first is a web address, and one raw HTML anchor.
    o.markdown = QStringLiteral("[网页](https://www.vexo.cn/a) [文件](file:///etc/passwd) "
                                "[脚本](javascript:alert(1)) [邮件](mailto:a@b.cn) [应用](vexo://x) "
                                "<a href=\"file:///etc/hosts\">raw</a>");
    o.launcher = [&](const QUrl &u) {
        launched << u;
        return true;
    };
    VexoDialogRoute *route = showProtocolMarkdownDialog(&window, o);
    auto *view = route->findChild<QTextBrowser *>();
    const QStringList anchors = anchorsOf(view);
    EXPECT_FALSE(anchors.contains(QStringLiteral("file:///etc/hosts"))); // raw HTML is not rendered
    // The addresses that must not open are still anchors in the document, so the single launch
    // below is the work of the tap handler and not of missing links.
    EXPECT_GE(anchors.size(), 4);
    // Emitting the signal stands for a click on the link, without having to find where it is
    // drawn.
    for (const QString &href : anchors)
        emit view->anchorClicked(QUrl(href));
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched.first(), QUrl(QStringLiteral("https://www.vexo.cn/a")));
    EXPECT_TRUE(view->source().isEmpty()); // the view itself never follows a link
}

TEST_F(DocumentDialogTest, LinksTakeTheThemeAccentAndHeadingsKeepTheirDistance)
{
    VexoProtocolMarkdownDialogOptions o;
    o.markdown = QStringLiteral("# 协议\n\n第一段。\n\n## 二、数据\n\n详见 [隐私政策](https://www.vexo.cn/p)。");
    VexoDialogRoute *route = showProtocolMarkdownDialog(&window, o);
    auto *view = route->findChild<QTextBrowser *>();
    ASSERT_NE(view, nullptr);
    // Gives the colour of the first link, read anew on each call. Without a link it returns 0,
    // which has no alpha; QColor::rgb() is always opaque, so 0 can never match the accent.
    auto linkColour = [view] {
        for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isAnchor())
                    return it.fragment().charFormat().foreground().color().rgb();
            }
        }
        return QRgb(0);
    };
    // The qualified name is needed: after the using-directive, plain vexo could mean either the
    // namespace or the function inside it.
    EXPECT_EQ(linkColour(), vexo::vexo(view).actionAccent.toQColor().rgb());
    // A switch to the dark theme recolours links already shown (the stock blue is unreadable there).
    scope->setTheme(VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::ink, nullptr));
    settle();
    // The expected accent is looked up again after the switch, so a link that kept its light
    // colour would fail here.
    EXPECT_EQ(linkColour(), vexo::vexo(view).actionAccent.toQColor().rgb());
    // Looks for the first second-level heading and skips the title, which is level 1. If there is
    // none, the walk ends on an invalid block and the assertion stops the test.
    QTextBlock second = view->document()->begin();
    while (second.isValid() && second.blockFormat().headingLevel() != 2)
        second = second.next();
    ASSERT_TRUE(second.isValid());
    EXPECT_GT(second.blockFormat().topMargin(), 0);
}

} // namespace
