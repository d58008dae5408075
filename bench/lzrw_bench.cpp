// The block compression beside its anchor, LZ4, on the same bytes and in blocks of the same size
// (ours 32,782 bytes, LZ4 32 KiB, each behind a 4-byte length): the varied settings document of
// about 10 MB (values as real settings have them; it decides the targets), the repetitive one of
// the XML benchmarks (every string the same, blobs that count up; about 10 MB), 10 MB of random
// bytes and 10 MB of one byte. Ours runs through CompressStream and DecompressStream on memory
// streams, LZ4 through LZ4_compress_default and LZ4_decompress_safe on plain buffers. Throughput
// in input (uncompressed) bytes per second; the counter "ratio" is compressed size / input size.
//
//   build/<release dir>/bench/bench_lzrw --benchmark_min_time=1 --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SettingsDocument.h"
#include "storage/file/rsLZRWCompression.h"

using namespace vlmx;

namespace {

enum Content { cnDocument, cnRepetitive, cnRandom, cnOneByte };

const std::string& Input(int content) {
  static std::string random, oneByte;
  const std::string& doc = VariedDocumentFor(4000);
  switch (content) {
    case cnDocument:
      return doc;
    case cnRepetitive:
      return DocumentFor(1150);
    case cnRandom:
      if (random.empty()) {
        std::mt19937 gen(1);
        random.resize(doc.size());
        for (char& c : random) c = static_cast<char>(gen());
      }
      return random;
    default:
      if (oneByte.empty()) oneByte.assign(doc.size(), 'v');
      return oneByte;
  }
}

void Label(benchmark::State& state) {
  static const char* const kNames[] = {"document", "repetitive document", "random", "one byte"};
  state.SetLabel(kNames[state.range(0)]);
}

void Report(benchmark::State& state, size_t input, size_t compressed) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input));
  state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(input);
  Label(state);
}

// ---- Ours ---------------------------------------------------------------------------------------

void Compress(const std::string& in, TMemoryStream& out) {
  TMemoryStream source;
  source.WriteBuffer(in.data(), static_cast<int64_t>(in.size()));
  source.SetPosition(0);
  CompressStream(source, out);
}

void BM_LzrwCompress(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  TMemoryStream source, out;
  source.WriteBuffer(in.data(), static_cast<int64_t>(in.size()));
  for (auto _ : state) {
    source.SetPosition(0);
    out.SetPosition(0);
    CompressStream(source, out);
    benchmark::DoNotOptimize(out.Memory());
  }
  Report(state, in.size(), static_cast<size_t>(out.Position()));
}

void BM_LzrwDecompress(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  TMemoryStream packed, out;
  Compress(in, packed);
  for (auto _ : state) {
    packed.SetPosition(0);
    out.SetPosition(0);
    DecompressStream(packed, out);
    benchmark::DoNotOptimize(out.Memory());
  }
  if (out.Position() != static_cast<int64_t>(in.size()) ||
      std::memcmp(out.Memory(), in.data(), in.size()) != 0)
    state.SkipWithError("the expanded bytes differ from the input");
  Report(state, in.size(), static_cast<size_t>(packed.Size()));
}

// ---- LZ4 ----------------------------------------------------------------------------------------

constexpr int kLz4Block = 32 * 1024;

size_t Lz4Compress(const std::string& in, std::vector<char>& out) {
  char* o = out.data();
  for (size_t at = 0; at < in.size(); at += kLz4Block) {
    const int n = static_cast<int>(std::min<size_t>(kLz4Block, in.size() - at));
    const int l = LZ4_compress_default(in.data() + at, o + 4, n, LZ4_compressBound(kLz4Block));
    std::memcpy(o, &l, 4);
    o += 4 + l;
  }
  return static_cast<size_t>(o - out.data());
}

std::vector<char> Lz4Room(const std::string& in) {
  return std::vector<char>((in.size() / kLz4Block + 1) * (4 + LZ4_compressBound(kLz4Block)));
}

void BM_Lz4Compress(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  std::vector<char> out = Lz4Room(in);
  size_t size = 0;
  for (auto _ : state) {
    size = Lz4Compress(in, out);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, in.size(), size);
}

void BM_Lz4Decompress(benchmark::State& state) {
  const std::string& in = Input(static_cast<int>(state.range(0)));
  std::vector<char> packed = Lz4Room(in);
  const size_t size = Lz4Compress(in, packed);
  std::string out(in.size(), '\0');
  for (auto _ : state) {
    const char* p = packed.data();
    char* o = out.data();
    while (p < packed.data() + size) {
      int l;
      std::memcpy(&l, p, 4);
      o += LZ4_decompress_safe(p + 4, o, l, kLz4Block);
      p += 4 + l;
    }
    benchmark::DoNotOptimize(out.data());
  }
  if (out != in) state.SkipWithError("the expanded bytes differ from the input");
  Report(state, in.size(), size);
}

}  // namespace

BENCHMARK(BM_LzrwCompress)->DenseRange(cnDocument, cnOneByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Compress)->DenseRange(cnDocument, cnOneByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzrwDecompress)->DenseRange(cnDocument, cnOneByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4Decompress)->DenseRange(cnDocument, cnOneByte)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
