#include "common/freed_memory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

const std::size_t kPage = std::size_t(sysconf(_SC_PAGESIZE));

// Pages of [begin, begin + size) mapped into this process (present in its page table).
std::size_t presentPages(const void *begin, std::size_t size)
{
    QFile pagemap(QStringLiteral("/proc/self/pagemap"));
    if (!pagemap.open(QIODevice::ReadOnly))
        return 0;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) / kPage;
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + size - 1) / kPage;
    pagemap.seek(qint64(first * 8));
    const QByteArray entries = pagemap.read(qint64((last - first + 1) * 8));
    std::size_t present = 0;
    for (qsizetype i = 0; i + 8 <= entries.size(); i += 8) {
        quint64 entry = 0;
        std::memcpy(&entry, entries.constData() + i, 8);
        present += (entry >> 63) & 1;
    }
    return present;
}

// A file of a few pages, each filled with its own byte, mapped as a reader or writer would.
struct MappedFile
{
    MappedFile(const QString &path, int prot, int flags = MAP_PRIVATE)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        for (std::size_t i = 0; i < kPages; ++i)
            file.write(QByteArray(qsizetype(kPage), char('a' + i)));
        file.close();
        if (!file.open(QIODevice::ReadWrite))
            return;
        void *at = mmap(nullptr, kPages * kPage, prot, flags, file.handle(), 0);
        if (at != MAP_FAILED)
            data = static_cast<char *>(at);
    }
    ~MappedFile()
    {
        if (data)
            munmap(data, kPages * kPage);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    [[nodiscard]] int touch() const
    {
        int sum = 0;
        for (std::size_t i = 0; i < kPages; ++i)
            sum += data[i * kPage];
        return sum;
    }
    static constexpr std::size_t kPages = 4;
    char *data = nullptr;
};

struct MappingCase
{
    const char *name;
    int prot;
    int flags;
    // Written while writable, then made read-only (as the loader does with relocated data).
    bool written;
    bool released;
};

// A mapping's lines as /proc/PID/smaps gives them; `anonymousKb` is its count of pages copied on
// a write, `last` leaves the text without its closing line break.
QByteArray smapsEntry(const char *header, int anonymousKb, bool last = false)
{
    QByteArray entry = QByteArray(header) + "\nSize:                 16 kB\nKernelPageSize:        4 kB\n"
                       "Rss:                   8 kB\nPss:                   2 kB\nShared_Clean:          8 kB\n"
                       "Anonymous:      " + QByteArray::number(anonymousKb).rightJustified(8) + " kB\n"
                       "LazyFree:              0 kB\nSwapPss:               0 kB\nLocked:                0 kB\n"
                       "THPeligible:    0\nVmFlags: rd ex mr mw me sd";
    return last ? entry : entry + '\n';
}

struct SmapsCase
{
    const char *header;
    int anonymousKb;
    bool letGo;
};

TEST(SettledFilePages, TheReadOnlyUnwrittenFilesOfAMapsTextAreFoundInItsOrder)
{
    const SmapsCase cases[] = {
        {"7f0e1c000000-7f0e1c021000 r-xp 00001000 08:01 1234                       /usr/lib/libQt6Gui.so.6", 0, true},
        // Relocated data made read-only afterwards holds copied pages.
        {"7f0e1c021000-7f0e1c023000 r--p 00021000 08:01 1234                       /usr/lib/libQt6Gui.so.6", 8, false},
        {"7f0e1c023000-7f0e1c024000 rw-p 00023000 08:01 1234                       /usr/lib/libQt6Gui.so.6", 0, false},
        {"7f0e1d000000-7f0e1d800000 r--p 00000000 08:01 99                         /home/u/My Fonts/a b.ttf", 0, true},
        {"7f0e1e000000-7f0e1e001000 r--s 100000000 00:05 77                        /dev/dri/card0", 0, false},
        {"7f0e1e001000-7f0e1e002000 r--p 00000000 00:00 0 ", 0, false},
        {"55d0c0000000-55d0c0200000 rw-p 00000000 00:00 0                          [heap]", 0, false},
        {"7ffd1e000000-7ffd1e002000 r-xp 00000000 00:00 0                          [vdso]", 0, false},
        {"7f0e1f000000-7f0e1f010000 r--p 00000000 08:01 5                          /tmp/old.qm (deleted)", 0, true},
        {"ffffffffff600000-ffffffffff601000 --xp 00000000 00:00 0                  [vsyscall]", 0, false},
        // The text's last mapping, with no line break after it.
        {"7f0e20000000-7f0e20004000 r--s 00000000 08:01 6                          /var/cache/fontconfig/x.cache-8", 0, true},
    };
    QByteArray text;
    QList<vexo::SettledFileMapping> expected;
    for (const SmapsCase &c : cases) {
        text += smapsEntry(c.header, c.anonymousKb, &c == std::end(cases) - 1);
        if (c.letGo) {
            const QByteArray range = QByteArray(c.header).split(' ').first();
            const QList<QByteArray> ends = range.split('-');
            expected.append({std::uintptr_t(ends[0].toULongLong(nullptr, 16)), std::uintptr_t(ends[1].toULongLong(nullptr, 16))});
        }
    }
    const QList<vexo::SettledFileMapping> found = vexo::settledFileMappings(text);
    ASSERT_EQ(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].begin, expected[i].begin) << i;
        EXPECT_EQ(found[i].end, expected[i].end) << i;
    }
    // Each case alone, as the only mapping of its text.
    for (const SmapsCase &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(vexo::settledFileMappings(smapsEntry(c.header, c.anonymousKb)).size(), c.letGo ? 1 : 0);
    }
}

TEST(SettledFilePages, FilesMappedOnlyForReadingAreLetGoAndReadTheSameAfterwards)
{
    const MappingCase cases[] = {
        {"face.ttf", PROT_READ, MAP_PRIVATE, false, true},
        {"collection.TTC", PROT_READ, MAP_PRIVATE, false, true},
        {"face.otf", PROT_READ, MAP_PRIVATE, false, true},
        {"qtbase_zh_CN.qm", PROT_READ, MAP_PRIVATE, false, true},
        {"code.so", PROT_READ | PROT_EXEC, MAP_PRIVATE, false, true},
        {"fonts.cache-8", PROT_READ, MAP_SHARED, false, true},
        // A writable copy holds what was written to it, which the file does not.
        {"edited.ttf", PROT_READ | PROT_WRITE, MAP_PRIVATE, true, false},
        {"relocated.so", PROT_READ, MAP_PRIVATE, true, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(c.name);
        MappedFile mapped(dir.filePath(QString::fromLatin1(c.name)), c.written ? PROT_READ | PROT_WRITE : c.prot,
                          c.flags);
        ASSERT_NE(mapped.data, nullptr);
        if (c.written) {
            mapped.data[kPage] = 'Z';
            ASSERT_EQ(mprotect(mapped.data, MappedFile::kPages * kPage, c.prot), 0);
        }
        const int sum = mapped.touch();
        ASSERT_EQ(presentPages(mapped.data, MappedFile::kPages * kPage), MappedFile::kPages);

        vexo::returnSettledFilePagesToSystem();

        EXPECT_EQ(presentPages(mapped.data, MappedFile::kPages * kPage), c.released ? 0u : MappedFile::kPages);
        EXPECT_EQ(mapped.touch(), sum);
        EXPECT_EQ(mapped.data[kPage], c.written ? 'Z' : 'b');
    }
}

// A library nothing else in the process uses, opened with all its calls bound at once: nothing
// reads its tables after the loader has (neither a later binding nor a neighbouring page).
constexpr const char *kQuietLibrary = "libQt6Positioning.so.6";

// A table of the quiet library's dynamic section, as the loader has it.
struct Table
{
    ElfW(Sxword) addressTag;
    ElfW(Sxword) sizeTag;
    const void *begin = nullptr;
    std::size_t size = 0;
};

int findQuietTable(dl_phdr_info *info, size_t, void *out)
{
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, kQuietLibrary))
        return 0;
    auto *table = static_cast<Table *>(out);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
            continue;
        const auto *d = reinterpret_cast<const ElfW(Dyn) *>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        for (; d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == table->addressTag) {
                // glibc has moved the address by the load address already.
                std::uintptr_t at = d->d_un.d_ptr;
                if (at < info->dlpi_addr)
                    at += info->dlpi_addr;
                table->begin = reinterpret_cast<const void *>(at);
            }
            if (d->d_tag == table->sizeTag)
                table->size = d->d_un.d_val;
        }
    }
    return 1;
}

TEST(SettledFilePages, TheLoadersTablesAreLetGoAndTheProgramRunsOn)
{
    void *library = dlopen(kQuietLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    struct TableCase
    {
        const char *name;
        ElfW(Sxword) addressTag;
        ElfW(Sxword) sizeTag;
    };
    const TableCase cases[] = {
        {"relocations", DT_RELA, DT_RELASZ},
        {"symbol names", DT_STRTAB, DT_STRSZ},
    };
    for (const TableCase &c : cases) {
        SCOPED_TRACE(c.name);
        Table table{c.addressTag, c.sizeTag};
        dl_iterate_phdr(findQuietTable, &table);
        ASSERT_NE(table.begin, nullptr);
        // Only whole pages of a table are let go; the library's tables span several.
        const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(table.begin) + kPage - 1) / kPage * kPage;
        const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(table.begin) + table.size) / kPage * kPage;
        ASSERT_GT(to, from + kPage);
        const auto *whole = reinterpret_cast<const void *>(from);
        const std::size_t bytes = to - from;
        // Read once more, as the loader read it when it opened the library.
        volatile char sink = 0;
        for (std::uintptr_t at = from; at < to; at += kPage)
            sink = sink + *reinterpret_cast<const volatile char *>(at);
        ASSERT_EQ(presentPages(whole, bytes), bytes / kPage);

        vexo::returnSettledFilePagesToSystem();

        EXPECT_EQ(presentPages(whole, bytes), 0u);
    }
    // Calls into the libraries go on working, also those bound on their first call.
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("x")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(QByteArray("kept")), 4);
    dlclose(library);
}

// The quiet library's code and its relocated data made read-only, as whole pages.
struct Segment
{
    std::uintptr_t code = 0, codeEnd = 0, relocated = 0, relocatedEnd = 0;
};

int findQuietSegments(dl_phdr_info *info, size_t, void *out)
{
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, kQuietLibrary))
        return 0;
    auto *segment = static_cast<Segment *>(out);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &h = info->dlpi_phdr[i];
        const std::uintptr_t from = (info->dlpi_addr + h.p_vaddr + kPage - 1) / kPage * kPage;
        const std::uintptr_t to = (info->dlpi_addr + h.p_vaddr + h.p_memsz) / kPage * kPage;
        if (h.p_type == PT_LOAD && (h.p_flags & PF_X)) {
            segment->code = from;
            segment->codeEnd = to;
        }
        if (h.p_type == PT_GNU_RELRO) {
            segment->relocated = from;
            segment->relocatedEnd = to;
        }
    }
    return 1;
}

TEST(SettledFilePages, ALibrarysCodeIsLetGoWhileItsRelocatedDataStaysAndItsCallsWork)
{
    void *library = dlopen(kQuietLibrary, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Construct = void (*)(void *, double, double);
    using IsValid = bool (*)(const void *);
    using Destroy = void (*)(void *);
    const auto construct = reinterpret_cast<Construct>(dlsym(library, "_ZN14QGeoCoordinateC1Edd"));
    const auto isValid = reinterpret_cast<IsValid>(dlsym(library, "_ZNK14QGeoCoordinate7isValidEv"));
    const auto destroy = reinterpret_cast<Destroy>(dlsym(library, "_ZN14QGeoCoordinateD1Ev"));
    ASSERT_TRUE(construct && isValid && destroy);
    Segment segment;
    dl_iterate_phdr(findQuietSegments, &segment);
    ASSERT_GT(segment.codeEnd, segment.code);
    ASSERT_GT(segment.relocatedEnd, segment.relocated);
    const auto *code = reinterpret_cast<const void *>(segment.code);
    const std::size_t codeBytes = segment.codeEnd - segment.code;
    const auto *relocated = reinterpret_cast<const void *>(segment.relocated);
    const std::size_t relocatedBytes = segment.relocatedEnd - segment.relocated;
    volatile char sink = 0;
    for (std::uintptr_t at = segment.code; at < segment.codeEnd; at += kPage)
        sink = sink + *reinterpret_cast<const volatile char *>(at);
    ASSERT_EQ(presentPages(code, codeBytes), codeBytes / kPage);
    const std::size_t relocatedPresent = presentPages(relocated, relocatedBytes);
    ASSERT_GT(relocatedPresent, 0u);

    vexo::returnSettledFilePagesToSystem();

    EXPECT_EQ(presentPages(code, codeBytes), 0u);
    // What the loader wrote exists nowhere else: losing it would send calls to the wrong place.
    EXPECT_EQ(presentPages(relocated, relocatedBytes), relocatedPresent);
    alignas(16) unsigned char coordinate[64] = {};
    construct(coordinate, 31.2, 121.5);
    EXPECT_TRUE(isValid(coordinate));
    destroy(coordinate);
    dlclose(library);
}

} // namespace
