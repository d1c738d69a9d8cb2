// Runs the catalogue generator on small catalogues of our own: what it emits, and that every
// malformed input stops the build with a message instead of producing a wrong table.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// VEXO_BIN_DIR has to be a string literal set at build time, since it is joined to the relative
// path by literal concatenation.
const QString kGenerator = QStringLiteral(VEXO_BIN_DIR "/../tools/vexo_catalogue_gen");

// Four keys cover the kinds the tests need: appTitle is catalogue-only, two keys take arguments,
// one of them with a default value of 10, and commonCancel, which stands in the catalogue alone,
// is a plain read key without arguments.
const char *kKeys = R"({
    "catalogueOnly": ["appTitle"],
    "arguments": {"archiveDurationHoursMinutes": ["int", "int"], "chatMaxFiles": ["int=10"]}
})";

// A well-formed default whose keys stand in code-unit order. The tests add locales beside it or
// overwrite it with a faulty variant.
const char *kZh = R"({
    "appTitle": "Vexo 桌面端",
    "archiveDurationHoursMinutes": "{0}小时{1}分钟",
    "chatMaxFiles": "文件最多 {0} 个",
    "commonCancel": "取消"
})";

class CatalogueGenerator : public ::testing::Test
{
protected:
    // Truncate lets a case replace the file SetUp wrote. The QFile closes when the function
    // returns, so the content is written out before the generator starts. A failed ASSERT leaves
    // just this helper, not the test body that called it.
    void write(const QString &name, const char *content)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    // Runs the generator over the given locale files; answers its exit code, keeps its error text.
    int run(const QStringList &localeFiles)
    {
        QStringList args = { QStringLiteral("--keys"), dir.filePath(QStringLiteral("message_keys.json")),
            QStringLiteral("--out"), dir.filePath(QStringLiteral("out")) };
        for (const QString &f : localeFiles)
            args.append(dir.filePath(f));
        QProcess p;
        p.start(kGenerator, args);
        // The wait is limited to 30 seconds. Running out of time is recorded as a failure, but the
        // function still goes on to answer a result.
        EXPECT_TRUE(p.waitForFinished(30000));
        errors = QString::fromUtf8(p.readAllStandardError());
        // A crash answers -1, which keeps it apart from the exit code 1 that the rejection tests
        // demand as an orderly refusal.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // A file that cannot be opened reads as an empty string. A check that something is contained
    // then fails, but a check that something is absent would pass, so absence checks need proof
    // that the file has content.
    QString output(const QString &relative) const
    {
        QFile f(dir.filePath(QStringLiteral("out/generated/") + relative));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        write(QStringLiteral("message_keys.json"), kKeys);
        write(QStringLiteral("messages_zh_CN.json"), kZh);
    }

    // googletest builds a new fixture object per test, so each test works in its own directory,
    // which is removed with the fixture.
    QTemporaryDir dir;
    QString errors;
};

} // namespace

TEST_F(CatalogueGenerator, EmitsGettersForReadKeysAndOneTablePerLocale)
{
    write(QStringLiteral("messages_ja_JP.json"),
        R"({"appTitle": "Vexo デスクトップ", "archiveDurationHoursMinutes": "{0}時間{1}分",
            "chatMaxFiles": "ファイルは {0} 件まで", "commonCancel": "キャンセル"})");
    ASSERT_EQ(run({ QStringLiteral("messages_zh_CN.json"), QStringLiteral("messages_ja_JP.json") }), 0)
        << errors.toStdString();

    const QString header = output(QStringLiteral("l10n.h"));
    EXPECT_TRUE(header.contains(QStringLiteral("QString commonCancel() const;")));
    // The schema entry ["int", "int"] becomes two qint64 parameters numbered from a0; "int=10" in
    // the next check puts its default into the declaration.
    EXPECT_TRUE(header.contains(QStringLiteral("QString archiveDurationHoursMinutes(qint64 a0, qint64 a1) const;")));
    EXPECT_TRUE(header.contains(QStringLiteral("QString chatMaxFiles(qint64 a0 = 10) const;")));
    EXPECT_FALSE(header.contains(QStringLiteral("appTitle("))); // catalogue-only: no member

    const QString keys = output(QStringLiteral("intl/message_keys.h"));
    EXPECT_TRUE(keys.contains(QStringLiteral("kMessageKeyCount = 4;")));
    EXPECT_TRUE(keys.contains(QStringLiteral("kParameterisedMessageCount = 2;")));

    // A complete table: every key has its text, none is left to fall back.
    const QString ja = output(QStringLiteral("intl/messages_ja_JP.cpp"));
    // Without this the search for -1 below would also succeed on a table that was never written.
    EXPECT_FALSE(ja.isEmpty());
    EXPECT_FALSE(ja.contains(QStringLiteral("-1")));
    EXPECT_TRUE(output(QStringLiteral("intl/messages_tables.cpp")).contains(QStringLiteral("kCatalogue_ja_JP")));
}

TEST_F(CatalogueGenerator, RejectsMalformedCatalogues)
{
    struct Case
    {
        const char *label;
        const char *fileName;
        const char *content;
        const char *message;
    };
    // Cases named messages_zh_CN.json replace the default catalogue; the others run beside the
    // good one. The message is checked as well as the exit code, so a case cannot pass by being
    // refused for a different fault.
    const Case cases[] = {
        { "keys out of order", "messages_zh_CN.json",
            R"({"commonCancel": "取消", "appTitle": "Vexo", "archiveDurationHoursMinutes": "{0}{1}", "chatMaxFiles": "{0}"})",
            "out of order" },
        { "placeholders that do not match the arguments", "messages_zh_CN.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0}小时", "chatMaxFiles": "{0}", "commonCancel": "取消"})",
            "placeholders" },
        { "a fixed text with a placeholder", "messages_zh_CN.json",
            R"({"appTitle": "{0}", "archiveDurationHoursMinutes": "{0}{1}", "chatMaxFiles": "{0}", "commonCancel": "取消"})",
            "placeholders" },
        { "a parameterised key without a default", "messages_zh_CN.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0}{1}", "commonCancel": "取消"})",
            "chatMaxFiles" },
        { "a text that is not a string", "messages_zh_CN.json",
            R"({"appTitle": 3, "archiveDurationHoursMinutes": "{0}{1}", "chatMaxFiles": "{0}", "commonCancel": "取消"})",
            "not a text" },
        { "a key another locale invents", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h {1} min", "chatMaxFiles": "Up to {0} files",
                "commonCancel": "Cancel", "commonCancle": "x"})",
            "unknown key commonCancle" },
        { "a key another locale lacks", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h {1} min", "commonCancel": "Cancel"})",
            "missing key chatMaxFiles" },
        { "another locale dropping an argument", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h", "chatMaxFiles": "Up to {0} files",
                "commonCancel": "Cancel"})",
            "key archiveDurationHoursMinutes: placeholders" },
        { "another locale using an argument twice", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h {0} min", "chatMaxFiles": "Up to {0} files",
                "commonCancel": "Cancel"})",
            "key archiveDurationHoursMinutes: placeholders" },
        { "another locale inventing an argument", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h {1} min", "chatMaxFiles": "Up to {0} of {1}",
                "commonCancel": "Cancel"})",
            "key chatMaxFiles: placeholders" },
        { "another locale giving a fixed text a placeholder", "messages_en_US.json",
            R"({"appTitle": "Vexo", "archiveDurationHoursMinutes": "{0} h {1} min", "chatMaxFiles": "Up to {0} files",
                "commonCancel": "Cancel {0}"})",
            "key commonCancel: placeholders" },
        { "an unsupported locale", "messages_de_DE.json", R"({"commonCancel": "Abbrechen"})",
            "not a supported locale" },
    };
    for (const Case &c : cases) {
        // Called again to restore the good schema and default catalogue, since an earlier case may
        // have overwritten messages_zh_CN.json. Locale files left over from earlier cases are not
        // passed to the generator unless the current case names them.
        SetUp();
        write(QString::fromLatin1(c.fileName), c.content);
        QStringList files = { QStringLiteral("messages_zh_CN.json") };
        // The default file is already in the list, so a case that replaces it must not add the
        // same path a second time.
        if (QLatin1String(c.fileName) != QLatin1String("messages_zh_CN.json"))
            files.append(QString::fromLatin1(c.fileName));
        EXPECT_EQ(run(files), 1) << c.label;
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.message))) << c.label << ": " << errors.toStdString();
    }
}

TEST_F(CatalogueGenerator, RequiresTheDefaultCatalogue)
{
    write(QStringLiteral("messages_en_US.json"), R"({"commonCancel": "Cancel"})");
    EXPECT_EQ(run({ QStringLiteral("messages_en_US.json") }), 1);
    EXPECT_TRUE(errors.contains(QStringLiteral("messages_zh_CN.json is required")));
}

TEST_F(CatalogueGenerator, AcceptsALocaleThatPlacesTheArgumentsItsOwnWay)
{
    write(QStringLiteral("messages_en_US.json"),
        R"({"appTitle": "Vexo Desktop", "archiveDurationHoursMinutes": "{1} min past {0} h",
            "chatMaxFiles": "Up to {0} files", "commonCancel": "Cancel"})");
    ASSERT_EQ(run({ QStringLiteral("messages_zh_CN.json"), QStringLiteral("messages_en_US.json") }), 0)
        << errors.toStdString();
    // Exit code 0 alone would not show that the order survived; the emitted table must hold the
    // text with {1} still ahead of {0}.
    EXPECT_TRUE(output(QStringLiteral("intl/messages_en_US.cpp")).contains(QStringLiteral("{1} min past {0} h")));
}
