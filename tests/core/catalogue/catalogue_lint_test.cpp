// Lints every locale catalogue against the default and against its own writing rules: the same keys
// in the same order, the same arguments, fixed texts without placeholders, quoted texts unchanged,
// the locale's digits and punctuation, and the product word kept. A locale file added later is
// linted as soon as it is there; its writing rules go in the table below.

#include "tests/core/catalogue/catalogue_file.h"
#include "tests/core/catalogue/ar_ae_quoted_texts.h"
#include "tests/core/catalogue/es_mx_quoted_texts.h"
#include "tests/core/catalogue/fil_ph_quoted_texts.h"
#include "tests/core/catalogue/id_id_quoted_texts.h"
#include "tests/core/catalogue/ja_jp_quoted_texts.h"
#include "tests/core/catalogue/ko_kr_quoted_texts.h"
#include "tests/core/catalogue/th_th_quoted_texts.h"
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

// The rows in localeRules() fill this struct by position, so inserting or moving a field shifts
// the values of existing rows. Fields left off the end of a row start out empty, which is how
// locales without right-to-left rules switch those checks off.
struct LocaleRules
{
    // Has to equal the locale name carried by the catalogue file, because rulesFor() finds the row
    // by exact comparison.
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
    // Right-to-left texts: the keys whose Latin runs stand in isolates and those embedded whole.
    // Empty for a locale that carries no directional marks.
    QSet<QString> isolatingKeys;
    // A key belongs in at most one of these two sets: misplacedDirectionalMark() looks at the
    // isolating set first and returns from there, so a key listed in both would never reach the
    // embedding check.
    QSet<QString> embeddedKeys;
};

// Shared by the rows of all listed locales. Digits of other scripts fail it, as do full-width
// ones: U+FF13 looks like a 3 but lies outside the range 0 to 9.
bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Texts of Latin-script locales: no straight double quote, one apostrophe form, no exclamation mark.
QString latinTypography(const QString &text)
{
    // Like the other rules, this answers the first problem it meets, so a text with both a
    // straight quote and an exclamation mark reports the quote alone.
    if (text.contains(QLatin1Char('"')))
        return QStringLiteral("straight double quote");
    // Either apostrophe form passes by itself; the fault is mixing them in one text, as in "Can't,
    // won’t".
    if (text.contains(QLatin1Char('\'')) && text.contains(QChar(0x2019)))
        return QStringLiteral("both apostrophe forms");
    if (text.contains(QLatin1Char('!')))
        return QStringLiteral("exclamation mark");
    // An empty string means that the text passed. lintText() adds just the non-empty answers to
    // its list.
    return {};
}

// Texts in Chinese or Japanese script take full-width sentence marks and commas.
QString fullWidthMarks(const QString &text)
{
    // The range U+3040 to U+30FF covers hiragana and katakana, the second the common Chinese
    // characters. The mark has to follow such a character directly: "完了!" is reported, while
    // "2,000 點數" passes because its comma follows a digit.
    static const QRegularExpression cjkThenAscii(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}][!?;,]"));
    return cjkThenAscii.match(text).hasMatch() ? QStringLiteral("ASCII sentence mark after CJK text") : QString();
}

// Mainland words that the Hong Kong texts always write in their Hong Kong form.
QString hongKongWords(const QString &text)
{
    // Words are matched as plain substrings, so an entry also fires inside a longer compound that
    // contains it. Check a new entry against legitimate Hong Kong words before adding it. The
    // order decides which word is named when a text contains several.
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
        // Both words go through one arg() call, which fills %1 and %2 in a single pass. For 郵箱 the
        // answer reads "mainland word 郵箱 where Hong Kong writes 電郵", and the Hong Kong test relies
        // on that beginning.
        if (text.contains(QString::fromUtf16(mainland)))
            return QStringLiteral("mainland word %1 where Hong Kong writes %2")
                .arg(QString::fromUtf16(mainland), QString::fromUtf16(hongKong));
    }
    return {};
}

// Looks for one precomposed syllable anywhere in the text. The two Korean rules use it to decide
// whether a text counts as Korean at all, and separate jamo letters do not satisfy it.
bool hasHangul(const QString &text)
{
    static const QRegularExpression hangul(QStringLiteral("[\\x{ac00}-\\x{d7a3}]"));
    return hangul.match(text).hasMatch();
}

// Korean writes ASCII punctuation; a language named in its own script keeps that script's marks.
QString asciiMarks(const QString &text)
{
    // Without this exit the language name 繁體中文（香港） would be reported for its full-width brackets,
    // although it is meant to stand in its own script.
    if (!hasHangul(text))
        return {};
    static const QRegularExpression fullWidth(QStringLiteral("[\\x{3001}\\x{3002}\\x{ff01}\\x{ff08}\\x{ff09}\\x{ff0c}\\x{ff1a}\\x{ff1b}\\x{ff1f}]"));
    return fullWidth.match(text).hasMatch() ? QStringLiteral("full-width punctuation") : QString();
}

// A Korean text holds no kana or Chinese characters, and a sentence mark inside it is followed by a space.
QString koreanScript(const QString &text)
{
    // The same exit as in asciiMarks(): a language name written wholly in Chinese characters is
    // not a Korean text and must not be reported for its script.
    if (!hasHangul(text))
        return {};
    static const QRegularExpression kanaOrHan(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{3400}-\\x{4dbf}\\x{4e00}-\\x{9fff}]"));
    if (kanaOrHan.match(text).hasMatch())
        return QStringLiteral("kana or Chinese characters in a Korean text");
    // The mark must touch a Hangul syllable to count. "못했습니다.다시" is reported, while ".app을" passes
    // because a Latin letter follows the stop.
    static const QRegularExpression markThenHangul(QStringLiteral("[.,:?][\\x{ac00}-\\x{d7a3}]"));
    if (markThenHangul.match(text).hasMatch())
        return QStringLiteral("no space after a sentence mark");
    return {};
}

// Spanish opens questions and exclamations with inverted marks.
QString invertedMarksPaired(const QString &text)
{
    // Compares the number of opening and closing marks, not their positions. "Listo?" has none of
    // the first and one of the second, so it is reported; a text without questions has zero of
    // both and passes.
    if (text.count(QChar(0x00bf)) != text.count(QLatin1Char('?')))
        return QStringLiteral("¿ and ? do not pair");
    if (text.count(QChar(0x00a1)) != text.count(QLatin1Char('!')))
        return QStringLiteral("¡ and ! do not pair");
    return {};
}

// Mexican Spanish speaks to the user as "tú" and uses its own words for the computer and for adding.
QString mexicanSpanishWords(const QString &text)
{
    static const QRegularExpression formal(
        QStringLiteral("\\b(usted|ustedes|Int\u00e9ntelo|Ingrese|Seleccione|Elija|ordenador|a\u00f1adir)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = formal.match(text);
    // The captured word is quoted as it stands in the text, so the message points to the exact
    // place, including its upper or lower case.
    return match.hasMatch() ? QStringLiteral("word outside the register: ") + match.captured(1) : QString();
}

// Filipino speaks to the user as one person and informally: no "po", no plural address.
QString filipinoInformalAddress(const QString &text)
{
    // The word boundaries matter most for "po": it is reported before a full stop, as in
    // "nagkaproblema po.", but "Popover" passes although it starts with the same letters.
    static const QRegularExpression formal(QStringLiteral("\\b(po|opo|kayo|ninyo|inyo|inyong)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = formal.match(text);
    return match.hasMatch() ? QStringLiteral("word outside the register: ") + match.captured(1) : QString();
}

// Directional embeddings and isolates are closed in the text that opens them.
QString bidiBalanced(const QString &text)
{
    // Embeddings and isolates are counted apart because each family has its own closing mark:
    // U+202C closes an embedding or override, U+2069 closes an isolate.
    int embeddings = 0;
    int isolates = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // U+202C lies in the middle of the range of opening marks, so it has to be left out here
        // for the next branch to see it as the closing one.
        if (u >= 0x202a && u <= 0x202e && u != 0x202c)
            ++embeddings;
        else if (u == 0x202c)
            --embeddings;
        else if (u >= 0x2066 && u <= 0x2068)
            ++isolates;
        else if (u == 0x2069)
            --isolates;
        // Checked inside the loop because a closing mark followed by an opening one would bring
        // the total back to zero and look balanced at the end.
        if (embeddings < 0 || isolates < 0)
            return QStringLiteral("directional mark closed before it opens");
    }
    return embeddings == 0 && isolates == 0 ? QString() : QStringLiteral("directional mark left open");
}

// Thai ends no sentence with a full stop (only the hour abbreviation, the ".app" suffix and the
// three-dot endings carry one), sets Latin words and digits off from Thai letters with a space,
// and puts a space before the repetition mark.
QString thaiTypography(const QString &text)
{
    // Covers both directions, so "3วัน" and "เกี่ยวกับVexo" are reported. The Thai range ends
    // before the Thai digits, which the digit check in lintText() handles.
    static const QRegularExpression touching(
        QStringLiteral("[A-Za-z0-9][\\x{0e01}-\\x{0e4e}]|[\\x{0e01}-\\x{0e4e}][A-Za-z0-9]"));
    // Three places count as a sentence end: a stop after a Thai letter, one at the end of the
    // text, and one followed by a space. A stop inside a Latin name or a decimal number matches
    // none of them.
    static const QRegularExpression stop(QStringLiteral("[\\x{0e01}-\\x{0e4e}]\\.|\\.$|\\. "));
    // The permitted stops are removed from a copy before searching. "{0} ชม." arrives here without
    // its placeholder, loses the abbreviation too and leaves nothing to report, while
    // "ลองอีกครั้ง." keeps its stop and fails.
    QString stops = text;
    stops.remove(QStringLiteral("...")).remove(QStringLiteral("\u0e0a\u0e21.")).remove(QStringLiteral(".app"));
    if (stop.match(stops).hasMatch())
        return QStringLiteral("full stop in Thai text");
    // Searches the full text again, not the shortened copy: cutting out pieces there could bring a
    // Latin letter and a Thai one together that are apart on screen.
    if (touching.match(text).hasMatch())
        return QStringLiteral("Latin or digit against a Thai letter");
    // The expression needs some character other than a space before the mark, so it cannot match a
    // mark that opens the text. The startsWith() test beside it covers that position.
    static const QRegularExpression repetition(QStringLiteral("[^ ]\\x{0e46}"));
    if (text.startsWith(QChar(0x0e46)) || repetition.match(text).hasMatch())
        return QStringLiteral("repetition mark without a space before it");
    if (text.contains(QChar(0x2022)))
        return QStringLiteral("bullet sign");
    return {};
}

// Arabic writes its own comma, semicolon and question mark after Arabic words, and names "AI"
// in words unless it is part of the product's name.
QString arabicTypography(const QString &text)
{
    // Reports a mark that directly follows a character of the Arabic block, so commas after Latin
    // words or digits are left alone. The Arabic comma, semicolon and question mark have code
    // points of their own and never match the second class.
    static const QRegularExpression latinMark(QStringLiteral("[\\x{0600}-\\x{06ff}][,;?]"));
    if (latinMark.match(text).hasMatch())
        return QStringLiteral("Latin comma, semicolon or question mark after Arabic");
    // The lookbehind exempts "Vexo AI", written with exactly one space. The word boundaries keep
    // the rule from firing on capitals inside a longer Latin word.
    static const QRegularExpression latinAi(QStringLiteral("(?<!Vexo )\\bAI\\b"));
    if (latinAi.match(text).hasMatch())
        return QStringLiteral("AI in Latin letters");
    return {};
}

// Where a right-to-left text may carry directional marks, and which: isolates around every Latin
// run of the listed keys, one embedding around the whole text of the embedded keys, none elsewhere.
QString misplacedDirectionalMark(const QSet<QString> &isolatingKeys, const QSet<QString> &embeddedKeys,
    const QString &key, const QString &text)
{
    // Lists the marks that have no place in an ordinary text. The next expression is the same list
    // without U+202B, U+202C, U+2066 and U+2069, the four marks that the Arabic texts do use, so
    // the two have to be changed together.
    static const QRegularExpression anyMark(QStringLiteral("[\\x{200e}\\x{200f}\\x{061c}\\x{202a}-\\x{202e}\\x{2066}-\\x{2069}]"));
    static const QRegularExpression otherMark(QStringLiteral("[\\x{200e}\\x{200f}\\x{061c}\\x{202a}\\x{202d}\\x{202e}\\x{2067}\\x{2068}]"));
    // Runs from an opening isolate to the nearest closing one, so two isolates in one text are
    // matched separately and the words between them stay visible to the Latin check.
    static const QRegularExpression isolated(QStringLiteral("\\x{2066}[^\\x{2069}]*\\x{2069}"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    // Tested before the key sets, so a mark of the wrong kind is reported as such whichever group
    // the key belongs to.
    if (otherMark.match(text).hasMatch())
        return QStringLiteral("directional mark of a kind the texts do not use");
    if (isolatingKeys.contains(key)) {
        if (latin.match(QString(text).remove(isolated)).hasMatch())
            return QStringLiteral("Latin run outside an isolate");
        if (text.contains(QChar(0x202b)))
            return QStringLiteral("embedding in an isolating text");
        return {};
    }
    if (embeddedKeys.contains(key)) {
        // Embedded whole means that U+202B is the first character and U+202C the last, with no
        // isolate inside. lintText() passes the text without placeholders, so the marks must still
        // be outermost after those are removed.
        if (!text.startsWith(QChar(0x202b)) || !text.endsWith(QChar(0x202c)) || text.contains(QChar(0x2066)))
            return QStringLiteral("text not embedded whole");
        return {};
    }
    // A key in neither set may carry no mark at all. A text that newly needs one therefore has to
    // have its key added to one of the sets.
    return anyMark.match(text).hasMatch() ? QStringLiteral("directional mark where the texts carry none") : QString();
}

// Indonesian and Vietnamese: curly quotes in running text, a straight pair only where it wraps an
// inserted value, one apostrophe form and no exclamation mark.
QString indonesianVietnameseTypography(const QString &text)
{
    // lintText() removes placeholders before it calls the rules, so quotes around an inserted
    // value arrive as two adjacent marks. Bagikan \"{0}\" becomes a bare pair that is dropped
    // here, while quotes around \"Perjanjian\" still enclose letters and are reported.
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
    // The ranges cover Arabic, Thai, kana, Chinese characters and Hangul. Latin letters with
    // Vietnamese or other accents lie outside them and pass.
    static const QRegularExpression otherScript(
        QStringLiteral("[\\x{0600}-\\x{06ff}\\x{0e00}-\\x{0e7f}\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ac00}-\\x{d7af}]"));
    // The names are cut from a copy and only the remainder is searched. 日本語 leaves nothing and
    // passes; 完成 is on no list, stays and is reported.
    QString rest = text;
    for (const QString &name : kLanguageNames)
        rest.remove(name);
    return otherScript.match(rest).hasMatch() ? QStringLiteral("text in another script") : QString();
}

// Vietnamese tone marks are stored precomposed, or text compares and wraps wrongly.
QString composedMarks(const QString &text)
{
    // Normalising a composed text returns it unchanged, so a difference means that something was
    // stored in parts. The letter ô followed by U+0300 turns into the single character ồ and
    // therefore no longer equals the original.
    return text.normalized(QString::NormalizationForm_C) == text ? QString() : QStringLiteral("decomposed marks");
}

// These pair lists are copied into the rule table when localeRules() first runs. That happens
// inside a test, after the globals of this file have been built; calling it from another global's
// initialiser would lose that guarantee.
const std::vector<std::pair<QString, QString>> kLatinPairs
    = { { QStringLiteral("("), QStringLiteral(")") }, { QStringLiteral("["), QStringLiteral("]") },
          { QStringLiteral("\u201c"), QStringLiteral("\u201d") } };
// Korean quotes in curly marks; corner brackets stand around an argument and the typed deletion phrase.
const std::vector<std::pair<QString, QString>> kKoreanPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u2018"), QStringLiteral("\u2019") }, { QStringLiteral("\u300c"), QStringLiteral("\u300d") } };
// Spanish also closes its angle quotes.
const std::vector<std::pair<QString, QString>> kSpanishPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u00ab"), QStringLiteral("\u00bb") } };
// ASCII and full-width brackets are separate pairs with separate counts, so a text that opens with
// one form and closes with the other is reported for both.
const std::vector<std::pair<QString, QString>> kCjkPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("\uff08"), QStringLiteral("\uff09") }, { QStringLiteral("\u300c"), QStringLiteral("\u300d") },
    { QStringLiteral("\u300a"), QStringLiteral("\u300b") } };

// Differs from the Latin pairs by the corner brackets, so an opening 「 left without its partner in
// a Thai text is found.
const std::vector<std::pair<QString, QString>> kThaiPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u300c"), QStringLiteral("\u300d") } };

// Angle quotes are characters with a fixed direction of use here: « opens and » closes in the
// stored text, whatever side they appear on when drawn from right to left.
const std::vector<std::pair<QString, QString>> kArabicPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u00ab"), QStringLiteral("\u00bb") } };

// The names are decoded as Latin-1, which suits keys made of ASCII letters and digits. A name
// given twice is stored once without a notice, and a misspelt one simply matches no key.
QSet<QString> lintKeySet(std::initializer_list<const char *> names)
{
    QSet<QString> set;
    for (const char *name : names)
        set.insert(QString::fromLatin1(name));
    return set;
}

// The Arabic texts that set their Latin runs in isolates.
const QSet<QString> &arabicIsolatingKeys()
{
    // Listing a key obliges its text to isolate all Latin letters; removing it forbids directional
    // marks there. Either edit therefore has to go together with the Arabic catalogue text.
    static const QSet<QString> kKeys = lintKeySet({ "appUpdateActionLabel", "authGetStarted", "authSignInVexo",
        "calendarComposerTimezone", "calendarDisconnectConfirmMessage", "calendarDisconnectGoogleTitle",
        "calendarDisconnectOutlookTitle", "calendarGoogleAuthFailedMessage", "calendarGoogleCalendar",
        "calendarGoogleConnectMessage", "calendarGoogleConnectTitle", "calendarGoogleExitTitle",
        "calendarGoogleExpiredMessage", "calendarGoogleSyncFailedMessage", "calendarMicrosoftAccount",
        "calendarSettingsDescription", "calendarSyncPending", "calendarSystemCalendarMac", "chatModelPlanMax",
        "chatModelPlanPlus", "chatModelPlanPro", "connectorCustomMcpTitle", "connectorDisconnectMessage",
        "connectorOAuthPrivacyNote", "m16PlusExtra", "m16UpgradeTitle", "meetingLocalStartBlockedMessage",
        "meetingRecordComplianceIntro", "meetingStorageUnknownBanner", "meetingTranslationAsrSourceTitle",
        "onboardingCalendarGoogle", "onboardingCalendarMicrosoftAccount", "onboardingVoiceConsentDescription",
        "onboardingVoiceConsentSectionCollectBody", "onboardingVoiceConsentSectionProtectBody",
        "onboardingVoiceDialogDescription", "onboardingVoiceDialogTitle", "onboardingVoiceReadyDescription",
        "onboardingVoiceReadyTitle", "settingsCloudUpgradeMax", "settingsMemoryFeatureInfoBody",
        "settingsMemoryGuidanceDesc", "settingsMemoryImportFileDesc", "settingsMemoryImportPasteDesc",
        "settingsMemoryImportPasteHint", "settingsMemoryImportVoicePrompt", "settingsMenuAbout",
        "settingsModelUpgradeMaxClose", "settingsModelUpgradeMaxTitle", "settingsSecurityPickFileSubtitle",
        "settingsSecurityUseCameraSubtitle", "shareMailSubject", "subscriptionManageStripeOpenFailed",
        "subscriptionUpgradeMax" });
    return kKeys;
}

// The Arabic texts that name the product in Arabic letters.
const QSet<QString> &arabicProductNameKeys()
{
    // Serves as the product word exceptions of the ar_AE row. The exemption allows the Latin name
    // to be absent but does not check what stands in its place.
    static const QSet<QString> kKeys = lintKeySet({ "appUpdateExit", "authPhoneSubtitle", "calendarOutlookExpiredMessage",
        "m16NoOffersOverseas", "m16NoPlansOverseas", "meetingShareDefaultSubject", "onboardingCalendarDescription",
        "onboardingCalendarPrivacy", "onboardingCalendarPurposeTitle", "onboardingExtractionDescription",
        "onboardingMemoryTitle", "onboardingProfileDescription", "onboardingProfileVoiceShortcut",
        "onboardingVoiceCompleteDescription", "onboardingVoiceConsentIntro", "settingsSoundTimbrePreviewText" });
    return kKeys;
}

// Straight double quotes cannot be listed here, because the pair check needs different opening and
// closing marks; indonesianVietnameseTypography() deals with them.
const std::vector<std::pair<QString, QString>> kIndonesianPairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u00ab"), QStringLiteral("\u00bb") } };
// The corner brackets are there for the inserted file names, so an upload message that loses its
// closing 」 is reported.
const std::vector<std::pair<QString, QString>> kVietnamesePairs = { { QStringLiteral("("), QStringLiteral(")") },
    { QStringLiteral("["), QStringLiteral("]") }, { QStringLiteral("\u201c"), QStringLiteral("\u201d") },
    { QStringLiteral("\u300c"), QStringLiteral("\u300d") } };

// One row per locale besides zh_CN, which is the standard of comparison and has its own
// conventions test. A new catalogue file needs a row here before the lint accepts it. The quoted
// texts are compared exactly, so changing such a wording means changing it in both places.
const std::vector<LocaleRules> &localeRules()
{
    // Built once on the first call and never changed afterwards, so the pointers and references
    // handed out by rulesFor() stay valid for the rest of the run.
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
        { QStringLiteral("ko_KR"), isAsciiDigit, kKoreanPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("chatShareConversationTitle"), QStringLiteral("chatThinking"),
                QStringLiteral("meetingTranslationLiveTranslating"), QStringLiteral("settingsSecurityDeletingButton") },
            { asciiMarks, koreanScript }, test::koKrQuotedAll(),
            // A notice that speaks of this computer rather than of the app.
            { QStringLiteral("meetingLocalStartBlockedMessage") } },
        { QStringLiteral("es_MX"), isAsciiDigit, kSpanishPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("settingsSecurityDeletingButton") }, { invertedMarksPaired, mexicanSpanishWords },
            test::esMxQuotedAll(), {} },
        { QStringLiteral("fil_PH"), isAsciiDigit, kLatinPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            {}, { filipinoInformalAddress }, test::filPhQuotedAll(), {} },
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
        { QStringLiteral("th_TH"), isAsciiDigit, kThaiPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("authConnectingApple"), QStringLiteral("authConnectingGoogle"), QStringLiteral("authVerifying"),
                QStringLiteral("chatThinking"), QStringLiteral("settingsSecurityDeletingButton") },
            { thaiTypography }, test::thThQuotedAll(), {} },
        { QStringLiteral("ar_AE"), isAsciiDigit, kArabicPairs,
            { { QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
                QStringLiteral("settingsSecurityDeleteInstructionSuffix") } },
            { QStringLiteral("authConnectingApple"), QStringLiteral("authConnectingGoogle"), QStringLiteral("authVerifying"),
                QStringLiteral("chatThinking"), QStringLiteral("settingsSecurityDeletingButton") },
            { bidiBalanced, arabicTypography }, test::arAeQuotedAll(), arabicProductNameKeys(), arabicIsolatingKeys(),
            lintKeySet({ "authOverseasVerifyFailed", "authPhoneHint", "authResendCode" }) },
    };
    return kRules;
}

// Answers null for a locale without a row. The catalogue test asserts on that; the rule tests
// dereference the answer directly because they ask for rows known to be in the table.
const LocaleRules *rulesFor(const QString &locale)
{
    for (const LocaleRules &rules : localeRules()) {
        if (rules.locale == locale)
            return &rules;
    }
    return nullptr;
}

// Works on a copy, since the callers still need the placeholders. \"{0}年{1}月\" becomes \"年月\",
// while the lone brace in \"Cancel {\" does not match and stays for the brace check.
QString withoutPlaceholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    return QString(text).remove(re);
}

// Answers the first pair that does not balance. Pairs are counted independently, so this checks
// that each kind closes, not that different kinds are properly nested.
QString unbalancedPair(const LocaleRules &rules, const QString &text)
{
    for (const auto &[open, close] : rules.pairs) {
        int depth = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Opening is tested before closing, so the two marks of a pair must differ; with
            // identical marks the closing branch would never run and the depth would only rise.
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
    // Collects the findings of all checks, unlike a single rule, which stops at its first. One
    // faulty text may therefore produce several entries.
    QStringList problems;
    // This comparison needs the texts with their placeholders; the checks below use the stripped
    // copy. Order does not matter but number does: {1}/{0} agrees with a default of {0} and {1},
    // {1}/{1} does not.
    if (placeholdersOf(text) != placeholdersOf(defaultText))
        problems << QStringLiteral("arguments differ from the default");
    const QString literal = withoutPlaceholders(text);
    // Complete placeholders are gone by now, so a remaining brace is a stray one, as in \"Cancel
    // {\". A whole {0} added to a fixed text is caught by the argument comparison above instead.
    if (literal.contains(QLatin1Char('{')) || literal.contains(QLatin1Char('}')))
        problems << (parameterised ? QStringLiteral("brace outside a placeholder") : QStringLiteral("brace in a fixed text"));
    // Converting to UCS-4 keeps digits outside the basic plane in one piece, where UTF-16 would
    // split them into surrogates. Because placeholders are stripped, the index in {0} is not taken
    // for a digit of the text.
    for (const char32_t c : literal.toUcs4()) {
        // The number is written in hexadecimal with at least four places: a full-width 3 is
        // reported as U+ff13 and the Arabic-Indic 3 as U+0663.
        if (QChar::isDigit(c) && !rules.digitAllowed(c))
            problems << QStringLiteral("digit U+%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    if (literal.contains(QStringLiteral("...")) && !rules.threeDotKeys.contains(key))
        problems << QStringLiteral("three full stops where the ellipsis belongs");
    // Either half of a joined pair is exempt from the pairing check, since alone it is expected to
    // be open or closed on one side. The catalogue test checks the two halves put together.
    bool joined = false;
    for (const auto &[opens, closes] : rules.joinedFragments)
        joined = joined || key == opens || key == closes;
    if (!joined) {
        if (const QString problem = unbalancedPair(rules, literal); !problem.isEmpty())
            problems << problem;
    }
    // Rules see the text without placeholders, so characters on either side of an inserted value
    // become neighbours. Keep that in mind when writing a rule about adjacent characters.
    for (const TextRule &rule : rules.rules) {
        if (const QString problem = rule(literal); !problem.isEmpty())
            problems << problem;
    }
    // Runs only for a row that fills one of the two sets, which at present is ar_AE. Where both
    // are empty, directional marks are not examined.
    if (!rules.isolatingKeys.isEmpty() || !rules.embeddedKeys.isEmpty()) {
        if (const QString problem = misplacedDirectionalMark(rules.isolatingKeys, rules.embeddedKeys, key, literal);
            !problem.isEmpty())
            problems << problem;
    }
    // Applies when the default names the product, so a translation may add the name freely. The
    // search is case-sensitive, and a single occurrence is enough however often the default uses
    // it.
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
        // The reference matters, as zh keeps the address of an element of files; the vector must
        // not be resized while a test uses it.
        for (const CatalogueFile &f : files) {
            if (f.locale == QLatin1String("zh_CN"))
                zh = &f;
        }
        ASSERT_NE(zh, nullptr);
        const QJsonObject arguments = test::readKeySchema().value(QStringLiteral("arguments")).toObject();
        // Only the names are kept. lintText() needs to know whether a key takes arguments to word
        // its brace message, not how many it takes.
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
        // Fatal because the rules are dereferenced from here on. A locale file without a row thus
        // fails the test instead of being passed over, and the locales after it are not linted in
        // that run.
        ASSERT_NE(rules, nullptr) << "no writing rules for this locale";
        ++linted;
        // Comparing the whole lists finds missing, additional, repeated and misplaced keys at
        // once. The loop below walks the default's keys, so this is also the check that notices a
        // key the default does not have.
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
            // Joined in list order, the opening text first. \"Escribe «\" followed by a text that
            // begins with » balances here, although neither half would alone.
            const QString together = file.texts.at(opens) + file.texts.at(closes);
            EXPECT_TRUE(unbalancedPair(*rules, together).isEmpty()) << opens.toStdString() << " + " << closes.toStdString();
        }
        for (const auto &[key, quoted] : rules->verbatim) {
            // Stops before at() is called for a key that the file does not contain, naming the key
            // in the failure.
            ASSERT_TRUE(file.texts.count(key)) << key.toStdString();
            EXPECT_EQ(file.texts.at(key), quoted) << key.toStdString();
        }
    }
    // Keeps the test from passing without having compared anything, as it would if the default
    // were the only catalogue found.
    EXPECT_GE(linted, 1) << "no locale besides the default was found";
}

// The lint itself catches each fault it is there for.
namespace {

// The cases fill this by position. The key matters as much as the text, because exceptions such as
// permitted full stops, product word and isolates are looked up by key.
struct LintCase
{
    const char *label;
    const char *key;
    QString text;
    QString defaultText;
    bool parameterised;
    const char *problem; // empty: no problem
};

// Sends the cases through lintText() as the catalogue test does, so they prove that a rule is
// connected to its locale row and not merely that the function works.
void expectLintFindings(const LocaleRules &rules, std::span<const LintCase> cases)
{
    for (const LintCase &c : cases) {
        const QStringList problems = lintText(rules, QString::fromLatin1(c.key), c.text, c.defaultText, c.parameterised);
        // The findings are joined so that one search covers them all. A faulty case passes if the
        // expected one is among them, even beside others; a clean case must have none.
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
    // The same key shows both sides of an exception: three full stops fail under commonLoading but
    // pass under chatShareConversationTitle, which the en_US row lists.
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

    // These rules do not belong to the en_US row, so they are called directly. The size of the
    // answer serves as the condition: zero means no problem was found.
    EXPECT_FALSE(invertedMarksPaired(QStringLiteral("\u00bfListo?")).size());
    EXPECT_TRUE(invertedMarksPaired(QStringLiteral("Listo?")).size());
    // bidiBalanced() only counts, so it accepts U+2067 here, although misplacedDirectionalMark()
    // refuses that kind of mark in the Arabic texts.
    EXPECT_FALSE(bidiBalanced(QStringLiteral("\u2067Vexo\u2069")).size());
    EXPECT_TRUE(bidiBalanced(QStringLiteral("\u2067Vexo")).size());
    EXPECT_TRUE(fullWidthMarks(QStringLiteral("完了!")).size());
    EXPECT_TRUE(asciiMarks(QStringLiteral("완료。")).size());
}

TEST(CatalogueLintRules, HongKongRulesFlagEachKindOfFault)
{
    // Tests the limits of the comma rule from both sides: \"刪除失敗,請重試\" fails because the comma
    // follows a Chinese character, \"2,000 點數\" passes because it follows a digit.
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

TEST(CatalogueLintRules, KoreanRulesFlagEachKindOfFault)
{
    // The foreign words left in stand beside a Hangul word, because both Korean rules pass over
    // texts without Hangul. The language name relies on that same exit to keep its full-width
    // brackets.
    const LintCase cases[] = {
        { "a clean text", "commonSaveFailed", QStringLiteral("저장하지 못했습니다. 다시 시도하세요."),
            QStringLiteral("保存失败，请重试"), false, "" },
        { "a full-width full stop", "commonSaveFailed", QStringLiteral("저장하지 못했습니다。"),
            QStringLiteral("保存失败，请重试"), false, "full-width punctuation" },
        { "a full-width question mark", "calendarDeleteEventConfirmTitle", QStringLiteral("이 일정을 삭제할까요\uff1f"),
            QStringLiteral("删除日程？"), false, "full-width punctuation" },
        { "a Japanese word left in", "commonCancel", QStringLiteral("キャンセル 취소"), QStringLiteral("取消"), false,
            "kana or Chinese" },
        { "a Chinese word left in", "commonCancel", QStringLiteral("取消 취소"), QStringLiteral("取消"), false,
            "kana or Chinese" },
        { "sentences run together", "commonSaveFailed", QStringLiteral("저장하지 못했습니다.다시 시도하세요."),
            QStringLiteral("保存失败，请重试"), false, "no space after a sentence mark" },
        { "a file type after a stop", "cameraPermissionDebugNote", QStringLiteral("패키징된 .app을 실행하세요."),
            QStringLiteral("运行打包后的 .app"), false, "" },
        { "a language in its own script", "settingsLanguageTraditionalChineseHk",
            QStringLiteral("\u7e41\u9ad4\u4e2d\u6587\uff08\u9999\u6e2f\uff09"),
            QStringLiteral("\u7e41\u9ad4\u4e2d\u6587\uff08\u9999\u6e2f\uff09"), false, "" },
        { "three full stops where allowed", "settingsSecurityDeletingButton", QStringLiteral("잠시만 기다려 주세요..."),
            QStringLiteral("请稍等..."), false, "" },
        { "three full stops elsewhere", "commonLoading", QStringLiteral("불러오는 중..."), QStringLiteral("加载中…"), false,
            "three full stops" },
        { "an open corner bracket", "calendarShareTitle", QStringLiteral("「{0} 공유"), QStringLiteral("分享“{0}”"), true,
            "do not pair" },
        { "an open single quote", "settingsSecurityCancelSubMessageStripe", QStringLiteral("\u2018구독 관리에서 해지하세요"),
            QStringLiteral("请先取消订阅"), false, "do not pair" },
        { "the product word translated away", "settingsMenuAbout", QStringLiteral("앱 정보"), QStringLiteral("关于 Vexo"),
            false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("ko_KR")), cases);
}

TEST(CatalogueLintRules, ThaiRulesFlagEachKindOfFault)
{
    // The size \"คลาวด์ 2GB\" passes since a space separates the digit from the Thai word and a
    // digit may touch a Latin letter. \"อื่นๆ\" fails because the repetition mark follows a letter
    // directly.
    const LintCase cases[] = {
        { "a clean text", "calendarShareFailed", QStringLiteral("แชร์ไม่ได้ ลองอีกครั้ง"), QStringLiteral("分享失败，请重试"),
            false, "" },
        { "a final full stop", "calendarShareFailed", QStringLiteral("แชร์ไม่ได้ ลองอีกครั้ง."),
            QStringLiteral("分享失败，请重试"), false, "full stop" },
        { "the hour abbreviation", "calendarDurationHours", QStringLiteral("{0} ชม."), QStringLiteral("{0} 小时"), true, "" },
        { "a Thai digit", "calendarViewThreeDay", QStringLiteral("\u0e53 วัน"), QStringLiteral("3 天"), false,
            "digit U+0e53" },
        { "a digit against Thai", "calendarViewThreeDay", QStringLiteral("3วัน"), QStringLiteral("3 天"), false,
            "against a Thai letter" },
        { "the product name against Thai", "settingsMenuAbout", QStringLiteral("เกี่ยวกับVexo"),
            QStringLiteral("关于 Vexo"), false, "against a Thai letter" },
        { "a storage size", "m16PlusQuota", QStringLiteral("คลาวด์ 2GB"), QStringLiteral("2GB 云空间"), false, "" },
        { "the repetition mark run on", "commonOther", QStringLiteral("อื่นๆ"), QStringLiteral("其他"), false,
            "repetition mark" },
        { "a bullet kept", "settingsSecurityDeleteOnceItem3", QStringLiteral("\u2022 บัญชีจะกู้คืนไม่ได้"),
            QStringLiteral("• 账号无法找回"), false, "bullet" },
        { "three full stops where allowed", "chatThinking", QStringLiteral("กำลังคิด..."), QStringLiteral("思考中..."),
            false, "" },
        { "three full stops elsewhere", "commonLoading", QStringLiteral("กำลังโหลด..."), QStringLiteral("加载中…"), false,
            "three full stops" },
        { "an open corner bracket", "chatUploadFailedNamed", QStringLiteral("อัปโหลด「{0}ไม่ได้"),
            QStringLiteral("“{0}”上传失败"), true, "do not pair" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("th_TH")), cases);
}

TEST(CatalogueLintRules, ArabicRulesFlagEachKindOfFault)
{
    // Cases depend on which set holds the key: settingsMenuAbout must isolate its Latin name,
    // authPhoneHint must be embedded whole, and calendarGoogleConnectHint is in neither and may
    // carry no mark. The open isolate yields two findings, one from the balance rule and one for
    // the exposed Latin run.
    const LintCase cases[] = {
        { "a clean text", "calendarShareFailed", QStringLiteral("تعذرت المشاركة. حاول مرة أخرى."),
            QStringLiteral("分享失败，请重试"), false, "" },
        { "a Latin question mark", "calendarDeleteEventConfirmTitle", QStringLiteral("حذف الحدث?"),
            QStringLiteral("删除日程？"), false, "Latin comma, semicolon or question mark" },
        { "a Latin comma", "commonDeleteFailed", QStringLiteral("تعذر الحذف, حاول مرة أخرى"),
            QStringLiteral("删除失败，请重试"), false, "Latin comma" },
        { "an Arabic-Indic digit", "calendarViewThreeDay", QStringLiteral("\u0663 أيام"), QStringLiteral("3 天"), false,
            "digit U+0663" },
        { "AI in Latin letters", "chatAiDisclaimer", QStringLiteral("محتوى أنشأه AI."),
            QStringLiteral("内容由 AI 生成"), false, "AI in Latin letters" },
        { "the product's AI name", "chatShareTitle", QStringLiteral("تمت المشاركة من Vexo AI"),
            QStringLiteral("来自 Vexo AI 的分享"), false, "" },
        { "an isolated product name", "settingsMenuAbout", QStringLiteral("حول \u2066Vexo\u2069"),
            QStringLiteral("关于 Vexo"), false, "" },
        { "a bare Latin run where isolates belong", "settingsMenuAbout", QStringLiteral("حول Vexo"),
            QStringLiteral("关于 Vexo"), false, "Latin run outside an isolate" },
        { "an isolate where none belongs", "calendarGoogleConnectHint",
            QStringLiteral("امنح الإذن لتقويم \u2066Google\u2069"), QStringLiteral("在浏览器中授权 Google 日历"), false,
            "directional mark where the texts carry none" },
        { "a right-to-left mark", "commonCancel", QStringLiteral("إلغاء\u200f"), QStringLiteral("取消"), false,
            "of a kind the texts do not use" },
        { "an open isolate", "settingsMenuAbout", QStringLiteral("حول \u2066Vexo"), QStringLiteral("关于 Vexo"), false,
            "directional mark left open" },
        { "an embedding cut short", "authPhoneHint", QStringLiteral("\u202bأدخل رقم الهاتف"),
            QStringLiteral("请输入手机号"), false, "not embedded whole" },
        { "the product in Arabic letters where allowed", "appUpdateExit", QStringLiteral("إنهاء فيكسو"),
            QStringLiteral("退出 Vexo"), false, "" },
        { "the product in Arabic letters elsewhere", "settingsMenuAbout", QStringLiteral("حول فيكسو"),
            QStringLiteral("关于 Vexo"), false, "product word" },
        { "an open guillemet", "calendarShareTitle", QStringLiteral("مشاركة «{0}"), QStringLiteral("分享“{0}”"), true,
            "do not pair" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("ar_AE")), cases);
}

TEST(CatalogueLintRules, SpanishRulesFlagEachKindOfFault)
{
    // The exclamation case contains a correctly paired question, so the first count agrees and the
    // rule goes on to the second: no ¡ against one ! gives the expected message.
    const LintCase cases[] = {
        { "a clean question", "calendarDeleteEventConfirmTitle", QStringLiteral("\u00bfEliminar evento?"),
            QStringLiteral("删除日程？"), false, "" },
        { "a question without its opening mark", "calendarDeleteEventConfirmTitle", QStringLiteral("Eliminar evento?"),
            QStringLiteral("删除日程？"), false, "\u00bf and ? do not pair" },
        { "an exclamation without its opening mark", "m16CashierFallbackTitle",
            QStringLiteral("\u00bfA\u00fan no te decides? Empieza con la prueba gratis!"), QStringLiteral("还没想好？"), false,
            "\u00a1 and ! do not pair" },
        { "the formal imperative", "commonErrorGeneric", QStringLiteral("Algo sali\u00f3 mal. Int\u00e9ntelo de nuevo."),
            QStringLiteral("出错了，请重试"), false, "Int\u00e9ntelo" },
        { "the peninsular computer", "commonDownloadLocal", QStringLiteral("Descargar en este ordenador"),
            QStringLiteral("下载到本地"), false, "ordenador" },
        { "an angle quote left open", "onboardingVoiceConsentLink", QStringLiteral("\u00abAcuerdo de recopilaci\u00f3n de voz"),
            QStringLiteral("《声音采集协议》"), false, "do not pair" },
        { "three full stops where the design has them", "settingsSecurityDeletingButton",
            QStringLiteral("Espera un momento..."), QStringLiteral("请稍候..."), false, "" },
        { "three full stops elsewhere", "commonLoading", QStringLiteral("Cargando..."), QStringLiteral("加载中…"), false,
            "three full stops" },
        { "the product word translated away", "settingsMenuAbout", QStringLiteral("Acerca de la app"),
            QStringLiteral("关于 Vexo"), false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("es_MX")), cases);

    // The deletion instruction opens its angle quote in one text and closes it in the next.
    const LocaleRules &spanish = *rulesFor(QStringLiteral("es_MX"));
    // Passes although « stays open, because the key is listed among the joined fragments and
    // lintText() leaves its pairing out.
    EXPECT_TRUE(lintText(spanish, QStringLiteral("settingsSecurityDeleteInstructionPrefix"),
        QStringLiteral("Escribe \u00ab"), QStringLiteral("输入"), false)
                    .isEmpty());
    // The second half brings no closing », so the depth ends at 1. This shows that the exemption
    // above is made good once the halves are joined.
    EXPECT_FALSE(unbalancedPair(spanish, QStringLiteral("Escribe \u00ab") + QStringLiteral(" en el campo")).isEmpty());
}

TEST(CatalogueLintRules, FilipinoRulesFlagEachKindOfFault)
{
    // The fil_PH row permits no key to end in three full stops, so chatShareConversationTitle is
    // reported here although the en_US row allows it.
    const LintCase cases[] = {
        { "a clean failure", "commonSaveFailed", QStringLiteral("Hindi nai-save"), QStringLiteral("保存失败"), false, "" },
        { "the polite particle", "commonErrorGeneric", QStringLiteral("May nagkaproblema po. Subukan ulit."),
            QStringLiteral("出错了，请重试"), false, "po" },
        { "plural address", "authEmailHint", QStringLiteral("Ilagay ninyo ang email address"),
            QStringLiteral("输入邮箱地址"), false, "ninyo" },
        { "a word that only contains the particle", "commonPopover", QStringLiteral("Popover"), QStringLiteral("弹窗"),
            false, "" },
        { "three full stops", "chatShareConversationTitle", QStringLiteral("I-share ang conversation..."),
            QStringLiteral("分享对话..."), false, "three full stops" },
        { "an open curly quote", "voiceSheetRecordingDesc", QStringLiteral("Pindutin ang \u201cIhinto"),
            QStringLiteral("点击“停止”"), false, "do not pair" },
        { "the product word translated away", "settingsMenuAbout", QStringLiteral("Tungkol sa app"),
            QStringLiteral("关于 Vexo"), false, "product word" },
    };
    expectLintFindings(*rulesFor(QStringLiteral("fil_PH")), cases);
}

TEST(CatalogueLintRules, IndonesianAndVietnameseRulesFlagEachKindOfFault)
{
    // The quote cases follow the removal of placeholders: \"{0}\" shrinks to an adjacent pair and
    // passes, a lone mark and quotes around a word do not. In the last case {1} appears twice, so
    // the number of placeholders matches but {0} is lost.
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

    // Two cases drop the product word from texts whose defaults contain it. Only
    // onboardingVoiceReadyDescription is among the exceptions of the vi_VN row, so the same
    // omission passes there and fails under settingsMenuAbout.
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
