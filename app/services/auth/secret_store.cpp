/*
 * Keeps secrets by key, as a JSON object in a private file or as entries of the desktop's secret
 * service. KeychainSecretStore sends each job through a plug-in resolved at run time and awaits
 * the callback as a future; once a job fails while the store is alive, it works only with its
 * FileSecretStore from then on. The file operations complete synchronously inside their
 * coroutines. createDefaultSecretStore() chooses between the two by whether a session bus is
 * available.
 */
#include "services/auth/secret_store.h"

#include "common/app_folders.h"
#include "common/engine_plugin.h"
#include "common/wire_tree.h"
#include "platform/os/session_bus_address.h"
#include "services/auth/keychain_jobs.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSaveFile>

#include <qcoro/qcorofuture.h>

namespace vexo {

FileSecretStore::FileSecretStore(QString filePath)
    : m_path(std::move(filePath))
{
}

QString FileSecretStore::defaultPath()
{
    return QDir(AppFolders::support()).filePath(QStringLiteral("secrets.json"));
}

// A file that cannot be opened, content that does not parse and a value that is no string all read
// as none.
std::optional<QString> FileSecretStore::readNow(const QString &key) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<json::WireTree> stored = json::WireTree::parse(file.readAll());
    const json::WireValue value = stored ? stored->root().value(key) : json::WireValue();
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool FileSecretStore::writeNow(const QString &key, const std::optional<QString> &value)
{
    // The whole map is read back and rewritten so that the other keys in the file survive; a
    // missing file starts as an empty map.
    QJsonObject map;
    if (QFile file(m_path); file.open(QIODevice::ReadOnly))
        map = QJsonDocument::fromJson(file.readAll()).object();
    if (value)
        map.insert(key, *value);
    else
        map.remove(key);
    // QSaveFile writes its temporary file next to the target, so the folder has to be there before
    // it opens.
    AppFolders::ensuredPrivate(QFileInfo(m_path).absolutePath());
    QSaveFile out(m_path);
    if (!AppFolders::openPrivate(out))
        return false;
    out.write(QJsonDocument(map).toJson(QJsonDocument::Compact));
    // The old file is replaced only here. A failed write() makes commit() return false and leaves
    // the old content, which is why write() is not checked itself.
    return out.commit();
}

QCoro::Task<std::optional<QString>> FileSecretStore::read(QString key)
{
    co_return readNow(key);
}

QCoro::Task<bool> FileSecretStore::write(QString key, QString value)
{
    co_return writeNow(key, value);
}

QCoro::Task<bool> FileSecretStore::remove(QString key)
{
    co_return writeNow(key, std::nullopt);
}

namespace {

using keychain::JobAnswer;
using keychain::JobKind;

// One job on the secret service, through the keychain plug-in; a failure when the plug-in is missing.
QCoro::Task<JobAnswer> runKeychainJob(JobKind kind, QString service, QString key, QString value = {})
{
    const auto run = reinterpret_cast<keychain::RunJob>(engine_plugin::resolve(keychain::kLibrary, keychain::kRunJobEntry));
    if (!run) {
        // JobAnswer starts out as Failed, so a missing plug-in takes the callers to the fallback
        // like any other failure.
        JobAnswer missing;
        missing.error = QStringLiteral("the keychain plug-in is missing");
        co_return missing;
    }
    // Shared because QPromise can only be moved while std::function needs a copyable callback; the
    // callback's copy also keeps the promise alive until the job answers.
    auto promise = std::make_shared<QPromise<JobAnswer>>();
    // Taken before the job starts, since the callback may run before run() returns.
    QFuture<JobAnswer> answer = promise->future();
    promise->start();
    run(kind, service, key, value, [promise](const JobAnswer &done) {
        promise->addResult(done);
        promise->finish();
    });
    co_return co_await answer;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::unique_ptr<FileSecretStore> fallback)
    : m_service(std::move(service))
    , m_fallback(std::move(fallback))
{
}

void KeychainSecretStore::useFallback(const QString &why)
{
    // Later calls return here, so the switch is logged once per store.
    if (m_fallbackOnly)
        return;
    m_fallbackOnly = true;
    qWarning().noquote() << "[AuthSessionStore] no secret service (" + why + "), keeping the token in a private file";
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    if (!m_fallbackOnly) {
        const std::weak_ptr<int> alive = m_alive;
        const JobAnswer answer = co_await runKeychainJob(JobKind::Read, m_service, key);
        // A found text needs no member, so it is returned even when the store has gone in the
        // meantime.
        if (answer.outcome == JobAnswer::Outcome::Done)
            co_return answer.text;
        if (alive.expired())
            co_return std::nullopt;
        // NotFound comes from a working service, so the store does not switch over; the file is
        // still asked, as an earlier run without the service may have left the secret there.
        if (answer.outcome == JobAnswer::Outcome::NotFound)
            co_return m_fallback->readNow(key);
        useFallback(answer.error);
    }
    co_return m_fallback->readNow(key);
}

QCoro::Task<bool> KeychainSecretStore::write(QString key, QString value)
{
    if (!m_fallbackOnly) {
        const std::weak_ptr<int> alive = m_alive;
        const JobAnswer answer = co_await runKeychainJob(JobKind::Write, m_service, key, value);
        const bool written = answer.outcome == JobAnswer::Outcome::Done;
        // m_fallback went with the store, so only the keychain's own result can be reported.
        if (alive.expired())
            co_return written;
        if (written) {
            // A copy from a headless run must not outlive the keychain entry.
            m_fallback->writeNow(key, std::nullopt);
            co_return true;
        }
        useFallback(answer.error);
    }
    co_return m_fallback->writeNow(key, value);
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    if (!m_fallbackOnly) {
        const std::weak_ptr<int> alive = m_alive;
        const JobAnswer answer = co_await runKeychainJob(JobKind::Remove, m_service, key);
        // An entry that was not there counts as removed.
        const bool gone = answer.outcome != JobAnswer::Outcome::Failed;
        if (alive.expired())
            co_return gone;
        if (!gone)
            useFallback(answer.error);
    }
    // Reached after a successful keychain removal too: a copy left in the file would otherwise be
    // found by read() once the keychain says NotFound.
    co_return m_fallback->writeNow(key, std::nullopt);
}

std::unique_ptr<SecretStore> createDefaultSecretStore()
{
    auto file = std::make_unique<FileSecretStore>(FileSecretStore::defaultPath());
    // Without a bus the keychain store is not created at all, so the plug-in is not resolved from
    // here.
    if (!os::SessionBusAddress::available()) {
        qWarning("[AuthSessionStore] no secret service (no session bus), keeping the token in a private file");
        return file;
    }
    return std::make_unique<KeychainSecretStore>(QStringLiteral("vexo"), std::move(file));
}

} // namespace vexo
