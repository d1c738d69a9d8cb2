/*
 * Reads a memory map that may use either of two key spellings and prepares its texts for display.
 * Lookups go through one helper that tries keys in order of preference, and the label functions
 * then supply localized words or fallbacks.
 */
#include "services/settings/memory_item_fields.h"

#include "generated/l10n.h"
#include "network/http_json.h"

#include <QStringList>

#include <initializer_list>

namespace vexo {

namespace {

QString firstText(const QJsonObject &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        // Null counts as absent and lets the next key be tried. A present but empty text ends the
        // search, so an empty itemId hides a filled item_id.
        const QJsonValue value = map.value(QLatin1String(key));
        if (!value.isUndefined() && !value.isNull())
            return jsonValueText(value);
    }
    return {};
}

} // namespace

MemoryItemFields MemoryItemFields::of(const QJsonObject &map)
{
    MemoryItemFields fields;
    fields.id = firstText(map, {"itemId", "item_id"});
    fields.typeLabel = firstText(map, {"dimensionLabel", "dimension_label", "memoryFieldName", "memory_field_name"});
    fields.content = firstText(map, {"content"});
    fields.time = firstText(map, {"time", "recordTime", "record_time", "createdAt", "created_at"});
    const QJsonValue basis = map.value(QStringLiteral("generationBasis"));
    // The choice is all or nothing: when the basis is an object, a source found only on the item
    // itself is not used.
    const QJsonObject from = basis.isObject() ? basis.toObject() : map;
    fields.source = firstText(from, {"sourceLabel", "source_label", "source"});
    fields.recordTime = firstText(from, {"recordTime", "record_time"});
    // Needs the time to be read already. A basis without a record time therefore shows the item's
    // time.
    if (fields.recordTime.isEmpty())
        fields.recordTime = fields.time;
    return fields;
}

const QStringList &memoryDimensionKeys()
{
    // Built once on first use, so the returned reference stays valid. A key added here also needs
    // a branch in memoryDimensionLabel, or the menu shows the raw key.
    static const QStringList keys{QString(), QStringLiteral("background"), QStringLiteral("social"),
                                  QStringLiteral("goal"), QStringLiteral("habit"), QStringLiteral("dislike")};
    return keys;
}

QString memoryDimensionLabel(const S &s, const QString &key)
{
    if (key.isEmpty())
        return s.settingsMemoryFilterAll();
    if (key == QLatin1String("background"))
        return s.settingsMemoryDimBackground();
    if (key == QLatin1String("social"))
        return s.settingsMemoryDimSocial();
    if (key == QLatin1String("goal"))
        return s.settingsMemoryDimGoal();
    if (key == QLatin1String("habit"))
        return s.settingsMemoryDimHabit();
    if (key == QLatin1String("dislike"))
        return s.settingsMemoryDimDislike();
    return key;
}

QString memoryShownType(const S &s, const QString &typeLabel)
{
    return typeLabel.isEmpty() ? s.settingsMemoryFallbackType() : typeLabel;
}

QString formatMemorySource(const S &s, const QString &text)
{
    const QString trimmed = text.trimmed();
    // The prefixes are compared after trimming and with case, so "Source: chat" stays as it is
    // while "source: chat" gets the localized prefix.
    for (const char *prefix : {"来源", "Source:", "出典"}) {
        if (trimmed.startsWith(QString::fromUtf8(prefix)))
            return trimmed;
    }
    return s.settingsMemorySource(trimmed);
}

} // namespace vexo
