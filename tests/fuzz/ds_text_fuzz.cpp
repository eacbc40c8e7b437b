// Fuzz target for the readers of the containers' text form and of the byte stream.
//
// Each input is fed as NUL-terminated text and, hex-encoded, as the bytes of a stream (so that the
// structured layouts are reached), to every container reader with the legacy switch off and on, to
// the stream's hexadecimal decoder and fixed-size reads, and (raw) to zlib inflation. A container
// that read a text successfully is written, read back and written again: the two texts must match.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/base/console_sinks.h"
#include "engine/core/gc.h"
#include "engine/base/memory_manager.h"
#include "engine/library/ds_grid.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_priority.h"
#include "engine/library/ds_queue.h"
#include "engine/library/ds_stack.h"
#include "engine/storage/byte_stream.h"
#include "tests/core/collector_test_scope.h"

namespace {

std::string Written(const char* text) {
    std::string out = text ? text : "";
    MemoryManager_Free(const_cast<char*>(text));
    return out;
}

// Whether writing the container, reading the text and writing again must give the same text. Map
// keys that are arrays are hashed by reference, so such a map's order changes from read to read.
template <typename T>
bool OrderIsStable(const T&) {
    return true;
}

template <>
bool OrderIsStable(const CDS_Map& map) {
    for (IntKeyHash::Node* node = map.hash->First(); node; node = map.hash->Next(node))
        if (node->entry.key.Kind() == VALUE_ARRAY) return false;
    return true;
}

// Reads a written text back into a new container and writes it again.
template <typename T, typename Make>
std::string Rewrite(Make make, const std::string& text) {
    T* container = make();
    if (!container->ReadText(text.c_str(), false)) {
        std::fprintf(stderr, "written text not read back: %s\n", text.c_str());
        std::abort();
    }
    char* out = nullptr;
    container->WriteText(&out);
    delete container;
    return Written(out);
}

// Reads the text; on success checks that the written text reads back, and that once every value has
// been through a read of the newest layout (the oldest layout keeps kinds the newest reads as
// undefined), write -> read -> write gives the same text.
template <typename T, typename Make>
void Exercise(Make make, const char* text, bool legacy, bool checkRoundTrip) {
    T* first = make();
    if (first->ReadText(text, legacy) && checkRoundTrip && OrderIsStable(*first)) {
        char* out = nullptr;
        first->WriteText(&out);
        const std::string once = Written(out);
        const std::string twice = Rewrite<T>(make, once);
        const std::string thrice = Rewrite<T>(make, twice);
        if (twice != thrice) {
            std::fprintf(stderr, "round trip differs:\n%s\n%s\n", twice.c_str(), thrice.c_str());
            std::abort();
        }
    }
    delete first;
}

void ReadEveryContainer(const char* text) {
    // A legacy map entry text may repeat a key, which a versioned read keeps once: no round trip.
    const bool legacyMapText = text[0] && text[1] == ':';
    for (bool legacy : {false, true}) {
        Exercise<CDS_Stack>([] { return new CDS_Stack(); }, text, legacy, true);
        Exercise<CDS_Queue>([] { return new CDS_Queue(); }, text, legacy, true);
        Exercise<CDS_List>([] { return new CDS_List(); }, text, legacy, true);
        Exercise<CDS_Priority>([] { return new CDS_Priority(); }, text, legacy, true);
        Exercise<CDS_Grid>([] { return new CDS_Grid(0, 0); }, text, legacy, true);
    }
    Exercise<CDS_Map>([] { return new CDS_Map(); }, text, false, !legacyMapText);
}

void ReadStream(const char* text) {
    CStream s(0);
    s.ReadHex(text);
    while (s.GetPosition() < s.GetCapacity()) {
        const int32_t before = s.GetPosition();
        switch (static_cast<uint32_t>(s.ReadInt32()) % 5) {
        case 0: s.ReadInt64(); break;
        case 1: s.ReadDouble(); break;
        case 2: {
            char* str = nullptr;
            s.ReadString(&str);
            MemoryManager_Free(str);
            break;
        }
        case 3: {
            uint8_t buffer[64];
            s.Read(buffer, sizeof buffer);
            break;
        }
        default: s.Seek(-1, 1); break;
        }
        if (s.GetPosition() <= before) s.Seek(before + 1, 0);
    }
    char* hex = nullptr;
    s.WriteHex(&hex);
    MemoryManager_Free(hex);
}

void Inflate(const uint8_t* data, size_t size) {
    CStream source(0);
    source.Write(data, static_cast<int64_t>(size));
    source.Seek(0, 0);
    delete ZDecompressStream(&source);
}

DummyConsole g_silent;
CollectorTestScope* g_scope = nullptr;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_scope) {
        DebugConsole = &g_silent;
        GCEnabled = true;
        GCMultithreaded = false;
        g_scope = new CollectorTestScope(); // roots what start-up made; the inputs' arrays get collected
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 15];
    }

    ReadEveryContainer(text.c_str());
    ReadEveryContainer(hex.c_str());
    ReadStream(text.c_str());
    ReadStream(hex.c_str());
    Inflate(data, size);

    // Arrays made from the input are freed by the collector: collecting after every input keeps
    // allocations and frees balanced, so that the fuzzer's per-input leak check sees real leaks only.
    GC_CollectAll();
    return 0;
}
