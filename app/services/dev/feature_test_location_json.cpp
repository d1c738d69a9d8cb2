#include "services/dev/feature_test_location_json.h"

#include "services/core/user_location.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vexo {

namespace {

// One string as JSON writes it, quotes and escapes included.
QString jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

QString featureTestLocationJson(const UserLocation &location)
{
    // QJsonObject sorts its keys; the record's own order is part of what the page shows.
    const std::pair<const char *, const QString *> fields[] = {
        {"province", &location.province}, {"city", &location.city},         {"district", &location.district},
        {"longitude", &location.longitude}, {"latitude", &location.latitude},
    };
    QStringList lines;
    for (const auto &[key, value] : fields)
        lines.append(QStringLiteral("  ") + jsonString(QString::fromLatin1(key)) + QStringLiteral(": ") + jsonString(*value));
    return QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}");
}

} // namespace vexo
