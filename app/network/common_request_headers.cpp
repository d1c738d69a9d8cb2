/*
 * Builds the common headers of a request from callbacks that are asked again on every build(), so
 * a changed user or language shows up in the next request. The client version is the exception: it
 * is cached and changes only through refreshClientVersionCache(). mergeExtra() then adds a
 * caller's own headers, dropping those isProtected() recognises. The header set is a plain list,
 * so order is kept and duplicates are possible.
 */
#include "network/common_request_headers.h"

namespace vexo {

namespace {
QString sourceText(const std::function<QString()> &source)
{
    // Calling an empty std::function throws, so an unset source is answered here with an empty
    // text.
    return source ? source() : QString();
}
} // namespace

CommonRequestHeaders::CommonRequestHeaders(Sources sources)
    : m_sources(std::move(sources))
{
}

void CommonRequestHeaders::refreshClientVersionCache()
{
    const QString version = sourceText(m_sources.appVersion).trimmed();
    // Until a first non-empty answer arrives, the version stays at "0.0.0".
    if (!version.isEmpty())
        m_clientVer = version;
}

HttpHeaders CommonRequestHeaders::build() const
{
    return buildSync(sourceText(m_sources.languageTag), m_clientVer, sourceText(m_sources.timeZone), sourceText(m_sources.userId),
                     sourceText(m_sources.userToken));
}

HttpHeaders CommonRequestHeaders::buildSync(const QString &languageTag, const QString &clientVer,
                                            const QString &timeZone, const QString &userId,
                                            const QString &userToken)
{
    // These four are sent even when the version or language is empty; only the three below depend
    // on their value.
    HttpHeaders headers{{kPlatformType, QStringLiteral("5")},
                        {kClientType, QStringLiteral("windows")},
                        {kClientVer, clientVer},
                        {kAcceptLanguage, languageTag}};
    if (const QString id = userId.trimmed(); !id.isEmpty())
        headers.append({kUserId, id});
    if (const QString token = userToken.trimmed(); !token.isEmpty())
        headers.append({kUserToken, token});
    if (const QString zone = timeZone.trimmed(); !zone.isEmpty())
        headers.append({kUserTimezone, zone});
    headers.append({kEnvironmentRegion, QStringLiteral("domestic")});
    return headers;
}

bool CommonRequestHeaders::isProtected(const QString &name)
{
    static const QString names[] = {kPlatformType, kUserId,    kUserToken,         kUserTimezone,
                                    kClientType,   kClientVer, kEnvironmentRegion, kAcceptLanguage};
    // Case-folded names of other lengths never match: their sizes are compared first (a request's
    // own headers pass here on every call).
    for (const QString &protectedName : names) {
        if (name.size() == protectedName.size() && name.compare(protectedName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpHeaders CommonRequestHeaders::mergeExtra(const HttpHeaders &common, const HttpHeaders &extra)
{
    HttpHeaders merged = common;
    for (const auto &header : extra) {
        // Only protected names are filtered: an extra header given twice is appended twice.
        if (!isProtected(header.first))
            merged.append(header);
    }
    return merged;
}

void CommonRequestHeaders::set(HttpHeaders &headers, const QString &name, const QString &value)
{
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the first match changes, keeping its place and the spelling of its name;
            // remove() takes out every match.
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

void CommonRequestHeaders::remove(HttpHeaders &headers, const QString &name)
{
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace vexo
