#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {

// Where secrets (the user token) are kept. Never the preference file, never a log line.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

// A JSON map in a file only the user may read (0600). Used where no secret service runs.
class FileSecretStore : public SecretStore
{
public:
    explicit FileSecretStore(QString filePath);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    // "<support>/secrets.json".
    [[nodiscard]] static QString defaultPath();

    [[nodiscard]] std::optional<QString> readNow(const QString &key) const;
    bool writeNow(const QString &key, const std::optional<QString> &value);

private:
    QString m_path;
};

// The desktop's secret service through QtKeychain; falls back to the private file (with one warning
// line) when no secret service answers.
class KeychainSecretStore : public SecretStore
{
public:
    KeychainSecretStore(QString service, std::unique_ptr<FileSecretStore> fallback);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    void useFallback(const QString &why);

    QString m_service;
    std::unique_ptr<FileSecretStore> m_fallback;
    bool m_fallbackOnly = false;
    // A keychain job can finish after its window closed the store.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The keychain when a session bus is there, else the private file.
[[nodiscard]] std::unique_ptr<SecretStore> createDefaultSecretStore();

} // namespace vexo
