/*
 * Derives local file names and paths for cloud downloads from titles and addresses given by the
 * server. resolveCloudDownloadFileName picks a readable name, using the last segment of the
 * address for a missing title or extension. That name may still hold characters a file system
 * refuses; cloudDownloadPathIn passes it through safeCloudFileName and then checks that the path
 * lies directly in the folder. isHttpLink stands apart and only tests an address.
 */
#include "services/private_cloud/cloud_download_names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace vexo {

namespace {

// The lower-cased text after the last dot, when the dot is neither first nor last.
QString cloudNameExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "report.PDF" gives "pdf", while ".profile" and "report." give nothing.
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

bool isCloudNameForbiddenChar(QChar c)
{
    // Format characters are invisible and some, like the right-to-left override, change the order
    // in which a name is shown.
    if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format)
        return true;
    static const QString forbidden = QStringLiteral("/\\<>:\"|?*");
    return forbidden.contains(c);
}

bool isCloudDeviceName(const QString &name)
{
    // Windows reserves these names with an extension too, so "con.txt" matches; "console.txt" does
    // not.
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

QString trimCloudNameEnds(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Blanks and dots are stripped in any mixture, so " . a. " becomes "a".
    const auto strip = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (begin < end && strip(text[begin]))
        ++begin;
    while (end > begin && strip(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString cloudFileNameFromUrl(const QString &url)
{
    QString path = url;
    // The query goes first because it may hold slashes: "/a/b.pdf?next=/c" must give "b.pdf", not
    // "c".
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    if (query >= 0)
        path.truncate(query);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QByteArray raw = segment.toUtf8();
    // Decoding comes after the split, so "a%2Fb" stays one segment and yields "a/b". The result
    // can therefore contain a separator.
    const QByteArray decoded = QByteArray::fromPercentEncoding(raw);
    const QString text = QString::fromUtf8(decoded);
    // A replacement character that was not in the segment itself means the bytes were not valid
    // UTF-8, so the raw segment is kept.
    const bool decodable = !text.contains(QChar::ReplacementCharacter) || segment.contains(QChar::ReplacementCharacter);
    return (decodable ? text : segment).trimmed();
}

QString resolveCloudDownloadFileName(const QString &title, const QString &url)
{
    const QString trimmedTitle = title.trimmed();
    const QString segment = cloudFileNameFromUrl(url);
    if (trimmedTitle.isEmpty())
        return segment;
    const QString segmentExtension = cloudNameExtension(segment);
    if (segment.isEmpty() || segmentExtension.isEmpty() || cloudNameExtension(trimmedTitle) == segmentExtension)
        return trimmedTitle;
    // The extension keeps the spelling of the address: title "Plan" with "x.PDF" gives "Plan.PDF",
    // while title "Plan.pdf" was already returned unchanged above.
    return trimmedTitle + QLatin1Char('.') + segment.mid(segment.lastIndexOf(QLatin1Char('.')) + 1);
}

QString safeCloudFileName(const QString &name, const QString &fallback)
{
    QString out = name;
    for (QChar &c : out) {
        if (isCloudNameForbiddenChar(c))
            c = QLatin1Char('_');
    }
    static const QRegularExpression dotRun(QStringLiteral("\\.{2,}"));
    out.replace(dotRun, QStringLiteral("."));
    out = trimCloudNameEnds(out);
    // The fallback is returned as it is, without the replacements above.
    if (out.isEmpty())
        return fallback;
    // Tested after trimming, since " con" turns into a device name only then.
    if (isCloudDeviceName(out))
        out.prepend(QLatin1Char('_'));
    return out;
}

std::optional<QString> cloudDownloadPathIn(const QString &folder, const QString &name, const QString &fallback)
{
    if (folder.trimmed().isEmpty())
        return std::nullopt;
    // The base is cleaned the same way as the final path, so the two can be compared as text.
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString file = safeCloudFileName(name, fallback);
    if (file.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + file);
    // This also catches a bad fallback: in "/d/y" the name ".." resolves to "/d", whose parent is
    // not the base.
    if (QFileInfo(path).absolutePath() != base)
        return std::nullopt;
    return path;
}

bool isHttpLink(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // A relative address such as "/files/a.pdf" parses as valid but has no host.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vexo
