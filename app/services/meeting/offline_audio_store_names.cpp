/*
 * Maps meeting ids to folder names and back, and reads the numbers out of gap file names. A hex
 * name can be turned back into its id; a digest cannot, so folders named that way give no id. The
 * functions share no state.
 */
#include "services/meeting/offline_audio_store_names.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vexo::offline_audio_names {

namespace {

// Hex names above this length would pass common file-name limits; such ids get a digest.
constexpr qsizetype kMaxHexName = 200;

} // namespace

bool isPlainIdChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '.'
           || u == '-';
}

QString hexFolderName(const QString &id)
{
    const QByteArray hex = id.toUtf8().toHex();
    // The leading "~" counts towards the limit: 99 UTF-8 bytes give 199 characters and stay hex,
    // 100 would give 201 and become a digest.
    if (hex.size() + 1 <= kMaxHexName)
        return QLatin1Char('~') + QString::fromLatin1(hex);
    return QStringLiteral("~~")
           + QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString legacyFolderName(const QString &id)
{
    QString name = id;
    for (QChar &c : name) {
        if (!isPlainIdChar(c))
            c = QLatin1Char('_');
    }
    return name;
}

std::optional<QString> meetingIdOfFolderName(const QString &name)
{
    if (name.startsWith(QLatin1String("~~")) || name == QLatin1String(kUnassignedFolder))
        return std::nullopt;
    if (name.startsWith(QLatin1Char('~'))) {
        const QByteArray hex = name.mid(1).toLatin1();
        // Upper-case digits are refused because toHex writes lower case, and fromHex would skip
        // bad characters instead of failing.
        if (hex.isEmpty() || hex.size() % 2 != 0 || !QRegularExpression(QStringLiteral("^[0-9a-f]+$")).match(name.mid(1)).hasMatch())
            return std::nullopt;
        return QString::fromUtf8(QByteArray::fromHex(hex));
    }
    return name;
}

std::optional<GapFileName> parseGapFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)_(\\d+)_(\\d+)\\.pcm$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    GapFileName out{m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong()};
    // A number too large for qint64 reads as 0, so an overflowing end fails here as well.
    if (out.end <= out.start)
        return std::nullopt;
    return out;
}

} // namespace vexo::offline_audio_names
