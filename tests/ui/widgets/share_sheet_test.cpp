/*
 * Shows the share sheet over a test window and checks its labels, closing, focus and callbacks.
 * The fixture's callbacks only count closes and record the texts they are given. A sheet built
 * directly reports a close and stays where it is, while one opened through showVexoShareSheet is
 * also removed, so the tests use both ways. Label fallback is tested without a window, and the
 * sheet's body also on its own, for empty labels and a copy callback that throws. A second fixture
 * repeats the sheet under a dark theme to compare text with background.
 */
#include "generated/l10n.h"
#include "overlay_test_support.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_sheet_chrome.h"
#include "widgets/base/vexo_share_sheet.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_text_field.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include <stdexcept>

using namespace vexo;

namespace {

const QString kSheetLink = QStringLiteral("https://share.vexo.cn/s/ab12");

class ShareSheetTest : public test::OverlayWindowTest
{
protected:
    VexoShareSheet::Options options()
    {
        VexoShareSheet::Options o;
        o.link = kSheetLink;
        o.onClose = [this] { ++closes; };
        // This callback receives only the text and has no way to answer, so the sheet marks the
        // link as copied without waiting for an outcome.
        o.onCopy = [this](const QString &t) { copies << t; };
        o.onEmail = [this](const QString &t) { emails << t; };
        o.onSystemShare = [this](const QString &t) { shares << t; };
        return o;
    }

    int closes = 0;
    QStringList copies;
    QStringList emails;
    QStringList shares;
};

TEST(ShareSheetCopy, AbsentTextsComeFromTheCatalogue)
{
    VexoShareSheetCopy copy;
    copy.emailLabel = QStringLiteral("Mail");
    copy.otherWaysLabel = QString();
    // The catalogue is passed in directly, so no window is needed. The five labels left unset take
    // its texts, while the two assigned above keep theirs.
    const VexoShareSheetCopy r = copy.resolve(S{});
    EXPECT_EQ(r.closeLabel, QStringLiteral("关闭分享"));
    EXPECT_EQ(r.linkLabel, QStringLiteral("分享链接"));
    EXPECT_EQ(r.copiedLabel, QStringLiteral("已复制"));
    EXPECT_EQ(r.copyLinkLabel, QStringLiteral("复制链接"));
    EXPECT_EQ(r.systemShareLabel, QStringLiteral("系统分享"));
    EXPECT_EQ(r.emailLabel, QStringLiteral("Mail"));
    EXPECT_EQ(r.otherWaysLabel, QString()); // empty is not absent
}

TEST_F(ShareSheetTest, ScrimAndCloseButtonReportCloseButTheSheetStays)
{
    auto *sheet = new VexoShareSheet(options(), &window); // owned by window
    sheet->show();
    settle();
    EXPECT_EQ(sheet->geometry(), window.rect());
    EXPECT_LE(sheet->panel()->width(), 560);
    // The counter is never reset, so each way of closing must add exactly one: the dimmed area
    // makes it 1, the close button 2, Escape on the sheet 3 and Escape in the field 4.
    clickAt({5, 5}); // the dimmed area
    EXPECT_EQ(closes, 1);
    click(sheet->header()->closeButton());
    EXPECT_EQ(closes, 2);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(closes, 3);
    QWidget *editor = sheet->body()->linkField()->editor();
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Escape); // from inside the field too
    EXPECT_EQ(closes, 4);
    settle();
    EXPECT_TRUE(sheet->isVisible()); // removal is the caller's
    EXPECT_EQ(sheet->header()->title()->text(), QStringLiteral("分享"));
    EXPECT_EQ(sheet->body()->expiryLabel()->text(), QStringLiteral("链接 7 天内有效"));
    // To a screen reader the dimmed area is a button with the same name as the close button, so it
    // can be found and used without a mouse.
    QAccessibleInterface *scrim = QAccessible::queryAccessibleInterface(sheet->scrim());
    EXPECT_EQ(scrim->role(), QAccessible::Button);
    EXPECT_EQ(scrim->text(QAccessible::Name), QStringLiteral("关闭分享"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet->header()->closeButton())->text(QAccessible::Name),
              QStringLiteral("关闭分享"));
}

TEST_F(ShareSheetTest, CallbacksGetTheFieldTextAndCopiedStays)
{
    VexoShareSheet *sheet = showVexoShareSheet(&window, options());
    ASSERT_NE(sheet, nullptr);
    shoot(QStringLiteral("share_sheet"));
    VexoShareSheetBody *body = sheet->body();
    EXPECT_EQ(body->copyButton()->label(), QStringLiteral("复制链接"));
    click(body->copyButton());
    EXPECT_EQ(copies, QStringList{kSheetLink});
    EXPECT_TRUE(body->copied());
    EXPECT_EQ(body->copyButton()->label(), QStringLiteral("已复制"));

    // The field now differs from the link in the options, so the e-mail and system share checks
    // prove that the callbacks read the field at the time of the click.
    body->linkField()->setText(QStringLiteral("https://share.vexo.cn/s/edited"));
    EXPECT_EQ(body->copyButton()->label(), QStringLiteral("已复制")); // nothing resets it
    click(body->emailButton());
    click(body->systemShareButton());
    EXPECT_EQ(emails, QStringList{QStringLiteral("https://share.vexo.cn/s/edited")});
    EXPECT_EQ(shares, QStringList{QStringLiteral("https://share.vexo.cn/s/edited")});

    // Through the show function a close also removes the sheet, once.
    QPointer<VexoShareSheet> weak(sheet);
    click(sheet->header()->closeButton());
    // Clicks again before settle(), when the sheet may still be on its way out; the count of 1
    // shows that a second close is not reported.
    clickAt({5, 5});
    settle();
    EXPECT_EQ(closes, 1);
    // A QPointer turns null when its object is destroyed, so the test can ask about the sheet
    // without touching freed memory.
    EXPECT_TRUE(weak.isNull());
}

TEST_F(ShareSheetTest, TabStaysInsideTheSheet)
{
    // Gives Tab somewhere to go outside the sheet: without a focus trap, the keys below could land
    // on this button.
    auto *under = new QPushButton(QStringLiteral("under"), &window); // owned by window
    under->show();
    VexoShareSheet *sheet = showVexoShareSheet(&window, options());
    settle();
    ASSERT_TRUE(sheet->panel()->isAncestorOf(QApplication::focusWidget()));
    QSet<QWidget *> visited;
    // Eight steps are more than the five stops, so the focus has to wrap round at least once and
    // still stay in the panel.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(sheet->panel()->isAncestorOf(f)) << i;
        visited.insert(f);
    }
    EXPECT_GE(visited.size(), 4); // field, copy, e-mail, system share, close
    // Stepping backwards is tried too, since a trap that handles only Tab would let Shift+Tab out.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(sheet->panel()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ShareSheetTest, EmptyLabelsAndExpiryShowNothingAndThrowsAreContained)
{
    VexoShareSheetBody::Options o;
    o.link = kSheetLink;
    o.expiryText = QStringLiteral("   ");
    o.copy.otherWaysLabel = QString();
    o.onCopy = [](const QString &) { throw std::runtime_error("clipboard"); };
    auto *body = new VexoShareSheetBody(o, &window); // owned by window
    // Blank texts create no label at all, so these accessors may return null and callers must
    // check.
    EXPECT_EQ(body->otherWaysLabel(), nullptr);
    EXPECT_EQ(body->expiryLabel(), nullptr);
    // The counterpart: with the label left unset, the body falls back to the catalogue's text and
    // does create the label.
    VexoShareSheetBody::Options withLabel;
    withLabel.link = kSheetLink;
    auto *other = new VexoShareSheetBody(withLabel, &window); // owned by window
    ASSERT_NE(other->otherWaysLabel(), nullptr);
    EXPECT_EQ(other->otherWaysLabel()->text(), QStringLiteral("其他方式"));
    body->show();
    settle();
    EXPECT_NO_THROW(click(body->copyButton()));
}

} // namespace

namespace {

// The same overlays under the dark brightness of another style, for a look at contrast.
class DarkOverlayShot : public vexo::test::OverlayWindowTest
{
protected:
    DarkOverlayShot() : OverlayWindowTest({800, 600}, VexoThemeStyle::dawn, VexoBrightness::dark) {}
};

TEST_F(DarkOverlayShot, ShareSheetReadsOnTheDarkScrim)
{
    VexoShareSheet::Options o;
    o.link = kSheetLink;
    VexoShareSheet *sheet = showVexoShareSheet(&window, o);
    ASSERT_NE(sheet, nullptr);
    // Text on the panel stays apart from the panel's fill.
    const QColor text = vexo::vexo(&window).textPrimary.toQColor();
    const QColor fill = vexo::vexo(&window).backgroundSurface.toQColor();
    // Lightness runs from 0 to 255 and the sign of the gap is ignored: 230 on 30 gives 200 and
    // passes, 130 on 30 gives 100 and fails.
    EXPECT_GT(std::abs(text.lightness() - fill.lightness()), 120);
    shoot(QStringLiteral("share_sheet_dark"));
}

} // namespace
