/*
 * Follows a locale from its subtags through its name and catalogue to the text that is shown,
 * including the fallback to the zh_CN defaults. The LocaleLoading tests mostly read from
 * FakeCatalogues, whose texts carry the catalogue's name, so they show which catalogue answered;
 * the CompiledCatalogues tests read the real texts through a default-built facility. A load
 * changes the current locale of its MessageFacility, and each S loaded earlier through that
 * facility follows it, so the order of loads within a test matters. S::load takes the locale as
 * given; mapping en_GB to en_US happens only where resolveDesktopSupportedLocale is called first.
 */
#include "generated/l10n.h"
#include "i18n/app_localization_delegate.h"
#include "i18n/catalogue_table.h"
#include "i18n/interface_locale.h"
#include "i18n/message_facility.h"
#include "i18n/message_lookup.h"
#include "i18n/messages_all.h"
#include "services/core/desktop_locale_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <vector>

using namespace vexo;

namespace {

// Catalogues of our own for every one of the eleven names, each holding only a few keys, so a test
// sees which catalogue answered and which keys fell back to the zh_CN defaults.
class FakeCatalogues
{
public:
    FakeCatalogues()
    {
        for (const QString &name : intl::deferredLibraries()) {
            Locale &l = locales_[name];
            l.name = name.toLatin1();
            // Two numbers per key, start and length. Keys left at -1 count as absent, which is
            // what sends them to the defaults.
            l.spans.assign(2 * kMessageKeyCount, -1);
            put(l, MessageKey::commonCancel, QStringLiteral("cancel@") + name);
            // The placeholders are reversed on purpose: {0} is hours and {1} is minutes, so a
            // catalogue pattern cannot be mistaken for plain argument order.
            put(l, MessageKey::archiveDurationHoursMinutes, QStringLiteral("{1}m/{0}h@") + name);
        }
        // The table holds bare pointers, so it is built only after the last put(). Appending to
        // the text later could move its buffer and leave the table pointing at freed memory.
        for (auto &[name, l] : locales_) {
            l.table = intl::CatalogueTable { l.name.constData(), reinterpret_cast<const char16_t *>(l.text.utf16()),
                l.spans.data() };
            l.lookup.emplace(l.table);
        }
    }

    // The returned function captures this and hands out pointers into the map, so the object must
    // stay in place and outlive each facility built with it. Names match exactly; an unknown one
    // gives null.
    CatalogueFinder finder() const
    {
        return [this](const QString &name) -> const MessageLookup * {
            const auto it = locales_.find(name);
            return it == locales_.end() ? nullptr : &*it->second.lookup;
        };
    }

private:
    // Owns the bytes, text and spans that its table points into. The lookup is optional because it
    // can be built only once the table is filled.
    struct Locale
    {
        QByteArray name;
        QString text;
        std::vector<qint32> spans;
        intl::CatalogueTable table {};
        std::optional<MessageLookup> lookup;
    };

    static void put(Locale &l, MessageKey key, const QString &text)
    {
        // The start is taken before appending, and both numbers count UTF-16 units. For ja_JP,
        // "cancel@ja_JP" gets start 0 and length 12, and the next text starts at 12.
        l.spans[2 * int(key)] = qint32(l.text.size());
        l.spans[2 * int(key) + 1] = qint32(text.size());
        l.text += text;
    }

    // Map nodes do not move when others are inserted, so references and pointers to an entry stay
    // valid.
    std::map<QString, Locale> locales_;
};

// An omitted country or script becomes std::nullopt, while "" stays a present but empty subtag.
// The tests use both forms.
InterfaceLocale locale(const char *language, std::optional<const char *> country = std::nullopt,
    std::optional<const char *> script = std::nullopt)
{
    return InterfaceLocale::fromSubtags(QString::fromLatin1(language),
        country ? std::optional<QString>(QString::fromLatin1(*country)) : std::nullopt,
        script ? std::optional<QString>(QString::fromLatin1(*script)) : std::nullopt);
}

class LocaleLoading : public ::testing::Test
{
protected:
    // Must be declared before the facility: members are destroyed in reverse order, so the
    // catalogues outlive the finder that points to them.
    FakeCatalogues catalogues;
    MessageFacility facility { catalogues.finder() };
};

// The two names are kept apart because a locale becomes current even when it has no catalogue:
// en_GB expects the name "en_GB" and a null catalogue.
struct LoadCase
{
    const char *label;
    InterfaceLocale locale;
    const char *currentName;
    const char *catalogue; // null: no catalogue, the zh_CN defaults show
};

} // namespace

TEST(LocaleName, BuildsLanguageScriptAndCountry)
{
    EXPECT_EQ(locale("zh", "HK").name(), "zh_HK");
    // Retired codes are replaced while the name is built: language "in" becomes "id", and country
    // "BU" below becomes "MM".
    EXPECT_EQ(locale("in", "ID").name(), "id_ID");
    EXPECT_EQ(locale("zh").name(), "zh");
    EXPECT_EQ(locale("zh", "TW", "Hant").name(), "zh_Hant_TW");
    // An empty country is left out together with its underscore.
    EXPECT_EQ(locale("en", "").name(), "en");
    EXPECT_EQ(locale("my", "BU").name(), "my_MM");
}

TEST(LocaleName, CanonicalForms)
{
    // A hyphen becomes an underscore and the region is upper-cased, so "en-us" gives "en_US". "C"
    // has a fixed answer, and a text without a separator comes back as it is.
    const std::pair<const char *, const char *> cases[] = {
        { "C", "en_ISO" },
        { "en", "en" },
        { "en-us", "en_US" },
        { "fil_ph", "fil_PH" },
        { "zh_Hant_TW", "zh_Hant_TW" },
        { "es_419", "es_419" },
        { "zh_CN", "zh_CN" },
        { "abcdefg", "abcdefg" },
        { "en_us", "en_US" },
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(canonicalizedLocaleName(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST_F(LocaleLoading, EachLocaleReachesItsCatalogueOrTheDefaults)
{
    const LoadCase cases[] = {
        { "zh CN", locale("zh", "CN"), "zh_CN", "zh_CN" },
        { "zh HK", locale("zh", "HK"), "zh_HK", "zh_HK" },
        { "ar AE", locale("ar", "AE"), "ar_AE", "ar_AE" },
        { "en US", locale("en", "US"), "en_US", "en_US" },
        { "es MX", locale("es", "MX"), "es_MX", "es_MX" },
        { "fil PH", locale("fil", "PH"), "fil_PH", "fil_PH" },
        { "id ID", locale("id", "ID"), "id_ID", "id_ID" },
        { "in ID (retired code)", locale("in", "ID"), "id_ID", "id_ID" },
        { "ja JP", locale("ja", "JP"), "ja_JP", "ja_JP" },
        { "ko KR", locale("ko", "KR"), "ko_KR", "ko_KR" },
        { "th TH", locale("th", "TH"), "th_TH", "th_TH" },
        { "vi VN", locale("vi", "VN"), "vi_VN", "vi_VN" },
        { "en with empty country", locale("en", ""), "en", nullptr },
        { "es without region", locale("es"), "es", nullptr },
        { "zh Hant TW", locale("zh", "TW", "Hant"), "zh_Hant_TW", nullptr },
        { "fil alone (tl is no catalogue either)", locale("fil"), "fil", nullptr },
        { "en GB", locale("en", "GB"), "en_GB", nullptr },
        { "es ES", locale("es", "ES"), "es_ES", nullptr },
    };
    for (const LoadCase &c : cases) {
        // A facility of its own lets the registered count be exactly 0 or 1 for each case.
        MessageFacility fresh(catalogues.finder());
        const S s = S::load(fresh, c.locale);
        EXPECT_EQ(fresh.currentLocaleName(), QString::fromLatin1(c.currentName)) << c.label;
        // zh_CN expects "cancel@zh_CN" rather than the default text, so even the default language
        // is seen to read from its catalogue.
        const QString expected
            = c.catalogue ? QStringLiteral("cancel@") + QString::fromLatin1(c.catalogue) : QStringLiteral("取消");
        EXPECT_EQ(s.commonCancel(), expected) << c.label;
        EXPECT_EQ(fresh.registeredCatalogueCount(), c.catalogue ? 1 : 0) << c.label;
    }
}

TEST_F(LocaleLoading, MissingKeyFallsBackToTheDefaultWithArgumentsInserted)
{
    const S s = S::load(facility, locale("ja", "JP"));
    // Hours 1 and minutes 5 go into "{1}m/{0}h@ja_JP".
    EXPECT_EQ(s.archiveDurationHoursMinutes(1, 5), "5m/1h@ja_JP"); // the catalogue places them its own way
    EXPECT_EQ(s.commonConfirm(), "确认"); // absent from the fake catalogue
    EXPECT_EQ(s.authResendCountdown(42), "重新发送 42s");
    EXPECT_EQ(s.calendarDoneWithCount(3), "完成（3/10）");
}

TEST_F(LocaleLoading, ReRegistrationAndSwitchingKeepOneCataloguePerLocale)
{
    // An S is tied to its facility and not to the locale it was loaded with; the next load changes
    // what this one answers.
    const S early = S::load(facility, locale("zh", "HK"));
    const QString before = early.commonCancel();
    S::load(facility, locale("en", "US"));
    EXPECT_EQ(early.commonCancel(), "cancel@en_US"); // earlier instances follow the current locale
    const S again = S::load(facility, locale("zh", "HK"));
    // Three loads but two locales: returning to zh_HK reuses its registration.
    EXPECT_EQ(facility.registeredCatalogueCount(), 2);
    EXPECT_EQ(facility.currentLocaleName(), "zh_HK");
    EXPECT_EQ(again.commonCancel(), before);
    S::load(facility, locale("zh", "HK"));
    EXPECT_EQ(facility.registeredCatalogueCount(), 2);
    EXPECT_EQ(again.commonCancel(), before);
}

TEST_F(LocaleLoading, UsableBeforeAnyLoad)
{
    EXPECT_FALSE(facility.hasCurrentLocale());
    // The name reads en_US before any load although the texts are the zh_CN defaults, so
    // hasCurrentLocale() is the way to tell whether a locale was loaded.
    EXPECT_EQ(facility.currentLocaleName(), "en_US");
    EXPECT_EQ(facility.current().commonCancel(), "取消");
    EXPECT_EQ(S().commonCancel(), "取消");
    // Works without a facility, and a zero is written out rather than dropped.
    EXPECT_EQ(S().archiveDurationHoursMinutes(2, 0), "2小时0分钟");
}

TEST_F(LocaleLoading, WindowsKeepTheirOwnLocale)
{
    // Both facilities share one set of catalogues but hold separate current locales, so the second
    // load leaves the first window's texts alone.
    MessageFacility other(catalogues.finder());
    const S main = S::load(facility, locale("ko", "KR"));
    const S meeting = S::load(other, locale("vi", "VN"));
    EXPECT_EQ(main.commonCancel(), "cancel@ko_KR");
    EXPECT_EQ(meeting.commonCancel(), "cancel@vi_VN");
}

TEST_F(LocaleLoading, UnknownLocaleRegistersNothing)
{
    EXPECT_FALSE(intl::initializeMessages(facility, QStringLiteral("de_DE")));
    EXPECT_EQ(facility.registeredCatalogueCount(), 0);
    // The lower-case region is accepted here and registered as ja_JP, although the finder itself
    // matches only exact names.
    EXPECT_TRUE(intl::initializeMessages(facility, QStringLiteral("ja_jp")));
    EXPECT_EQ(facility.registeredCatalogueCount(), 1);
    EXPECT_TRUE(facility.isRegistered(QStringLiteral("ja_JP")));
}

TEST(AppLocalizationDelegate, SupportsByLanguageOnly)
{
    const AppLocalizationDelegate delegate;
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales().size(), 11);
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales().front().name(), "zh_CN");
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales().back().name(), "zh_HK");
    // Being supported does not promise a catalogue of that name: en_GB passes on its language, yet
    // no en_GB catalogue exists. "tl" is refused although "fil" is accepted.
    EXPECT_TRUE(delegate.isSupported(locale("en", "GB")));
    EXPECT_TRUE(delegate.isSupported(locale("in", "ID")));
    EXPECT_TRUE(delegate.isSupported(locale("fil")));
    EXPECT_FALSE(delegate.isSupported(locale("de", "DE")));
    EXPECT_FALSE(delegate.isSupported(locale("tl", "PH")));
    EXPECT_FALSE(delegate.shouldReload());
}

TEST(CompiledCatalogues, LoadingZhCnAnswersItsOwnTexts)
{
    MessageFacility facility;
    const S s = AppLocalizationDelegate().load(facility, locale("zh", "CN"));
    ASSERT_NE(facility.currentCatalogue(), nullptr);
    EXPECT_EQ(facility.currentCatalogue()->localeName(), "zh_CN");
    EXPECT_EQ(s.connectivityOfflineBanner(), "网络已断开，请检查网络连接");
    // A compiled catalogue name whose texts are not in this build still loads and shows defaults.
    for (const QString &name : intl::deferredLibraries()) {
        const MessageLookup *found = intl::findExact(name);
        // Compares both ways: a lookup without a generated table fails, and so does a table that
        // findExact misses.
        EXPECT_EQ(found != nullptr, intl::generatedCatalogueTable(name) != nullptr) << name.toStdString();
    }
    EXPECT_EQ(intl::findExact(QStringLiteral("zh")), nullptr);
}

TEST(CompiledCatalogues, EnglishIsFoundByNameAndAnswersEveryKeyItself)
{
    ASSERT_NE(intl::findExact(QStringLiteral("en_US")), nullptr);
    EXPECT_EQ(intl::findExact(QStringLiteral("en_US"))->localeName(), "en_US");
    EXPECT_EQ(intl::findExact(QStringLiteral("en")), nullptr);
    EXPECT_EQ(intl::findExact(QStringLiteral("en_GB")), nullptr);

    MessageFacility facility;
    const S s = AppLocalizationDelegate().load(facility, locale("en", "US"));
    EXPECT_EQ(facility.currentLocaleName(), "en_US");
    const MessageLookup *english = facility.currentCatalogue();
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->localeName(), "en_US");

    // Every key answers from the English table itself, never through the zh_CN fallback.
    const QString arguments[] = { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
    for (int i = 0; i < kMessageKeyCount; ++i) {
        const auto key = MessageKey(i);
        QString text;
        // The span is cut to the number of arguments the key takes. The array holds three, so a
        // key with more would need a longer array here, or the span would run past its end.
        EXPECT_TRUE(english->lookup(key, std::span(arguments, size_t(messageArgumentCount(key))), text))
            << messageKeyName(key);
        EXPECT_FALSE(text.isEmpty()) << messageKeyName(key);
    }

    EXPECT_EQ(s.message(MessageKey::appTitle), "Vexo Desktop");
    // Numeric dates: month first, except the message center's year/month/day.
    const QString ymd[] = { QStringLiteral("2026"), QStringLiteral("7"), QStringLiteral("31") };
    EXPECT_EQ(s.message(MessageKey::calendarDateYmd, ymd), "7/31/2026");
    EXPECT_EQ(s.messageCenterYearMonthDay(2026, 7, 31), "2026/7/31");
    // Only the first two elements, year and month, are passed.
    EXPECT_EQ(s.message(MessageKey::calendarYearMonth, std::span(ymd, 2)), "7/2026");
    EXPECT_EQ(s.meetingIdentityJudgedTitleWithCompany(QStringLiteral("Acme"), QStringLiteral("product lead")),
        "AI sees you as product lead at Acme");
    const QString plan[] = { QStringLiteral("  Pro ") };
    // Spaces around an argument are kept, not trimmed.
    EXPECT_EQ(s.message(MessageKey::m16PlanChangeConfirmTitle, plan), "  Pro ");
    EXPECT_EQ(s.authMagicWaitingMessage(QStringLiteral("a@b.co")).split(QLatin1Char('\n')),
        QStringList({ QStringLiteral("We sent a sign-in link to a@b.co."),
            QStringLiteral("Open the link on this device to continue.") }));
    EXPECT_EQ(s.message(MessageKey::authConsentJoinerWith), " and ");
    EXPECT_EQ(s.calendarWeekdaySatShort(), "S");
    EXPECT_EQ(s.calendarWeekdaySunShort(), "S");
}

TEST(CompiledCatalogues, EveryEnglishLocaleReachesTheEnglishTexts)
{
    for (const InterfaceLocale &requested : { locale("en", "US"), locale("en", "GB"), locale("en"), locale("en", "") }) {
        MessageFacility facility;
        // Resolving first is what brings en_GB, plain en and en with an empty country to en_US;
        // loaded directly, they show the defaults.
        const S s = S::load(facility, resolveDesktopSupportedLocale(requested));
        EXPECT_EQ(facility.currentLocaleName(), "en_US") << requested.name().toStdString();
        EXPECT_EQ(s.commonCancel(), "Cancel") << requested.name().toStdString();
    }
}

// A request that finishes after its window closed still reads texts from the S it took before
// awaiting: the S must not reach into the gone facility.
TEST(CompiledCatalogues, AnSOutlivingItsFacilityAnswersInTheFacilitysLastLocale)
{
    // Stays alive through the whole test, so its S gives the expected texts after the other
    // facility is gone.
    MessageFacility reference;
    const S english = AppLocalizationDelegate().load(reference, locale("en", "US"));

    // Raw storage lets the test end the facility's life by hand and still write over its bytes.
    // The destructor is called explicitly because an object made by placement new must not be
    // deleted.
    alignas(MessageFacility) unsigned char storage[sizeof(MessageFacility)];
    auto *facility = new (storage) MessageFacility;
    const S kept = AppLocalizationDelegate().load(*facility, locale("en", "US"));
    // Makes sure English differs from the defaults; otherwise an S that had merely fallen back
    // would pass the checks below.
    ASSERT_NE(kept.commonCancel(), S().commonCancel());

    facility->~MessageFacility();
    std::memset(storage, 0xA5, sizeof storage); // what a reused block could hold

    EXPECT_EQ(kept.commonCancel(), english.commonCancel());
    // Checks a text with arguments too, since filling a pattern must also work without the
    // facility.
    EXPECT_EQ(kept.archiveDurationHoursMinutes(2, 5), english.archiveDurationHoursMinutes(2, 5));
}
