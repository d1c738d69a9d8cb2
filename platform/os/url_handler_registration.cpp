/*
 * Makes the desktop open a scheme's URLs with a given executable. registerDesktopUrlHandler first
 * writes a desktop entry whose Exec line comes from desktopExecForExecutable, then names that
 * entry as the scheme's default in mimeapps.list through withIniEntry. Both files go through
 * writeAtomically, so a reader sees the old or the new content and never half of one. The entry
 * goes first, so a failure there leaves the defaults untouched.
 */
#include "platform/os/url_handler_registration.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

namespace vexo::os {
namespace {

// A file that already holds the content is left as it is: every start registers the handler,
// and a rewrite waits for the disk before the window can show.
bool writeAtomically(const QString &path, const QByteArray &content)
{
    QFile existing(path);
    // Comparing sizes first spares reading a file of another length; a missing file has size 0 and
    // does not open, so it is written.
    if (existing.size() == content.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(content);
    // commit() also fails when an earlier write failed, so the result of write() need not be
    // looked at; the target is then left as it was.
    return file.commit();
}

// Sets key=value inside [section] of an ini-style text, adding the section if missing.
QString withIniEntry(const QString &text, const QString &section, const QString &key, const QString &value)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // Trailing empty lines go, so the joined text ends in exactly one newline and an empty text
    // becomes an empty list.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    const QString entry = key + QLatin1Char('=') + value;
    qsizetype start = lines.indexOf(header);
    if (start < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << header << entry;
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    qsizetype i = start + 1;
    // The search stops at the next header, so the same key in another section stays untouched.
    // When the key is missing, i ends as that header's index or the end of the list, and the new
    // line is inserted there.
    for (; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
        if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == key) {
            lines[i] = entry;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    lines.insert(i, entry);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString urlHandlerDesktopFileName(const QString &scheme)
{
    return QStringLiteral("vexo-%1-handler.desktop").arg(scheme);
}

// Works in two passes, quoting first and string escapes second. For /a$b the first gives "/a\$b"
// and the second doubles the backslash, so the value is "/a\\$b" %u.
QString desktopExecForExecutable(const QString &executablePath)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%'); // a literal %, not a field code
    }
    quoted += QLatin1Char('"');
    // The value's own string escapes come on top of the quoting (so one \ in the path is four).
    QString value;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value + QStringLiteral(" %u");
}

bool registerDesktopUrlHandler(const QString &scheme, const QString &executablePath)
{
    const QString applications =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(applications) || !QDir().mkpath(config))
        return false;

    const QString desktopFile = urlHandlerDesktopFileName(scheme);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Vexo CN\n"
                                         "Exec=%1\n"
                                         "MimeType=x-scheme-handler/%2;\n"
                                         "NoDisplay=true\n"
                                         "Terminal=false\n")
                              .arg(desktopExecForExecutable(executablePath), scheme);
    if (!writeAtomically(applications + QLatin1Char('/') + desktopFile, entry.toUtf8()))
        return false;

    const QString mimeApps = config + QStringLiteral("/mimeapps.list");
    QString text;
    QFile existing(mimeApps);
    if (existing.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(existing.readAll());
    existing.close();
    text = withIniEntry(text, QStringLiteral("Default Applications"),
                        QStringLiteral("x-scheme-handler/") + scheme, desktopFile);
    return writeAtomically(mimeApps, text.toUtf8());
}

} // namespace vexo::os
