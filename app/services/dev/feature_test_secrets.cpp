/*
 * Turns the session and the headers into JSON text for display or copying, replacing the user
 * token with its masked form before anything is serialised. Both paths end in orderedObject, which
 * keeps the fields in the order given, where a QJsonObject would sort them.
 */
#include "services/dev/feature_test_secrets.h"

#include "network/api_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace vexo {

namespace {

constexpr qsizetype kShortSecret = 12;

QString encoded(const QJsonValue &value)
{
    // A one-element array gives the value correctly escaped.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: ["a"] becomes "a", with its quotes kept.
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// One level of keys in their given order; indented puts each on its line two spaces in.
QString orderedObject(const QList<QPair<QString, QJsonValue>> &fields, FeatureTestSecrets::Layout layout)
{
    if (layout == FeatureTestSecrets::Layout::compact)
        return orderedJsonObject(fields);
    if (fields.isEmpty())
        return QStringLiteral("{}");
    QStringList lines;
    lines.reserve(fields.size());
    for (const auto &[key, value] : fields)
        lines << QStringLiteral("  ") + encoded(key) + QStringLiteral(": ") + encoded(value);
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

} // namespace

QString FeatureTestSecrets::maskSecret(const QString &value)
{
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Keeping 6 and 4 characters of a 12-unit value would reveal ten of them, so short values
    // become a fixed run of bullets that does not give away their length either.
    if (trimmed.size() <= kShortSecret)
        return QString(8, QChar(0x2022));
    // For example, abcdef1234567890 becomes abcdef…7890.
    return trimmed.left(6) + QChar(0x2026) + trimmed.right(4);
}

QString FeatureTestSecrets::sessionJson(const UserSession &session, Layout layout)
{
    // Masking is done on a copy, so the caller's session keeps its working token.
    UserSession masked = session;
    masked.userToken = maskSecret(session.userToken);
    return orderedObject(masked.jsonFields(), layout);
}

QString FeatureTestSecrets::headersJson(const HttpHeaders &headers, Layout layout)
{
    QList<QPair<QString, QJsonValue>> fields;
    fields.reserve(headers.size());
    for (const auto &[name, value] : headers) {
        // HTTP header names ignore case, so any spelling of this one must be masked.
        const bool token = name.compare(QStringLiteral("x-user-token"), Qt::CaseInsensitive) == 0;
        fields.append({name, token ? maskSecret(value) : value});
    }
    return orderedObject(fields, layout);
}

} // namespace vexo
