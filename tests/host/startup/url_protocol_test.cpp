/*
 * Checks how a custom-scheme URL reaches the app: how the scheme is registered for the desktop,
 * how a URL is picked from the command line, and how it is packed for hand-over to another
 * instance. Registration goes through registerUrlProtocol, which stores its values in the registry
 * hive file and also writes a desktop entry and a default-handler line in mimeapps.list. The tests
 * read those three files back, and use inode numbers to tell a rewritten file from an untouched
 * one. The market variable selects the scheme both for registration and for the argument search.
 * The hive's own comparison and storage rules are tested separately on a temporary file.
 */
#include "host/desktop_protocol_channel.h"
#include "host/url_protocol.h"
#include "platform/os/registry_hive.h"
#include "platform/os/url_handler_registration.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>

using namespace vexo;

TEST(HandOverArgument, FirstCustomUrlIsHandedOverWhole)
{
    const struct
    {
        const char *name;
        QStringList arguments;
        QString expected;
    } cases[] = {
        {"no arguments", {}, {}},
        {"option then URL", {"--foo", "revidarozu://calendar?x=1"}, "revidarozu://calendar?x=1"},
        {"two URLs", {"revidarozu://a", "revidarozu://b"}, "revidarozu://a"},
        {"upper-case scheme", {"REVIDAROZU://calendar"}, {}},
        {"mixed-case scheme", {"Revidarozu://calendar"}, {}},
        {"shorter than the prefix", {"revidarozu:/"}, {}},
        {"prefix only", {"revidarozu://"}, "revidarozu://"},
        {"other scheme", {"https://example.com"}, {}},
        {"URL not first", {"a", "b", "revidarozu://x y"}, "revidarozu://x y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host::findProtocolUrlArgument(c.arguments), c.expected) << c.name;
}

TEST(HandOverArgument, MutexNameAndInvalidUtf8Arguments)
{
    EXPECT_EQ(host::singleInstanceMutexName(), QStringLiteral("Local\\VexoDesktop.Domestic.SingleInstance"));
    char program[] = "vexo-cn";
    char good[] = "会议";
    char bad[] = "\xff\xfe";
    char *argv[] = {program, good, bad};
    // The program name is dropped, but an argument that is not valid UTF-8 stays as an empty
    // entry, so later arguments keep their positions.
    EXPECT_EQ(host::commandLineArguments(3, argv), (QStringList{QStringLiteral("会议"), QString()}));
}

TEST(HandOverPayload, CarriesTheUrlAndItsTerminator)
{
    const QString url = QStringLiteral("revidarozu://calendar?x=1");
    const QByteArray payload = host::handoverPayloadFromUrl(url);
    // The payload is UTF-16 with a NUL: this URL has 25 units, so (25 + 1) * 2 = 52 bytes.
    EXPECT_EQ(payload.size(), (url.size() + 1) * 2);
    EXPECT_EQ(host::urlFromHandoverPayload(payload), url);
    // Two bytes is the terminator alone; below that nothing.
    EXPECT_EQ(host::urlFromHandoverPayload(QByteArray(2, '\0')), QString());
    // One byte cannot hold a UTF-16 unit, so the result is empty, not an error.
    EXPECT_EQ(host::urlFromHandoverPayload(QByteArray(1, 'a')), QString());
    // Sent without its NUL, the text loses its last character; an odd byte is ignored.
    EXPECT_EQ(host::urlFromHandoverPayload(payload.left(payload.size() - 2)), url.left(url.size() - 1));
    EXPECT_EQ(host::urlFromHandoverPayload(payload + 'x'), url);
    // The log form stops before the query, which can carry a login token, as the overseas URL
    // further down does.
    EXPECT_EQ(host::urlForLog(url), QStringLiteral("revidarozu://calendar"));
}

namespace {

// Gives each test the current user's hive with its file removed, so no key from an earlier test
// can satisfy a check. The desktop entry and mimeapps.list are not cleared here; a test that needs
// them absent removes them itself.
class SchemeRegistration : public ::testing::Test
{
protected:
    os::RegistryHive hive = os::RegistryHive::open(os::RegistryRoot::CurrentUser);
    const QString key = QStringLiteral("Software\\Classes\\revidarozu");
    const QString commandKey = key + QStringLiteral("\\shell\\open\\command");

    void SetUp() override { QFile::remove(hive.filePath()); }
};

} // namespace

TEST_F(SchemeRegistration, WritesTheThreeValuesAndTheDesktopHandler)
{
    const QString exe = QStringLiteral("/opt/vexo/bin/vexo-cn");
    host::registerUrlProtocol(exe);

    // An empty value name addresses the key's default value.
    const auto name = hive.value(key, QString());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->type, os::RegistryValue::Type::String);
    EXPECT_EQ(name->text, QStringLiteral("URL:revidarozu"));
    // "URL:revidarozu" is 14 characters; with the NUL that makes 15 UTF-16 units, 30 bytes.
    EXPECT_EQ(name->dataBytes(), 30);
    const auto marker = hive.value(key, QStringLiteral("URL Protocol"));
    ASSERT_TRUE(marker);
    // The value's presence is what marks the key as a URL scheme, so it must exist although its
    // text is empty.
    EXPECT_EQ(marker->text, QString());
    EXPECT_EQ(marker->dataBytes(), 2); // the NUL alone
    const auto command = hive.value(commandKey, QString());
    ASSERT_TRUE(command);
    // Both the path and the %1 placeholder are quoted, so that a space in either does not split
    // the command line.
    EXPECT_EQ(command->text, QStringLiteral("\"/opt/vexo/bin/vexo-cn\" \"%1\""));

    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile desktop(data + QStringLiteral("/applications/") + os::urlHandlerDesktopFileName(QStringLiteral("revidarozu")));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    EXPECT_TRUE(entry.contains("MimeType=x-scheme-handler/revidarozu;\n"));
    EXPECT_TRUE(entry.contains("Exec=\"/opt/vexo/bin/vexo-cn\" %u\n"));
    QFile mimeApps(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(mimeApps.open(QIODevice::ReadOnly));
    // The default-handler line names the desktop file, not the executable, so the name here must
    // agree with urlHandlerDesktopFileName.
    EXPECT_TRUE(mimeApps.readAll().contains("x-scheme-handler/revidarozu=vexo-revidarozu-handler.desktop"));
}

TEST(DesktopEntryExec, TheExecutablePathIsOneQuotedArgument)
{
    // Two layers of escaping apply. Inside the quotes a backslash goes before a double quote,
    // backtick, dollar sign or backslash; then the desktop file's string rules double each
    // backslash. So a quote ends up behind two backslashes, and one backslash becomes four. A
    // percent sign is doubled so that it is not read as a field code such as %u. Newline and tab
    // turn into the two-character escapes \n and \t, while characters like ; & | need nothing
    // within quotes.
    const struct
    {
        const char *path;
        const char *exec; // as written in the file
    } cases[] = {
        {"/opt/vexo/bin/vexo-cn", R"("/opt/vexo/bin/vexo-cn" %u)"},
        {"/home/a b/vexo-cn", R"("/home/a b/vexo-cn" %u)"},
        {R"(/opt/say "hi"/vexo-cn)", R"("/opt/say \\"hi\\"/vexo-cn" %u)"},
        {"/opt/$HOME/vexo-cn", R"("/opt/\\$HOME/vexo-cn" %u)"},
        {"/opt/100%/vexo-cn", R"("/opt/100%%/vexo-cn" %u)"},
        {"/opt/%u/vexo-cn", R"("/opt/%%u/vexo-cn" %u)"},
        {R"(/opt/a\b/vexo-cn)", R"("/opt/a\\\\b/vexo-cn" %u)"},
        {"/opt/`id`/vexo-cn", R"("/opt/\\`id\\`/vexo-cn" %u)"},
        {"/opt/it's;&|<>/vexo-cn", R"("/opt/it's;&|<>/vexo-cn" %u)"},
        {"/opt/a\nb\tc/vexo-cn", R"("/opt/a\nb\tc/vexo-cn" %u)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(os::desktopExecForExecutable(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

// A run of the overseas market registers and hands over its own scheme, and only that one.
TEST_F(SchemeRegistration, TheOverseasMarketRegistersAndHandsOverItsOwnScheme)
{
    // The blanks and the capital letter are part of the test: the value must be trimmed and
    // compared without regard to case.
    qputenv("VEXO_APP_MARKET", " Overseas ");
    const QString exe = QStringLiteral("/opt/vexo/bin/vexo-cn");
    host::registerUrlProtocol(exe);
    const QString overseasKey = QStringLiteral("Software\\Classes\\zezovirivaze");
    const auto command = hive.value(overseasKey + QStringLiteral("\\shell\\open\\command"), QString());
    const QStringList arguments{"revidarozu://google-login", "zezovirivaze://google-login?loginToken=a"};
    // The domestic URL stands first in the list, so getting the second one back shows that the
    // other market's scheme is passed over.
    const QString handedOver = host::findProtocolUrlArgument(arguments);
    // Unset before the first ASSERT, which would leave the test early and let the overseas market
    // leak into later tests.
    qunsetenv("VEXO_APP_MARKET");

    ASSERT_TRUE(command);
    EXPECT_EQ(command->text, QStringLiteral("\"/opt/vexo/bin/vexo-cn\" \"%1\""));
    EXPECT_FALSE(hive.value(key, QString())) << "the other market's scheme is not claimed";
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile desktop(data + QStringLiteral("/applications/") + os::urlHandlerDesktopFileName(QStringLiteral("zezovirivaze")));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains("MimeType=x-scheme-handler/zezovirivaze;\n"));
    EXPECT_EQ(handedOver, QStringLiteral("zezovirivaze://google-login?loginToken=a"));
    // The same arguments now give the other URL, so the market is read at each call and not
    // remembered from the first.
    EXPECT_EQ(host::findProtocolUrlArgument(arguments), QStringLiteral("revidarozu://google-login"));
}

TEST_F(SchemeRegistration, AnExecutableUnderAnAwkwardPathGetsAnEscapedExecLine)
{
    host::registerUrlProtocol(QStringLiteral("/opt/$x \"q\"/vexo-cn"));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QFile desktop(data + QStringLiteral("/applications/") + os::urlHandlerDesktopFileName(QStringLiteral("revidarozu")));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    // The line end is a separate ordinary literal, because \n inside the raw string would be a
    // backslash and an n.
    EXPECT_TRUE(desktop.readAll().contains(R"(Exec="/opt/\\$x \\"q\\"/vexo-cn" %u)" "\n"));
}

TEST_F(SchemeRegistration, MovedExecutableRepointsTheCommand)
{
    host::registerUrlProtocol(QStringLiteral("/old/vexo-cn"));
    // A second registration replaces the command instead of keeping the old path, which would
    // start an executable that is no longer there.
    host::registerUrlProtocol(QStringLiteral("/new/vexo-cn"));
    EXPECT_EQ(hive.value(commandKey, QString())->text, QStringLiteral("\"/new/vexo-cn\" \"%1\""));
}

namespace {

// A file replaced as a whole (written to a new file, then renamed over) gets a new inode.
std::optional<ino_t> inodeOf(const QString &path)
{
    struct stat st{};
    // A missing file gives no value, which differs from any inode, so creating a file also counts
    // as a change.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_ino;
}

} // namespace

// Every start registers the scheme before its window shows; rewriting files it finds already
// right waits for the disk each time (hundreds of milliseconds on a busy one).
TEST_F(SchemeRegistration, AStartFindingItsSchemeRegisteredRewritesNothingAndAMovedOneOnlyWhatChanged)
{
    const QString desktopFile = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/applications/") + os::urlHandlerDesktopFileName(QStringLiteral("revidarozu"));
    const QString mimeApps =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    // The fixture clears the hive alone. Without these removals, files from an earlier test could
    // make the first registration below skip its writes.
    QFile::remove(desktopFile);
    QFile::remove(mimeApps);
    // The order matters: the checks after the move use 0 for the hive, 1 for the desktop entry and
    // 2 for mimeapps.list.
    const QString files[] = {hive.filePath(), desktopFile, mimeApps};
    const auto inodes = [&] {
        std::vector<std::optional<ino_t>> out;
        for (const QString &file : files)
            out.push_back(inodeOf(file));
        return out;
    };

    host::registerUrlProtocol(QStringLiteral("/opt/vexo/bin/vexo-cn"));
    const auto first = inodes();
    // All three files must exist here; otherwise two missing files would compare equal below and
    // pass as "not rewritten".
    for (const auto &inode : first)
        ASSERT_TRUE(inode);

    host::registerUrlProtocol(QStringLiteral("/opt/vexo/bin/vexo-cn"));
    const auto again = inodes();
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(again[i], first[i]) << files[i].toStdString() << " was written again";
    EXPECT_EQ(hive.value(commandKey, QString())->text, QStringLiteral("\"/opt/vexo/bin/vexo-cn\" \"%1\""));

    // Moved: the command and the handler's Exec line change; the default-handler line does not.
    host::registerUrlProtocol(QStringLiteral("/usr/local/bin/vexo-cn"));
    const auto moved = inodes();
    // These two changes also show that a write does give a new inode, so the equal inodes of the
    // repeated registration mean something.
    EXPECT_NE(moved[0], first[0]);
    EXPECT_NE(moved[1], first[1]);
    // mimeapps.list refers to the handler by its desktop file name, which does not depend on where
    // the executable lives.
    EXPECT_EQ(moved[2], first[2]);
    EXPECT_EQ(hive.value(commandKey, QString())->text, QStringLiteral("\"/usr/local/bin/vexo-cn\" \"%1\""));
    QFile desktop(desktopFile);
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    EXPECT_TRUE(desktop.readAll().contains("Exec=\"/usr/local/bin/vexo-cn\" %u\n"));
}

TEST(RegistryHiveFile, AValueStoredAgainLeavesTheFileAndAnyOtherChangeWritesIt)
{
    QTemporaryDir dir;
    // A hive on its own temporary file keeps these writes away from the one the registration tests
    // use.
    os::RegistryHive hive(dir.filePath(QStringLiteral("hive.json")));
    const QString key = QStringLiteral("Software\\Vexo");
    ASSERT_TRUE(hive.setString(key, QStringLiteral("Name"), QStringLiteral("1")));
    struct Case
    {
        const char *what;
        std::function<bool()> store;
        bool rewrites;
    };
    // The cases share one hive and run in order, each starting from what the previous ones stored,
    // so they cannot be reordered. "Name" goes from text "1" to text "2" to number 2: the last
    // step writes although the digits are the same, because the type differs. A new key or a new
    // empty value is a change too, since absent is not the same as empty.
    const Case cases[] = {
        {"the same text", [&] { return hive.setString(key, QStringLiteral("Name"), QStringLiteral("1")); }, false},
        {"the same text, name in other case",
         [&] { return hive.setString(QStringLiteral("software\\vexo"), QStringLiteral("NAME"), QStringLiteral("1")); },
         false},
        {"another text", [&] { return hive.setString(key, QStringLiteral("Name"), QStringLiteral("2")); }, true},
        {"a number in place of the text", [&] { return hive.setDword(key, QStringLiteral("Name"), 2); }, true},
        {"the same number", [&] { return hive.setDword(key, QStringLiteral("Name"), 2); }, false},
        {"the same number under a new key", [&] { return hive.setDword(key + QStringLiteral("\\Sub"), QStringLiteral("Name"), 2); },
         true},
        {"an empty text where none was", [&] { return hive.setString(key, QStringLiteral("Other"), QString()); }, true},
        {"that empty text again", [&] { return hive.setString(key, QStringLiteral("Other"), QString()); }, false},
        {"several values, one of them new",
         [&] {
             // "Other" already holds an empty text, so "Third" is the one difference, and one
             // changed value in a batch is enough to write the file.
             return hive.setValues({{key, QStringLiteral("Other"), {}},
                                    {key, QStringLiteral("Third"), {os::RegistryValue::Type::String, QStringLiteral("3"), 0}}});
         },
         true},
        {"those values again",
         [&] {
             return hive.setValues({{key, QStringLiteral("Other"), {}},
                                    {key, QStringLiteral("Third"), {os::RegistryValue::Type::String, QStringLiteral("3"), 0}}});
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = inodeOf(hive.filePath());
        // A store that finds its value already there still reports success; true means the value
        // is in place, not that the file was written.
        ASSERT_TRUE(c.store());
        EXPECT_EQ(inodeOf(hive.filePath()) != before, c.rewrites);
    }
    // The end state shows that the skipped writes lost nothing: "Name" keeps the type and number
    // of its last change, and the batch left the other values readable.
    EXPECT_EQ(hive.value(key, QStringLiteral("Name"))->type, os::RegistryValue::Type::Dword);
    EXPECT_EQ(hive.value(key, QStringLiteral("Name"))->number, 2u);
    EXPECT_EQ(hive.value(key, QStringLiteral("Other"))->text, QString());
    EXPECT_EQ(hive.value(key, QStringLiteral("Third"))->text, QStringLiteral("3"));
    EXPECT_TRUE(hive.hasKey(key + QStringLiteral("\\Sub")));
}

TEST_F(SchemeRegistration, PathFillingTheBufferRegistersNothing)
{
    // Builds an absolute path of exactly the given length: the slash counts as one unit, so 260
    // means a slash and 259 letters.
    const auto pathOf = [](int units) { return QLatin1Char('/') + QString(units - 1, QLatin1Char('a')); };
    // The refused length has to come first, while the hive is still empty; after the 259-unit path
    // has registered, the key would exist either way. A path of 260 units is rejected as a whole,
    // not cut short, so no command pointing to a truncated path is stored.
    host::registerUrlProtocol(pathOf(260));
    EXPECT_FALSE(hive.hasKey(key));
    host::registerUrlProtocol(pathOf(259));
    ASSERT_TRUE(hive.hasKey(commandKey));
    // 259 units is the longest path accepted, and it must arrive complete inside its quotes.
    EXPECT_EQ(hive.value(commandKey, QString())->text, QLatin1Char('"') + pathOf(259) + QStringLiteral("\" \"%1\""));
}

TEST(RegistryHiveFile, NamesCompareWithoutCaseAndTypesAreKept)
{
    QTemporaryDir dir;
    os::RegistryHive hive(dir.filePath(QStringLiteral("hive.json")));
    ASSERT_TRUE(hive.setDword(QStringLiteral("A\\B"), QStringLiteral("ProxyEnable"), 1));
    // Differently cased, this is still the key written above: the new value joins "ProxyEnable"
    // there and does not replace it.
    ASSERT_TRUE(hive.setString(QStringLiteral("a\\b"), QStringLiteral("proxyserver"), QStringLiteral("p:1")));
    const auto enable = hive.value(QStringLiteral("a\\B"), QStringLiteral("PROXYENABLE"));
    ASSERT_TRUE(enable);
    // The number comes back as a Dword and not as the text "1", so a reader can rely on the stored
    // type.
    EXPECT_EQ(enable->type, os::RegistryValue::Type::Dword);
    EXPECT_EQ(enable->number, 1u);
    EXPECT_EQ(hive.value(QStringLiteral("A\\B"), QStringLiteral("ProxyServer"))->text, QStringLiteral("p:1"));
    // An unknown key gives an empty optional, which callers can tell apart from a value that is
    // present but empty.
    EXPECT_FALSE(hive.value(QStringLiteral("A\\C"), QStringLiteral("ProxyServer")));
}
