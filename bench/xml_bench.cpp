// The XML storage reader and writer beside their anchor, pugixml, on the same bytes: a generated
// document of sections of 100 keys mixing integers, floats, strings with entities, hex blobs and
// booleans, CR LF line breaks and two-space indentation (the writer's default form). Ours loads
// the document into a TrsStorage and saves the tree; pugixml parses the same bytes into its DOM
// and saves that DOM. Throughput in bytes of the document per second. 100 sections make about
// 1 MB, 1,000 sections about 10 MB.
//
//   build/<release dir>/bench/bench_xml --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "SettingsDocument.h"
#include "storage/core/rsStorage.h"
#include "storage/xml/rsXmlData.h"

namespace {

void BM_XmlLoad(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)));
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
  if (b.Storage.TotalKeyCount() != 100 * state.range(0)) state.SkipWithError("wrong key count");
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

void BM_PugiParse(benchmark::State& state) {
  const std::string& doc = DocumentFor(static_cast<int>(state.range(0)));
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

BENCHMARK(BM_XmlLoad)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
