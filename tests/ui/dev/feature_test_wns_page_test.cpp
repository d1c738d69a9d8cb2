/*
 * Tests a developer page for push diagnostics on two levels. The first fixture hands made-up
 * states to the row builder and looks up the resulting rows by label, so no widget or host is
 * involved. The second puts the real page into a themed window with no push channel, waits for its
 * first load, then clicks its buttons and compares the page's state, the rows on screen, the
 * toasts and the clipboard. Both levels take expected wording from the message catalogue, so they
 * check which text is chosen and not how it is worded.
 */
#include "pages/dev/feature_test_wns_page.h"

#include "i18n/message_facility.h"
#include "services/dev/feature_test_wns_rows.h"
#include "tests/support/gateway_fixture.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"
#include "widgets/base/window_texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::waitUntil;

// Returns the first row with this label in card order, or null when no card has it. The pointer
// leads into the caller's list, so it may be used only while that list lives; a list built inside
// the call itself lasts to the end of that full expression.
const FeatureTestUserInfoRow *rowOf(const QList<FeatureTestUserInfoCard> &cards, const QString &label)
{
    for (const FeatureTestUserInfoCard &card : cards) {
        for (const FeatureTestUserInfoRow &row : card.rows) {
            if (row.label == label)
                return &row;
        }
    }
    return nullptr;
}

QString shownText(const FeatureTestUserInfoRow &row)
{
    return row.value.trimmed().isEmpty() ? row.placeholder : row.value.trimmed();
}

class FeatureTestWnsRowsTest : public ::testing::Test
{
protected:
    // Declared before the texts below, which are initialised from it.
    MessageFacility facility;
    S s = S::of(facility);
};

// What the host reports, key by key: missing keys are empty, the two package names say
// "unpackaged", booleans are words, and an error gets a card of its own.
TEST_F(FeatureTestWnsRowsTest, EachDiagnosticsValueShowsAsTheHostGaveIt)
{
    // One row of the table: the input map, whether an error card is due, and the text expected for
    // three of the rows.
    struct Case
    {
        const char *name;
        QVariantMap diagnostics;
        bool errorCard;
        QString runtimeReady;
        QString familyName;
        QString cachedChannel;
    };
    const QString empty = s.devUserInfoEmpty();
    // The last case holds two edges: a reported false must read "false" and not as missing, and an
    // error of two spaces must not raise the error card.
    const Case cases[] = {
        {"nothing reported", {}, false, empty, s.devWnsUnpackaged(), empty},
        {"an error only",
         {{"error", QStringLiteral("MissingPluginException")}},
         true,
         empty,
         s.devWnsUnpackaged(),
         empty},
        {"a running channel",
         {{"runtimeReady", true},
          {"packageFamilyName", QStringLiteral("Vexo_8wekyb3d8bbwe")},
          {"channelUri", QStringLiteral(" https://push.example/ch/1 ")}},
         false,
         QStringLiteral("true"),
         QStringLiteral("Vexo_8wekyb3d8bbwe"),
         QStringLiteral("https://push.example/ch/1")},
        {"a stopped runtime", {{"runtimeReady", false}, {"error", QStringLiteral("  ")}}, false, QStringLiteral("false"),
         s.devWnsUnpackaged(), empty},
    };
    for (const Case &c : cases) {
        FeatureTestWnsState state;
        state.diagnostics = c.diagnostics;
        const QList<FeatureTestUserInfoCard> cards = FeatureTestWnsRows::build(state, s);
        // Comparing two booleans checks both directions at once: the error card comes first when
        // it is due, and some other card is first when it is not.
        EXPECT_EQ(cards.first().title == s.devWnsErrorCard(), c.errorCard) << c.name;
        const FeatureTestUserInfoRow *ready = rowOf(cards, QStringLiteral("runtimeReady"));
        const FeatureTestUserInfoRow *family = rowOf(cards, QStringLiteral("packageFamilyName（PFN）"));
        const FeatureTestUserInfoRow *cached = rowOf(cards, s.devWnsCachedChannelLabel());
        // Stops here on a missing row, since the lines below dereference all three pointers.
        ASSERT_TRUE(ready && family && cached) << c.name;
        EXPECT_EQ(shownText(*ready), c.runtimeReady) << c.name;
        EXPECT_EQ(shownText(*family), c.familyName) << c.name;
        // An absent family name offers nothing to copy.
        EXPECT_EQ(family->copyText.has_value(), c.familyName != s.devWnsUnpackaged()) << c.name;
        EXPECT_EQ(shownText(*cached), c.cachedChannel) << c.name;
    }
}

TEST_F(FeatureTestWnsRowsTest, NestedAndNumericValuesReadAsPlainText)
{
    // An invalid variant gives an empty text, which shownText would then replace with the row's
    // placeholder.
    EXPECT_EQ(FeatureTestWnsRows::valueText(QVariant()), QString());
    EXPECT_EQ(FeatureTestWnsRows::valueText(42), QStringLiteral("42"));
    // Maps and lists come out as compact JSON: no spaces, strings quoted, numbers and booleans
    // bare.
    EXPECT_EQ(FeatureTestWnsRows::valueText(QVariantMap{{"a", 1}}), QStringLiteral("{\"a\":1}"));
    EXPECT_EQ(FeatureTestWnsRows::valueText(QVariantList{true, QStringLiteral("x")}), QStringLiteral("[true,\"x\"]"));
    // The last argument is 30 milliseconds, which must be padded to three digits as .030; the
    // hour, minute and second are padded to two.
    const QDateTime at(QDate(2026, 12, 18), QTime(9, 5, 7, 30));
    EXPECT_EQ(FeatureTestWnsRows::requestedAtText(at), QStringLiteral("2026-12-18T09:05:07.030"));
}

// The context the app reports follows the session and the headers it is given.
TEST_F(FeatureTestWnsRowsTest, TheReportedContextFollowsTheSessionAndTheHeaders)
{
    FeatureTestWnsState state;
    // A default state has no session and no request time, so these two rows show the signed-out
    // and not-yet-requested wording.
    EXPECT_EQ(shownText(*rowOf(FeatureTestWnsRows::build(state, s), QStringLiteral("signedIn"))), QStringLiteral("false"));
    EXPECT_EQ(shownText(*rowOf(FeatureTestWnsRows::build(state, s), QStringLiteral("requestedAt"))), s.devWnsNotRequested());
    UserSession session;
    session.userId = QStringLiteral("10001");
    state.session = session;
    // The region header is stored in lower case while its row is labelled X-Environment-Region. As
    // rowOf compares case-sensitively, the lookups below pin the exact spelling of both labels.
    state.headers = {{QStringLiteral("x-environment-region"), QStringLiteral("CN")},
                     {QStringLiteral("x-client-type"), QStringLiteral("desktop")}};
    const QList<FeatureTestUserInfoCard> cards = FeatureTestWnsRows::build(state, s);
    EXPECT_EQ(shownText(*rowOf(cards, QStringLiteral("signedIn"))), QStringLiteral("true"));
    EXPECT_EQ(rowOf(cards, QStringLiteral("userId"))->copyText, QStringLiteral("10001"));
    EXPECT_EQ(shownText(*rowOf(cards, QStringLiteral("X-Environment-Region"))), QStringLiteral("CN"));
    EXPECT_EQ(shownText(*rowOf(cards, QStringLiteral("x-client-type"))), QStringLiteral("desktop"));
}

class FeatureTestWnsPageTest : public ::testing::Test
{
protected:
    // The theme scope and the layout are in place before a test creates its page, so the page is
    // built inside a themed window.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        window->resize(720, 900);
    }
    // Collects the message of each toast found at any depth under the window, whether or not it is
    // still visible. Earlier toasts may be among them, so the tests ask whether a text is
    // contained and not whether it is the only one.
    QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }
    // Finds the value by its object name, "value:" followed by the row's label. A missing row
    // gives "<no row>", so a comparison fails with a readable text instead of a null dereference.
    QString shown(FeatureTestWnsPage *page, const QString &label) const
    {
        auto *value = page->findChild<VexoText *>(QStringLiteral("value:") + label);
        return value ? value->text() : QStringLiteral("<no row>");
    }
    // Owns the page as well, through Qt's parent and child relation.
    std::unique_ptr<QWidget> window;
};

// Without a push channel the page says so, and a request fails with its reason and no URI.
TEST_F(FeatureTestWnsPageTest, WithoutAChannelTheRequestFailsWithItsReason)
{
    auto *page = new FeatureTestWnsPage(nullptr, {}, window.get());
    window->layout()->addWidget(page);
    // Loading has to be reported straight after construction, before the window is shown, or the
    // wait below could end before the diagnostics have arrived.
    EXPECT_TRUE(page->isLoading());
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    const S s = windowTexts(page);
    // Only the beginning is compared; what follows the exception's name is left open.
    EXPECT_TRUE(page->state().diagnostics.value(QStringLiteral("error")).toString().startsWith(
        QStringLiteral("MissingPluginException")));
    EXPECT_EQ(shown(page, QStringLiteral("runtimeReady")), s.devUserInfoEmpty());
    EXPECT_EQ(shown(page, QStringLiteral("packageFullName")), s.devWnsUnpackaged());

    // A known text in the clipboard tells a copy that did nothing from one that wrote an empty
    // string.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto *copyResult = page->findChild<VexoIconButton *>(QStringLiteral("copy:channelUri"));
    ASSERT_NE(copyResult, nullptr);
    QTest::mouseClick(copyResult, Qt::LeftButton, {}, copyResult->rect().center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(toasts().contains(s.devUserInfoValueEmpty(QStringLiteral("URI"))));

    auto *request = page->findChild<VexoButton *>(QStringLiteral("request"));
    ASSERT_NE(request, nullptr);
    QTest::mouseClick(request, Qt::LeftButton, {}, request->rect().center());
    // Not being busy is also the state before a request begins, so the wait needs the request time
    // too: both together mean that a request was made and has ended.
    ASSERT_TRUE(waitUntil([&] { return !page->isBusy() && page->state().requestedAt; }));
    EXPECT_FALSE(page->state().resultUri);
    // Must hold before the next line reads the text inside the optional.
    ASSERT_TRUE(page->state().resultError);
    EXPECT_TRUE(page->state().resultError->startsWith(QStringLiteral("MissingPluginException")));
    EXPECT_TRUE(toasts().contains(s.devWnsRequestFailed()));
    EXPECT_EQ(shown(page, QStringLiteral("busy")), QStringLiteral("false"));
}

} // namespace
} // namespace vexo
