// The XML storage reader and writer beside their anchor, pugixml, on the same bytes: a generated
// document of sections of 100 keys mixing integers, floats, strings with entities, hex blobs and
// booleans, CR LF line breaks and two-space indentation (the writer's default form). Ours loads
// the document into a TrsStorage and saves the tree; pugixml parses the same bytes into its DOM
// and saves that DOM. Throughput in bytes of the document per second. 100 sections make about
// 1 MB, 1,000 sections about 10 MB, 10,000 sections about 100 MB (the load only); the loads
// also of one section of 10 keys, about 1 KB, where what a load costs beside its bytes shows.
//
// Loads through the storage (BM_XmlLoadShape) of the ordinary document of 10 MB and 100 MB and,
// beside them, of documents of about 10 MB in the shapes that used to cost more than their size:
// flat, one section of keys in random name order; wide, one element with attributes in random
// name order; deep, 100,000 nested elements; broad, sections in random name order with a key
// each. Keys carry values of about the ordinary document's length, so every shape holds about as
// many keys per megabyte.
//
//   build/<release dir>/bench/bench_xml --benchmark_min_time=1
//   build/<release dir>/bench/bench_xml --write-document 1000 doc.xml   (for convert_memory.sh)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>
#include <pugixml.hpp>
#include <random>
#include <string>

#include "RetainFreedMemory.h"
#include "SettingsDocument.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

using namespace vlmx;

namespace {

void BM_XmlLoad(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TMemoryStream stream;
  stream.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
  Bench b;
  for (auto _ : state) {
    state.PauseTiming();
    b.Storage.ClearAll();
    state.ResumeTiming();
    b.Data.LoadFromStream(stream);
    benchmark::DoNotOptimize(b.Storage.TotalKeyCount());
  }
  if (b.Storage.TotalKeyCount() != state.range(0) * state.range(1)) state.SkipWithError("wrong key count");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_XmlSave(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)));
  Bench b;
  {
    TMemoryStream in;
    in.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
    b.Data.LoadFromStream(in);
  }
  TMemoryStream out;
  for (auto _ : state) {
    out.SetSize(0);
    out.SetPosition(0);
    b.Data.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  if (out.Size() != static_cast<int64_t>(doc.size()) ||
      std::memcmp(out.Memory(), doc.data(), doc.size()) != 0)
    state.SkipWithError("the saved document differs from the loaded one");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

// ---- Documents of other shapes ---------------------------------------------------------------

enum Shape { kOrdinary, kOrdinary100, kFlat, kWide, kDeep, kBroad };
constexpr int kShapeBytes = 10 * 1000 * 1000;
constexpr int kDepth = 100000;
const char* const kShapeNames[] = {"ordinary 10 MB", "ordinary 100 MB", "flat", "wide", "deep", "broad"};

std::string Digits(int n, int width) {
  std::string s(static_cast<size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, n /= 10) s[static_cast<size_t>(i)] = static_cast<char>('0' + n % 10);
  return s;
}

// A document of the shape and its number of keys; about kShapeBytes (deep: kDepth levels).
const std::pair<std::string, int>& ShapeDocument(Shape shape) {
  static std::map<int, std::pair<std::string, int>> cache;
  auto [it, fresh] = cache.try_emplace(shape);
  if (!fresh) return it->second;
  std::string& doc = it->second.first;
  if (shape == kOrdinary || shape == kOrdinary100) {
    const int sections = shape == kOrdinary ? 1000 : 10000;
    doc = DocumentFor(sections);
    it->second.second = 100 * sections;
    return it->second;
  }
  const std::string value(72, 'v');  // with the markup about 100 bytes per key
  const int count = shape == kDeep ? kDepth : kShapeBytes / 100;
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(17));
  doc.reserve(static_cast<size_t>(kShapeBytes) + 1000);
  doc += "<?xml version=\"1.0\"?>\r\n<DOCUMENT>\r\n";
  switch (shape) {
    case kFlat:
      doc += "<flat>\r\n";
      for (int n : order) {
        const std::string name = "key" + Digits(n, 7);
        doc += "<" + name + ">" + value + "</" + name + ">\r\n";
      }
      doc += "</flat>\r\n";
      break;
    case kWide:
      doc += "<wide";
      for (int n : order) doc += " attr" + Digits(n, 7) + "=\"" + value + "\"";
      doc += "/>\r\n";
      break;
    case kDeep:
      // Each level: a start tag with an attribute key, its end tag after the deeper levels.
      for (int n = 0; n < kDepth; ++n) doc += "<d a=\"" + value + "\">";
      for (int n = 0; n < kDepth; ++n) doc += "</d>";
      doc += "\r\n";
      break;
    case kOrdinary:
    case kOrdinary100:
      break;
    case kBroad:
      for (int n : order) {
        const std::string name = "sec" + Digits(n, 7);
        doc += "<" + name + " k=\"" + value.substr(0, 60) + "\"/>\r\n";
      }
      break;
  }
  doc += "</DOCUMENT>";
  it->second.second = count;
  return it->second;
}

void BM_XmlLoadShape(benchmark::State& state) {
  const Shape shape = static_cast<Shape>(state.range(0));
  const auto& [doc, keys] = ShapeDocument(shape);
  state.SetLabel(kShapeNames[shape]);
  // Loaded as a program loads a file: through the storage, from the document's bytes.
  TrsXMLData data(nullptr);
  TrsStorage storage(nullptr);
  storage.SetOptions({});
  storage.SetStorageData(&data);
  data.SetOnLoadFromStream([&doc = doc](TObject*, TStream* stream, bool&) {
    stream->WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
  });
  // One untimed load first, so that every document is measured with memory the process already
  // holds: a 10 MB document repeats often enough to hide the first touch of fresh pages, a 100 MB
  // one repeats two or three times and would pay it in a third of its figure.
  storage.Load();
  for (auto _ : state) {
    state.PauseTiming();
    storage.ClearAll();
    state.ResumeTiming();
    storage.Load();
    benchmark::DoNotOptimize(storage.TotalKeyCount());
  }
  const bool whole =
      storage.TotalKeyCount() == keys && (shape != kDeep || storage.TotalSectionCount() == kDepth);
  storage.SetStorageData(nullptr);
  if (!whole) state.SkipWithError("the tree is not the document's");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

void BM_PugiParse(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    pugi::xml_document dom;
    const pugi::xml_parse_result r = dom.load_buffer(doc.data(), doc.size());
    if (!r) state.SkipWithError(r.description());
    benchmark::DoNotOptimize(dom.first_child());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

struct StringWriter : pugi::xml_writer {
  std::string Out;
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

void BM_PugiSave(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)));
  pugi::xml_document dom;
  dom.load_buffer(doc.data(), doc.size());
  StringWriter writer;
  writer.Out.reserve(doc.size() * 2);
  for (auto _ : state) {
    writer.Out.clear();
    dom.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(writer.Out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}

}  // namespace

// ---- The document and tree sizes for bench/convert_memory.sh --------------------------------

namespace {
// Bytes a heap block of n bytes takes (the allocator's header, 16-byte granules), 0 for text
// short enough to live inside its string.
size_t Heap(size_t n) { return n == 0 ? 0 : (n + 8 + 15) / 16 * 16; }
size_t TextBytes(const WideString& s) { return s.capacity() > 7 ? Heap(2 * (s.capacity() + 1)) : 0; }

// The memory the tree of the document holds: every record, its slot address, its name and
// its value's text or bytes.
size_t TreeBytes(TrsStorage& storage) {
  size_t bytes = 0;
  for (int i = 0; i < storage.TotalSectionCount(); ++i) {
    bytes += sizeof(TrsSectionItem) + sizeof(void*) + TextBytes(storage.SectionItemAt(i)->Name);
  }
  for (int i = 0; i < storage.TotalKeyCount(); ++i) {
    const TrsKeyItem& k = *storage.KeyItemAt(i);
    bytes += sizeof(TrsKeyItem) + sizeof(void*) + TextBytes(k.Name);
    if (k.Value.kvType == kvString) bytes += Heap(2 * (k.Value.VString().size() + 1));
    if (k.Value.kvType == kvBuffer) bytes += Heap(k.Value.VBuffer().size());
  }
  return bytes;
}

// --write-document SECTIONS FILE: the ordinary document of that many sections into FILE, and
// its size and its tree's on standard output.
int WriteDocument(int sections, const char* file) {
  const std::string& doc = DocumentFor(sections);
  std::FILE* f = std::fopen(file, "wb");
  if (f == nullptr || std::fwrite(doc.data(), 1, doc.size(), f) != doc.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "bench_xml: can't write %s\n", file);
    return 1;
  }
  Bench b;
  TMemoryStream in;
  in.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
  b.Data.LoadFromStream(in);
  std::printf("document_bytes %zu\ntree_bytes %zu\n", doc.size(), TreeBytes(b.Storage));
  return 0;
}
}  // namespace

// Loads: sections x keys; one section of 10 keys is a document of about 1 KB.
BENCHMARK(BM_XmlLoad)
    ->Args({1, 10})
    ->Args({100, 100})
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XmlLoadShape)->DenseRange(kOrdinary, kBroad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse)->Args({1, 10})->Args({100, 100})->Args({1000, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XmlSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--write-document") == 0)
    return WriteDocument(std::atoi(argv[2]), argv[3]);
  // Every load finds the memory the one before freed, whatever the document's size: glibc
  // otherwise keeps it for a 10 MB document (its thresholds grow with the blocks freed) but
  // hands that of a 100 MB one back to the system, which then faults every page in again.
  return RunBenchmarksRetainingMemory(argc, argv);
}
