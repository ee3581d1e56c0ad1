// Speed of SZDD files: the LZ expansion library's decoder (posix backend), read the way the
// updater reads a chunk, against libmspack's SZDD decompressor; and the package tool's
// encoder, both parses.
//
// The sample is 4 MB shaped like a program file (text, zeros, tables, noise), compressed
// by the project's encoder. Our side reads the file through LzOpenRead/LzRead in
// 32000-byte steps; libmspack reads the same compressed bytes from memory and writes into
// a sink that only counts, so that it pays for neither a file read nor a file write.
#include <benchmark/benchmark.h>
#include <mspack.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lz_fixtures.h"
#include "platform/lz.h"
#include "szdd_encoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kSampleSize = 4 * 1024 * 1024;
constexpr int kUpdaterReadSize = 32000;
// The compressed sample, under a name without drive: the library's paths without a drive
// are relative to the current folder, which the benchmark sets to its own folder.
constexpr const char* kSampleName = "sample.ex_";

struct Sample {
  Bytes plain;
  Bytes compressed;
  fs::path folder;
};

const Sample& TheSample() {
  static const Sample sample = [] {
    Sample s;
    s.plain = qz::test::ExecutableLike(kSampleSize);
    s.compressed = qz::szdd::EncodeSzdd(s.plain, 'e');
    std::string pattern = (fs::temp_directory_path() / "qz-szdd-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    s.folder = pattern;
    std::ofstream(s.folder / kSampleName, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.compressed.data()),
               static_cast<std::streamsize>(s.compressed.size()));
    fs::current_path(s.folder);
    return s;
  }();
  return sample;
}

void BM_LzLibrary(benchmark::State& state) {
  const Sample& sample = TheSample();
  std::vector<char> buffer(kUpdaterReadSize);
  for (auto _ : state) {
    const int handle = qz::platform::LzOpenRead(kSampleName);
    if (handle <= 0) {
      state.SkipWithError("the sample did not open");
      return;
    }
    std::size_t total = 0;
    for (int count; (count = qz::platform::LzRead(handle, buffer.data(), kUpdaterReadSize)) > 0;) {
      total += static_cast<std::size_t>(count);
    }
    qz::platform::LzClose(handle);
    if (total != sample.plain.size()) {
      state.SkipWithError("wrong length decoded");
      return;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.plain.size()));
}
BENCHMARK(BM_LzLibrary)->Unit(benchmark::kMillisecond);

// The encoder, as the package tool compresses a record.
void BM_Encode(benchmark::State& state) {
  const Sample& sample = TheSample();
  const auto parse = state.range(0) == 0 ? qz::szdd::Parse::kOptimal : qz::szdd::Parse::kGreedy;
  for (auto _ : state) {
    const Bytes compressed = qz::szdd::EncodeSzdd(sample.plain, 'e', parse);
    benchmark::DoNotOptimize(compressed.data());
  }
  state.SetLabel(parse == qz::szdd::Parse::kOptimal ? "optimal" : "greedy");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.plain.size()));
}
BENCHMARK(BM_Encode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// libmspack's I/O over memory: "in" is the compressed sample, "out" counts what it gets.
struct MemoryFile {
  const Bytes* data = nullptr;  // null for the sink
  std::size_t position = 0;
  std::size_t written = 0;
};

mspack_file* MemoryOpen(mspack_system*, const char* name, int mode) {
  auto* file = new MemoryFile;
  if (mode == MSPACK_SYS_OPEN_READ && std::strcmp(name, "in") == 0) file->data = &TheSample().compressed;
  return reinterpret_cast<mspack_file*>(file);
}
void MemoryClose(mspack_file* file) { delete reinterpret_cast<MemoryFile*>(file); }
int MemoryRead(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  if (file->data == nullptr) return -1;
  const std::size_t count = std::min(static_cast<std::size_t>(bytes), file->data->size() - file->position);
  std::memcpy(buffer, file->data->data() + file->position, count);
  file->position += count;
  return static_cast<int>(count);
}
int MemoryWrite(mspack_file* handle, void* buffer, int bytes) {
  benchmark::DoNotOptimize(buffer);
  reinterpret_cast<MemoryFile*>(handle)->written += static_cast<std::size_t>(bytes);
  return bytes;
}
int MemorySeek(mspack_file* handle, off_t offset, int mode) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  const std::size_t size = file->data ? file->data->size() : file->written;
  const off_t base = mode == MSPACK_SYS_SEEK_START ? 0
                     : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(file->position)
                                                   : static_cast<off_t>(size);
  if (base + offset < 0 || static_cast<std::size_t>(base + offset) > size) return -1;
  file->position = static_cast<std::size_t>(base + offset);
  return 0;
}
off_t MemoryTell(mspack_file* handle) {
  return static_cast<off_t>(reinterpret_cast<MemoryFile*>(handle)->position);
}
void MemoryMessage(mspack_file*, const char*, ...) {}
void* MemoryAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void MemoryFree(void* pointer) { std::free(pointer); }
void MemoryCopy(void* from, void* to, size_t bytes) { std::memcpy(to, from, bytes); }

mspack_system memory_system = {MemoryOpen, MemoryClose, MemoryRead,   MemoryWrite, MemorySeek,
                               MemoryTell, MemoryMessage, MemoryAlloc, MemoryFree,  MemoryCopy,
                               nullptr};

void BM_Libmspack(benchmark::State& state) {
  const Sample& sample = TheSample();
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(&memory_system);
  for (auto _ : state) {
    if (decompressor->decompress(decompressor, "in", "out") != MSPACK_ERR_OK) {
      state.SkipWithError("libmspack failed");
      break;
    }
  }
  mspack_destroy_szdd_decompressor(decompressor);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.plain.size()));
}
BENCHMARK(BM_Libmspack)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Sample& sample = TheSample();
  benchmark::AddCustomContext("sample", std::to_string(sample.plain.size()) + " bytes, " +
                                            std::to_string(sample.compressed.size()) +
                                            " compressed");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(sample.folder);
  return 0;
}
