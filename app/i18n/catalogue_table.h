#pragma once

#include <QtGlobal>

class QStringView;

namespace vexo::intl {

// One locale's compiled texts: every text back to back in one UTF-16 block, and per message key
// (in MessageKey order) its start and length there; a length of -1 marks a key the locale lacks.
struct CatalogueTable
{
    const char *localeName;
    const char16_t *text;
    const qint32 *spans;
};

// The zh_CN table, the defaults of every key.
[[nodiscard]] const CatalogueTable &defaultCatalogueTable();
// The table compiled in for one of the eleven catalogue names, or null when its file is absent.
[[nodiscard]] const CatalogueTable *generatedCatalogueTable(QStringView localeName);

} // namespace vexo::intl
