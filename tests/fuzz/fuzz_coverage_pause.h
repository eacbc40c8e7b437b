// Work a fuzz program does for itself between inputs (putting back the state an input changed)
// counts no coverage: while a FuzzCoveragePause lives, the edge counters that libFuzzer reads after
// the input keep the values they had when it began. Without it, the engine code that a reset runs
// (ending and starting a game, making the standard objects) would count as the input's own: tens of
// thousands of features per input that say nothing about the input, which libFuzzer spends much of
// each run recording.
//
// The counters are the inline 8-bit counters of the program's one module, in the section the compiler
// puts them in. The section is found in the program file's section table (naming the linker's bounds
// of the section here would take them from the module's own registration with libFuzzer); when it is
// not found, a pause does nothing.
#pragma once

#include <elf.h>
#include <link.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class FuzzCoveragePause {
public:
    FuzzCoveragePause() {
        const Region& r = Counters();
        if (r.size) Saved().assign(r.start, r.start + r.size);
    }
    ~FuzzCoveragePause() {
        const Region& r = Counters();
        if (r.size) std::memcpy(r.start, Saved().data(), r.size);
    }
    FuzzCoveragePause(const FuzzCoveragePause&) = delete;
    FuzzCoveragePause& operator=(const FuzzCoveragePause&) = delete;

    struct Region {
        uint8_t* start = nullptr;
        size_t size = 0;
    };
    // The counters' section in memory (size 0 when not found).
    static const Region& Counters() {
        static const Region region = Find();
        return region;
    }

private:
    // One buffer for the run (pauses do not nest).
    static std::vector<uint8_t>& Saved() {
        static std::vector<uint8_t> saved;
        return saved;
    }

    static Region Find() {
        Region region;
        std::FILE* file = std::fopen("/proc/self/exe", "rb");
        if (!file) return region;
        auto read = [file](long at, void* to, size_t size) {
            return std::fseek(file, at, SEEK_SET) == 0 && std::fread(to, 1, size, file) == size;
        };
        Elf64_Ehdr header;
        std::vector<Elf64_Shdr> sections;
        std::vector<char> names;
        if (read(0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
            header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shstrndx < header.e_shnum) {
            sections.resize(header.e_shnum);
            if (read(static_cast<long>(header.e_shoff), sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
                const Elf64_Shdr& table = sections[header.e_shstrndx];
                names.resize(table.sh_size + 1, '\0');
                if (!read(static_cast<long>(table.sh_offset), names.data(), table.sh_size)) names.clear();
            }
        }
        std::fclose(file);
        for (const Elf64_Shdr& s : sections) {
            if (names.empty() || s.sh_name >= names.size() - 1 || std::strcmp(&names[s.sh_name], "__sancov_cntrs") != 0)
                continue;
            // The program's load address (the first object dl_iterate_phdr reports is the program).
            uintptr_t base = 0;
            dl_iterate_phdr([](dl_phdr_info* info, size_t, void* to) {
                *static_cast<uintptr_t*>(to) = info->dlpi_addr;
                return 1;
            }, &base);
            region.start = reinterpret_cast<uint8_t*>(base + s.sh_addr);
            region.size = s.sh_size;
        }
        return region;
    }
};
