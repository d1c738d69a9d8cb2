/*
 * Turns the server's cloud file list into rows ready for display, and the filter and sort choices
 * into request values. parseCloudFileListPage finds the row array and passes each object to
 * parseCloudFileGroup, which reads the ids and links, settles the kind and builds the subtitle.
 * Reading is tolerant: several values have a second key or a default, and a row without a group id
 * is left out instead of failing the page. Texts shown to the user come from the texts argument,
 * so a parsed row keeps the language it was parsed in.
 */
#include "services/private_cloud/cloud_file_list.h"

#include "common/json_read.h"
#include "common/json_text_form.h"
#include "common/wire_tree.h"
#include "generated/l10n.h"
#include "utils/text_direction.h"

#include <QRegularExpression>
#include <QStringList>

namespace vexo {

namespace {

using json::WireValue;

std::optional<QString> fileListFirstText(const WireValue &row, const char *first, const char *second)
{
    // The second key is looked at only when the first one yields no text.
    if (std::optional<QString> text = json::trimmedTextOrNone(row.value(QLatin1StringView(first))))
        return text;
    return json::trimmedTextOrNone(row.value(QLatin1StringView(second)));
}

// The integer rule of the list: an integer as it is, another number truncated, a text parsed.
std::optional<qint64> fileListInteger(const WireValue &value)
{
    // Integers are taken before the double branch, because a large qint64 would lose digits on its
    // way through a double.
    if (value.isInteger())
        return value.toInteger();
    // The cast drops the fraction: 46.9 becomes 46.
    if (value.isDouble())
        return qint64(value.toDouble());
    if (value.isString())
        return json::parseDecimalIntegerText(value.toString());
    return std::nullopt;
}

qint64 fileListIntegerOf(const WireValue &content, const char *first, const char *second, qint64 fallback)
{
    // Zero is a valid result and ends the search; only a value that gives no integer moves on to
    // the second key.
    if (std::optional<qint64> n = fileListInteger(content.value(QLatin1StringView(first))))
        return *n;
    // The second key may be null, for a value that has just one name.
    if (second)
        if (std::optional<qint64> n = fileListInteger(content.value(QLatin1StringView(second))))
            return *n;
    return fallback;
}

// The order of the checks decides between conflicting values. The usage category wins when it is
// one of the three known words, then the module "meeting", then the business type, and the other
// modules come last. So module "meeting" with type "document" is a recording, and module "chat"
// with type "audio" is one too. Comparisons are case-sensitive, so the caller passes lower-cased
// text.
CloudTypeFilter fileGroupKind(const QString &usageCategory, const QString &businessType, const QString &moduleCode)
{
    using Kind = CloudTypeFilter;
    if (usageCategory == QLatin1String("recording"))
        return Kind::recording;
    if (usageCategory == QLatin1String("file"))
        return Kind::file;
    if (usageCategory == QLatin1String("other"))
        return Kind::other;
    if (moduleCode == QLatin1String("meeting"))
        return Kind::recording;
    if (businessType == QLatin1String("audio") || businessType == QLatin1String("meeting_note")
        || businessType == QLatin1String("meeting"))
        return Kind::recording;
    if (businessType == QLatin1String("document"))
        return Kind::file;
    static const QStringList fileModules{QStringLiteral("local_upload"), QStringLiteral("notes"),
                                         QStringLiteral("chat"), QStringLiteral("knowledge")};
    if (fileModules.contains(moduleCode))
        return Kind::file;
    // Unknown or empty values end up here, so a new server category still gets a kind.
    return Kind::other;
}

QString fileGroupKindLabel(CloudTypeFilter kind, const S &texts)
{
    switch (kind) {
    case CloudTypeFilter::recording:
        return texts.settingsCloudFilterRecording();
    case CloudTypeFilter::file:
        return texts.settingsCloudFilterFile();
    // A row's kind is never all, as fileGroupKind does not return it; the case is listed so that
    // the switch names each enumerator.
    case CloudTypeFilter::all:
    case CloudTypeFilter::other:
        break;
    }
    return texts.commonOther();
}

// "MM/DD" of the first yyyy-MM-dd in the creation time; the time unchanged without one.
QString fileGroupShortDate(const QString &createTime)
{
    // The pattern is not anchored and does not check ranges: "2024-03-09 10:15" gives "03/09", and
    // "2024-13-45" would give "13/45".
    static const QRegularExpression date(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2})"));
    const QRegularExpressionMatch match = date.match(createTime);
    if (!match.hasMatch())
        return createTime;
    return match.captured(2) + QLatin1Char('/') + match.captured(3);
}

} // namespace

std::optional<QString> cloudTypeFilterRequestValue(CloudTypeFilter filter)
{
    switch (filter) {
    case CloudTypeFilter::all:
        return std::nullopt;
    case CloudTypeFilter::recording:
        return QStringLiteral("recording");
    case CloudTypeFilter::file:
        return QStringLiteral("file");
    case CloudTypeFilter::other:
        return QStringLiteral("other");
    }
    // Reached only by a value outside the enumerators, which is treated like all.
    return std::nullopt;
}

QString cloudFileSortRequestValue(CloudFileSort sort)
{
    switch (sort) {
    case CloudFileSort::dateDesc:
        return QStringLiteral("timeDesc");
    case CloudFileSort::dateAsc:
        return QStringLiteral("timeAsc");
    case CloudFileSort::sizeDesc:
        return QStringLiteral("sizeDesc");
    case CloudFileSort::sizeAsc:
        return QStringLiteral("sizeAsc");
    }
    // A value outside the enumerators sorts newest first, like dateDesc.
    return QStringLiteral("timeDesc");
}

bool CloudFileGroupItem::isWebLink() const
{
    // The stored business type keeps the server's letter case, so it is lowered here; an unset one
    // becomes empty text and matches nothing.
    const QString type = businessType.value_or(QString()).toLower();
    return type == QLatin1String("link") || type == QLatin1String("weblink") || type == QLatin1String("external_link");
}

bool CloudFileGroupItem::isMeetingNavigation() const
{
    // Both parts are needed: a meeting source without a resource id does not count.
    return !resourceId.value_or(QString()).trimmed().isEmpty()
        && sourceType.value_or(QString()).trimmed().toLower() == QLatin1String("meeting");
}

std::optional<CloudFileGroupItem> parseCloudFileGroup(const WireValue &row, const S &texts)
{
    CloudFileGroupItem item;
    item.groupId = fileListFirstText(row, "groupId", "id").value_or(QString());
    // Without an id the row is dropped before the other fields are read.
    if (item.groupId.isEmpty())
        return std::nullopt;
    item.title = fileListFirstText(row, "groupName", "title").value_or(texts.settingsCloudUntitledFile());
    const auto lowered = [&row](const char *key) {
        return json::trimmedText(row.value(QLatin1StringView(key))).toLower();
    };
    // An absent business type leaves the field unset. A present one is stored in its own case,
    // while the kind below is worked out from a lowered copy.
    if (!json::isAbsent(row.value(QLatin1StringView("businessType"))))
        item.businessType = json::trimmedText(row.value(QLatin1StringView("businessType")));
    item.downloadUrl = json::trimmedTextOrNone(row.value(QLatin1StringView("downloadUrl")));
    item.sourceType = json::trimmedTextOrNone(row.value(QLatin1StringView("sourceType")));
    item.resourceId = json::trimmedTextOrNone(row.value(QLatin1StringView("resourceId")));
    item.kind = fileGroupKind(lowered("usageCategory"), lowered("businessType"), lowered("moduleCode"));

    // The size and the date are set apart, so a right-to-left line never splits "46.0 MB" around
    // its neighbours.
    QStringList parts{fileGroupKindLabel(item.kind, texts)};
    // Size and date are added only when they have text, so the subtitle has one to three parts and
    // no dangling separator: a row without a size shows just its kind and date.
    if (const QString size = json::trimmedText(row.value(QLatin1StringView("groupSize"))); !size.isEmpty())
        parts.append(isolatedText(size));
    if (const QString created = json::trimmedText(row.value(QLatin1StringView("createTime"))); !created.isEmpty())
        parts.append(isolatedText(fileGroupShortDate(created)));
    item.subtitle = parts.join(QStringLiteral(" · "));
    return item;
}

std::optional<CloudFileListPage> parseCloudFileListPage(const WireValue &content, const S &texts)
{
    // None means the content has the wrong shape; an object without usable rows still gives a
    // page, with no items.
    if (!content.isMap())
        return std::nullopt;
    WireValue rows = content.value(QLatin1StringView("pageContent"));
    // An empty "pageContent" array is still an array, so "list" is not consulted for it.
    if (!rows.isArray())
        rows = content.value(QLatin1StringView("list"));
    CloudFileListPage page;
    for (const WireValue &row : rows.elements()) {
        if (!row.isMap())
            continue;
        // Skipped rows leave no gap, so the page can hold fewer items than the server sent.
        if (std::optional<CloudFileGroupItem> item = parseCloudFileGroup(row, texts))
            page.items.append(std::move(*item));
    }
    page.page = fileListIntegerOf(content, "page", "pageId", 1);
    page.pageSize = fileListIntegerOf(content, "pageSize", nullptr, 50);
    // Without a total the kept items are counted: three rows of which one has no id give 2. This
    // has to come after the loop that fills the items.
    page.total = fileListIntegerOf(content, "total", "totalCount", page.items.size());
    return page;
}

} // namespace vexo
