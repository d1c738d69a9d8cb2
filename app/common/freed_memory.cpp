#include "common/freed_memory.h"

#include <QFile>

#include <malloc.h>

#if defined(__linux__)
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>

namespace vexo {

void returnFreedMemoryToSystem()
{
    malloc_trim(0);
}

#if defined(__linux__)

namespace {

// Whether a mapped file is one the font engine reads glyphs from (by its name).
bool isFontFilePath(const QString &path)
{
    static constexpr QLatin1String endings[] = {QLatin1String(".ttf"), QLatin1String(".otf"), QLatin1String(".ttc"),
                                                QLatin1String(".otc"), QLatin1String(".pfb")};
    for (const QLatin1String &ending : endings) {
        if (path.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The whole pages inside [begin, end): a page shared with other data stays.
void unmapResident(std::uintptr_t begin, std::uintptr_t end)
{
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    begin = (begin + page - 1) & ~(page - 1);
    end &= ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

// A table of a loaded object, as an address range, when it lies wholly inside one of the object's
// read-only data segments (never inside the part made read-only after relocation, which the
// loader wrote to).
struct Segments
{
    const dl_phdr_info *info;

    [[nodiscard]] bool inReadOnlyData(std::uintptr_t begin, std::uintptr_t end) const
    {
        bool inside = false;
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr) &h = info->dlpi_phdr[i];
            const std::uintptr_t from = info->dlpi_addr + h.p_vaddr;
            const std::uintptr_t to = from + h.p_memsz;
            if (h.p_type == PT_GNU_RELRO && begin < to && from < end)
                return false;
            if (h.p_type == PT_LOAD && h.p_flags == PF_R && from <= begin && end <= to)
                inside = true;
        }
        return inside;
    }

    // glibc stores a loaded object's table addresses already moved by its load address; an
    // object whose dynamic section is read-only (the vDSO) keeps them as linked.
    [[nodiscard]] std::uintptr_t located(std::uintptr_t address, std::uintptr_t size) const
    {
        if (inReadOnlyData(address, address + size))
            return address;
        return info->dlpi_addr + address;
    }
};

// The number of dynamic symbols, from the symbol hash table (its chains end at the last one).
std::uintptr_t symbolCount(const std::uint32_t *gnuHash, const std::uint32_t *sysvHash)
{
    if (sysvHash)
        return sysvHash[1];
    if (!gnuHash)
        return 0;
    const std::uint32_t buckets = gnuHash[0];
    const std::uint32_t first = gnuHash[1];
    const std::uint32_t bloomWords = gnuHash[2];
    const auto *bucket = gnuHash + 4 + bloomWords * (sizeof(ElfW(Addr)) / 4);
    const std::uint32_t *chain = bucket + buckets;
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < buckets; ++i)
        last = std::max(last, bucket[i]);
    if (last < first)
        return first;
    while ((chain[last - first] & 1) == 0)
        ++last;
    return last + 1;
}

std::uintptr_t gnuHashSize(const std::uint32_t *gnuHash, std::uintptr_t symbols)
{
    const std::uint32_t buckets = gnuHash[0];
    const std::uint32_t first = gnuHash[1];
    const std::uint32_t bloomWords = gnuHash[2];
    return 16 + std::uintptr_t(bloomWords) * sizeof(ElfW(Addr)) + std::uintptr_t(buckets) * 4 +
           (symbols > first ? symbols - first : 0) * 4;
}

// The tables the loader reads while it binds a library's symbols: its relocations, and the
// symbols with their names, hashes and versions, which it reads again only to bind a call on its
// first use or a library opened later.
int unmapLoaderTables(dl_phdr_info *info, size_t, void *)
{
    const ElfW(Dyn) *dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    if (!dynamic)
        return 0;
    std::uintptr_t rela = 0, relaSize = 0, plt = 0, pltSize = 0, symtab = 0, strtab = 0, strSize = 0;
    std::uintptr_t gnuHash = 0, sysvHash = 0, versym = 0;
    bool bindNow = false;
    for (const ElfW(Dyn) *d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_RELA: rela = d->d_un.d_ptr; break;
        case DT_RELASZ: relaSize = d->d_un.d_val; break;
        case DT_JMPREL: plt = d->d_un.d_ptr; break;
        case DT_PLTRELSZ: pltSize = d->d_un.d_val; break;
        case DT_SYMTAB: symtab = d->d_un.d_ptr; break;
        case DT_STRTAB: strtab = d->d_un.d_ptr; break;
        case DT_STRSZ: strSize = d->d_un.d_val; break;
        case DT_GNU_HASH: gnuHash = d->d_un.d_ptr; break;
        case DT_HASH: sysvHash = d->d_un.d_ptr; break;
        case DT_VERSYM: versym = d->d_un.d_ptr; break;
        case DT_BIND_NOW: bindNow = true; break;
        case DT_FLAGS: bindNow |= (d->d_un.d_val & DF_BIND_NOW) != 0; break;
        case DT_FLAGS_1: bindNow |= (d->d_un.d_val & DF_1_NOW) != 0; break;
        default: break;
        }
    }
    const Segments segments{info};
    const auto where = [&](std::uintptr_t address, std::uintptr_t size) -> std::uintptr_t {
        if (!address || !size)
            return 0;
        const std::uintptr_t begin = segments.located(address, size);
        return segments.inReadOnlyData(begin, begin + size) ? begin : 0;
    };
    const auto drop = [&](std::uintptr_t address, std::uintptr_t size) {
        if (const std::uintptr_t begin = where(address, size))
            unmapResident(begin, begin + size);
    };
    drop(rela, relaSize);
    // Calls bound lazily read their entries on first use; bound at load, they are done with.
    if (bindNow || !qEnvironmentVariableIsEmpty("LD_BIND_NOW"))
        drop(plt, pltSize);
    // The hash tables' headers give the symbol count; read only where they lie in read-only data.
    const auto *gnu = reinterpret_cast<const std::uint32_t *>(where(gnuHash, 16));
    const auto *sysv = reinterpret_cast<const std::uint32_t *>(where(sysvHash, 8));
    const std::uintptr_t symbols = symbolCount(gnu, sysv);
    if (symbols == 0)
        return 0;
    drop(symtab, symbols * sizeof(ElfW(Sym)));
    drop(strtab, strSize);
    drop(versym, symbols * sizeof(ElfW(Half)));
    if (gnu)
        drop(gnuHash, gnuHashSize(gnu, symbols));
    if (sysv)
        drop(sysvHash, (2 + std::uintptr_t(sysv[0]) + sysv[1]) * 4);
    return 0;
}

void unmapFontFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    // One read: the list changes while it is walked otherwise.
    const QByteArray text = maps.readAll();
    for (const QByteArray &line : text.split('\n')) {
        // "begin-end perms offset dev inode path"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || !fields[1].startsWith("r-") || fields[1].at(2) != '-')
            continue;
        if (!isFontFilePath(QString::fromLocal8Bit(fields.mid(5).join(' '))))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool fromOk = false, toOk = false;
        const std::uintptr_t from = range.value(0).toULongLong(&fromOk, 16);
        const std::uintptr_t to = range.value(1).toULongLong(&toOk, 16);
        if (fromOk && toOk)
            unmapResident(from, to);
    }
}

} // namespace

void returnSettledFilePagesToSystem()
{
    dl_iterate_phdr(unmapLoaderTables, nullptr);
    unmapFontFiles();
}

#else

void returnSettledFilePagesToSystem() {}

#endif

} // namespace vexo
