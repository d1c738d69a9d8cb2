/*
 * Keeps registry-like values in one JSON file per root: an object of keys, each holding an object
 * of value names, each of those with type, data and byte count. Every read and write loads the
 * file anew, so a hive object carries only its path and no cached content. Lookups ignore case but
 * keep the spelling already stored. A write changes the loaded object and then replaces the whole
 * file.
 */
#include "platform/os/registry_hive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace vexo::os {
namespace {

// A missing, unreadable or malformed file gives an empty object, so lookups simply find nothing.
QJsonObject readHive(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The stored spelling of a key or value name that matches `name` without regard to case.
QString storedName(const QJsonObject &object, const QString &name)
{
    // Without a match the given name itself comes back, so a writer can use it as a new entry and
    // a reader can test for it with contains().
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    }
    return name;
}

QString normaliseKey(QString key)
{
    key.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (key.endsWith(QLatin1Char('\\')))
        key.chop(1);
    return key;
}

} // namespace

qint64 RegistryValue::dataBytes() const
{
    // Text is counted as UTF-16 with its terminator: "http" takes (4 + 1) * 2 = 10 bytes, and an
    // empty text still takes 2.
    return type == Type::Dword ? 4 : (text.size() + 1) * 2;
}

RegistryHive::RegistryHive(QString filePath)
    : m_path(std::move(filePath))
{
}

QString RegistryHive::defaultPath(RegistryRoot root)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/vexo/registry");
    return folder + (root == RegistryRoot::CurrentUser ? QStringLiteral("/HKEY_CURRENT_USER.json")
                                                        : QStringLiteral("/HKEY_LOCAL_MACHINE.json"));
}

RegistryHive RegistryHive::open(RegistryRoot root)
{
    return RegistryHive(defaultPath(root));
}

bool RegistryHive::setString(const QString &key, const QString &name, const QString &value)
{
    RegistryValue v;
    v.type = RegistryValue::Type::String;
    v.text = value;
    return setValues({{key, name, v}});
}

bool RegistryHive::setDword(const QString &key, const QString &name, quint32 value)
{
    RegistryValue v;
    v.type = RegistryValue::Type::Dword;
    v.number = value;
    return setValues({{key, name, v}});
}

bool RegistryHive::setValues(const QList<RegistryEntry> &entries)
{
    // Loaded once for the whole batch, so several entries cost at most one write and reach the
    // disk together.
    QJsonObject hive = readHive(m_path);
    bool changed = false;
    for (const RegistryEntry &entry : entries) {
        const QString keyName = storedName(hive, normaliseKey(entry.key));
        QJsonObject values = hive.value(keyName).toObject();
        // The byte count is only written; value() does not read it back, and dataBytes() works it
        // out again from the text.
        QJsonObject stored{{QStringLiteral("bytes"), entry.value.dataBytes()}};
        if (entry.value.type == RegistryValue::Type::Dword) {
            stored.insert(QStringLiteral("type"), QStringLiteral("REG_DWORD"));
            // Widened to a signed 64-bit number, which JSON values can hold, so 4294967295 does
            // not turn negative.
            stored.insert(QStringLiteral("data"), static_cast<qint64>(entry.value.number));
        } else {
            stored.insert(QStringLiteral("type"), QStringLiteral("REG_SZ"));
            stored.insert(QStringLiteral("data"), entry.value.text);
        }
        const QString valueName = storedName(values, entry.name);
        // The same value stored again leaves the hive as it is: no rewrite, and no wait for the
        // disk, which a busy disk makes long (every start registers the URL scheme).
        if (hive.contains(keyName) && values.value(valueName) == stored)
            continue;
        // JSON objects are values, so the changed copy has to be put back into the hive under its
        // key.
        values.insert(valueName, stored);
        hive.insert(keyName, values);
        changed = true;
    }
    // Nothing to change counts as success, and no file or folder is created.
    if (!changed)
        return true;
    // The save file does not create missing folders, so the folder must exist before it is opened.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(hive).toJson(QJsonDocument::Indented));
    // The data goes to a temporary file that takes the real name only here, so a stop halfway
    // leaves the old hive whole. An earlier write error also makes the commit return false.
    return file.commit();
}

bool RegistryHive::hasKey(const QString &key) const
{
    const QJsonObject hive = readHive(m_path);
    return hive.contains(storedName(hive, normaliseKey(key)));
}

std::optional<RegistryValue> RegistryHive::value(const QString &key, const QString &name) const
{
    const QJsonObject hive = readHive(m_path);
    const QString keyName = storedName(hive, normaliseKey(key));
    if (!hive.contains(keyName))
        return std::nullopt;
    const QJsonObject values = hive.value(keyName).toObject();
    const QString valueName = storedName(values, name);
    if (!values.contains(valueName))
        return std::nullopt;
    const QJsonObject stored = values.value(valueName).toObject();
    const QString type = stored.value(QStringLiteral("type")).toString();
    RegistryValue v;
    if (type == QLatin1String("REG_DWORD")) {
        v.type = RegistryValue::Type::Dword;
        v.number = static_cast<quint32>(stored.value(QStringLiteral("data")).toInteger());
    } else if (type == QLatin1String("REG_SZ")) {
        v.type = RegistryValue::Type::String;
        v.text = stored.value(QStringLiteral("data")).toString();
    } else {
        // A value of another type is reported like a missing one.
        return std::nullopt;
    }
    return v;
}

} // namespace vexo::os
