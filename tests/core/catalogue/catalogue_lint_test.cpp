// Lints every locale catalogue against the default and against its own writing rules: the same keys
// in the same order, the same arguments, fixed texts without placeholders, quoted texts unchanged,
// the locale's digits and punctuation, and the product word kept. A locale file added later is
// linted as soon as it is there; its writing rules go in the table below.

#include "tests/core/catalogue/catalogue_file.h"
#include "tests/core/catalogue/id_id_quoted_texts.h"
#include "tests/core/catalogue/ja_jp_quoted_texts.h"
#include "tests/core/catalogue/vi_vn_quoted_texts.h"
#include "tests/core/catalogue/zh_hk_quoted_texts.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

using namespace vexo;
using vexo::test::CatalogueFile;
using vexo::test::placeholdersOf;

namespace {

using TextRule = std::function<QString(const QString &text)>; // a problem, or empty

struct LocaleRules
{
    QString locale;
    // Each code point that is a digit must pass.
    std::function<bool(char32_t)> digitAllowed;
    // Opening and closing marks that must pair up within a text.
    std::vector<std::pair<QString, QString>> pairs;
    // Keys whose texts open a pair that the next key of the list closes (fragments joined on screen).
    std::vector<std::pair<QString, QString>> joinedFragments;
    // Keys where three full stops may stand; elsewhere the one-character ellipsis belongs.
    QSet<QString> threeDotKeys;
    // Further rules of the locale, applied to every text.
    std::vector<TextRule> rules;
    // Keys whose texts the design quotes, with those texts.
    std::vector<std::pair<QString, QString>> verbatim;
    // Keys whose default names the product but whose text here may not.
    QSet<QString> productWordExceptions;
};

bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Texts of Latin-script locales: no straight double quote, one apostrophe form, no exclamation mark.
QString latinTypography(const QString &text)
{
    if (text.contains(QLatin1Char('"')))
        return QStringLiteral("straight double quote");
    if (text.contains(QLatin1Char('\'')) && text.contains(QChar(0x2019)))
        return QStringLiteral("both apostrophe forms");
    if (text.contains(QLatin1Char('!')))
        return QStringLiteral("exclamation mark");
    return {};
}

// Texts in Chinese or Japanese script take full-width sentence marks and commas.
QString fullWidthMarks(const QString &text)
{
    static const QRegularExpression cjkThenAscii(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}][!?;,]"));
    return cjkThenAscii.match(text).hasMatch() ? QStringLiteral("ASCII sentence mark after CJK text") : QString();
}

// Mainland words that the Hong Kong texts always write in their Hong Kong form.
QString hongKongWords(const QString &text)
{
    static const std::pair<const char16_t *, const char16_t *> kWords[] = {
        { u"郵箱", u"電郵" },
        { u"文件", u"檔案" },
        { u"信息", u"資訊" },
        { u"導出", u"匯出" },
        { u"導入", u"匯入" },
        { u"消息", u"訊息" },
        { u"聯繫", u"聯絡" },
        { u"聯系", u"聯絡" },
        { u"默認", u"預設" },
        { u"刷新", u"重新整理" },
        { u"屏幕", u"螢幕" },
        { u"磁盤", u"磁碟" },
        { u"遊客", u"訪客" },
        { u"游客", u"訪客" },
        { u"短信", u"簡訊" },
        { u"退出登錄", u"登出" },
    };
    for (const auto &[mainland, hongKong] : kWords) {
        if (text.contains(QString::fromUtf16(mainland)))
            return QStringLiteral("mainland word %1 where Hong Kong writes %2")
                .arg(QString::fromUtf16(mainland), QString::fromUtf16(hongKong));
    }
    return {};
}

// Korean writes ASCII punctuation.
QString asciiMarks(const QString &text)
{
    static const QRegularExpression fullWidth(QStringLiteral("[\\x{3001}\\x{3002}\\x{ff01}\\x{ff08}\\x{ff09}\\x{ff0c}\\x{ff1a}\\x{ff1b}\\x{ff1f}]"));
    return fullWidth.match(text).hasMatch() ? QStringLiteral("full-width punctuation") : QString();
}

// Spanish opens questions and exclamations with inverted marks.
QString invertedMarksPaired(const QString &text)
{
    if (text.count(QChar(0x00bf)) != text.count(QLatin1Char('?')))
        return QStringLiteral("¿ and ? do not pair");
    if (text.count(QChar(0x00a1)) != text.count(QLatin1Char('!')))
        return QStringLiteral("¡ and ! do not pair");
    return {};
}

// Directional embeddings and isolates are closed in the text that opens them.
QString bidiBalanced(const QString &text)
{
    int embeddings = 0;
    int isolates = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x202a && u <= 0x202e && u != 0x202c)
            ++embeddings;
        else if (u == 0x202c)
            --embeddings;
        else if (u >= 0x2066 && u <= 0x2068)
            ++isolates;
        else if (u == 0x2069)
            --isolates;
        if (embeddings < 0 || isolates < 0)
            return QStringLiteral("directional mark closed before it opens");
    }
    return embeddings == 0 && isolates == 0 ? QString() : QStringLiteral("directional mark left open");
}

// Indonesian and Vietnamese: curly quotes in running text, a straight pair only where it wraps an
// inserted value, one apostrophe form and no exclamation mark.
QString indonesianVietnameseTypography(const QString &text)
{
    if (QString(text).remove(QStringLiteral("\"\"")).contains(QLatin1Char('"')))
        return QStringLiteral("straight double quote");
    if (text.contains(QLatin1Char('\'')) && text.contains(QChar(0x2019)))
        return QStringLiteral("both apostrophe forms");
    if (text.contains(QLatin1Char('!')))
        return QStringLiteral("exclamation mark");
    return {};
}

// Text left in another script is an untranslated default; only a language's own name is written so.
QString foreignScriptLeft(const QString &text)
{
    // Longer names first, so that "中文" does not cut "简体中文" short.
    static const QStringList kLanguageNames = { QStringLiteral("繁體中文（香港）"), QStringLiteral("简体中文"),
        QStringLiteral("العربية"), QStringLiteral("日本語"), QStringLiteral("한국어"), QStringLiteral("ไทย"),
        QStringLiteral("中文") };
    static const QRegularExpression otherScript(
        QStringLiteral("[\\x{0600}-\\x{06ff}\\x{0e00}-\\x{0e7f}\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ac00}-\\x{d7af}]"));
    QString rest = text;
    for (const QString &name : kLanguageNames)
        rest.remove(name);
    return otherScript.match(rest).hasMatch() ? QStringLiteral("text in another script") : QString();
}

// Vietnamese tone marks are stored precomposed, or text compares and wraps wrongly.
QString composedMarks(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C) == text ? QString() : QStringLiteral("decomposed marks");
}

const std::vector<std::pair<QString, QString>> kLatinPairs
    = { { QStringLiteral("("), QStringLiteral(")") }, { QStringLiteral("["), QStringLiteral("]") },
          { QStringLiteral("\u201c"), QStringLiteral("\u201d") } };
const std::vector<std::pair<QString, QString>> kCjkPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("\uff08"), QStringLiteral("\uff09") }, { QStringLiteral("\u300c"), QStringLiteral("\u300d") },
    { QStringLiteral("\u300a"), QStringLiteral("\u300b") } };

const std::vector<std::pair<QString, QString>> kIndonesianPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u00ab"), QStringLiteral("\u00bb") } };
const std::vector<std::pair<QString, QString>> kVietnamesePairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u300c"), QStringLiteral("\u300d") } };

const std::vector<LocaleRules> &localeRules()
{
    static const std::vector<LocaleRules> kRules = {
        { QStringLiteral("en_US"), isAsciiDigit, kLatinPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("chatShareConversationTitle"), QStringLiteral("meetingTranslationLiveTranslating") },
            { latinTypography },
            {
                { QStringLiteral("appTitle"), QStringLiteral("Vexo Desktop") },
                { QStringLiteral("authBrandTaglineShort"), QStringLiteral("An AI voice assistant that remembers and acts") },
                { QStringLiteral("authConsentJoinerWith"), QStringLiteral(" and ") },
                { QStringLiteral("authLegalContinuePrefixSpaced"), QStringLiteral("By continuing, you agree to the ") },
                { QStringLiteral("authMagicWaitingMessage"),
                    QStringLiteral("We sent a sign-in link to {0}.\nOpen the link on this device to continue.") },
                { QStringLiteral("calendarDateYmd"), QStringLiteral("{1}/{2}/{0}") },
                { QStringLiteral("calendarWeekdaySatShort"), QStringLiteral("S") },
                { QStringLiteral("calendarWeekdaySunShort"), QStringLiteral("S") },
                { QStringLiteral("calendarYearMonth"), QStringLiteral("{1}/{0}") },
                { QStringLiteral("chatMessageFullDatePattern"), QStringLiteral("MMM d, y") },
                { QStringLiteral("chatShareConversationTitle"), QStringLiteral("Share conversation...") },
                { QStringLiteral("commonErrorGeneric"), QStringLiteral("Something went wrong. Try again.") },
                { QStringLiteral("connectivityOfflineBanner"), QStringLiteral("You're offline. Check your connection.") },
                { QStringLiteral("m16CashierFallbackTitle"), QStringLiteral("Not decided yet? Start with a free trial.") },
                { QStringLiteral("m16PlanChangeConfirmTitle"), QStringLiteral("{0}") },
                { QStringLiteral("m16SubscriptionScheduledMessage"),
                    QStringLiteral("When your current {0} plan ends, Vexo will switch and charge automatically. You "
                                   "can adjust anytime.") },
                { QStringLiteral("meetingIdentityJudgedTitleWithCompany"), QStringLiteral("AI sees you as {1} at {0}") },
                { QStringLiteral("meetingViewpointStanceSeparator"), QStringLiteral(": ") },
                { QStringLiteral("messageCenterYearMonthDay"), QStringLiteral("{0}/{1}/{2}") },
                { QStringLiteral("onboardingVoiceConsentLink"), QStringLiteral("\u201cVoice Collection Agreement\u201d") },
                { QStringLiteral("settingsSoundTimbrePreviewText"),
                    QStringLiteral("Hi, I'm Vexo. This is a preview of the official playback voice.") },
            },
            {} },
        { QStringLiteral("zh_HK"), isAsciiDigit, kCjkPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("calendarAdding"), QStringLiteral("chatShareConversationTitle"), QStringLiteral("chatThinking"),
                QStringLiteral("meetingTranslationLiveTranslating"), QStringLiteral("settingsSecurityDeletingButton") },
            { fullWidthMarks, hongKongWords }, test::zhHkQuotedTexts(), {} },
        { QStringLiteral("ja_JP"), isAsciiDigit, kCjkPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("chatShareConversationTitle"), QStringLiteral("chatThinking"),
                QStringLiteral("meetingTranslationLiveTranslating") },
            { fullWidthMarks }, test::jaJpQuotedAll(),
            // Two notices that speak of this device rather than of the app.
            { QStringLiteral("calendarGoogleExpiredMessage"), QStringLiteral("meetingLocalStartBlockedMessage") } },
        { QStringLiteral("ko_KR"), isAsciiDigit, kLatinPairs, {}, {}, { asciiMarks }, {}, {} },
        { QStringLiteral("es_MX"), isAsciiDigit, kLatinPairs, {}, {}, { invertedMarksPaired }, {}, {} },
        { QStringLiteral("fil_PH"), isAsciiDigit, kLatinPairs, {}, {}, {}, {}, {} },
        // Indonesian marks a document title with guillemets, the typed phrase of account deletion too.
        { QStringLiteral("id_ID"), isAsciiDigit, kIndonesianPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            {}, { indonesianVietnameseTypography, foreignScriptLeft }, test::idIdQuotedAll(), {} },
        // Vietnamese quotes a file name in corner brackets.
        { QStringLiteral("vi_VN"), isAsciiDigit, kVietnamesePairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            {}, { indonesianVietnameseTypography, foreignScriptLeft, composedMarks }, test::viVnQuotedAll(),
            // The voice step describes the voiceprint without naming the app.
            { QStringLiteral("onboardingVoiceReadyDescription") } },
        // Thai and Arabic write Western digits; their native digits never stand.
        { QStringLiteral("th_TH"), isAsciiDigit, kLatinPairs, {}, {}, {}, {}, {} },
        { QStringLiteral("ar_AE"), isAsciiDigit, kLatinPairs, {}, {}, { bidiBalanced }, {}, {} },
    };
    return kRules;
}

const LocaleRules *rulesFor(const QString &locale)
{
    for (const LocaleRules &rules : localeRules()) {
        if (rules.locale == locale)
            return &rules;
    }
    return nullptr;
}

QString withoutPlaceholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    return QString(text).remove(re);
}

QString unbalancedPair(const LocaleRules &rules, const QString &text)
{
    for (const auto &[open, close] : rules.pairs) {
        int depth = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.mid(i).startsWith(open))
                ++depth;
            else if (text.mid(i).startsWith(close) && --depth < 0)
                break;
        }
        if (depth != 0)
            return open + QStringLiteral(" and ") + close + QStringLiteral(" do not pair");
    }
    return {};
}

// The problems of one text of a locale; parameterised says whether its key takes arguments.
QStringList lintText(const LocaleRules &rules, const QString &key, const QString &text, const QString &defaultText,
    bool parameterised)
{
    QStringList problems;
    if (placeholdersOf(text) != placeholdersOf(defaultText))
        problems << QStringLiteral("arguments differ from the default");
    const QString literal = withoutPlaceholders(text);
    if (literal.contains(QLatin1Char('{')) || literal.contains(QLatin1Char('}')))
        problems << (parameterised ? QStringLiteral("brace outside a placeholder") : QStringLiteral("brace in a fixed text"));
    for (const char32_t c : literal.toUcs4()) {
        if (QChar::isDigit(c) && !rules.digitAllowed(c))
            problems << QStringLiteral("digit U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    if (literal.contains(QStringLiteral("...")) && !rules.threeDotKeys.contains(key))
        problems << QStringLiteral("three full stops where the ellipsis belongs");
    bool joined = false;
    for (const auto &[opens, closes] : rules.joinedFragments)
        joined = joined || key == opens || key == closes;
    if (!joined) {
        if (const QString problem = unbalancedPair(rules, literal); !problem.isEmpty())
            problems << problem;
    }
    for (const TextRule &rule : rules.rules) {
        if (const QString problem = rule(literal); !problem.isEmpty())
            problems << problem;
    }
    if (defaultText.contains(QStringLiteral("Vexo")) && !text.contains(QStringLiteral("Vexo"))
        && !rules.productWordExceptions.contains(key))
        problems << QStringLiteral("the product word is missing");
    return problems;
}

class CatalogueLint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = test::readCatalogueFiles();
        for (const CatalogueFile &f : files) {
            if (f.locale == QLatin1String("zh_CN"))
                zh = &f;
        }
        ASSERT_NE(zh, nullptr);
        const QJsonObject arguments = test::readKeySchema().value(QStringLiteral("arguments")).toObject();
        for (auto it = arguments.begin(); it != arguments.end(); ++it)
            parameterised.insert(it.key());
    }

    std::vector<CatalogueFile> files;
    const CatalogueFile *zh = nullptr;
    QSet<QString> parameterised;
};

} // namespace

TEST_F(CatalogueLint, EveryLocaleKeepsTheDefaultShapeAndItsOwnRules)
{
    int linted = 0;
    for (const CatalogueFile &file : files) {
        if (file.locale == QLatin1String("zh_CN"))
            continue;
        SCOPED_TRACE(file.locale.toStdString());
        const LocaleRules *rules = rulesFor(file.locale);
        ASSERT_NE(rules, nullptr) << "no writing rules for this locale";
        ++linted;
        EXPECT_EQ(file.keyOrder, zh->keyOrder) << "key set or order differs from the default";
        for (const auto &[key, defaultText] : zh->texts) {
            const auto it = file.texts.find(key);
            if (it == file.texts.end())
                continue; // reported by the key order above
            const QStringList problems = lintText(*rules, key, it->second, defaultText, parameterised.contains(key));
            EXPECT_TRUE(problems.isEmpty())
                << key.toStdString() << ": " << problems.join(QStringLiteral("; ")).toStdString() << " in \""
                << it->second.toStdString() << "\"";
        }
        for (const auto &[opens, closes] : rules->joinedFragments) {
            const QString together = file.texts.at(opens) + file.texts.at(closes);
            EXPECT_TRUE(unbalancedPair(*rules, together).isEmpty()) << opens.toStdString() << " + " << closes.toStdString();
        }
        for (const auto &[key, quoted] : rules->verbatim) {
            ASSERT_TRUE(file.texts.count(key)) << key.toStdString();
            EXPECT_EQ(file.texts.at(key), quoted) << key.toStdString();
        }
    }
    EXPECT_GE(linted, 1) << "no locale besides the default was found";
}

// The lint itself catches each fault it is there for.
namespace {

struct LintCase
{
    const char *label;
    const char *key;
    QString text;
    QString defaultText;
    bool parameterised;
    const char *problem; // empty: no problem
};

void expectLintFindings(const LocaleRules &rules, std::span<const LintCase> cases)
{
    for (const LintCase &c : cases) {
        const QStringList problems = lintText(rules, QString::fromLatin1(c.key), c.text, c.defaultText, c.parameterised);
        const QString found = problems.join(QStringLiteral("; "));
        if (*c.problem == '\0')
            EXPECT_TRUE(problems.isEmpty()) << c.label << ": " << found.toStdString();
        else
            EXPECT_TRUE(found.contains(QString::fromUtf8(c.problem))) << c.label << ": " << found.toStdString();
    }
}

} // namespace

TEST(CatalogueLintRules, FlagsEachKindOfFault)
{
    const LintCase cases[] = {
        { "a clean text", "commonLoading", QStringLiteral("Loading\u2026"), QStringLiteral("加载中…"), false, "" },
        { "three full stops", "commonLoading", QStringLiteral("Loading..."), QStringLiteral("加载中…"), false,
            "three full stops" },
        { "three full stops where allowed", "chatShareConversationTitle", QStringLiteral("Share conversation..."),
            QStringLiteral("分享对话..."), false, "" },
        { "a brace in a fixed text", "commonCancel", QStringLiteral("Cancel {0}"), QStringLiteral("取消"), false,
            "arguments differ" },
        { "a stray brace", "commonCancel", QStringLiteral("Cancel {"), QStringLiteral("取消"), false, "brace in a fixed text" },
        { "a dropped argument", "chatMaxFiles", QStringLiteral("Up to 10 files"), QStringLiteral("文件最多 {0} 个"), true,
            "arguments differ" },
        { "reordered arguments", "calendarYearMonth", QStringLiteral("{1}/{0}"), QStringLiteral("{0}年{1}月"), true, "" },
        { "a full-width digit", "calendarViewThreeDay", QStringLiteral("\uff13 days"), QStringLiteral("3 天"), false,
            "digit U+ff13" },
        { "an Arabic-Indic digit", "calendarViewThreeDay", QStringLiteral("\u0663 days"), QStringLiteral("3 天"), false,
            "digit U+0663" },
        { "an open quote", "calendarShareTitle", QStringLiteral("Share \u201c{0}"), QStringLiteral("分享“{0}”"), true,
            "do not pair" },
        { "an open bracket", "calendarSaveWithCount", QStringLiteral("Save ({0}"), QStringLiteral("保存（{0}）"), true,
            "do not pair" },
        { "a straight double quote", "commonCancel", QStringLiteral("\"Cancel\""), QStringLiteral("取消"), false,
            "straight double quote" },
        { "both apostrophes", "commonCancel", QStringLiteral("Can't, won\u2019t"), QStringLiteral("取消"), false,
            "both apostrophe forms" },
        { "an exclamation mark", "commonCancel", QStringLiteral("Cancel!"), QStringLiteral("取消"), false,
            "exclamation mark" },
        { "the product word translated away", "settingsMenuAbout", QStringLiteral("About the app"),
            QStringLiteral("关于 Vexo"), false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("en_US")), cases);

    EXPECT_FALSE(invertedMarksPaired(QStringLiteral("\u00bfListo?")).size());
    EXPECT_TRUE(invertedMarksPaired(QStringLiteral("Listo?")).size());
    EXPECT_FALSE(bidiBalanced(QStringLiteral("\u2067Vexo\u2069")).size());
    EXPECT_TRUE(bidiBalanced(QStringLiteral("\u2067Vexo")).size());
    EXPECT_TRUE(fullWidthMarks(QStringLiteral("完了!")).size());
    EXPECT_TRUE(asciiMarks(QStringLiteral("완료。")).size());
}

TEST(CatalogueLintRules, HongKongRulesFlagEachKindOfFault)
{
    const LintCase cases[] = {
        { "a clean text", "commonDeleteFailed", QStringLiteral("刪除失敗，請重試"), QStringLiteral("删除失败，请重试"), false,
            "" },
        { "an ASCII comma", "commonDeleteFailed", QStringLiteral("刪除失敗,請重試"), QStringLiteral("删除失败，请重试"),
            false, "ASCII sentence mark" },
        { "an ASCII question mark", "calendarDeleteEventConfirmTitle", QStringLiteral("刪除日程?"),
            QStringLiteral("删除日程？"), false, "ASCII sentence mark" },
        { "a grouped number", "m16MaxQuota", QStringLiteral("2,000 點數"), QStringLiteral("2,000 点数"), false, "" },
        { "a mainland word", "authEmailHint", QStringLiteral("輸入郵箱地址"), QStringLiteral("输入邮箱地址"), false,
            "mainland word 郵箱" },
        { "the sign-out of the mainland", "shellSignOutConfirm", QStringLiteral("退出登錄"), QStringLiteral("退出登录"),
            false, "mainland word 退出登錄" },
        { "three full stops where the default has them", "chatThinking", QStringLiteral("思考中..."),
            QStringLiteral("思考中..."), false, "" },
        { "three full stops elsewhere", "commonLoading", QStringLiteral("載入中..."), QStringLiteral("加载中…"), false,
            "three full stops" },
        { "an open corner bracket", "calendarShareTitle", QStringLiteral("分享「{0}"), QStringLiteral("分享“{0}”"), true,
            "do not pair" },
        { "the product word translated away", "settingsMenuAbout", QStringLiteral("關於本應用"),
            QStringLiteral("关于 Vexo"), false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("zh_HK")), cases);
}

TEST(CatalogueLintRules, IndonesianAndVietnameseRulesFlagEachKindOfFault)
{
    const LintCase indonesian[] = {
        { "a clean text", "commonDeleteFailed", QStringLiteral("Tidak dapat menghapus. Coba lagi."),
            QStringLiteral("删除失败，请重试"), false, "" },
        { "straight quotes around an inserted title", "calendarShareTitle", QStringLiteral("Bagikan \"{0}\""),
            QStringLiteral("分享“{0}”"), true, "" },
        { "a lone straight quote", "commonCancel", QStringLiteral("Batal\""), QStringLiteral("取消"), false,
            "straight double quote" },
        { "straight quotes in running text", "authConsentFull", QStringLiteral("Saya menyetujui \"Perjanjian\""),
            QStringLiteral("我已阅读并同意"), false, "straight double quote" },
        { "an open guillemet", "onboardingVoiceConsentLink", QStringLiteral("«Perjanjian"), QStringLiteral("《协议》"),
            false, "do not pair" },
        { "an exclamation mark", "commonDone", QStringLiteral("Selesai!"), QStringLiteral("完成"), false,
            "exclamation mark" },
        { "an untranslated default", "commonDone", QStringLiteral("完成"), QStringLiteral("完成"), false,
            "another script" },
        { "a language named in its own script", "settingsLanguageJapanese", QStringLiteral("日本語"),
            QStringLiteral("日本語"), false, "" },
        { "three full stops", "meetingTranslationLiveTranslating", QStringLiteral("Menerjemahkan..."),
            QStringLiteral("翻译中..."), false, "three full stops" },
        { "a swapped argument lost", "calendarMonthDay", QStringLiteral("{1}/{1}"), QStringLiteral("{0}月{1}日"), true,
            "arguments differ" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("id_ID")), indonesian);

    const LintCase vietnamese[] = {
        { "precomposed tone marks", "commonDone", QStringLiteral("Xong rồi"), QStringLiteral("完成"), false, "" },
        { "decomposed tone marks", "commonDone", QStringLiteral("Xong r\u00f4\u0300i"), QStringLiteral("完成"), false,
            "decomposed marks" },
        { "a file name in corner brackets", "chatUploadFailedNamed",
            QStringLiteral("Không tải lên được \u300c{0}\u300d. Hãy thử lại."), QStringLiteral("“{0}”上传失败"), true, "" },
        { "an open corner bracket", "chatUploadFailedNamed", QStringLiteral("Không tải lên được \u300c{0}"),
            QStringLiteral("“{0}”上传失败"), true, "do not pair" },
        { "the product word dropped where the voice step may", "onboardingVoiceReadyDescription",
            QStringLiteral("Ghi vân giọng giúp nhận ra giọng bạn."), QStringLiteral("有了声纹，Vexo 可以标注你的发言"), false,
            "" },
        { "the product word dropped elsewhere", "settingsMenuAbout", QStringLiteral("Giới thiệu"),
            QStringLiteral("关于 Vexo"), false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("vi_VN")), vietnamese);
}
