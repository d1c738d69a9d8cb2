#include "tests/ui/shell/signed_in_window_fixture.h"

#include "app/app_info.h"
#include "i18n/message_facility.h"
#include "i18n/messages_all.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/window_texts.h"
#include "network/extra_trust.h"
#include "network/http_json.h"
#include "pages/settings/settings_account_deletion.h"
#include "pages/settings/settings_account_panel.h"
#include "pages/settings/settings_account_rules.h"
#include "pages/settings/settings_avatar_image.h"
#include "services/upload/oss_object_client.h"
#include "tools/gateway/object_store_state.h"
#include "widgets/base/vexo_avatar.h"
#include "widgets/base/vexo_image_cache.h"

#include <QBuffer>
#include <functional>
#include <QHash>
#include <QTextFragment>
#include <QTextDocument>
#include <QSignalSpy>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QInputMethodEvent>

using vexo::gateway::ObjectStoreState;

namespace {

// The tests script answers, add faults and count recorded requests by these exact paths. A path
// that no longer matched the application's would make a "nothing was sent" check pass for the
// wrong reason, so change them together with the routes the services call.
const QString kCheckPath = QStringLiteral("/quarnasst-account/auth/account/delete/check");
const QString kDeletePath = QStringLiteral("/quarnasst-management/api/user/account/delete");
const QString kExportPath = QStringLiteral("/quarnasst-management/api/user/export-data");
const QString kProfilePath = QStringLiteral("/quarnasst-management/api/user/info");

// Returns the path on success and an empty string when the writer fails, so callers assert on the
// result before they use it. The fill is translucent (alpha 160), which means a PNG made here
// carries an alpha channel that a JPEG cannot hold.
QString writePicture(const QString &path, QSize size, const char *format, const QString &comment = {})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200, 160));
    QImageWriter writer(path, format);
    if (!comment.isEmpty())
        writer.setText(QStringLiteral("Comment"), comment);
    return writer.write(image) ? path : QString();
}

// Where the label's link is: the point the label reports hovering an anchor at.
std::optional<QPoint> anchorPoint(QLabel *label)
{
    // QLabel emits linkHovered with the address when the mouse enters a link and with an empty
    // text when it leaves. A last emission that is not empty therefore means the point just
    // visited lies on the link. The scan steps 4 pixels across and 3 down, fine enough to meet a
    // line of text without visiting each pixel.
    QSignalSpy hovered(label, &QLabel::linkHovered);
    for (int y = 2; y < label->height(); y += 3) {
        for (int x = 2; x < label->width(); x += 4) {
            QTest::mouseMove(label, QPoint(x, y));
            if (!hovered.isEmpty() && !hovered.last().at(0).toString().isEmpty())
                return QPoint(x, y);
        }
    }
    // The scan found no link. Callers must check for this before they click at the point.
    return std::nullopt;
}

// A stretch of ink on a line of a drawn label: columns with ink, bounded by two or more without.
struct InkRun
{
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // Both edges belong to the run, hence the added one: a run from column 4 to column 6 is 3
    // wide.
    [[nodiscard]] int width() const { return right - left + 1; }
    [[nodiscard]] int height() const { return bottom - top + 1; }
};

// Splits the rows from top up to, but not including, bottom into runs of ink, ordered from left to
// right whatever the writing direction. For right-to-left text the start of the line is therefore
// the last run. The band is clamped to the image, and a band without ink gives an empty list.
QList<InkRun> inkRuns(const QImage &image, int top, int bottom)
{
    top = std::max(0, top);
    bottom = std::min(bottom, image.height());
    // The band's commonest colour is its background.
    QHash<QRgb, int> counts;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    // Starting from 0 works even if that colour does not occur in the band: a missing key counts
    // as 0, so the first colour visited replaces it.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    const int backgroundLightness = QColor::fromRgba(background).lightness();
    QList<InkRun> runs;
    // Starts at the gap width that separates two runs, as if the image were preceded by empty
    // columns, so ink in column 0 opens a run of its own.
    int emptyColumns = 2;
    for (int x = 0; x < image.width(); ++x) {
        int inkTop = -1;
        int inkBottom = -1;
        for (int y = top; y < bottom; ++y) {
            // Ink is judged by lightness and not by colour, so it is found on light and dark
            // themes alike. The margin of 60 out of 255 leaves out the faint pixels that smoothing
            // puts around a glyph.
            if (std::abs(image.pixelColor(x, y).lightness() - backgroundLightness) > 60) {
                inkTop = inkTop < 0 ? y : inkTop;
                inkBottom = y;
            }
        }
        if (inkTop < 0) {
            ++emptyColumns;
            continue;
        }
        // A single empty column does not end a run. With ink in columns 3, 4 and 6 the gap is 1
        // and the run becomes 3 to 6; with ink in 3, 4 and 7 the gap is 2 and column 7 opens a
        // second run.
        if (emptyColumns >= 2 || runs.isEmpty()) {
            runs.append({x, x, inkTop, inkBottom});
        } else {
            runs.last().right = x;
            runs.last().top = std::min(runs.last().top, inkTop);
            runs.last().bottom = std::max(runs.last().bottom, inkBottom);
        }
        emptyColumns = 0;
    }
    return runs;
}

// Where a drawn glyph's tip is: the side its middle rows reach further to than its top and bottom.
enum class Tip { left, right };

// Compares the mean column of the ink in the middle rows with the mean column of the ink above and
// below them. In a shape like "<" the middle rows may average column 11 and the outer ones column
// 13; 11 is less than 13, so the tip is on the left. Both column bounds are inclusive. Without ink
// both means are 0 and the answer is right, so callers must pass columns that are known to hold
// ink.
Tip glyphTip(const QImage &image, const std::function<bool(QColor)> &ink, int left, int right)
{
    int top = image.height();
    int bottom = -1;
    for (int x = left; x <= right; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (ink(image.pixelColor(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    double middle = 0, middleCount = 0, outer = 0, outerCount = 0;
    const int height = bottom - top + 1;
    for (int x = left; x <= right; ++x) {
        for (int y = top; y <= bottom; ++y) {
            if (!ink(image.pixelColor(x, y)))
                continue;
            // The middle is the band between 35 and 65 percent of the glyph's height. For a glyph
            // with top 0 and height 10 the limits are 3.5 and 6.5, which selects rows 4, 5 and 6.
            const bool inMiddle = y > top + height * 0.35 && y < top + height * 0.65;
            (inMiddle ? middle : outer) += x;
            (inMiddle ? middleCount : outerCount) += 1;
        }
    }
    // The lower bound of 1 on the counts avoids a division by zero when one of the two groups has
    // no ink.
    return middle / std::max(1.0, middleCount) < outer / std::max(1.0, outerCount) ? Tip::left : Tip::right;
}

} // namespace

// The server takes the phrase of the language the user typed it in, except where its own
// confirmation differs (English, Japanese, simplified Chinese).
TEST(SettingsAccountRules, TheServerGetsTheConfirmationOfTheLanguage)
{
    // The row that types "x" under en-GB shows that for English the typed text does not matter to
    // the result: this function chooses what is sent and does not check the phrase. The rows also
    // cover both separators in locale names, and blanks around a phrase, which are cut off.
    struct Case
    {
        const char *locale;
        const char *typed;
        const char *sent;
    };
    for (const Case &c : {Case{"zh_CN", "删除我的账户", "删除我的账户"}, Case{"zh-CN", " 删除我的账户 ", "删除我的账户"},
                          Case{"zh", "删除我的账户", "删除我的账户"}, Case{"zh_HK", " 刪除我的帳戶 ", "刪除我的帳戶"},
                          Case{"zh_Hant_HK", "刪除我的帳戶", "刪除我的帳戶"}, Case{"ja_JP", "アカウントを削除する", "マイアカウントを削除"},
                          Case{"en_US", "Delete my account", "Delete my account"}, Case{"en-GB", "x", "Delete my account"},
                          Case{"ko_KR", " 내 계정 삭제 ", "내 계정 삭제"}, Case{"ar_AE", "احذف حسابي", "احذف حسابي"}}) {
        EXPECT_EQ(resolveDeleteAccountApiConfirmation(QString::fromUtf8(c.locale), QString::fromUtf8(c.typed)),
                  QString::fromUtf8(c.sent))
            << c.locale;
    }
}

// Only an explicit success is a deletion the user is told about; a failure in any case, a missing
// status, a job still running or no answer at all leaves the account as it was.
TEST(SettingsAccountRules, OnlyAnExplicitSuccessCountsAsDeleted)
{
    // The answer is optional so that "no answer" stays distinct from an answer without a status.
    // The status is compared without regard to case or surrounding blanks, and one that is not a
    // string, such as true, counts as no success.
    struct Case
    {
        const char *name;
        std::optional<QJsonObject> answer;
        bool deleted;
    };
    const Case cases[] = {
        {"success", QJsonObject{{"status", "SUCCESS"}}, true},
        {"success, lower case and blanks", QJsonObject{{"status", " success "}}, true},
        {"failed", QJsonObject{{"status", "FAILED"}}, false},
        {"failed, lower case", QJsonObject{{"status", "failed"}}, false},
        {"still processing", QJsonObject{{"status", "PROCESSING"}}, false},
        {"no status", QJsonObject{}, false},
        {"a status that is no text", QJsonObject{{"status", true}}, false},
        {"no answer", std::nullopt, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isAccountDeletionDone(c.answer), c.deleted) << c.name;
}

// The channel is matched without regard to case and surrounding blanks, as " google " shows. The
// last three rows expect one and the same message, so a channel without a text of its own and a
// missing channel both end at that fallback.
TEST(SettingsAccountRules, EachPaymentChannelHasItsOwnWayToCancel)
{
    const S s;
    struct Case
    {
        std::optional<QString> channel;
        QString message;
    };
    for (const Case &c : {Case{"APPLE", s.settingsSecurityCancelSubMessageApple()},
                          Case{" google ", s.settingsSecurityCancelSubMessageGoogle()},
                          Case{"Stripe", s.settingsSecurityCancelSubMessageStripe()},
                          Case{"wechat", s.settingsSecurityCancelSubMessageWechat()},
                          Case{"ALIPAY", s.settingsSecurityCancelSubMessageAlipay()},
                          Case{"PAYPAL", s.settingsSecurityCancelSubMessageAlipay()},
                          Case{std::nullopt, s.settingsSecurityCancelSubMessageAlipay()}})
        EXPECT_EQ(cancelSubscriptionBeforeDeleteMessage(s, c.channel), c.message) << c.channel.value_or("none").toStdString();
}

// Gender is stored as a text code. An empty code reads as "not set", while an unknown one such as
// "9" is shown as it came. For the account the first argument wins if anything is left after
// trimming, then the second; with "  " and " 13800138000 " the result is the trimmed number, and
// with two empty values it is empty.
TEST(SettingsAccountRules, GenderLabelsAndTheShownAccount)
{
    const S s;
    EXPECT_EQ(settingsGenderValues(), (QStringList{"1", "2", "0", "3"}));
    EXPECT_EQ(settingsGenderLabel(s, "2"), s.settingsGenderFemale());
    EXPECT_EQ(settingsGenderLabel(s, "1"), s.settingsGenderMale());
    EXPECT_EQ(settingsGenderLabel(s, "3"), s.settingsGenderOther());
    EXPECT_EQ(settingsGenderLabel(s, ""), s.settingsGenderUnset());
    EXPECT_EQ(settingsGenderLabel(s, "9"), "9");
    EXPECT_EQ(currentAccountName(" a@b.co ", "13800138000"), "a@b.co");
    EXPECT_EQ(currentAccountName("  ", " 13800138000 "), "13800138000");
    EXPECT_EQ(currentAccountName("", ""), "");
}

// The avatar leaves as a JPEG of at most 512 pixels on its longer side, whatever came in.
TEST(SettingsAvatarImageTest, APictureBecomesAJpegOfAtMost512Pixels)
{
    QTemporaryDir dir;
    struct Case
    {
        QSize source;
        const char *format;
        QSize expected;
    };
    // The longer side is brought to 512 and the other follows in proportion: 300x900 gives 300 *
    // 512 / 900 = 170.67, so 171x512, and 600x400 gives 341.33, so 512x341. The 100x80 picture
    // fits already and keeps its size, which shows that small pictures are not enlarged.
    for (const Case &c : {Case{{2000, 1000}, "png", {512, 256}}, Case{{300, 900}, "png", {171, 512}},
                          Case{{1024, 1024}, "jpeg", {512, 512}}, Case{{100, 80}, "png", {100, 80}},
                          Case{{600, 400}, "bmp", {512, 341}}}) {
        SCOPED_TRACE(QStringLiteral("%1x%2 %3").arg(c.source.width()).arg(c.source.height()).arg(c.format).toStdString());
        const QString source = writePicture(dir.filePath(QStringLiteral("in.") + c.format), c.source, c.format);
        ASSERT_FALSE(source.isEmpty());
        // waitFor runs an event loop until the coroutine finishes. Nothing here creates "out"
        // beforehand, so prepare has to cope with a target that does not exist yet.
        const std::optional<QString> out = QCoro::waitFor(SettingsAvatarImage::prepare(source, dir.filePath("out")));
        ASSERT_TRUE(out);
        QImageReader reader(*out);
        EXPECT_EQ(reader.format(), "jpeg");
        const QSize size = reader.size();
        // The limit is checked exactly and on its own, because the comparison below allows one
        // pixel of rounding and would let 513 through.
        EXPECT_LE(std::max(size.width(), size.height()), SettingsAvatarImage::kMaxSide);
        EXPECT_LE(std::abs(size.width() - c.expected.width()), 1);
        EXPECT_LE(std::abs(size.height() - c.expected.height()), 1);
    }
}

// What the file carried besides its pixels (here a comment standing for a location) is not copied.
TEST(SettingsAvatarImageTest, WhatTheFileCarriedBesidesItsPixelsStaysBehind)
{
    QTemporaryDir dir;
    // At 64x64 neither picture needs scaling, and the JPEG already has the target format. Copying
    // such a file unchanged would look like a sensible shortcut, but it would carry the comment
    // along, so this case holds the rule that a picture is encoded anew.
    for (const char *format : {"jpeg", "png"}) {
        const QString source =
            writePicture(dir.filePath(QStringLiteral("tagged.") + format), {64, 64}, format, "where: 31.23N 121.47E");
        ASSERT_FALSE(source.isEmpty());
        // The source is searched for the comment first. If the writer had dropped it or stored it
        // in a form the search cannot see, the final check would pass without showing anything.
        QFile in(source);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(in.readAll().contains("31.23N")) << format; // the fixture carries it
        const std::optional<QString> out = SettingsAvatarImage::prepareNow(source, dir.path());
        ASSERT_TRUE(out);
        QFile written(*out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_FALSE(written.readAll().contains("31.23N")) << format;
    }
}

TEST(SettingsAvatarImageTest, AFileThatIsNoPictureIsRefused)
{
    QTemporaryDir dir;
    // The name ends in .jpg but the content is plain text, so the extension alone must not decide.
    // The file is closed before the call so that its bytes have reached the disk. A path without a
    // file is refused in the same way, with an empty result and not a crash.
    QFile text(dir.filePath("photo.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no picture at all");
    text.close();
    EXPECT_FALSE(SettingsAvatarImage::prepareNow(text.fileName(), dir.path()));
    EXPECT_FALSE(SettingsAvatarImage::prepareNow(dir.filePath("missing.png"), dir.path()));
}

class AccountPanelFixture : public SignedInWindowFixture
{
protected:
    void prepareGateway() override
    {
        // The object store is path-style on the stand-in's port, as scripts/run.sh points it.
        qputenv(OssObjectClient::kEndpointOverrideVariable, baseUrl().toString().toUtf8());
    }
    void TearDown() override
    {
        // The base teardown comes first so that the override is still in place while it runs. The
        // variable belongs to the whole process, so leaving it set would point later tests at a
        // port that is no longer theirs.
        SignedInWindowFixture::TearDown();
        qunsetenv(OssObjectClient::kEndpointOverrideVariable);
    }
    // Replaces the field's text as the user would: select all, erase, type.
    static void type(VexoTextField *field, const QString &text)
    {
        // An ASSERT inside a helper leaves only the helper, not the test that called it. The
        // failure is recorded, but the calling test goes on with an unchanged field.
        auto *line = field->findChild<QLineEdit *>();
        ASSERT_TRUE(line);
        // Backspace is sent only when there is something to erase. An empty text thus means "clear
        // the field" and causes no key press in a field that is already empty.
        if (!line->text().isEmpty()) {
            line->selectAll();
            QTest::keyClick(line, Qt::Key_Backspace);
        }
        if (!text.isEmpty()) {
            // As an input method commits it: the keyboard helpers take only plain ASCII.
            QInputMethodEvent commit;
            // The commit event must go to the inner line edit, as that is the widget which takes
            // input; sent to the surrounding field it would not be typed.
            commit.setCommitString(text);
            QCoreApplication::sendEvent(line, &commit);
        }
    }
    // Returns null if the page shows a panel of another type, so callers assert on it. The rows
    // appear after the panel itself, hence the wait for the name row. A timeout there is recorded
    // as a failure, but the panel is still returned.
    SettingsAccountPanel *openPanel()
    {
        home()->openSettings(AccountMenuKey::accountSecurity);
        auto *panel = qobject_cast<SettingsAccountPanel *>(home()->settingsPage()->panel());
        if (panel) {
            EXPECT_TRUE(waitUntil([&] { return panel->nameRow() != nullptr; }));
        }
        return panel;
    }
    // The next `count` calls of a settings route answer with exactly this status and envelope.
    void script(const QString &method, const QString &path, const QJsonObject &body, int count = 1, int status = 200)
    {
        HttpJson::PostArgs args;
        args.data = QJsonValue(
            QJsonObject{{"method", method}, {"path", path}, {"status", status}, {"body", body}, {"count", count}});
        const HttpResult result =
            QCoro::waitFor(HttpJson::post(context->http(), QStringLiteral("/__control/settings/answer"), std::move(args)));
        ASSERT_TRUE(HttpJson::wireEnvelope(result).isOk());
    }
    // Finds a dialog by its object name among those still open. A closed route may remain a child
    // of the window for a while, so without the isClosed test a wait for a dialog to disappear
    // could fail and a reopened dialog could be mistaken for the old one.
    VexoDialogRoute *openRoute(const QString &name)
    {
        for (VexoDialogRoute *route : window->findChildren<VexoDialogRoute *>()) {
            if (!route->isClosed() && route->objectName() == name)
                return route;
        }
        return nullptr;
    }
    // Gives an empty text when the dialog is not open or its content is no desktop dialog panel,
    // so it can be polled in a wait before the dialog exists.
    QString routeTitle(const QString &name)
    {
        VexoDialogRoute *route = openRoute(name);
        auto *panel = route ? qobject_cast<VexoDesktopDialogPanel *>(route->content()) : nullptr;
        return panel ? panel->accessibleName() : QString();
    }
    // Both halves are needed: the login page must be there and the home must be gone. During the
    // change one of them can hold before the other.
    bool signedOut() { return window->findChild<DesktopLoginPage *>() != nullptr && home() == nullptr; }
};

// The home view shows the profile and the account the user signed in with.
TEST_F(AccountPanelFixture, TheHomeViewShowsTheProfileAndTheSignedInAccount)
{
    const S s;
    const auto profile = context->providers().read(profileSettingsProvider);
    // The profile has to be loaded before it is changed, or the values set below could meet a
    // holder that has nothing to change yet.
    ASSERT_TRUE(waitUntil([&] { return profile->value().has_value(); }));
    ASSERT_TRUE(QCoro::waitFor(profile->setValue("gender", "2")));
    // A nickname made only of blanks counts as none, so the name row is expected to show the
    // fallback "Vexo_User" and not an empty value.
    ASSERT_TRUE(QCoro::waitFor(profile->setValue("nickname", "   ")));
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    const auto account = context->providers().read(accountSettingsProvider);
    // Waits for the row as well as for the data, because the subtitle is filled in after the
    // account has arrived.
    ASSERT_TRUE(waitUntil([&] { return account->value().has_value() && !panel->signOutRow()->subtitle().isEmpty(); }));
    EXPECT_EQ(home()->settingsPage()->title(), AccountMenuConfig::labelOf(s, AccountMenuKey::accountSecurity));
    EXPECT_EQ(panel->nameRow()->value(), "Vexo_User");
    EXPECT_EQ(panel->genderRow()->value(), s.settingsGenderFemale());
    EXPECT_EQ(panel->avatarRow()->value(), s.settingsSecurityChangeAction());
    EXPECT_EQ(panel->signOutRow()->subtitle(), s.settingsSecurityCurrentAccount(phone));
    EXPECT_EQ(panel->deleteRow()->subtitle(), s.settingsSecurityDeleteAccountSubtitle());
    snapshot(QStringLiteral("settings_account"));
}

// Saving the name shown, or nothing, sends nothing; a new name and another gender are saved and shown.
TEST_F(AccountPanelFixture, TheEditorsSendOnlyARealChange)
{
    const S s;
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    const QString shown = panel->nameRow()->value();
    // Two inputs that are no change: the name as shown, and blanks only. In both cases the dialog
    // must still close, so the user is not held in the editor.
    for (const QString &typed : {shown, QStringLiteral("   ")}) {
        click(panel->nameRow());
        ASSERT_TRUE(openRoute("settingsEditNameDialog"));
        auto *field = window->findChild<VexoTextField *>("settingsEditNameField");
        ASSERT_TRUE(field);
        field->setText(typed);
        click(window->findChild<VexoButton *>("settingsEditNameSave"));
        ASSERT_TRUE(waitUntil([&] { return !openRoute("settingsEditNameDialog"); }));
        // The dialog closes before a mistaken request would have to arrive, so the count is read
        // only after a short wait.
        QTest::qWait(50);
        EXPECT_EQ(requestsTo("POST", kProfilePath), 0);
    }
    click(panel->nameRow());
    window->findChild<VexoTextField *>("settingsEditNameField")->setText("  Grace Hopper ");
    click(window->findChild<VexoButton *>("settingsEditNameSave"));
    // The row is fetched again on each poll and tested for null, so the wait does not depend on
    // one row object living through the refresh. The name is expected without its outer blanks,
    // and the request below carries the nickname alone, so other profile fields are not
    // overwritten.
    ASSERT_TRUE(waitUntil([&] { return panel->nameRow() && panel->nameRow()->value() == "Grace Hopper"; }));
    EXPECT_EQ(gateway().requestsTo(kProfilePath).last().bodyObject(), (QJsonObject{{"nickname", "Grace Hopper"}}));

    // An empty gender checks "not set"; choosing it again closes without a request.
    click(panel->genderRow());
    ASSERT_TRUE(openRoute("settingsGenderDialog"));
    auto *unset = window->findChild<SettingsCheckableRow *>("settingsGender_0");
    ASSERT_TRUE(unset);
    EXPECT_TRUE(unset->isChecked());
    EXPECT_FALSE(window->findChild<SettingsCheckableRow *>("settingsGender_3")->isChecked());
    // A save has already been sent by now, so the check below compares with this count and not
    // with zero.
    const int sent = requestsTo("POST", kProfilePath);
    click(unset);
    ASSERT_TRUE(waitUntil([&] { return !openRoute("settingsGenderDialog"); }));
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("POST", kProfilePath), sent);
    click(panel->genderRow());
    click(window->findChild<SettingsCheckableRow *>("settingsGender_3"));
    ASSERT_TRUE(waitUntil([&] { return panel->genderRow()->value() == s.settingsGenderOther(); }));
    EXPECT_EQ(gateway().requestsTo(kProfilePath).last().bodyObject(), (QJsonObject{{"gender", "3"}}));
}

// The name editor is labelled and takes the focus when it opens, and only its save button answers: Enter
// in the field closes nothing and sends nothing.
TEST_F(AccountPanelFixture, TheNameEditorIsLabelledAndEnterSubmitsNothing)
{
    const S s = windowTexts(window.get());
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->nameRow());
    ASSERT_TRUE(openRoute("settingsEditNameDialog"));
    auto *field = window->findChild<VexoTextField *>("settingsEditNameField");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->options().label, std::optional<QString>(s.settingsSecurityName()));
    // The option alone does not prove that a label is drawn, so a visible QLabel with the same
    // text is looked for as well.
    bool labelShown = false;
    for (const QLabel *label : field->findChildren<QLabel *>())
        labelShown = labelShown || (label->isVisible() && label->text() == s.settingsSecurityName());
    EXPECT_TRUE(labelShown);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(field->options().autofocus);
    // The dialog's own first-focus step must not take the focus from the field.
    ASSERT_EQ(window->focusWidget(), edit) << "the name field does not have the focus";
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Ada"));
    // Return on the main keyboard and Enter on the keypad are different keys in Qt, and either
    // could trigger a dialog's default button, so both are pressed.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QTest::qWait(50);
    EXPECT_TRUE(openRoute("settingsEditNameDialog")) << "Enter closed the editor";
    EXPECT_EQ(requestsTo("POST", kProfilePath), 0);
    click(window->findChild<VexoButton *>("settingsEditNameSave"));
    ASSERT_TRUE(waitUntil([&] { return panel->nameRow() && panel->nameRow()->value() == "Ada"; }));
    // Exactly one request: had one of the Enter keys queued a save, it would show up here as a
    // second one.
    EXPECT_EQ(requestsTo("POST", kProfilePath), 1);
}

// A picked PNG is decoded, scaled and uploaded as a JPEG under the avatar folder; its address becomes
// the profile's avatar. A file that is no picture is refused and nothing is uploaded.
TEST_F(AccountPanelFixture, APickedPictureIsUploadedAsASmallJpeg)
{
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // A source of 1600x1200 shrinks by 512 / 1600 = 0.32, and 1200 * 0.32 = 384, which is the
    // 512x384 expected of the stored picture.
    const QString source = writePicture(dir.filePath("me.png"), {1600, 1200}, "png");
    ASSERT_FALSE(source.isEmpty());
    click(panel->avatarRow());
    ASSERT_TRUE(openRoute("settingsAvatarDialog"));
    click(window->findChild<QWidget *>("settingsAvatarFromFile"));
    QFileDialog *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (picker = window->findChild<QFileDialog *>("settingsAvatarFileDialog")); }));
    // The directory is set first because the bare file name is resolved against it.
    picker->setDirectory(dir.path());
    picker->selectFile(QStringLiteral("me.png"));
    // accept is protected in QFileDialog but is a slot, so it can be called by name. This confirms
    // the selection as the dialog's open button does.
    QMetaObject::invokeMethod(picker, "accept");
    const auto profile = context->providers().read(profileSettingsProvider);
    // The profile's avatar is set only after the upload, and isSaving turns false at the end of
    // the whole change. Waiting for both keeps the checks below from reading a half-finished
    // state; the longer limit allows for decoding, upload and save.
    ASSERT_TRUE(waitUntil([&] { return profile->value() && !profile->value()->avatar.isEmpty() && !panel->isSaving(); },
                          10000));
    const auto &objects = gateway().areaState<ObjectStoreState>().objects;
    QStringList avatars;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        if (it.key().contains("/avatar/"))
            avatars << it.key();
    }
    ASSERT_EQ(avatars.size(), 1) << objects.keys().join(',').toStdString();
    EXPECT_TRUE(QFileInfo(avatars.first()).fileName().contains("avatar_"));
    EXPECT_TRUE(avatars.first().endsWith(".jpg"));
    const ObjectStoreState::Object &stored = objects.value(avatars.first());
    EXPECT_EQ(stored.contentType, "image/jpeg");
    QBuffer bytes;
    // The stored bytes are decoded again, because a content type and a file ending say nothing
    // about what was really uploaded.
    bytes.setData(stored.bytes());
    QImageReader reader(&bytes);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(512, 384));
    EXPECT_EQ(gateway().requestsTo(kProfilePath).last().bodyObject().keys(), QStringList{"avatar"});

    // The ending claims a picture and the content is none. The change must report false, leave the
    // saving state and send no profile update; a panel stuck in the saving state would otherwise
    // refuse or hide later changes.
    QFile junk(dir.filePath("junk.png"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no picture");
    junk.close();
    const int saved = requestsTo("POST", kProfilePath);
    EXPECT_FALSE(QCoro::waitFor(panel->changeAvatarFromFile(junk.fileName())));
    EXPECT_FALSE(panel->isSaving());
    EXPECT_EQ(requestsTo("POST", kProfilePath), saved);
    EXPECT_EQ(gateway().areaState<ObjectStoreState>().objects.size(), objects.size());
}

namespace {

// The stand-in's signed links are on its https listener, which the window trusts as scripts/run.sh
// makes it trust it.
class AccountPanelPicturesFixture : public AccountPanelFixture
{
protected:
    void prepareGateway() override
    {
        // The base step stays in force, since these tests upload too. The certificate can be
        // exported only once the TLS listener is up, so the order is: listen, write the file, then
        // name the file in the environment.
        AccountPanelFixture::prepareGateway();
        ASSERT_TRUE(gateway().listenLocalTls());
        const QString caFile = dir.filePath(QStringLiteral("loopback-ca.pem"));
        QFile ca(caFile);
        ASSERT_TRUE(ca.open(QIODevice::WriteOnly) && ca.write(gateway().certificatePem()) > 0);
        // Closing flushes the certificate to disk, so whoever opens the named file reads it whole.
        ca.close();
        qputenv(kExtraCaFileVariable, caFile.toLocal8Bit());
    }
    void TearDown() override
    {
        AccountPanelFixture::TearDown();
        qunsetenv(kExtraCaFileVariable);
    }
};

} // namespace

// The avatar shows the initials until the profile holds a stored picture; then the row and the
// change dialog show that picture, loaded through the window's image cache.
TEST_F(AccountPanelPicturesFixture, TheAvatarShowsTheStoredPictureInsteadOfTheInitials)
{
    new VexoImageCache(window.get(), &context->http(), nullptr); // owned by the window, as the app's root holds one
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    // Looked up anew on each use, so a row or avatar that is rebuilt when the profile changes does
    // not leave a stale pointer in the test.
    const auto rowAvatar = [&] { return panel->avatarRow()->findChild<VexoAvatar *>(); };
    ASSERT_TRUE(rowAvatar());
    QCoreApplication::processEvents();
    EXPECT_FALSE(rowAvatar()->showsPicture()) << "no stored picture yet";
    EXPECT_TRUE(rowAvatar()->initialsText()->isVisible());

    // One plain colour lets a single pixel tell the picture from the initials, wherever scaling
    // and cropping put the centre.
    QImage red(QSize(800, 600), QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    ASSERT_TRUE(red.save(dir.filePath("red.png")));
    ASSERT_TRUE(QCoro::waitFor(panel->changeAvatarFromFile(dir.filePath("red.png"))));
    ASSERT_TRUE(waitUntil([&] { return rowAvatar() && rowAvatar()->showsPicture(); }, 10000));
    EXPECT_FALSE(rowAvatar()->initialsText()->isVisible());
    const QImage shown = rowAvatar()->grab().toImage();
    // The source colour is 220, 30, 30. JPEG encoding and scaling shift values a little, so red
    // needs only to exceed 180 and green to stay below 80.
    const QColor centre = shown.pixelColor(shown.rect().center());
    EXPECT_GT(centre.red(), 180) << centre.name().toStdString();
    EXPECT_LT(centre.green(), 80) << centre.name().toStdString();

    click(panel->avatarRow());
    VexoDialogRoute *route = openRoute("settingsAvatarDialog");
    ASSERT_TRUE(route);
    VexoAvatar *large = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The picture arrives after the dialog opens, so the avatar is searched for and asked
        // again on each poll.
        large = route->findChild<VexoAvatar *>();
        return large && large->showsPicture();
    }));
    snapshot(QStringLiteral("settings_account_avatar_picture"));
    route->close();

    // The account menu's mark shows it too.
    home()->closeSettings();
    ShellAccountMenu *menu = shell()->openAccountMenu();
    ASSERT_TRUE(menu);
    QWidget *mark = menu->findChild<QWidget *>("shellAccountAvatar");
    ASSERT_TRUE(mark);
    // The mark tells its state through a dynamic property. While that property is not set, toBool
    // gives false and the wait simply goes on.
    ASSERT_TRUE(waitUntil([&] { return mark->property("showsPicture").toBool(); }));
    const QImage drawn = mark->grab().toImage();
    EXPECT_GT(drawn.pixelColor(drawn.rect().center()).red(), 180);
}

// The dialog's answer travels as the value its route is closed with: false leaves the user signed
// in, true starts the sign-out. Refusing first and then opening the dialog again also shows that a
// refusal does not block a later attempt.
TEST_F(AccountPanelFixture, SignOutAsksFirst)
{
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->signOutRow());
    VexoDialogRoute *route = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (route = openRoute("settingsSignOutDialog")); }));
    route->close(QVariant(false));
    QTest::qWait(50);
    EXPECT_FALSE(signedOut());
    click(panel->signOutRow());
    ASSERT_TRUE(waitUntil([&] { return (route = openRoute("settingsSignOutDialog")); }));
    route->close(QVariant(true));
    EXPECT_TRUE(waitUntil([&] { return signedOut(); }));
}

// A check that cannot be made never reads as "allowed": the page says so with a retry, and a
// submitted phrase sends no deletion.
TEST_F(AccountPanelFixture, ADeletionCheckThatCannotBeMadeIsAnErrorWithRetry)
{
    struct Case
    {
        const char *name;
        int status;
        bool drop;
        const char *resCode;
        int uses; // a dropped read is sent again once by the network layer
    };
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    SettingsAccountDeletion *deletion = panel->deletion();
    // The fault count must be used up exactly before the retry. One check is made on entry and one
    // on submit, which makes 2; a dropped connection is sent twice per check, which makes 2 * 2 =
    // 4. With a larger count the retry would fail too, and with a smaller one the submit would get
    // through.
    for (const Case &c : {Case{"server error", 500, false, "", 2}, Case{"connection dropped", 0, true, "", 4},
                          Case{"refused envelope", 0, false, "SYSTEM_ERROR", 2}}) {
        SCOPED_TRACE(c.name);
        GatewayFault fault;
        fault.method = "GET";
        fault.path = kCheckPath;
        fault.status = c.status;
        fault.drop = c.drop;
        fault.resCode = QString::fromLatin1(c.resCode);
        fault.count = c.uses;
        gateway().addFault(fault);
        // Only the first round starts from the home view. Later rounds are already on the deletion
        // page, where there is no row to click, so the check is started again through enter.
        if (panel->view() == SettingsAccountPanel::View::home)
            click(panel->deleteRow());
        else
            deletion->enter();
        ASSERT_TRUE(waitUntil([&] { return deletion->check() == SettingsAccountDeletion::Check::failed; }));
        EXPECT_TRUE(deletion->checkError()->isVisible());
        // The right phrase arms the button even though the check has failed. What holds the
        // deletion back is therefore the check repeated on submit, not a disabled button.
        type(deletion->phraseField(), deletion->deletePhrase());
        ASSERT_TRUE(deletion->deleteButton()->isInteractive());
        click(deletion->deleteButton());
        ASSERT_TRUE(waitUntil([&] { return deletion->check() == SettingsAccountDeletion::Check::failed; }));
        QTest::qWait(50);
        EXPECT_EQ(requestsTo("POST", kDeletePath), 0);
        EXPECT_FALSE(openRoute("settingsDeleteProgress"));
        click(deletion->retryButton());
        ASSERT_TRUE(waitUntil([&] { return deletion->check() == SettingsAccountDeletion::Check::allowed; }));
        EXPECT_FALSE(deletion->checkError()->isVisible());
    }
}

// An active subscription blocks the deletion with the text of its channel, on entry and on submit.
TEST_F(AccountPanelFixture, AnActiveSubscriptionBlocksTheDeletion)
{
    const S s;
    // Two answers: the first serves the check on entry, the second the check on submit. The
    // channel is given in lower case, as the matching does not depend on case.
    script("GET", kCheckPath,
           QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{{"allowDelete", false}, {"sourceChannel", "apple"}}}}, 2);
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->deleteRow());
    ASSERT_TRUE(waitUntil([&] { return openRoute("settingsCancelSubscriptionDialog"); }));
    auto *dialog = qobject_cast<VexoDesktopDialogPanel *>(openRoute("settingsCancelSubscriptionDialog")->content());
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->findChildren<QLabel *>().size() > 0);
    bool appleText = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        appleText |= label->text() == s.settingsSecurityCancelSubMessageApple();
    EXPECT_TRUE(appleText);
    click(dialog->primaryButton());
    ASSERT_TRUE(waitUntil([&] { return !openRoute("settingsCancelSubscriptionDialog"); }));
    SettingsAccountDeletion *deletion = panel->deletion();
    // Blanks around the phrase do not matter, so the button is armed and the click gets as far as
    // the second check. Without an armed button the missing request below would show nothing about
    // the subscription.
    type(deletion->phraseField(), QStringLiteral("  ") + deletion->deletePhrase() + QStringLiteral(" "));
    click(deletion->deleteButton());
    ASSERT_TRUE(waitUntil([&] { return openRoute("settingsCancelSubscriptionDialog"); }));
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("POST", kDeletePath), 0);
    EXPECT_EQ(panel->view(), SettingsAccountPanel::View::deleteAccount);
}

// The phrase of the window's language arms the button; an answer that is not an explicit success
// closes the dialog with the failure tip and keeps the user signed in; the success ends signed out.
TEST_F(AccountPanelFixture, TheDeletionCountsOnlyAnExplicitSuccessAndEndsSignedOut)
{
    const S s;
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->deleteRow());
    SettingsAccountDeletion *deletion = panel->deletion();
    ASSERT_EQ(panel->view(), SettingsAccountPanel::View::deleteAccount);
    EXPECT_EQ(home()->settingsPage()->title(), s.settingsSecurityDeleteAccount());
    EXPECT_TRUE(home()->settingsPage()->hasHeaderBack());
    ASSERT_TRUE(waitUntil([&] { return deletion->check() == SettingsAccountDeletion::Check::allowed; }));
    // Near misses for a Chinese window: nothing, a phrase that differs in one character (帐 for 账),
    // and the phrase of another language. None of them may arm the button.
    for (const char *typed : {"", "删除我的帐户", "Delete my account"}) {
        type(deletion->phraseField(), QString::fromUtf8(typed));
        EXPECT_FALSE(deletion->deleteButton()->isInteractive()) << typed;
    }
    snapshot(QStringLiteral("settings_account_delete"));

    struct Case
    {
        const char *name;
        QJsonObject envelope;
        int status;
    };
    const Case refusals[] = {
        {"failed", QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{{"status", "failed"}}}}, 200},
        {"still processing", QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{{"status", "PROCESSING"}}}}, 200},
        {"no status", QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{}}}, 200},
        {"refused envelope", QJsonObject{{"resCode", "FAIL"}, {"resMessage", "no"}}, 200},
        {"server error", QJsonObject{{"resCode", "ERROR"}}, 500},
    };
    // Counts the deletions sent so far, so each round waits for exactly one more request than the
    // round before.
    int sent = 0;
    for (const Case &c : refusals) {
        SCOPED_TRACE(c.name);
        // Scripted for a single call, so a refusal does not leak into the next round, nor into the
        // successful deletion after the loop.
        script("POST", kDeletePath, c.envelope, 1, c.status);
        type(deletion->phraseField(), QStringLiteral(" 删除我的账户 "));
        ASSERT_TRUE(deletion->deleteButton()->isInteractive());
        click(deletion->deleteButton());
        ASSERT_TRUE(waitUntil([&] { return requestsTo("POST", kDeletePath) == sent + 1; }));
        ++sent;
        // The dialog's disappearance and the end of the deletion are separate states; the next
        // round may type and click only when both hold.
        ASSERT_TRUE(waitUntil([&] { return !openRoute("settingsDeleteProgress") && !deletion->isDeleting(); }));
        EXPECT_FALSE(signedOut());
        EXPECT_EQ(panel->view(), SettingsAccountPanel::View::deleteAccount);
        EXPECT_TRUE(home()->settingsPage()->hasHeaderBack());
    }

    // The stand-in's own answer is the explicit success.
    click(deletion->deleteButton());
    // The phrase was not typed again before this click: a refusal leaves it in the field and the
    // button armed, so the user can try again directly. The same dialog that showed the progress
    // now carries the title of the finished deletion.
    ASSERT_TRUE(waitUntil([&] { return routeTitle("settingsDeleteProgress") == s.settingsSecurityDeletedTitle(); }));
    EXPECT_EQ(gateway().requestsTo(kDeletePath).last().bodyObject(), (QJsonObject{{"confirmation", "删除我的账户"}}));
    // With the account deleted there is nothing to go back to, so the header's back is gone. The
    // user is not signed out until the button in the dialog is clicked.
    EXPECT_FALSE(home()->settingsPage()->hasHeaderBack());
    EXPECT_FALSE(signedOut());
    snapshot(QStringLiteral("settings_account_deleted"));
    auto *signIn = window->findChild<VexoButton *>("settingsDeletedSignIn");
    ASSERT_TRUE(signIn);
    click(signIn);
    EXPECT_TRUE(waitUntil([&] { return signedOut(); }));
}

// Export: an empty or malformed address sends nothing; a good one opens the confirmation, whose
// button and the header's back lead to the deletion page again.
TEST_F(AccountPanelFixture, TheExportFromTheDeletionPageNeedsAWholeAddress)
{
    const S s;
    SettingsAccountPanel *panel = openPanel();
    ASSERT_TRUE(panel);
    click(panel->deleteRow());
    SettingsAccountDeletion *deletion = panel->deletion();
    // The link is a stretch of text inside a label and no widget of its own, so its position has
    // to be found before it can be clicked.
    const std::optional<QPoint> link = anchorPoint(deletion->exportLink());
    ASSERT_TRUE(link);
    QTest::mouseClick(deletion->exportLink(), Qt::LeftButton, {}, *link);
    ASSERT_EQ(panel->view(), SettingsAccountPanel::View::exportData);
    EXPECT_EQ(home()->settingsPage()->title(), s.settingsSecurityExportData());
    // Nothing, blanks, a domain without a dot and a blank inside the address. Blanks at the ends
    // are a different matter: the good address below is typed with them and is sent trimmed.
    for (const char *typed : {"", "   ", "me@example", "me @example.com"}) {
        type(deletion->emailField(), QString::fromUtf8(typed));
        click(deletion->exportButton());
    }
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("POST", kExportPath), 0);
    type(deletion->emailField(), " me@example.com ");
    click(deletion->exportButton());
    ASSERT_TRUE(waitUntil([&] { return panel->view() == SettingsAccountPanel::View::exportDone; }));
    EXPECT_EQ(gateway().requestsTo(kExportPath).last().bodyObject(), (QJsonObject{{"email", "me@example.com"}}));
    click(deletion->backToDeleteButton());
    EXPECT_EQ(panel->view(), SettingsAccountPanel::View::deleteAccount);
    EXPECT_TRUE(deletion->phraseField()->text().isEmpty());
    click(home()->settingsPage()->findChild<QWidget *>("settingsHeaderBack"));
    EXPECT_EQ(panel->view(), SettingsAccountPanel::View::home);
    EXPECT_EQ(home()->settingsPage()->title(), AccountMenuConfig::labelOf(s, AccountMenuKey::accountSecurity));
}

// The export link flows inside the lead sentence's own label, so it wraps with it and stands on
// its baseline, in both writing directions; the link keeps its own caption size. (The window test
// of the export clicks the link itself.)
TEST_F(AccountPanelFixture, TheExportLinkSitsInsideItsSentence)
{
    for (const QString &locale : {QStringLiteral("en_US"), QStringLiteral("ar_AE")}) {
        SCOPED_TRACE(locale.toStdString());
        // Declared before the host on purpose: locals are destroyed in reverse order, so the host
        // and the scopes it owns go first and the texts outlive them.
        MessageFacility texts;
        ASSERT_TRUE(intl::initializeMessages(texts, locale));
        texts.setCurrentLocaleName(locale);
        QWidget host;
        host.setLayoutDirection(locale == QStringLiteral("ar_AE") ? Qt::RightToLeft : Qt::LeftToRight);
        new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&host, texts); // owned by the host
        // The page is built without the settings panel around it, so locale, direction and theme
        // come from this host alone and not from the signed-in window.
        auto *deletion = new SettingsAccountDeletion(*context, {}, &host);
        host.resize(640, 700);
        deletion->resize(host.size());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const S s = windowTexts(deletion);
        // The picture is written only when the variable names a folder; an ordinary run leaves no
        // files behind.
        if (const QByteArray folder = qgetenv("VEXO_SHELL_SNAPSHOT"); !folder.isEmpty())
            host.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/settings_delete_page_") + locale + QStringLiteral(".png"));
        auto *line = deletion->findChild<QLabel *>(QStringLiteral("settingsDeleteExportLink"));
        ASSERT_TRUE(line);
        ASSERT_EQ(line, deletion->exportLink());
        // The label holds rich text. Parsing it gives the sentence as the reader sees it, and the
        // separate fragments with their formats.
        QTextDocument document;
        document.setHtml(line->text());
        const QString plain = document.toPlainText();
        EXPECT_TRUE(plain.startsWith(s.settingsSecurityDeleteExportLead())) << plain.toStdString();
        EXPECT_TRUE(plain.endsWith(s.settingsSecurityExportData())) << plain.toStdString();
        // The link's run is the caption size; the sentence keeps the label's body font.
        const QTextFragment lastFragment = [&] {
            // The link ends the sentence, so it is the last fragment of the document's first
            // block.
            QTextFragment last;
            for (auto it = document.begin().begin(); !it.atEnd(); ++it)
                last = it.fragment();
            return last;
        }();
        EXPECT_TRUE(lastFragment.charFormat().isAnchor());
        // QFont reports a pixel size of -1 if the size was set in points, so this also demands a
        // size in pixels. A theme without a caption size gives 0, which would not match either.
        EXPECT_EQ(lastFragment.charFormat().font().pixelSize(),
                  int(vexoType(line).forVariant(textVariantName(VexoTextVariant::caption)).fontSize.value_or(0)));
        EXPECT_EQ(lastFragment.charFormat().anchorHref(), QStringLiteral("export"));
        Q_EMIT line->linkActivated(QStringLiteral("export"));
        EXPECT_EQ(deletion->page(), SettingsAccountDeletion::Page::exportData);
    }
}

// Each item of the page's two lists begins with its bullet at its line's start edge, the left in
// English and the right in Arabic, whatever the application's own direction (a window of another
// language does not share it).
TEST_F(AccountPanelFixture, EachListItemsBulletStandsAtItsLinesStartEdge)
{
    for (const QString &locale : {QStringLiteral("en_US"), QStringLiteral("ar_AE")}) {
        SCOPED_TRACE(locale.toStdString());
        const bool rightToLeft = locale == QStringLiteral("ar_AE");
        MessageFacility texts;
        ASSERT_TRUE(intl::initializeMessages(texts, locale));
        texts.setCurrentLocaleName(locale);
        QWidget host;
        host.setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::dark, VexoThemeStyle::classic, nullptr));
        new WindowTextsScope(&host, texts); // owned by the host
        auto *deletion = new SettingsAccountDeletion(*context, {}, &host);
        host.resize(640, 900);
        deletion->resize(host.size());
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const S s = windowTexts(deletion);
        const QStringList lists{s.settingsSecurityDeleteOnceItem1(), s.settingsSecurityDeleteOtherItem1()};
        for (const QString &firstItem : lists) {
            VexoText *items = nullptr;
            // One text widget holds a whole list, so it is recognised by the first item it begins
            // with.
            for (VexoText *text : deletion->findChildren<VexoText *>()) {
                if (text->text().startsWith(firstItem))
                    items = text;
            }
            ASSERT_NE(items, nullptr) << firstItem.toStdString();
            ASSERT_TRUE(items->isVisible());
            const QImage drawn = items->grab().toImage();
            const QRect area = items->contentsRect();
            const QStringList lines = items->lines(area.width());
            // The tight rectangle measures the drawn dot. The advance width would include the
            // space around it and make the limit below too generous.
            const QRectF bullet = QFontMetricsF(items->font()).tightBoundingRect(QStringLiteral("\u2022"));
            int bullets = 0;
            for (int i = 0; i < lines.size(); ++i) {
                // A long item wraps, and its further lines carry no bullet; they are skipped.
                if (!lines[i].startsWith(QChar(0x2022)))
                    continue;
                ++bullets;
                const int top = area.top() + int(i * items->lineHeight());
                const QList<InkRun> runs = inkRuns(drawn, top, top + int(items->lineHeight()));
                // The dot and at least one stretch of text. A single run would mean that the
                // bullet has merged with the words or is missing.
                ASSERT_GE(runs.size(), 2) << lines[i].toStdString();
                // At the start edge: a dot no wider or taller than the bullet, not a letter.
                const InkRun start = rightToLeft ? runs.last() : runs.first();
                // Two pixels of tolerance allow for smoothing at the edges of the dot.
                EXPECT_LE(start.width(), bullet.width() + 2) << "line " << i << " starts with more than its bullet: "
                                                             << start.left << ".." << start.right;
                EXPECT_LE(start.height(), bullet.height() + 2) << "line " << i << " starts with a letter: " << start.left
                                                               << ".." << start.right;
            }
            // The first list has three items and the second has two. Without this count a list
            // with no recognised bullet would pass, as the loop would have checked nothing.
            EXPECT_EQ(bullets, firstItem == lists[0] ? 3 : 2);
        }
    }
}

// The Arabic instruction quotes the red phrase between « and », which read right to left: the mark
// on each side of the phrase points away from it, never at it.
TEST_F(AccountPanelFixture, TheQuotesAroundTheArabicPhrasePointAwayFromIt)
{
    MessageFacility texts;
    ASSERT_TRUE(intl::initializeMessages(texts, QStringLiteral("ar_AE")));
    texts.setCurrentLocaleName(QStringLiteral("ar_AE"));
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    new VexoThemeScope(&host, VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
    new WindowTextsScope(&host, texts); // owned by the host
    auto *deletion = new SettingsAccountDeletion(*context, {}, &host);
    host.resize(1100, 700); // the instruction on one line
    deletion->resize(host.size());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const S s = windowTexts(deletion);
    // Both characters are mirrored in right-to-left text. The prefix ends with U+00AB, stands to
    // the right of the phrase and is drawn with its tip to the right; the suffix begins with
    // U+00BB, stands to the left and is drawn with its tip to the left.
    ASSERT_TRUE(s.settingsSecurityDeleteInstructionPrefix().endsWith(QChar(0xAB)));
    ASSERT_TRUE(s.settingsSecurityDeleteInstructionSuffix().startsWith(QChar(0xBB)));
    VexoText *instruction = nullptr;
    for (VexoText *text : deletion->findChildren<VexoText *>()) {
        // The format is part of the search because the phrase could also occur in a plain text;
        // the instruction is rich text, as it colours the phrase.
        if (text->textFormat() == Qt::RichText && text->text().contains(s.settingsSecurityDeletePhrase()))
            instruction = text;
    }
    ASSERT_NE(instruction, nullptr);
    // As the window shows it: the text draws no background of its own.
    const QImage drawn = host.grab(QRect(instruction->mapTo(&host, QPoint()), instruction->size())).toImage();
    const QColor danger = vexo::vexo(instruction).statusDangerText.toQColor();
    // The corner pixel stands for the background, which holds as long as no glyph reaches the top
    // left of the widget.
    const QColor background = drawn.pixelColor(0, 0);
    const auto isPhrase = [&](QColor c) {
        // The differences of the three channels are added up: 10 + 20 + 25 = 55 still counts as
        // the phrase, 60 no longer does.
        return std::abs(c.red() - danger.red()) + std::abs(c.green() - danger.green()) + std::abs(c.blue() - danger.blue()) < 60;
    };
    // Marks need a strong contrast of more than 90, so pale pixels at the edge of the red phrase
    // are not taken for a quotation mark.
    const auto isMark = [&](QColor c) { return !isPhrase(c) && std::abs(c.lightness() - background.lightness()) > 90; };
    int phraseLeft = -1;
    int phraseRight = -1;
    for (int x = 0; x < drawn.width(); ++x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (isPhrase(drawn.pixelColor(x, y))) {
                phraseLeft = phraseLeft < 0 ? x : phraseLeft;
                phraseRight = x;
            }
        }
    }
    ASSERT_GE(phraseLeft, 0) << "the phrase is drawn in the danger colour";
    const auto columnHasMark = [&](int x) {
        for (int y = 0; y < drawn.height(); ++y) {
            if (isMark(drawn.pixelColor(x, y)))
                return true;
        }
        return false;
    };
    // The first glyph of ink on each side of the phrase.
    const auto glyphFrom = [&](int x, int step) {
        // Walks to the first column with a mark, then on until the glyph ends, so x stops one
        // column beyond it. With step -1 from column 99 and a glyph in columns 90 to 97, first is
        // 97, x ends at 89 and x - step is 90; the pair, put in order, is 90 and 97.
        while (x >= 0 && x < drawn.width() && !columnHasMark(x))
            x += step;
        const int first = x;
        while (x >= 0 && x < drawn.width() && columnHasMark(x))
            x += step;
        return std::pair{std::min(first, x - step), std::max(first, x - step)};
    };
    const auto [leftFrom, leftTo] = glyphFrom(phraseLeft - 1, -1);
    const auto [rightFrom, rightTo] = glyphFrom(phraseRight + 1, 1);
    // When no mark is found the walk runs off the image: on the left the pair is -1 and 0, on the
    // right it ends at the image's width. These two checks catch that before glyphTip reads pixels
    // outside the image.
    ASSERT_GE(leftFrom, 0);
    ASSERT_LT(rightTo, drawn.width());
    // A single mark is narrow. A wider stretch would be letters, and the tip worked out for them
    // would mean nothing.
    EXPECT_LT(leftTo - leftFrom, 20) << "a quotation mark left of the phrase";
    EXPECT_LT(rightTo - rightFrom, 20) << "a quotation mark right of the phrase";
    EXPECT_EQ(glyphTip(drawn, isMark, leftFrom, leftTo), Tip::left) << "the mark left of the phrase points at it";
    EXPECT_EQ(glyphTip(drawn, isMark, rightFrom, rightTo), Tip::right) << "the mark right of the phrase points at it";
}

// A server that names no support address: the contact page shows the address the deployment's
// settings name, and "copy" copies exactly the address shown.
TEST_F(AccountPanelFixture, WithoutAnAddressFromTheServerTheContactPageShowsTheConfiguredOne)
{
    // Five answers, so a configuration that is read more than once during the test is still
    // answered without an address.
    script(QStringLiteral("GET"), QStringLiteral("/quarnasst-management/api/v0/support/config"),
           QJsonObject{{"resCode", "OK"}, {"resContent", QJsonObject{}}}, 5);
    home()->openSettings(AccountMenuKey::feedback);
    auto *panel = qobject_cast<SettingsFeedbackPanel *>(home()->settingsPage()->panel());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitUntil([&] { return panel->contactButton() && panel->contactButton()->isVisible(); }));
    // The button can be visible before the server's answer has been taken in. Opening the contact
    // page only afterwards makes sure that the address shown is the choice made with that answer
    // known.
    ASSERT_TRUE(waitUntil([&] {
        const auto holder = context->providers().read(feedbackSettingsProvider);
        return holder && holder->value().has_value();
    }));
    click(panel->contactButton());
    VexoText *address = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (address = panel->findChild<VexoText *>("settingsFeedbackAddress")); }));
    EXPECT_EQ(address->text(), QStringLiteral("help@deployment.example"));
    auto *copy = panel->findChild<QWidget *>("settingsFeedbackCopy");
    ASSERT_TRUE(copy);
    // Emptied first, so the text found afterwards can only come from this click and not from
    // earlier use of the clipboard.
    QGuiApplication::clipboard()->clear();
    click(copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("help@deployment.example"));
}
