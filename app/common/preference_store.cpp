/*
 * Keeps the preferences in memory as one JSON object and writes the whole object out after a
 * change. Typed reads look only at memory. A change updates memory first, then hands the full
 * content with the next generation number to the DiskWriter, on the calling thread through save()
 * or on a pool thread through writeSoon(), and then emits changed(). The reload path runs the
 * other way, replacing memory with the file's content.
 */
#include "common/preference_store.h"

#include "common/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>

#include <mutex>

namespace vexo {

namespace {
QJsonObject readObject(const QString &path, bool *ok)
{
    QFile file(path);
    // A missing file counts as a successful read of an empty object, so reload() then drops every
    // key held in memory.
    if (!file.exists()) {
        *ok = true;
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    *ok = error.error == QJsonParseError::NoError && doc.isObject();
    if (!*ok)
        qWarning("[Preferences] unreadable %s: %s", qPrintable(path), qPrintable(error.errorString()));
    return doc.object();
}
} // namespace

// Writes the file, from any thread, one write at a time; a content older than the one last
// written is dropped, so writes that finish out of order never bring an old file back.
struct PreferenceStore::DiskWriter
{
    QString filePath;
    std::mutex mutex;
    quint64 written = 0; // guarded by mutex

    bool write(const QJsonObject &values, quint64 generation)
    {
        // Held until the commit is done, so the generation check and the write are one step for
        // competing threads.
        const std::lock_guard lock(mutex);
        // If generation 8 lands before 7, then 7 <= 8 drops the late one and reports success, as
        // the newer snapshot replaces it.
        if (generation <= written)
            return true;
        // The file holds the user id: the owner's alone.
        AppFolders::ensuredPrivate(QFileInfo(filePath).absolutePath());
        QSaveFile file(filePath);
        if (!AppFolders::openPrivate(file)) {
            qWarning("[Preferences] cannot write %s", qPrintable(filePath));
            return false;
        }
        file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
        // QSaveFile remembers a failed write() and makes commit() return false, so this one check
        // covers both steps.
        if (!file.commit()) {
            qWarning("[Preferences] cannot commit %s", qPrintable(filePath));
            return false;
        }
        // Advanced only after a commit: a failed write leaves the old number, and the next
        // generation writes the full content again.
        written = generation;
        return true;
    }
};

PreferenceStore::PreferenceStore(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_writer(std::make_shared<DiskWriter>())
{
    m_writer->filePath = m_filePath;
    bool ok = false;
    m_values = readObject(m_filePath, &ok);
}

std::shared_ptr<PreferenceStore> PreferenceStore::forProcess()
{
    // Weak, so the store lives only as long as its users hold it; a call after the last one let go
    // reads the file anew.
    static std::weak_ptr<PreferenceStore> shared;
    if (auto existing = shared.lock())
        return existing;
    auto store = std::make_shared<PreferenceStore>(QDir(AppFolders::support()).filePath("shared_preferences.json"));
    shared = store;
    return store;
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isDouble())
        return std::nullopt;
    // Read the whole number itself: through a double, values past 2^53 would lose digits.
    const qint64 whole = v.toInteger(0);
    if (whole == 0 && v.toDouble() != 0)
        return std::nullopt;
    return whole;
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const QJsonValue v = m_values.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : v.toArray()) {
        // One item of another type rejects the whole list rather than being skipped.
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

bool PreferenceStore::setValue(const QString &key, const QJsonValue &value)
{
    if (m_values.value(key) == value && m_values.contains(key))
        return true;
    m_values.insert(key, value);
    const bool saved = save();
    // Emitted even when the save failed, because memory already holds the new value.
    emit changed(key);
    return saved;
}

bool PreferenceStore::setStringList(const QString &key, const QStringList &value)
{
    return setValue(key, QJsonArray::fromStringList(value));
}

bool PreferenceStore::remove(const QString &key)
{
    if (!m_values.contains(key))
        return true;
    m_values.remove(key);
    const bool saved = save();
    emit changed(key);
    return saved;
}

bool PreferenceStore::reload()
{
    bool ok = false;
    const QJsonObject fresh = readObject(m_filePath, &ok);
    if (!ok)
        return false;
    // Collected in two passes: keys that are new or changed in the file, then keys that only
    // memory still has.
    QSet<QString> differing;
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        if (m_values.value(it.key()) != it.value() || !m_values.contains(it.key()))
            differing.insert(it.key());
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (!fresh.contains(it.key()))
            differing.insert(it.key());
    // Replaced before any signal goes out, so a slot reading the store sees the complete new
    // content.
    m_values = fresh;
    for (const QString &key : differing)
        emit changed(key);
    return true;
}

bool PreferenceStore::save()
{
    return m_writer->write(m_values, ++m_generation);
}

void PreferenceStore::setValueSoon(const QString &key, const QJsonValue &value)
{
    if (m_values.value(key) == value && m_values.contains(key))
        return;
    m_values.insert(key, value);
    writeSoon();
    emit changed(key);
}

void PreferenceStore::removeSoon(const QString &key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    writeSoon();
    emit changed(key);
}

// The job owns a snapshot of the values and a share of the writer, so it needs nothing from the
// store when it runs. Its generation is taken here, in call order, whichever pool thread runs
// first.
void PreferenceStore::writeSoon()
{
    // The pool's threads are waited for when the application ends, so the last write lands.
    QThreadPool::globalInstance()->start(
        [writer = m_writer, values = m_values, generation = ++m_generation] { writer->write(values, generation); });
}

} // namespace vexo
