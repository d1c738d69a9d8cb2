// Text catalogue generator.
//
//   vexo_catalogue_gen --keys <message_keys.json> --out <dir> <messages_zh_CN.json> [<messages_xx_YY.json>...]
//
// The zh_CN file defines the key set and its order; message_keys.json says which keys take
// arguments (and of which kinds) and which keys no code reads. Every other locale file holds exactly
// that key set, each text with its key's arguments (any order); anything else stops the build. Emits, below <dir>/generated:
//   l10n.h, l10n.cpp              class S: one member per read key, the zh_CN text as default
//   intl/message_keys.h, .cpp     the MessageKey index, key names, message numbers
//   intl/messages_<locale>.cpp    one compact table per locale file given
// Files are only rewritten when their content changes, so an edit of one text recompiles little.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace {

const QStringList kLocaleNames = { QStringLiteral("ar_AE"), QStringLiteral("en_US"), QStringLiteral("es_MX"),
    QStringLiteral("fil_PH"), QStringLiteral("id_ID"), QStringLiteral("ja_JP"), QStringLiteral("ko_KR"),
    QStringLiteral("th_TH"), QStringLiteral("vi_VN"), QStringLiteral("zh_CN"), QStringLiteral("zh_HK") };

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "vexo_catalogue_gen: %s\n", qPrintable(message));
    std::exit(1);
}

struct Argument
{
    QString kind; // "int", "text" or "value"
    std::optional<QString> fixed; // the constant every caller passes, offered as the default
};

struct Key
{
    QString name;
    QString zhText;
    bool read = true;
    std::vector<Argument> arguments; // empty for fixed texts
    int number = -1; // message number of a parameterised key
};

struct Catalogue
{
    QString locale;
    std::map<QString, QString> texts;
};

QJsonObject readObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        fail(QStringLiteral("%1: not a JSON object (%2)").arg(path, error.errorString()));
    return doc.object();
}

// Placeholder positions of a pattern, in order of appearance.
QList<int> placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{(\\d+)\\}"));
    QList<int> found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.append(it.next().captured(1).toInt());
    return found;
}

// The placeholder positions of a key with n arguments, ascending.
QList<int> argumentPositions(int n)
{
    QList<int> positions;
    for (int i = 0; i < n; ++i)
        positions.append(i);
    return positions;
}

// The key order of a catalogue file as written (QJsonObject sorts its keys, so read them raw).
QStringList keysInFileOrder(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    const QString all = QString::fromUtf8(file.readAll());
    // A key is a quoted identifier followed by a colon; quotes inside texts are escaped, so a text
    // never matches.
    static const QRegularExpression re(QStringLiteral("\"([A-Za-z0-9]+)\"\\s*:"));
    QStringList keys;
    for (auto it = re.globalMatch(all); it.hasNext();)
        keys.append(it.next().captured(1));
    return keys;
}

QString localeOfFile(const QString &path)
{
    const QString base = QFileInfo(path).completeBaseName();
    if (!base.startsWith(QStringLiteral("messages_")))
        fail(QStringLiteral("%1: expected messages_<locale>.json").arg(path));
    const QString locale = base.mid(9);
    if (!kLocaleNames.contains(locale))
        fail(QStringLiteral("%1: %2 is not a supported locale").arg(path, locale));
    return locale;
}

Catalogue readCatalogue(const QString &path)
{
    Catalogue catalogue { localeOfFile(path), {} };
    const QJsonObject object = readObject(path);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            fail(QStringLiteral("%1: %2 is not a text").arg(path, it.key()));
        catalogue.texts.emplace(it.key(), it.value().toString());
    }
    const QStringList order = keysInFileOrder(path);
    if (order.size() != int(catalogue.texts.size()))
        fail(QStringLiteral("%1: duplicate or malformed keys").arg(path));
    for (qsizetype i = 1; i < order.size(); ++i) {
        if (!(order[i - 1] < order[i]))
            fail(QStringLiteral("%1: %2 is out of order").arg(path, order[i]));
    }
    return catalogue;
}

std::vector<Key> readKeys(const Catalogue &zh, const QString &schemaPath)
{
    const QJsonObject schema = readObject(schemaPath);
    QSet<QString> catalogueOnly;
    for (const QJsonValue &v : schema.value(QStringLiteral("catalogueOnly")).toArray())
        catalogueOnly.insert(v.toString());
    const QJsonObject arguments = schema.value(QStringLiteral("arguments")).toObject();

    static const QRegularExpression keyShape(QStringLiteral("^[a-z][a-z0-9]*[A-Za-z0-9]*$"));
    std::vector<Key> keys;
    int number = 0;
    for (const auto &[name, text] : zh.texts) {
        if (!keyShape.match(name).hasMatch())
            fail(QStringLiteral("key %1 is not a lower camel case identifier").arg(name));
        Key key { name, text, !catalogueOnly.contains(name), {}, -1 };
        if (arguments.contains(name)) {
            for (const QJsonValue &v : arguments.value(name).toArray()) {
                const QString declared = v.toString();
                Argument arg { declared.section(QLatin1Char('='), 0, 0), std::nullopt };
                if (declared.contains(QLatin1Char('=')))
                    arg.fixed = declared.section(QLatin1Char('='), 1);
                if (arg.kind != QLatin1String("int") && arg.kind != QLatin1String("text")
                    && arg.kind != QLatin1String("value"))
                    fail(QStringLiteral("key %1: unknown argument kind %2").arg(name, arg.kind));
                key.arguments.push_back(arg);
            }
            key.number = number++;
        }
        if (placeholders(text) != argumentPositions(int(key.arguments.size())))
            fail(QStringLiteral("key %1: zh_CN placeholders do not match its %2 argument(s)")
                     .arg(name)
                     .arg(key.arguments.size()));
        keys.push_back(std::move(key));
    }
    for (const QString &name : catalogueOnly) {
        if (!zh.texts.count(name))
            fail(QStringLiteral("catalogue-only key %1 has no zh_CN text").arg(name));
    }
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
        if (!zh.texts.count(it.key()))
            fail(QStringLiteral("parameterised key %1 has no zh_CN text").arg(it.key()));
    }
    return keys;
}

void writeIfChanged(const QString &path, const QString &content)
{
    const QByteArray bytes = content.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

// A C++ UTF-16 literal body: ASCII as is, everything else as universal character names.
QString literalBody(const QString &text)
{
    QString out;
    for (char32_t c : text.toUcs4()) {
        if (c == U'\\')
            out += QStringLiteral("\\\\");
        else if (c == U'"')
            out += QStringLiteral("\\\"");
        else if (c == U'\n')
            out += QStringLiteral("\\n");
        else if (c >= 0x20 && c < 0x7f)
            out += QChar(char16_t(c));
        else if (c > 0xffff)
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
    return out;
}

const char *kHeaderNote = "// Generated by vexo_catalogue_gen from app/i18n/messages_*.json. Do not edit.\n";

QString cppType(const Argument &arg)
{
    if (arg.kind == QLatin1String("int"))
        return QStringLiteral("qint64");
    if (arg.kind == QLatin1String("text"))
        return QStringLiteral("const QString&");
    return QStringLiteral("const MessageArg&");
}

QString cppDefault(const Argument &arg)
{
    if (!arg.fixed)
        return {};
    if (arg.kind == QLatin1String("int"))
        return QStringLiteral(" = %1").arg(*arg.fixed);
    return QStringLiteral(" = QStringLiteral(\"%1\")").arg(literalBody(*arg.fixed));
}

QString argumentText(const Argument &arg, int i)
{
    if (arg.kind == QLatin1String("int"))
        return QStringLiteral("QString::number(a%1)").arg(i);
    if (arg.kind == QLatin1String("text"))
        return QStringLiteral("a%1").arg(i);
    return QStringLiteral("a%1.text()").arg(i);
}

void writeKeyIndex(const QString &dir, const std::vector<Key> &keys)
{
    QString h;
    QTextStream hs(&h);
    hs << kHeaderNote << "#pragma once\n\n#include <QtGlobal>\n\n#include <optional>\n\nclass QStringView;\n\n"
       << "namespace vexo {\n\n"
       << "// Every message key, in catalogue order; the value indexes every locale table.\n"
       << "enum class MessageKey : quint16 {\n";
    for (const Key &key : keys)
        hs << "    " << key.name << ",\n";
    int parameterised = 0;
    int read = 0;
    for (const Key &key : keys) {
        parameterised += key.number >= 0 ? 1 : 0;
        read += key.read ? 1 : 0;
    }
    hs << "};\n\n"
       << "inline constexpr int kMessageKeyCount = " << keys.size() << ";\n"
       << "inline constexpr int kParameterisedMessageCount = " << parameterised << ";\n"
       << "inline constexpr int kReadMessageKeyCount = " << read << ";\n\n"
       << "[[nodiscard]] const char* messageKeyName(MessageKey key);\n"
       << "// The number n of the message mn of a parameterised key, -1 for a fixed text.\n"
       << "[[nodiscard]] int messageNumber(MessageKey key);\n"
       << "[[nodiscard]] int messageArgumentCount(MessageKey key);\n"
       << "// False for the keys that the catalogues hold but no screen reads.\n"
       << "[[nodiscard]] bool messageKeyIsRead(MessageKey key);\n"
       << "[[nodiscard]] std::optional<MessageKey> messageKeyFromName(QStringView name);\n\n"
       << "} // namespace vexo\n";
    writeIfChanged(dir + QStringLiteral("/generated/intl/message_keys.h"), h);

    QString c;
    QTextStream cs(&c);
    cs << kHeaderNote << "#include \"generated/intl/message_keys.h\"\n\n#include <QStringView>\n\n"
       << "#include <algorithm>\n#include <cstring>\n\nnamespace vexo {\n\nnamespace {\n\n"
       << "constexpr const char* kNames[] = {\n";
    for (const Key &key : keys)
        cs << "    \"" << key.name << "\",\n";
    cs << "};\n\n// Per key: message number (or -1), argument count, read flag.\n"
       << "struct KeyInfo\n{\n    qint16 number;\n    quint8 arguments;\n    bool read;\n};\n\n"
       << "constexpr KeyInfo kInfo[] = {\n";
    for (const Key &key : keys)
        cs << "    {" << key.number << ", " << key.arguments.size() << ", " << (key.read ? "true" : "false") << "},\n";
    cs << "};\n\n} // namespace\n\n"
       << "const char* messageKeyName(MessageKey key)\n{\n    return kNames[int(key)];\n}\n\n"
       << "int messageNumber(MessageKey key)\n{\n    return kInfo[int(key)].number;\n}\n\n"
       << "int messageArgumentCount(MessageKey key)\n{\n    return kInfo[int(key)].arguments;\n}\n\n"
       << "bool messageKeyIsRead(MessageKey key)\n{\n    return kInfo[int(key)].read;\n}\n\n"
       << "std::optional<MessageKey> messageKeyFromName(QStringView name)\n{\n"
       << "    // Keys are ASCII and sorted by code unit, so a binary search over the names finds one.\n"
       << "    const QByteArray latin = name.toLatin1();\n"
       << "    const auto* end = std::end(kNames);\n"
       << "    const auto* it = std::lower_bound(std::begin(kNames), end, latin,\n"
       << "        [](const char* a, const QByteArray& b) { return std::strcmp(a, b.constData()) < 0; });\n"
       << "    if (it == end || latin != *it)\n        return std::nullopt;\n"
       << "    return MessageKey(it - std::begin(kNames));\n}\n\n} // namespace vexo\n";
    writeIfChanged(dir + QStringLiteral("/generated/intl/message_keys.cpp"), c);
}

// Every locale holds every key, and each text takes exactly its key's arguments, each once and in
// any order; a gap would otherwise show the zh_CN text in the middle of another language.
void checkCatalogueShape(const std::vector<Key> &keys, const Catalogue &catalogue)
{
    QSet<QString> known;
    for (const Key &key : keys) {
        known.insert(key.name);
        const auto it = catalogue.texts.find(key.name);
        if (it == catalogue.texts.end())
            fail(QStringLiteral("messages_%1.json: missing key %2").arg(catalogue.locale, key.name));
        QList<int> found = placeholders(it->second);
        std::sort(found.begin(), found.end());
        if (found != argumentPositions(int(key.arguments.size())))
            fail(QStringLiteral("messages_%1.json: key %2: placeholders do not match its %3 argument(s)")
                     .arg(catalogue.locale, key.name)
                     .arg(key.arguments.size()));
    }
    for (const auto &[name, text] : catalogue.texts) {
        if (!known.contains(name))
            fail(QStringLiteral("messages_%1.json: unknown key %2").arg(catalogue.locale, name));
    }
}

void writeTable(const QString &dir, const std::vector<Key> &keys, const Catalogue &catalogue)
{
    checkCatalogueShape(keys, catalogue);
    QString blob;
    QString spans;
    for (const Key &key : keys) {
        const QString &text = catalogue.texts.at(key.name);
        spans += QStringLiteral("    %1, %2,\n").arg(blob.size()).arg(text.size());
        blob += text;
    }

    QString c;
    QTextStream cs(&c);
    cs << kHeaderNote << "#include \"i18n/catalogue_table.h\"\n\nnamespace vexo::intl {\n\nnamespace {\n\n"
       << "constexpr char16_t kText[] =\n";
    // Break the literal every 64 code units; adjacent literals concatenate.
    if (blob.isEmpty())
        cs << "    u\"\"";
    for (qsizetype i = 0; i < blob.size();) {
        qsizetype n = std::min<qsizetype>(64, blob.size() - i);
        if (blob[i + n - 1].isHighSurrogate() && i + n < blob.size())
            ++n;
        cs << "    u\"" << literalBody(blob.mid(i, n)) << "\"\n";
        i += n;
    }
    cs << ";\n\nconstexpr qint32 kSpans[] = {\n"
       << spans << "};\n\n} // namespace\n\n"
       << "extern const CatalogueTable kCatalogue_" << catalogue.locale << ";\n"
       << "const CatalogueTable kCatalogue_" << catalogue.locale << "{\"" << catalogue.locale
       << "\", kText, kSpans};\n\n} // namespace vexo::intl\n";
    writeIfChanged(dir + QStringLiteral("/generated/intl/messages_%1.cpp").arg(catalogue.locale), c);
}

void writeTableIndex(const QString &dir, const QStringList &locales)
{
    QString c;
    QTextStream cs(&c);
    cs << kHeaderNote << "#include \"i18n/catalogue_table.h\"\n\n#include <QStringView>\n\nnamespace vexo::intl {\n\n";
    for (const QString &locale : locales)
        cs << "extern const CatalogueTable kCatalogue_" << locale << ";\n";
    cs << "\nconst CatalogueTable& defaultCatalogueTable()\n{\n    return kCatalogue_zh_CN;\n}\n\n"
       << "const CatalogueTable* generatedCatalogueTable(QStringView localeName)\n{\n";
    for (const QString &locale : locales)
        cs << "    if (localeName == u\"" << locale << "\")\n        return &kCatalogue_" << locale << ";\n";
    cs << "    return nullptr;\n}\n\n} // namespace vexo::intl\n";
    writeIfChanged(dir + QStringLiteral("/generated/intl/messages_tables.cpp"), c);
}

void writeGetters(const QString &dir, const std::vector<Key> &keys)
{
    QString h;
    QTextStream hs(&h);
    hs << kHeaderNote
       << "#pragma once\n\n#include \"generated/intl/message_keys.h\"\n#include \"i18n/message_arg.h\"\n\n"
       << "#include <QString>\n\n#include <memory>\n#include <span>\n\nnamespace vexo {\n\n"
       << "class MessageFacility;\nclass MessageLookup;\nstruct InterfaceLocale;\n\n"
       << "// The text accessor: one member per message key that the app reads, each answering the key's\n"
       << "// text in the current locale of its window's message facility. A default-constructed S (or one\n"
       << "// whose facility has loaded no catalogue) answers the zh_CN texts, so it is safe from process\n"
       << "// start. Copies are cheap (one shared cell with the facility); an S may outlive its facility and\n"
       << "// then answers in the facility's last locale.\n"
       << "class S\n{\npublic:\n"
       << "    S() = default;\n"
       << "    explicit S(std::shared_ptr<const MessageLookup* const> catalogue) : catalogue_(std::move(catalogue)) {}\n\n"
       << "    // Makes the locale current in the facility and answers its new S; completes at once.\n"
       << "    static S load(MessageFacility& facility, const InterfaceLocale& locale);\n"
       << "    // The S of a window's facility (the scope every window root installs).\n"
       << "    [[nodiscard]] static S of(const MessageFacility& facility);\n\n"
       << "    // The text of any key by index with its arguments' text forms in order.\n"
       << "    [[nodiscard]] QString message(MessageKey key, std::span<const QString> arguments = {}) const;\n\n";
    for (const Key &key : keys) {
        if (!key.read)
            continue;
        hs << "    [[nodiscard]] QString " << key.name << "(";
        for (size_t i = 0; i < key.arguments.size(); ++i)
            hs << (i ? ", " : "") << cppType(key.arguments[i]) << " a" << i << cppDefault(key.arguments[i]);
        hs << ") const;\n";
    }
    hs << "\nprivate:\n    std::shared_ptr<const MessageLookup* const> catalogue_;\n};\n\n} // namespace vexo\n";
    writeIfChanged(dir + QStringLiteral("/generated/l10n.h"), h);

    QString c;
    QTextStream cs(&c);
    cs << kHeaderNote << "#include \"generated/l10n.h\"\n\nnamespace vexo {\n\n";
    for (const Key &key : keys) {
        if (!key.read)
            continue;
        cs << "QString S::" << key.name << "(";
        for (size_t i = 0; i < key.arguments.size(); ++i)
            cs << (i ? ", " : "") << cppType(key.arguments[i]) << " a" << i;
        cs << ") const\n{\n";
        if (key.arguments.empty()) {
            cs << "    return message(MessageKey::" << key.name << ");\n";
        } else {
            cs << "    const QString arguments[] = {";
            for (size_t i = 0; i < key.arguments.size(); ++i)
                cs << (i ? ", " : "") << argumentText(key.arguments[i], int(i));
            cs << "};\n    return message(MessageKey::" << key.name << ", arguments);\n";
        }
        cs << "}\n\n";
    }
    cs << "} // namespace vexo\n";
    writeIfChanged(dir + QStringLiteral("/generated/l10n.cpp"), c);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString keysPath;
    QString outDir;
    QStringList localeFiles;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--keys") && i + 1 < args.size())
            keysPath = args[++i];
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            outDir = args[++i];
        else
            localeFiles.append(args[i]);
    }
    if (keysPath.isEmpty() || outDir.isEmpty() || localeFiles.isEmpty())
        fail(QStringLiteral("usage: --keys <message_keys.json> --out <dir> <messages_*.json>..."));

    std::vector<Catalogue> catalogues;
    for (const QString &path : localeFiles)
        catalogues.push_back(readCatalogue(path));
    const auto zh = std::find_if(
        catalogues.begin(), catalogues.end(), [](const Catalogue &c) { return c.locale == QLatin1String("zh_CN"); });
    if (zh == catalogues.end())
        fail(QStringLiteral("messages_zh_CN.json is required: it defines the key set"));

    const std::vector<Key> keys = readKeys(*zh, keysPath);
    writeKeyIndex(outDir, keys);
    QStringList locales;
    for (const Catalogue &catalogue : catalogues) {
        writeTable(outDir, keys, catalogue);
        locales.append(catalogue.locale);
    }
    writeTableIndex(outDir, locales);
    writeGetters(outDir, keys);
    return 0;
}
