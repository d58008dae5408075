// The registry on Linux beside its floors. Both programs read HKEY_CURRENT_USER at every start,
// and a real Wine prefix's user.reg is a few megabytes: a generated 5 MB user.reg shaped like one
// (thousands of keys below Software and Control Panel, strings with escaped paths, quotes and
// characters beyond ASCII, dwords, wrapped hex data, str(2) and str(7) values) holds the
// 61-value key "vellumix3". Measured:
//   - HiveFloor: reading the file and splitting it into lines (the least any reader does);
//   - HiveOpenAndLoad: opening the hive and loading HKEY_CURRENT_USER\vellumix3 through
//     TrsRegData, as a program's start does (the file is read again each time); its counter
//     "x_floor" is its time over the floor's, measured in the same run (target: at most 3);
//   - HiveSave10k: saving a tree of 10,000 values (100 sections of 100) through TrsRegData into
//     a hive file (parse, compare, write, fsync, rename), beside HiveSaveFloor, writing the same
//     hive's bytes with the atomic writer alone, and MemorySave10k, the same save into the
//     in-memory registry.
//
//   build/release/bench/bench_registry --benchmark_min_time=1
//   build/release/bench/bench_registry --write-hive DIR    # DIR/user.reg for bench/programs.sh
//   build/release/bench/bench_registry --write-hive DIR 50 # the same shape, about 50 MB (large_hive.sh)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

#include "apps/catalogue/Catalogue.h"
#include "apps/catalogue/SettingsEncryptor.h"
#include "crypto/rsAesEncryptor.h"
#include "framework/rtti/Object.h"
#include "platform/fs/Files.h"
#include "platform/registry/HiveFileRegistry.h"
#include "platform/registry/HiveText.h"
#include "platform/registry/MemoryRegistry.h"
#include "storage/core/rsStorage.h"
#include "storage/registry/rsRegData.h"

using namespace vlmx;

using namespace Registry;

namespace {

RawBytes Sz(WideStringView text) {
  RawBytes bytes;
  for (WideChar c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  bytes.append(2, '\0');
  return bytes;
}

WideString Num(uint32_t n) {
  WideString s;
  do {
    s.insert(s.begin(), static_cast<WideChar>(u'0' + n % 10));
    n /= 10;
  } while (n != 0);
  return s;
}

// The generated hive's text, made of values until their estimated size reaches budget bytes (5 MB
// of estimate make about 3 MB of text); the programs' key "vellumix3" holds 61 plain values when
// withKey.
std::string GeneratedHiveText(bool withKey, double budget = 5e6) {
  THive hive;
  hive.Preamble = DefaultHivePreamble(THiveKind::User);
  std::mt19937 random(42);
  const WideString words[] = {u"Settings", u"Recent File List", u"Window", u"Options",
                              u"Toolbars", u"Colors",           u"Fonts",  u"Plugins",
                              u"History",  u"Profiles"};
  size_t bytes = 0;
  const FILETIME time = FileTimeNow();
  for (uint32_t k = 0; static_cast<double>(bytes) < budget; ++k) {
    THiveKey* key = hive.Root()->FindOrAddChild(k % 7 == 0 ? u"Control Panel" : u"Software", time);
    key = key->FindOrAddChild(u"Vendor " + Num(k % 97), time);
    key = key->FindOrAddChild(u"Product " + Num(k % 13), time);
    key = key->FindOrAddChild(words[k % 10] + u" " + Num(k), time);
    const uint32_t values = 4 + random() % 16;
    for (uint32_t v = 0; v < values; ++v) {
      THiveValue value;
      value.Name = words[(k + v) % 10] + Num(v);
      switch (random() % 6) {
        case 0:
        case 1:
          value.Type = REG_SZ;
          value.Data =
              Sz(u"C:\\Program Files\\Vendor " + Num(k) + u"\\bin\\\"tool\" \u00e9t\u00e9 " + Num(random()));
          break;
        case 2:
          value.Type = REG_DWORD;
          value.Data = RawBytes(4, static_cast<char>(random()));
          break;
        case 3:
          value.Type = REG_BINARY;
          value.Data.resize(16 + random() % 120);
          for (char& c : value.Data) c = static_cast<char>(random());
          break;
        case 4:
          value.Type = REG_EXPAND_SZ;
          value.Data = Sz(u"%USERPROFILE%\\AppData\\Local\\Vendor\\" + Num(k));
          break;
        default:
          value.Type = REG_MULTI_SZ;
          value.Data = Sz(WideString(u"first\0second\0third", 18) + Num(v) + WideString(1, u'\0'));
      }
      bytes += value.Name.size() + value.Data.size() * 2 + 8;
      key->SetValue(std::move(value));
    }
  }
  if (withKey) {
    // The programs' key: 61 values, strings and dwords.
    THiveKey* vellumix = hive.Root()->FindOrAddChild(u"vellumix3", time);
    int n = 0;
    for (const WideString& name : CataloguePropertyPaths()) {
      if (n++ % 2 == 0)
        vellumix->SetValue(THiveValue{name, REG_SZ, Sz(u"value of " + name)});
      else
        vellumix->SetValue(THiveValue{name, REG_DWORD, RawBytes(4, static_cast<char>(n))});
    }
  }
  return WriteHiveText(hive);
}

// The directory holding the generated user.reg (made once per run).
const std::filesystem::path& HiveDir() {
  static const std::filesystem::path dir = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vlmx-bench-registry-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(path);
    std::ofstream(path / "user.reg", std::ios::binary) << GeneratedHiveText(true);
    return path;
  }();
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup;
  return dir;
}

// The --write-hive mode (for bench/programs.sh and large_hive.sh): the generated hive in
// dir/user.reg (of the default budget, or of about megabytes MB), with the programs' settings
// under "vellumix3" as the product keeps them, the whole tree encrypted with the settings
// encryptor into one value.
int WriteHiveForPrograms(const std::filesystem::path& dir, int megabytes) {
  std::filesystem::create_directories(dir);
  std::string text = GeneratedHiveText(false);
  if (megabytes > 0) {
    const double target = megabytes * 1e6;
    text = GeneratedHiveText(false, target);
    text = GeneratedHiveText(false, target * target / static_cast<double>(text.size()));
  }
  std::ofstream(dir / "user.reg", std::ios::binary) << text;
  THiveFileRegistry driver(dir.u16string());
  TRegistryDriverOverride use(driver);
  TrsStorage storage(nullptr);
  TrsRegData data(nullptr);
  data.SetRootKey(rkCurrentUser);
  data.SetRootPath(u"vellumix3");
  data.SetUnicode(true);
  TrsAesEncryptor* encryptor = CreateSettingsEncryptor(nullptr);
  storage.SetEncryptor(encryptor);
  storage.SetStorageData(&data);
  storage.WriteString(u"\\vellumix3\\jpegquality.Value", u"90");
  storage.WriteString(u"\\vellumix3\\copyrighttag.Value", u"(c) Studio North");
  storage.WriteInteger(u"\\vellumix3\\textsize.ItemIndex", 9);
  storage.WriteString(u"\\vellumix3\\keepratioaspect.State", u"cbChecked");
  storage.Save();
  storage.SetStorageData(nullptr);
  storage.SetEncryptor(nullptr);
  Free(encryptor);
  return 0;
}

// The whole file in one read into a buffer of its size.
std::string ReadFile(const std::filesystem::path& p) {
  std::string text;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    std::fseek(f, 0, SEEK_END);
    text.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
  }
  return text;
}

// The floor: the file read whole and split into lines.
size_t ReadAndSplit(const std::filesystem::path& file) {
  const std::string text = ReadFile(file);
  std::vector<std::string_view> lines;
  lines.reserve(text.size() / 32);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    lines.emplace_back(p, static_cast<size_t>(lineEnd - p));
    p = nl ? nl + 1 : end;
  }
  return lines.size();
}

void BM_HiveFloor(benchmark::State& state) {
  const auto file = HiveDir() / "user.reg";
  for (auto _ : state) benchmark::DoNotOptimize(ReadAndSplit(file));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_HiveFloor)->Unit(benchmark::kMillisecond);

// One program start's worth: a storage loads HKEY_CURRENT_USER\vellumix3 from the hive file.
int OpenAndLoad(THiveFileRegistry& driver) {
  TRegistryDriverOverride use(driver);
  TrsRegData data(nullptr);
  data.SetRootKey(rkCurrentUser);
  data.SetRootPath(u"vellumix3");
  data.SetUnicode(true);
  TrsStorage storage(nullptr);
  storage.SetOptions({});
  storage.SetStorageData(&data);
  storage.Load();
  const int keys = storage.TotalKeyCount();
  storage.SetStorageData(nullptr);
  return keys;
}

void BM_HiveOpenAndLoad(benchmark::State& state) {
  // A driver of its own for each opening, as a new process has: one driver keeps a hive whose
  // file has not changed and would not read it again.
  const auto openAndLoad = [] {
    THiveFileRegistry driver(HiveDir().u16string());
    return OpenAndLoad(driver);
  };
  if (openAndLoad() != 61) state.SkipWithError("the vellumix3 key did not load 61 values");
  for (auto _ : state) benchmark::DoNotOptimize(openAndLoad());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(HiveDir() / "user.reg")));

  // The ratio to the floor, both timed here, alternating so they share the machine's state.
  using Clock = std::chrono::steady_clock;
  Clock::duration load{}, floor{};
  for (int i = 0; i < 20; ++i) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(openAndLoad());
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(ReadAndSplit(HiveDir() / "user.reg"));
    auto t2 = Clock::now();
    load += t1 - t0;
    floor += t2 - t1;
  }
  state.counters["x_floor"] =
      std::chrono::duration<double>(load).count() / std::chrono::duration<double>(floor).count();
}
BENCHMARK(BM_HiveOpenAndLoad)->Unit(benchmark::kMillisecond);

// A storage of 10,000 keys: 100 sections of 100, strings, integers, floats and buffers.
void Fill10k(TrsStorage& storage) {
  const char blob[24] = "0123456789abcdefghijklm";
  for (int s = 0; s < 100; ++s)
    for (int k = 0; k < 100; ++k) {
      const WideString key =
          u"\\section" + Num(static_cast<uint32_t>(s)) + u"\\key" + Num(static_cast<uint32_t>(k));
      switch (k % 4) {
        case 0:
          storage.WriteString(key, u"a value of some length, " + Num(static_cast<uint32_t>(s * k)));
          break;
        case 1:
          storage.WriteInteger(key, s * k);
          break;
        case 2:
          storage.WriteFloat(key, s + k / 8.0);
          break;
        default:
          storage.WriteBuffer(key, blob, 24);
      }
    }
}

void SaveBench(benchmark::State& state, TRegistryDriver& driver) {
  TRegistryDriverOverride use(driver);
  TrsRegData data(nullptr);
  data.SetRootKey(rkCurrentUser);
  data.SetRootPath(u"bench");
  data.SetUnicode(true);
  TrsStorage storage(nullptr);
  storage.SetOptions({});
  storage.SetStorageData(&data);
  Fill10k(storage);
  for (auto _ : state) {
    storage.WriteInteger(u"\\round", static_cast<int32_t>(state.iterations()));  // a change each time
    storage.Save();
  }
  state.SetItemsProcessed(state.iterations() * storage.TotalKeyCount());
  storage.SetStorageData(nullptr);
}

void BM_HiveSave10k(benchmark::State& state) {
  const auto dir = HiveDir() / "save";
  THiveFileRegistry driver(dir.u16string());
  SaveBench(state, driver);
  state.counters["hive_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "user.reg"));
}
BENCHMARK(BM_HiveSave10k)->Unit(benchmark::kMillisecond);

void BM_HiveSaveFloor(benchmark::State& state) {
  // The hive a save of the tree writes, made once here.
  const auto dir = HiveDir() / "floor";
  {
    THiveFileRegistry driver(dir.u16string());
    TRegistryDriverOverride use(driver);
    TrsRegData data(nullptr);
    data.SetRootKey(rkCurrentUser);
    data.SetRootPath(u"bench");
    data.SetUnicode(true);
    TrsStorage storage(nullptr);
    storage.SetOptions({});
    storage.SetStorageData(&data);
    Fill10k(storage);
    storage.Save();
    storage.SetStorageData(nullptr);
  }
  const std::string bytes = ReadFile(dir / "user.reg");
  const WideString target = (dir / "floor.reg").u16string();
  for (auto _ : state) WriteFileAtomic(target, bytes.data(), bytes.size());
}
BENCHMARK(BM_HiveSaveFloor)->Unit(benchmark::kMillisecond);

void BM_MemorySave10k(benchmark::State& state) {
  TMemoryRegistry driver;
  SaveBench(state, driver);
}
BENCHMARK(BM_MemorySave10k)->Unit(benchmark::kMillisecond);

}  // namespace
int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write-hive") == 0) {
    const int megabytes = argc == 4 ? std::atoi(argv[3]) : 0;
    if (argc == 4 && megabytes <= 0) {
      std::fprintf(stderr,
                   "bench_registry: --write-hive DIR [MEGABYTES]: MEGABYTES must be a positive number\n");
      return 2;
    }
    return WriteHiveForPrograms(argv[2], megabytes);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
