/*
 * Supplies expected Arabic wordings as pairs of key name and text, in two tables: one for texts
 * without placeholders and one for patterns with numbered ones. Each table is built on the first
 * call of its function and then lent out by const reference, so callers read the same data and
 * cannot change it. A third function copies both into a new list, patterns first. Keys are plain
 * strings here, not MessageKey values, so a misspelt name still compiles and can only come to
 * light when it is looked up.
 */
#pragma once

// The Arabic fixed texts and message patterns that the design gives word for word, in key order.

#include <QString>

#include <utility>
#include <vector>

namespace vexo::test {

// Directional marks are written as escapes because they cannot be seen in an editor, and each
// opening mark needs its closing one. Most marked texts isolate a Latin name with 2066 and 2069;
// authOverseasVerifyFailed, authPhoneHint and authResendCode instead wrap the whole Arabic text in
// 202b and 202c. Not every Latin run is marked: "GB" in the quota texts and the all-Latin "Outlook
// / Exchange" stand bare. The marks therefore have to be kept entry by entry, not added by a
// general rule.
inline const std::vector<std::pair<QString, QString>> &arAeQuotedTexts()
{
    // Spaces at the edges are part of a text: authConsentComma ends in one, while authConsentAnd
    // has none. The delete instruction is cut at its quotation marks, so the prefix ends with the
    // opening one, the suffix begins with the closing one, and they balance only with something
    // between them. Look-alike signs differ too: m16YearlySave17 has the minus sign U+2212, but
    // heart-rate ranges such as 140-160 have the plain hyphen. Several keys carry equal texts,
    // such as settingsMemoryExportBody and settingsMemoryExportSubtitle, and each needs its own
    // edit.
    static const std::vector<std::pair<QString, QString>> kTexts = {
        { QStringLiteral("appTitle"), QStringLiteral("Vexo Desktop") },
        { QStringLiteral("appUpdateActionLabel"), QStringLiteral("ترقية \u2066Vexo\u2069") },
        { QStringLiteral("authConsentAnd"), QStringLiteral("و") },
        { QStringLiteral("authConsentComma"), QStringLiteral("، ") },
        { QStringLiteral("authConsentJoinerWith"), QStringLiteral("و") },
        { QStringLiteral("authOverseasLegalSuffix"), QStringLiteral(".") },
        { QStringLiteral("authOverseasVerifyFailed"), QStringLiteral("\u202bفشل التحقق\u202c") },
        { QStringLiteral("authPhoneHint"), QStringLiteral("\u202bأدخل رقم الهاتف\u202c") },
        { QStringLiteral("authResendCode"), QStringLiteral("\u202bأعد إرسال الرمز\u202c") },
        { QStringLiteral("calendarComposerTimezone"), QStringLiteral("توقيت الصين الرسمي \u00b7 \u2066GMT+8\u2069") },
        { QStringLiteral("calendarDisconnectOutlookTitle"), QStringLiteral("قطع اتصال \u2066Outlook\u2069 / \u2066Exchange\u2069؟") },
        { QStringLiteral("calendarGoogleCalendar"), QStringLiteral("تقويم \u2066Google\u2069") },
        { QStringLiteral("calendarHrAerobic"), QStringLiteral("المنطقة الهوائية \u00b7 140-160 نبضة/دقيقة") },
        { QStringLiteral("calendarHrAnaerobic"), QStringLiteral("المنطقة اللاهوائية \u00b7 160-180 نبضة/دقيقة") },
        { QStringLiteral("calendarHrFatBurn"), QStringLiteral("منطقة حرق الدهون \u00b7 120-140 مرة/دقيقة") },
        { QStringLiteral("calendarHrWarmUp"), QStringLiteral("منطقة الإحماء \u00b7 90-120 مرة/دقيقة") },
        { QStringLiteral("calendarMicrosoftAccount"), QStringLiteral("حساب \u2066Microsoft\u2069 للعمل أو المدرسة") },
        { QStringLiteral("calendarOutlookExchange"), QStringLiteral("Outlook / Exchange") },
        { QStringLiteral("calendarSystemCalendarMac"), QStringLiteral("تقويم \u2066Apple\u2069") },
        { QStringLiteral("calendarUnitDay"), QStringLiteral("يوم") },
        { QStringLiteral("calendarUnitHour"), QStringLiteral("ساعة") },
        { QStringLiteral("calendarUnitMinute"), QStringLiteral("دقيقة") },
        { QStringLiteral("calendarUnitMonth"), QStringLiteral("شهور") },
        { QStringLiteral("calendarUnitWeek"), QStringLiteral("أسبوع") },
        { QStringLiteral("calendarUnitYear"), QStringLiteral("سنة") },
        { QStringLiteral("calendarWeekdayFriShort"), QStringLiteral("الجمعة") },
        { QStringLiteral("calendarWeekdayMonShort"), QStringLiteral("الاثنين") },
        { QStringLiteral("calendarWeekdaySatShort"), QStringLiteral("السبت") },
        { QStringLiteral("calendarWeekdaySunShort"), QStringLiteral("الأحد") },
        { QStringLiteral("calendarWeekdayThuShort"), QStringLiteral("الخميس") },
        { QStringLiteral("calendarWeekdayTueShort"), QStringLiteral("الثلاثاء") },
        { QStringLiteral("calendarWeekdayWedShort"), QStringLiteral("الأربعاء") },
        { QStringLiteral("chatModelPlanMax"), QStringLiteral("\u2066Max\u2069 فقط") },
        { QStringLiteral("chatModelPlanPlus"), QStringLiteral("من \u2066Plus\u2069") },
        { QStringLiteral("chatModelPlanPro"), QStringLiteral("من \u2066Pro\u2069") },
        { QStringLiteral("chatWeatherCompassEast"), QStringLiteral("E") },
        { QStringLiteral("chatWeatherCompassNorth"), QStringLiteral("N") },
        { QStringLiteral("chatWeatherCompassSouth"), QStringLiteral("S") },
        { QStringLiteral("chatWeatherCompassWest"), QStringLiteral("W") },
        { QStringLiteral("m16AlipayTitle"), QStringLiteral("Alipay") },
        { QStringLiteral("m16CreditsUnit"), QStringLiteral("نقطة") },
        { QStringLiteral("m16MaxQuota"), QStringLiteral("60 ساعة تسجيل / شهر \u00b7 2,000 نقطة \u00b7 30 GB مساحة سحابية") },
        { QStringLiteral("m16PerMonth"), QStringLiteral("/شهر") },
        { QStringLiteral("m16PerPurchase"), QStringLiteral("/ مرة") },
        { QStringLiteral("m16PerQuarter"), QStringLiteral("/ربع") },
        { QStringLiteral("m16PerYear"), QStringLiteral("/سنة") },
        { QStringLiteral("m16PlusExtra"), QStringLiteral("10 آلاف حرف ذاكرة \u00b7 نماذج \u2066Vexo High\u2069") },
        { QStringLiteral("m16PlusQuota"), QStringLiteral("20 ساعة تسجيل / شهر \u00b7 300 نقطة \u00b7 2 GB مساحة سحابية") },
        { QStringLiteral("m16ProQuota"), QStringLiteral("30 ساعة تسجيل / شهر \u00b7 1,000 نقطة \u00b7 10 GB مساحة سحابية") },
        { QStringLiteral("m16UpgradeTitle"), QStringLiteral("ترقية \u2066Vexo\u2069") },
        { QStringLiteral("m16YearlySave17"), QStringLiteral("سنوي \u221217%") },
        { QStringLiteral("meetingTranslationDetectedPrefix"), QStringLiteral("تم التعرف: ") },
        { QStringLiteral("meetingTranslationLangAr"), QStringLiteral("العربية") },
        { QStringLiteral("meetingTranslationLangEn"), QStringLiteral("English") },
        { QStringLiteral("meetingTranslationLangEs"), QStringLiteral("Español (México)") },
        { QStringLiteral("meetingTranslationLangFil"), QStringLiteral("Filipino") },
        { QStringLiteral("meetingTranslationLangId"), QStringLiteral("Bahasa Indonesia") },
        { QStringLiteral("meetingTranslationLangJa"), QStringLiteral("日本語") },
        { QStringLiteral("meetingTranslationLangKo"), QStringLiteral("한국어") },
        { QStringLiteral("meetingTranslationLangTh"), QStringLiteral("ไทย") },
        { QStringLiteral("meetingTranslationLangVi"), QStringLiteral("Tiếng Việt") },
        { QStringLiteral("meetingTranslationLangZh"), QStringLiteral("中文") },
        { QStringLiteral("meetingTranslationTargetLangAr"), QStringLiteral("العربية") },
        { QStringLiteral("meetingTranslationTargetLangEn"), QStringLiteral("English") },
        { QStringLiteral("meetingTranslationTargetLangEs"), QStringLiteral("Español (México)") },
        { QStringLiteral("meetingTranslationTargetLangFil"), QStringLiteral("Filipino") },
        { QStringLiteral("meetingTranslationTargetLangId"), QStringLiteral("Bahasa Indonesia") },
        { QStringLiteral("meetingTranslationTargetLangJa"), QStringLiteral("日本語") },
        { QStringLiteral("meetingTranslationTargetLangKo"), QStringLiteral("한국어") },
        { QStringLiteral("meetingTranslationTargetLangTh"), QStringLiteral("ไทย") },
        { QStringLiteral("meetingTranslationTargetLangVi"), QStringLiteral("Tiếng Việt") },
        { QStringLiteral("meetingTranslationTargetLangZh"), QStringLiteral("中文") },
        { QStringLiteral("meetingViewpointStanceSeparator"), QStringLiteral(": ") },
        { QStringLiteral("onboardingCalendarGoogle"), QStringLiteral("تقويم \u2066Google\u2069") },
        { QStringLiteral("onboardingCalendarMicrosoftAccount"), QStringLiteral("حساب \u2066Microsoft\u2069 للعمل أو المدرسة") },
        { QStringLiteral("onboardingCalendarOutlook"), QStringLiteral("Outlook / Exchange") },
        { QStringLiteral("onboardingVoiceConsentUpdated"), QStringLiteral("آخر تحديث: 31 يوليو 2026") },
        { QStringLiteral("settingsCloudUpgradeMax"), QStringLiteral("الترقية إلى \u2066Max\u2069") },
        { QStringLiteral("settingsLanguageArabic"), QStringLiteral("العربية") },
        { QStringLiteral("settingsLanguageEnglish"), QStringLiteral("English") },
        { QStringLiteral("settingsLanguageFilipino"), QStringLiteral("Filipino") },
        { QStringLiteral("settingsLanguageIndonesian"), QStringLiteral("Bahasa Indonesia") },
        { QStringLiteral("settingsLanguageJapanese"), QStringLiteral("日本語") },
        { QStringLiteral("settingsLanguageKorean"), QStringLiteral("한국어") },
        { QStringLiteral("settingsLanguageSimplifiedChinese"), QStringLiteral("简体中文") },
        { QStringLiteral("settingsLanguageSpanishMexico"), QStringLiteral("Español (México)") },
        { QStringLiteral("settingsLanguageThai"), QStringLiteral("ไทย") },
        { QStringLiteral("settingsLanguageTraditionalChineseHk"), QStringLiteral("繁體中文（香港）") },
        { QStringLiteral("settingsLanguageVietnamese"), QStringLiteral("Tiếng Việt") },
        { QStringLiteral("settingsMemoryExportBody"), QStringLiteral("الموقع في الشاشة: الإعدادات \u203a الذاكرة \u203a تصدير الذاكرة") },
        { QStringLiteral("settingsMemoryExportSubtitle"), QStringLiteral("الموقع في الشاشة: الإعدادات \u203a الذاكرة \u203a تصدير الذاكرة") },
        { QStringLiteral("settingsMemoryImportFileDesc"), QStringLiteral("يدعم \u2066Markdown / PDF / TXT\u2069 فقط") },
        { QStringLiteral("settingsMenuAbout"), QStringLiteral("حول \u2066Vexo\u2069") },
        { QStringLiteral("settingsModelUpgradeMaxTitle"), QStringLiteral("الترقية إلى \u2066Max\u2069") },
        { QStringLiteral("settingsSecurityDeleteInstructionPrefix"), QStringLiteral("تأكد أن هذا هو الحساب الذي تريد حذفه، ثم اكتب «") },
        { QStringLiteral("settingsSecurityDeleteInstructionSuffix"), QStringLiteral("» وأرسل") },
        { QStringLiteral("settingsSecurityDeletePhrase"), QStringLiteral("حذف حسابي") },
        { QStringLiteral("settingsSecurityPickFileSubtitle"), QStringLiteral("اختر \u2066JPG\u2069 أو \u2066PNG\u2069 أو \u2066HEIC\u2069 من هذا الـ \u2066Mac\u2069") },
        { QStringLiteral("settingsSecurityUseCameraSubtitle"), QStringLiteral("\u2066Continuity Camera\u2069 على \u2066macOS\u2069 أو كاميرا ويب متصلة") },
        { QStringLiteral("settingsThemeOpenai"), QStringLiteral("OpenAI") },
        { QStringLiteral("settingsThemeRobinhood"), QStringLiteral("Robinhood") },
        { QStringLiteral("shareMailSubject"), QStringLiteral("مشاركة من \u2066Vexo AI\u2069") },
        { QStringLiteral("subscriptionCycleShortMonth"), QStringLiteral("ش") },
        { QStringLiteral("subscriptionCycleShortQuarter"), QStringLiteral("ربع") },
        { QStringLiteral("subscriptionCycleShortYear"), QStringLiteral("س") },
        { QStringLiteral("subscriptionHoursMetaEmpty"), QStringLiteral("0 / 0 ساعة") },
        { QStringLiteral("subscriptionInvoiceEmailPlaceholder"), QStringLiteral("zhangsan@company.com") },
        { QStringLiteral("subscriptionInvoicePayAlipay"), QStringLiteral("Alipay") },
        { QStringLiteral("subscriptionInvoicePayWechat"), QStringLiteral("WeChat Pay") },
        { QStringLiteral("subscriptionUpgradeMax"), QStringLiteral("الترقية إلى \u2066Max\u2069") },
        { QStringLiteral("translationLangChinese"), QStringLiteral("简体中文") },
        { QStringLiteral("translationLangEnglish"), QStringLiteral("English") },
        { QStringLiteral("translationLangJapanese"), QStringLiteral("日本語") },
        { QStringLiteral("translationLangKorean"), QStringLiteral("한국어") },
    };
    // Returned by reference to an object that lives until the program ends, so holding on to it is
    // fine and nothing is copied. Two calls give the same vector, which arAeQuotedAll() relies on
    // when it takes begin() from one call and end() from another; returning by value would leave
    // it with iterators of two different vectors.
    return kTexts;
}

// The number in a placeholder is the position of the argument, not its place in the reading order.
// meetingIdentityJudgedTitleWithCompany puts {1} before {0}, so the company is still passed first
// although the role is read first. Fixed parts such as "+86", "/10" and "GB" belong to the pattern
// and must not be passed again in an argument. Unlike many fixed texts, these patterns hold no
// directional marks, even around the Latin name in m16SubscriptionScheduledMessage.
inline const std::vector<std::pair<QString, QString>> &arAeQuotedPatterns()
{
    // Spacing around separators differs between similar patterns and has to stay so: with the
    // arguments A and B, billingOrderPlanCycle gives "A · B" but m16CashierPlanCycleName gives
    // "A·B". In subscriptionPricePlaceholder the dash stands directly after {0}, so "¥" and "ش"
    // give "¥— / ش". The \n in authMagicWaitingMessage is a real line break, not a backslash and a
    // letter. This kTexts is local to its function and is a separate object from the one above.
    static const std::vector<std::pair<QString, QString>> kTexts = {
        { QStringLiteral("authCodeSentTo"), QStringLiteral("أرسلنا رمزًا إلى +86 {0}") },
        { QStringLiteral("authMagicWaitingMessage"), QStringLiteral("أرسلنا رابط تسجيل الدخول إلى {0}.\nافتح الرابط الموجود على هذا الجهاز للمتابعة.") },
        { QStringLiteral("billingOrderCloudAddon"), QStringLiteral("مساحة السحابة +{0}GB") },
        { QStringLiteral("billingOrderPlanCycle"), QStringLiteral("{0} \u00b7 {1}") },
        { QStringLiteral("calendarDateYmd"), QStringLiteral("{0}/{1}/{2}") },
        { QStringLiteral("calendarDoneWithCount"), QStringLiteral("كامل ({0}/10)") },
        { QStringLiteral("calendarYearMonth"), QStringLiteral("{0}/{1}") },
        { QStringLiteral("chatMessageDateWithTime"), QStringLiteral("{0} {1}") },
        { QStringLiteral("chatPodcastAddedToPlaylist"), QStringLiteral("تمت إضافة {0} ملفات podcast إلى قائمة التشغيل") },
        { QStringLiteral("chatShareReadonlyUntil"), QStringLiteral("للقراءة فقط H5 \u00b7 صالح حتى {0}") },
        { QStringLiteral("m16CashierPlanCycleName"), QStringLiteral("{0}\u00b7{1}") },
        { QStringLiteral("m16SubscriptionScheduledMessage"), QStringLiteral("عند انتهاء خطة {0} الحالية، سيقوم Vexo بالتبديل والشحن تلقائيًا. يمكنك التعديل في أي وقت.") },
        { QStringLiteral("meetingIdentityJudgedTitleWithCompany"), QStringLiteral("يحدد الذكاء الاصطناعي أنك {1} من {0}") },
        { QStringLiteral("settingsCloudLegendPct"), QStringLiteral("{0} {1}%") },
        { QStringLiteral("settingsMemoryTypeLabel"), QStringLiteral("# {0}") },
        { QStringLiteral("shellMonthDay"), QStringLiteral("{0}/{1}") },
        { QStringLiteral("subscriptionInvoiceLabeledValue"), QStringLiteral("{0}: {1}") },
        { QStringLiteral("subscriptionPricePerCycle"), QStringLiteral("{0} / {1}") },
        { QStringLiteral("subscriptionPricePlaceholder"), QStringLiteral("{0}\u2014 / {1}") },
    };
    // Lent out on the same terms as the fixed texts. The two tables do not depend on each other,
    // so they can be asked for in either order.
    return kTexts;
}

// Gives every caller a vector of its own, which may be sorted or changed without touching the
// tables. Each call builds another one, so code that needs both begin() and end() has to store the
// result first; taking them from two calls would mix two vectors. Copying the pairs is cheap in
// characters, because QString shares its data until one copy is changed.
inline std::vector<std::pair<QString, QString>> arAeQuotedAll()
{
    // Starts as a copy of the patterns, since the table itself is const and cannot take the
    // insertion that follows. Because the patterns come first, the joined list is not in key order
    // as a whole: subscriptionPricePlaceholder is followed by appTitle. Code that wants one sorted
    // run has to sort the result.
    std::vector<std::pair<QString, QString>> all = arAeQuotedPatterns();
    // Appends the fixed texts behind the patterns in their own order. Nothing is merged or
    // dropped, so a key entered in both tables would appear twice in the result, with the
    // pattern's entry ahead of the text's.
    all.insert(all.end(), arAeQuotedTexts().begin(), arAeQuotedTexts().end());
    return all;
}

} // namespace vexo::test
