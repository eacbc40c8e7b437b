// Typed writes and reads of the byte buffer: kValues values of a type written from the start, then
// read back, per iteration, for a fixed, a grow (from size 1, so the first iteration doubles) and a
// wrap buffer (which copies byte by byte), and the raw byte copy of the same number of bytes for
// comparison. Bytes processed are reported, so runs compare as throughput.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/rvalue.h"
#include "engine/storage/byte_buffer.h"

namespace {

constexpr int kValues = 4096;

void TypedWriteRead(benchmark::State& state, int32_t kind, int32_t type) {
    const int32_t size = Buffer_TypeSize(type) * kValues;
    Buffer_Standard buffer(kind == eBuffer_Grow ? 1 : size, kind, 1);
    RValue value = RValue_MakeReal(1.5);
    RValue out = RValue_MakeReal(0);
    for (auto _ : state) {
        buffer.Seek(eBuffer_SeekStart, 0);
        for (int i = 0; i < kValues; ++i) buffer.Write(type, &value);
        buffer.Seek(eBuffer_SeekStart, 0);
        double sum = 0;
        for (int i = 0; i < kValues; ++i) {
            buffer.Read(type, &out);
            sum += out.real;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(size));
}

void RawCopy(benchmark::State& state) {
    std::vector<uint8_t> from(4 * kValues, 1), to(4 * kValues);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        std::memcpy(from.data(), to.data(), to.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * static_cast<int64_t>(from.size()));
}

BENCHMARK_CAPTURE(TypedWriteRead, fixed_f32, eBuffer_Fixed, eBuffer_F32);
BENCHMARK_CAPTURE(TypedWriteRead, grow_f32, eBuffer_Grow, eBuffer_F32);
BENCHMARK_CAPTURE(TypedWriteRead, wrap_f32, eBuffer_Wrap, eBuffer_F32);
BENCHMARK_CAPTURE(TypedWriteRead, fixed_u8, eBuffer_Fixed, eBuffer_U8);
BENCHMARK_CAPTURE(TypedWriteRead, fixed_f16, eBuffer_Fixed, eBuffer_F16);
BENCHMARK(RawCopy);

} // namespace

BENCHMARK_MAIN();
