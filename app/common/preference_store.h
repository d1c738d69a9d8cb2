#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace vexo {

// The shared-preferences store: one JSON object in one file, shared by every window of the
// process. Writes go to disk at once and atomically (a crash never leaves half a file); a
// "soon" write reaches it from a worker thread instead. A newer content of the file is never
// overwritten by an older one. UI thread only.
class PreferenceStore : public QObject
{
    Q_OBJECT

public:
    explicit PreferenceStore(QString filePath, QObject *parent = nullptr);

    // The process's store in the support folder ("shared_preferences.json"), created on first use.
    static std::shared_ptr<PreferenceStore> forProcess();

    [[nodiscard]] QString filePath() const { return m_filePath; }

    [[nodiscard]] bool contains(const QString &key) const { return m_values.contains(key); }
    [[nodiscard]] QStringList keys() const { return m_values.keys(); }
    [[nodiscard]] QJsonValue value(const QString &key) const { return m_values.value(key); }

    // Typed reads: none when the key is missing or holds another type.
    [[nodiscard]] std::optional<QString> getString(const QString &key) const;
    [[nodiscard]] std::optional<bool> getBool(const QString &key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString &key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString &key) const;

    // Each write returns false when the file could not be written; the value is kept in memory.
    bool setValue(const QString &key, const QJsonValue &value);
    bool setString(const QString &key, const QString &value) { return setValue(key, value); }
    bool setBool(const QString &key, bool value) { return setValue(key, value); }
    bool setInt(const QString &key, qint64 value) { return setValue(key, value); }
    bool setDouble(const QString &key, double value) { return setValue(key, value); }
    bool setStringList(const QString &key, const QStringList &value);
    bool remove(const QString &key);
    // As setValue, but the file is written and synced on a worker thread, so a slow disk never
    // holds up the caller (progress written while a transfer runs); the value is in memory at once.
    void setValueSoon(const QString &key, const QJsonValue &value);
    // As remove, written the same way as setValueSoon (after it, in order).
    void removeSoon(const QString &key);

    // Re-reads the file (another window may have written it); emits changed() for keys that differ.
    bool reload();

signals:
    void changed(const QString &key);

private:
    struct DiskWriter;

    bool save();
    void writeSoon();

    QString m_filePath;
    QJsonObject m_values;
    std::shared_ptr<DiskWriter> m_writer;
    quint64 m_generation = 0; // of the latest content handed to the writer
};

} // namespace vexo
