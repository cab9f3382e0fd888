#include "platform/qt/ResidentPages.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mapping {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The read-only mappings of files, as the process started with them: the
// embedded bytes never move.
const std::vector<Mapping>& ReadOnlyFileMappings()
{
    static std::vector<Mapping> mappings;
    static std::once_flag once;
    std::call_once(once, [] {
        FILE* maps = std::fopen("/proc/self/maps", "re");
        if (maps == nullptr)
            return;
        char line[4096];
        while (std::fgets(line, sizeof line, maps) != nullptr) {
            unsigned long begin = 0;
            unsigned long end = 0;
            char mode[5] = {};
            unsigned long offset = 0;
            unsigned long inode = 0;
            int path = 0;
            if (std::sscanf(line, "%lx-%lx %4s %lx %*s %lu %n", &begin, &end, mode, &offset, &inode, &path) < 5)
                continue;
            // A private mapping that cannot be written, of a file: dropped
            // pages come back as the file has them.
            if (mode[1] == '-' && mode[3] == 'p' && inode != 0 && line[path] == '/')
                mappings.push_back({begin, end});
        }
        std::fclose(maps);
    });
    return mappings;
}

} // namespace

bool ReleaseResidentPages(std::span<const unsigned char> bytes)
{
    if (bytes.empty())
        return false;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(bytes.data());
    const std::uintptr_t last = first + bytes.size();
    // Only the pages the bytes fill: their neighbours may be in use.
    const std::uintptr_t begin = (first + page - 1) / page * page;
    const std::uintptr_t end = last / page * page;
    if (begin >= end)
        return false;
    for (const Mapping& mapping : ReadOnlyFileMappings()) {
        if (begin >= mapping.begin && end <= mapping.end)
            return ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0;
    }
    return false;
}
