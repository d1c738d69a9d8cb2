#include "common/freed_memory.h"

#include <QFile>
#include <QTimer>

#include <malloc.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexo {

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

QTimer *newSettledScreenTimer(QObject *owner)
{
    auto *timer = new QTimer(owner); // owned by owner
    timer->setSingleShot(true);
    timer->setInterval(kScreenSettledAfterMs);
    QObject::connect(timer, &QTimer::timeout, timer, [] { returnSettledFilePagesToSystem(); });
    return timer;
}

namespace {

// The unsigned number at the start of `text` in `base`; `text` moves past it.
std::optional<std::uintptr_t> numberAt(std::string_view &text, int base)
{
    std::uintptr_t value = 0;
    const auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || next == text.data())
        return std::nullopt;
    text.remove_prefix(std::size_t(next - text.data()));
    return value;
}

// The next word of a line whose words are parted by blanks; `text` moves past it.
std::string_view wordAt(std::string_view &text)
{
    const std::size_t begin = std::min(text.find_first_not_of(' '), text.size());
    const std::size_t end = std::min(text.find(' ', begin), text.size());
    const std::string_view word = text.substr(begin, end - begin);
    text.remove_prefix(end);
    return word;
}

// "begin-end perms offset dev inode path": the mapping when it is a file only read, never a
// device's memory.
std::optional<SettledFileMapping> readOnlyFileOf(std::string_view line)
{
    const std::optional<std::uintptr_t> begin = numberAt(line, 16);
    if (!begin || !line.starts_with('-'))
        return std::nullopt;
    line.remove_prefix(1);
    const std::optional<std::uintptr_t> end = numberAt(line, 16);
    if (!end)
        return std::nullopt;
    const std::string_view perms = wordAt(line);
    for (int field = 0; field < 3; ++field) // offset, device, inode
        (void)wordAt(line);
    const std::string_view path = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (perms.size() < 4 || perms[0] != 'r' || perms[1] != '-' || !path.starts_with('/') || path.starts_with("/dev/"))
        return std::nullopt;
    return SettledFileMapping{*begin, *end};
}

} // namespace

QList<SettledFileMapping> settledFileMappings(QByteArrayView smaps)
{
    constexpr std::string_view kAnonymous = "Anonymous:";
    QList<SettledFileMapping> mappings;
    std::optional<SettledFileMapping> reading; // the mapping whose lines follow, while it qualifies
    const std::string_view text(smaps.data(), std::size_t(smaps.size()));
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, next - at);
        at = next + 1;
        if (line.starts_with(kAnonymous)) {
            // Pages copied when written (relocated data made read-only afterwards, a patched
            // page) exist nowhere else: they stay.
            line.remove_prefix(kAnonymous.size());
            line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
            if (const std::optional<std::uintptr_t> kb = numberAt(line, 10); kb && *kb > 0)
                reading.reset();
            continue;
        }
        // A mapping's first line starts with its range; every other line with "Name:".
        const std::string_view first = line.substr(0, line.find(' '));
        if (first.find(':') != std::string_view::npos || first.find('-') == std::string_view::npos)
            continue;
        if (reading && reading->end > reading->begin)
            mappings.append(*reading);
        reading = readOnlyFileOf(line);
    }
    if (reading && reading->end > reading->begin)
        mappings.append(*reading);
    return mappings;
}

#if defined(__linux__)

void returnSettledFilePagesToSystem()
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    // One read: the list changes while it is walked otherwise.
    const QByteArray text = smaps.readAll();
    for (const SettledFileMapping &m : settledFileMappings(text))
        madvise(reinterpret_cast<void *>(m.begin), m.end - m.begin, MADV_DONTNEED);
}

#else

void returnSettledFilePagesToSystem() {}

#endif

} // namespace vexo
