#include "pages/dev/feature_test_location_page.h"

#include "common/next_signal.h"
#include "common/one_shot_signal.h"
#include "common/preference_store.h"
#include "services/dev/feature_test_location_json.h"
#include "tests/net/network/http_test_support.h"
#include "theme/vexo_theme_scope.h"
#include "widgets/base/vexo_button.h"
#include "widgets/base/vexo_text.h"
#include "widgets/base/vexo_toast.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vexo {
namespace {

using test::waitUntil;

const UserLocation kStored{QStringLiteral("浙江省"), QStringLiteral("杭州市"), QStringLiteral("西湖区"),
                           QStringLiteral("120.130000"), QStringLiteral("30.260000")};

// The page over the app's location service, whose geocoder is the stand-in and whose permission
// and position the test decides.
class FeatureTestLocationPageTest : public test::HttpManagerFixture
{
protected:
    // The base fixture goes first, since open() relies on its HTTP manager and server address.
    void SetUp() override
    {
        HttpManagerFixture::SetUp();
        window = std::make_unique<QWidget>();
        new VexoThemeScope(window.get(), VexoTheme::build(VexoBrightness::light, VexoThemeStyle::classic, nullptr));
        new QVBoxLayout(window.get());
        window->resize(520, 800);
    }

    // Writes under the preference key the service uses. The tests call it before open(), so the
    // stored place is there when the page first shows its cards.
    void store(const UserLocation &location)
    {
        prefs->setString(UserLocationService::kPreferenceKey,
                         QString::fromUtf8(QJsonDocument(location.toJson()).toJson(QJsonDocument::Compact)));
    }

    FeatureTestLocationPage *open()
    {
        // Both sources capture the fixture and read its members when they are called, so a test
        // can set permission, position or gate right up to the press.
        service = std::make_shared<UserLocationService>(
            http(), prefs, GeocodeSettings{baseUrl().toString(), QStringLiteral("vexo-test-geocode-key")},
            UserLocationService::Sources{[this]() -> QCoro::Task<bool> {
                                             // With a gate set, the permission answer is held back
                                             // until the test fires it, which keeps a run in
                                             // progress for as long as needed. Without one it
                                             // answers straight away.
                                             if (gate)
                                                 co_await nextSignal(gate.get(), &OneShotSignal::fired);
                                             co_return permitted;
                                         },
                                         [this]() -> QCoro::Task<std::optional<CoordResult>> { co_return position; }});
        page = new FeatureTestLocationPage(service, window.get());
        window->layout()->addWidget(page);
        window->show();
        return page;
    }

    void press(const QString &name)
    {
        auto *button = page->findChild<VexoButton *>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Unlike press(), this does not check the lookup, so the name must belong to a text on an open
    // page.
    QString shown(const QString &name) const { return page->findChild<VexoText *>(name)->text(); }

    // Searches the window rather than the page, so it still works after the page has been deleted.
    QStringList toasts() const
    {
        QStringList texts;
        for (VexoToast *toast : window->findChildren<VexoToast *>())
            texts << toast->messageLabel()->text();
        return texts;
    }

    // Declared before prefs, whose initializer asks it for the file path; swapping them would use
    // the directory before it is constructed.
    QTemporaryDir dir;
    std::shared_ptr<PreferenceStore> prefs = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    bool permitted = true;
    // Longitude comes first, then latitude.
    std::optional<CoordResult> position = CoordResult{121.4737, 31.2304};
    std::unique_ptr<OneShotSignal> gate;
    std::shared_ptr<UserLocationService> service;
    std::unique_ptr<QWidget> window;
    // Becomes null when the page is deleted, whether by a test or with the window that owns it.
    QPointer<FeatureTestLocationPage> page;
};

TEST(FeatureTestLocationJson, TheRecordsOwnOrderTwoSpacesAndEscapes)
{
    const UserLocation location{QStringLiteral("上海市"), QStringLiteral("A \"quoted\" city"), QString(),
                                QStringLiteral("121.478223"), QStringLiteral("31.228458")};
    // The whole string is compared because QJsonDocument would sort the keys by name and indent by
    // four spaces. An empty field stays in the output, and Chinese characters are not escaped.
    EXPECT_EQ(featureTestLocationJson(location), QStringLiteral("{\n"
                                                                "  \"province\": \"上海市\",\n"
                                                                "  \"city\": \"A \\\"quoted\\\" city\",\n"
                                                                "  \"district\": \"\",\n"
                                                                "  \"longitude\": \"121.478223\",\n"
                                                                "  \"latitude\": \"31.228458\"\n"
                                                                "}"));
}

// Nothing stored and no permission: both cards empty, the error line, a warning toast, nothing to
// copy; no geocoder is asked.
TEST_F(FeatureTestLocationPageTest, NothingStoredAndRefusedShowsTheErrorAndHasNothingToCopy)
{
    permitted = false;
    open();
    EXPECT_EQ(shown("cachedJson"), QStringLiteral("（空）"));
    EXPECT_EQ(shown("latestJson"), QStringLiteral("（空）"));
    EXPECT_FALSE(page->findChild<VexoText *>("error")->isVisibleTo(page));
    press("request");
    // The run is a coroutine, so its outcome is read only once loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->error(), QStringLiteral("未拿到定位结果（权限未授予或定位失败）"));
    EXPECT_TRUE(page->findChild<VexoText *>("error")->isVisibleTo(page));
    EXPECT_EQ(shown("cachedJson"), QStringLiteral("（空）"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("定位失败")));
    // A known text goes in first, so that a copy which does nothing can be told from one that
    // clears the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    press("copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("暂无位置可复制")));
    EXPECT_TRUE(gateway().requestsTo(QStringLiteral("/v3/geocode/regeo")).isEmpty());
}

// A stored location is shown and copied before any run; a refused run gives it back as the result.
TEST_F(FeatureTestLocationPageTest, AStoredLocationIsCopiedAsShownAndIsTheResultWhenRefused)
{
    store(kStored);
    permitted = false;
    open();
    EXPECT_EQ(shown("cachedJson"), featureTestLocationJson(kStored));
    press("copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown("cachedJson"));
    EXPECT_TRUE(toasts().contains(QStringLiteral("已复制到剪贴板")));

    press("request");
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    // Stops here when there is no result, since the next line dereferences it.
    ASSERT_TRUE(page->latest());
    EXPECT_EQ(page->latest()->district, kStored.district);
    EXPECT_FALSE(page->error());
    EXPECT_TRUE(toasts().contains(QStringLiteral("定位成功")));
}

// A granted run goes through the geocoder: the names arrive, the result replaces the stored card,
// the button reads "locating" and takes no press meanwhile, and copy takes the latest.
TEST_F(FeatureTestLocationPageTest, AGrantedRunResolvesNamesAndOneRunAtATime)
{
    store(kStored);
    // Must be set before the press, or the permission source would answer at once and there would
    // be no loading state to look at.
    gate = std::make_unique<OneShotSignal>();
    open();
    press("request");
    auto *request = page->findChild<VexoButton *>("request");
    EXPECT_TRUE(page->isLoading());
    EXPECT_EQ(request->label(), QStringLiteral("定位中…"));
    EXPECT_TRUE(request->isDisabled());
    // Called directly because a disabled button would swallow a click; this way the page's own
    // check for a running request is tested.
    page->requestLocation(); // dropped while one runs
    gate->fire();
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    // A second run would have asked the geocoder again, so a single request shows that the extra
    // call was dropped.
    EXPECT_EQ(gateway().requestsTo(QStringLiteral("/v3/geocode/regeo")).size(), 1);
    ASSERT_TRUE(page->latest());
    // The stored district is a different one, so this name can only have come from the new run.
    EXPECT_EQ(page->latest()->district, QStringLiteral("浦东新区"));
    EXPECT_EQ(shown("cachedJson"), shown("latestJson"));
    EXPECT_EQ(request->label(), QStringLiteral("申请并获取位置"));
    press("copy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), featureTestLocationJson(*page->latest()));
}

// A page closed while the run waits is never touched again: no toast, no crash.
TEST_F(FeatureTestLocationPageTest, ClosingThePageDuringARunShowsNothing)
{
    gate = std::make_unique<OneShotSignal>();
    permitted = false;
    open();
    press("request");
    // The run is still suspended at the gate here, so firing it resumes the coroutine after its
    // page has gone.
    delete page.data();
    gate->fire();
    // With no page left to ask about loading, a short spell of event processing gives a late toast
    // the chance to appear.
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());
}

} // namespace
} // namespace vexo
