#pragma once

#include <QStringList>

namespace vexo {

// Loads the date formatter's data of every interface locale once per process, before the first
// calendar text is formatted (window start-up calls it).
class CalendarDateFormattingInit
{
public:
    // The eleven interface tags with "_".
    [[nodiscard]] static const QStringList &intlLocaleTags();
    // Loads each locale in turn from the data held in memory; returns at once once done.
    static void ensureInitialized();
    [[nodiscard]] static bool isInitialized();
};

} // namespace vexo
