#include "services/core/log_redaction.h"

#include <QRegularExpression>

namespace vexo {

namespace {

const QRegularExpression &secretPattern()
{
    // key (optionally quoted), ":" or "=", optional opening quote, optional "Bearer ", value.
    static const QRegularExpression pattern(
        QStringLiteral("(?<![A-Za-z0-9_-])([\"']?)((?:[A-Za-z0-9_-]*(?:token|password|passwd|secret|signature|credential))"
                       "|authorization|api[_-]?key|sign)\\1(\\s*[:=]\\s*)([\"']?)((?:bearer\\s+)?)"
                       "([^\\s\"'&,;}\\]]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

bool LogRedaction::mayHoldSecret(const QString &text)
{
    static constexpr QLatin1StringView needles[] = {
        QLatin1StringView("token"),  QLatin1StringView("passw"),      QLatin1StringView("secret"),
        QLatin1StringView("sign"),   QLatin1StringView("credential"), QLatin1StringView("authoriz"),
        QLatin1StringView("api_key"), QLatin1StringView("apikey"),    QLatin1StringView("api-key"),
    };
    for (const auto needle : needles) {
        if (text.contains(needle, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString LogRedaction::mask(const QString &text)
{
    if (!mayHoldSecret(text))
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    auto it = secretPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype valueStart = match.capturedStart(6);
        out += QStringView(text).mid(last, valueStart - last);
        out += kMask;
        last = match.capturedEnd(6);
    }
    out += QStringView(text).mid(last);
    return out;
}

} // namespace vexo
