#pragma once

// The registry stand-in: one JSON hive file per root (current user, local machine) with keys,
// value names and typed values. Reads go to the file each time, so changes by others are seen.
// Blocking file I/O; UI thread or any thread that owns the object.

#include <QList>
#include <QString>

#include <optional>

namespace vexo::os {

enum class RegistryRoot { CurrentUser, LocalMachine };

struct RegistryValue
{
    enum class Type { String, Dword };
    Type type = Type::String;
    QString text;
    quint32 number = 0;
    // Data length as the registry counts it: UTF-16 units plus the terminating NUL, times 2.
    [[nodiscard]] qint64 dataBytes() const;
};

// One value to store: its key path, value name and value.
struct RegistryEntry
{
    QString key;
    QString name;
    RegistryValue value;
};

class RegistryHive
{
public:
    explicit RegistryHive(QString filePath);
    // The hive of a root under the user's config folder ("vexo/registry/...").
    [[nodiscard]] static RegistryHive open(RegistryRoot root);
    [[nodiscard]] static QString defaultPath(RegistryRoot root);

    [[nodiscard]] const QString &filePath() const { return m_path; }

    // Key paths use backslashes; key and value names compare without regard to case. An empty
    // value name is the key's default value. False when the hive cannot be written.
    bool setString(const QString &key, const QString &name, const QString &value);
    bool setDword(const QString &key, const QString &name, quint32 value);
    // Stores every entry with one rewrite of the hive (one wait for the disk, not one a value).
    bool setValues(const QList<RegistryEntry> &entries);
    [[nodiscard]] bool hasKey(const QString &key) const;
    [[nodiscard]] std::optional<RegistryValue> value(const QString &key, const QString &name) const;

private:

    QString m_path;
};

} // namespace vexo::os
