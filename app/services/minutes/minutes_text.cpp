/*
 * Stores formatted text as runs and keeps them merged by passing all additions through append()
 * for a single run, which drops empty runs and joins equal neighbours.
 */
#include "services/minutes/minutes_text.h"

#include <algorithm>

namespace vexo {

MinutesText::MinutesText(const QString &plain)
{
    append(MinutesTextRun { plain, {}, {} });
}

void MinutesText::append(const MinutesTextRun &run)
{
    if (run.text.isEmpty())
        return;
    if (!m_runs.isEmpty() && m_runs.back().sameStyle(run))
        m_runs.back().text += run.text;
    else
        m_runs.append(run);
}

void MinutesText::append(const MinutesText &other)
{
    for (const MinutesTextRun &run : other.m_runs)
        append(run);
}

QString MinutesText::plainText() const
{
    QString out;
    for (const MinutesTextRun &run : m_runs)
        out += run.text;
    return out;
}

qsizetype MinutesText::length() const
{
    qsizetype total = 0;
    for (const MinutesTextRun &run : m_runs)
        total += run.text.size();
    return total;
}

// Offsets count UTF-16 units over all runs. With runs "abc" and "def", slice(2, 5) takes "c" from
// the first and "de" from the second; from at or past to gives an empty text.
MinutesText MinutesText::slice(qsizetype from, qsizetype to) const
{
    MinutesText out;
    qsizetype start = 0;
    for (const MinutesTextRun &run : m_runs) {
        const qsizetype end = start + run.text.size();
        const qsizetype a = std::max(from, start);
        const qsizetype b = std::min(to, end);
        if (a < b)
            out.append(MinutesTextRun { run.text.mid(a - start, b - a), run.formats, run.href });
        start = end;
    }
    return out;
}

} // namespace vexo
