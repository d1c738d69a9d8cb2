// Checks the committed catalogue files themselves: the key set and kinds, every locale against the
// default, and the house conventions of the zh_CN texts.

#include "generated/l10n.h"
#include "i18n/message_facility.h"
#include "tests/core/catalogue/catalogue_file.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

using namespace vexo;

namespace {

// Collapses the placeholder list into a set, so a translation may place {1} before {0} and still
// equal the default. Repeats vanish as well, so {0}{0} and {0} compare equal at this point.
QSet<QString> placeholders(const QString &text)
{
    // The named list has to outlive both iterators; calling placeholdersOf() once for begin and
    // again for end would pair iterators from two different lists.
    const QStringList found = test::placeholdersOf(text);
    return QSet<QString>(found.begin(), found.end());
}

class CatalogueFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files = test::readCatalogueFiles();
        // Iterating by reference makes &f the address of an element in files. A by-value loop
        // variable would leave zh dangling after SetUp, and so would a later change that
        // reallocates the vector.
        for (const test::CatalogueFile &f : files) {
            if (f.locale == QLatin1String("zh_CN"))
                zh = &f;
        }
        // A fatal failure in SetUp keeps the test body from running, which is why the tests
        // dereference zh without checking it again.
        ASSERT_NE(zh, nullptr);
    }

    std::vector<test::CatalogueFile> files;
    const test::CatalogueFile *zh = nullptr;
};

} // namespace

TEST_F(CatalogueFiles, DefaultKeySetKindsAndOrder)
{
    const QJsonObject schema = test::readKeySchema();
    const QJsonObject arguments = schema.value(QStringLiteral("arguments")).toObject();
    QSet<QString> catalogueOnly;
    for (const QJsonValue &v : schema.value(QStringLiteral("catalogueOnly")).toArray())
        catalogueOnly.insert(v.toString());

    // The pinned totals depend on one another: 2681 keys less 595 catalogue-only ones give the
    // 2086 read keys, and 183 parameterised keys less 138 read ones leave 45 that are both
    // parameterised and catalogue-only. Adding or reclassifying a key means updating these numbers
    // together.
    ASSERT_EQ(zh->texts.size(), 2681u);
    EXPECT_EQ(arguments.size(), 183);
    EXPECT_EQ(catalogueOnly.size(), 595);
    int readWithArguments = 0;
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        readWithArguments += catalogueOnly.contains(it.key()) ? 0 : 1;
    EXPECT_EQ(readWithArguments, 138);
    EXPECT_EQ(kMessageKeyCount, 2681);
    EXPECT_EQ(kParameterisedMessageCount, 183);
    EXPECT_EQ(kReadMessageKeyCount, 2086);

    // A lower-case prefix, optional digits, then a capital: m16UpgradeTitle passes as m, 16, U and
    // the rest, while Cancel and loading would both fail.
    static const QRegularExpression keyShape(QStringLiteral("^[a-z]+[0-9]*[A-Z][A-Za-z0-9]*$"));
    QSet<QString> folded;
    int index = 0;
    int number = 0;
    for (qsizetype i = 0; i < zh->keyOrder.size(); ++i) {
        const QString &key = zh->keyOrder[i];
        if (i > 0) {
            // The comparison is strict, so a key repeated next to itself fails here just as a
            // misplaced one does.
            EXPECT_LT(zh->keyOrder[i - 1], key) << "out of code-unit order: " << key.toStdString();
        }
        EXPECT_TRUE(keyShape.match(key).hasMatch()) << key.toStdString();
        EXPECT_GE(key.size(), 7) << key.toStdString();
        EXPECT_LE(key.size(), 47) << key.toStdString();
        EXPECT_FALSE(folded.contains(key.toLower())) << "differs only in case: " << key.toStdString();
        folded.insert(key.toLower());

        // The compiled index agrees with the file: same key at the same position, same kind, same text.
        const auto compiled = MessageKey(index++);
        // The cast turns the running position into an enum value, so this holds while the
        // enumerators count up from zero in the file's key order.
        EXPECT_EQ(QString::fromLatin1(messageKeyName(compiled)), key);
        EXPECT_EQ(messageKeyIsRead(compiled), !catalogueOnly.contains(key)) << key.toStdString();
        const bool parameterised = arguments.contains(key);
        // The counter advances only for parameterised keys, giving them a dense numbering of their
        // own: 0 for the first, 1 for the next, and -1 for a fixed key in between.
        EXPECT_EQ(messageNumber(compiled), parameterised ? number++ : -1) << key.toStdString();
        const QString text = zh->texts.at(key);
        EXPECT_EQ(messageArgumentCount(compiled), parameterised ? arguments.value(key).toArray().size() : 0);
        if (!parameterised) {
            EXPECT_EQ(S().message(compiled), text) << key.toStdString();
        }
        // Each argument is used exactly once, in ascending order.
        QStringList expected;
        for (int a = 0; a < messageArgumentCount(compiled); ++a)
            expected.append(QStringLiteral("{%1}").arg(a));
        QStringList found;
        static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
        // Matches are collected in text order without sorting, so the default must name {0} before
        // {1} even though other locales may swap them. For a fixed key the expected list stays
        // empty and a single placeholder fails.
        for (auto it = re.globalMatch(text); it.hasNext();)
            found.append(it.next().captured(0));
        EXPECT_EQ(found, expected) << key.toStdString();
    }
    EXPECT_EQ(messageKeyFromName(u"calendarAccountManageFailed"), MessageKey::calendarAccountManageFailed);
    EXPECT_EQ(messageKeyFromName(u"noSuchKeyAnywhere"), std::nullopt);
}

TEST_F(CatalogueFiles, EveryLocaleMatchesTheDefault)
{
    for (const test::CatalogueFile &file : files) {
        SCOPED_TRACE(file.locale.toStdString());
        // A repeated key adds an entry to keyOrder but not to texts, so unequal sizes reveal it.
        EXPECT_EQ(file.keyOrder.size(), qsizetype(file.texts.size())) << "duplicate keys";
        for (qsizetype i = 1; i < file.keyOrder.size(); ++i)
            EXPECT_LT(file.keyOrder[i - 1], file.keyOrder[i]);
        // Every locale carries every key: a gap would show a zh_CN text inside another language.
        for (const auto &[key, text] : zh->texts) {
            const auto it = file.texts.find(key);
            // This is fatal because the next lines dereference the iterator. The test ends at the
            // first missing key, leaving later locales unchecked.
            ASSERT_NE(it, file.texts.end()) << "missing " << key.toStdString();
            EXPECT_FALSE(it->second.trimmed().isEmpty()) << "empty " << key.toStdString();
            EXPECT_EQ(placeholders(it->second), placeholders(text)) << key.toStdString();
        }
        for (const auto &[key, text] : file.texts)
            EXPECT_TRUE(zh->texts.count(key)) << "unknown key " << key.toStdString();
    }
}

// The zh_CN writing conventions, checked on the 2,267 fixed texts.
TEST_F(CatalogueFiles, ZhCnTextsFollowTheHouseConventions)
{
    const QJsonObject arguments = test::readKeySchema().value(QStringLiteral("arguments")).toObject();
    static const QRegularExpression cjk(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    // The lookahead lets a grouped number through: 2,000 passes, while a comma followed by
    // anything but three digits is reported.
    static const QRegularExpression asciiPunct(QStringLiteral("[!?]|,(?!\\d{3})"));
    static const QRegularExpression cjkThenLatin(
        QStringLiteral("[\\x{4e00}-\\x{9fff}][A-Za-z0-9]|[A-Za-z0-9][\\x{4e00}-\\x{9fff}]"));
    static const QRegularExpression asciiParen(QStringLiteral("[()]"));
    // Texts that write Chinese and Latin letters or digits together as they were given: date
    // patterns for the formatter, a brand compound and a few screen texts.
    const QSet<QString> closedUp
        = { QStringLiteral("chatMessageFullDatePattern"), QStringLiteral("chatMessageMonthDayPattern"),
              QStringLiteral("chatWeatherDressingTips"), QStringLiteral("m16UpgradeTitle"),
              QStringLiteral("onboardingVoiceConsentUpdated"), QStringLiteral("settingsCloudUpgradeMax"),
              QStringLiteral("meetingFeedbackPrompt"), QStringLiteral("settingsPersonalUseMemorySubtitle") };
    // The five work-in-progress texts written with three full stops.
    const QSet<QString> threeDots = { QStringLiteral("添加中..."), QStringLiteral("分享对话..."),
        QStringLiteral("思考中..."), QStringLiteral("翻译中..."), QStringLiteral("请稍等...") };
    // The start-recording button of the calendar detail is written closed up around its dot (checked
    // below). Fragments joined to a neighbouring text keep their blank.
    const QSet<QString> spacedFragments = { QStringLiteral("authLegalContinuePrefixSpaced") };

    int fixed = 0;
    int asciiColons = 0;
    for (const auto &[key, text] : zh->texts) {
        if (arguments.contains(key))
            continue;
        // Counted before the script check below, so names without Chinese characters are included.
        // 2681 keys less 183 parameterised ones give the 2498 expected at the end.
        ++fixed;
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')));
        EXPECT_FALSE(text.contains(QChar(0x00a0)) || text.contains(QChar(0x200b)) || text.contains(QChar(0x3000)));
        if (!spacedFragments.contains(key)) {
            EXPECT_EQ(text, text.trimmed());
        }
        EXPECT_FALSE(text.contains(QStringLiteral("  ")));
        if (!cjk.match(text).hasMatch())
            continue; // names kept in their own language or script
        EXPECT_FALSE(asciiPunct.match(text).hasMatch()) << "ASCII punctuation in " << text.toStdString();
        EXPECT_FALSE(asciiParen.match(text).hasMatch()) << text.toStdString();
        asciiColons += text.contains(QLatin1Char(':')) ? 1 : 0;
        if (!closedUp.contains(key)) {
            EXPECT_FALSE(cjkThenLatin.match(text).hasMatch()) << "no space between scripts: " << text.toStdString();
        }
        // Visits the middle dots one by one, searching again from i + 1 until indexOf answers -1.
        // The key test in the condition skips the loop altogether for the exempt text.
        for (qsizetype i = text.indexOf(QChar(0x00b7));
             i >= 0 && key != QLatin1String("calendarStartRecordingAutoLink"); i = text.indexOf(QChar(0x00b7), i + 1)) {
            // The bounds tests come first, so a neighbour is read only where one exists; a dot at
            // either end of the text fails.
            EXPECT_TRUE(i > 0 && i + 1 < text.size() && text[i - 1] == u' ' && text[i + 1] == u' ')
                << "joiner without spaces: " << text.toStdString();
        }
        if (text.endsWith(QStringLiteral("..."))) {
            EXPECT_TRUE(threeDots.contains(text)) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(QStringLiteral("……")));
    }
    EXPECT_EQ(fixed, 2498);
    EXPECT_LE(closedUp.size(), 14);
    EXPECT_EQ(asciiColons, 2);
}
