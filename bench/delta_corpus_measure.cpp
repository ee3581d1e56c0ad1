// delta_corpus_measure: our side of the corpus benchmark (bench/delta-corpus-bench) for
// one pair of files.
//
//   delta_corpus_measure OLD NEW PATCH_OUT SZDD_OUT
//
// Makes the delta patch from OLD to NEW and stores it as the package ships it (the payload
// record: SZDD-compressed or as it stands, whichever is smaller), proves it through the
// updater's own patcher, and SZDD-compresses NEW on its own. Writes the patch's record to
// PATCH_OUT and the compressed NEW to SZDD_OUT, and prints one line:
//   <patch bytes> <patch seconds> <szdd bytes> <szdd seconds> <greedy szdd bytes> proved|FAILED
// Times are user CPU seconds. The patch time covers making and compressing the patch; the
// proof is not timed. Exits with 1 when the proof fails.
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "patch_proof.h"
#include "patch_writer.h"
#include "payload_record.h"
#include "szdd_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadHostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteHostFile(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The CPU time this process has spent in user mode, in seconds: what the work costs,
// however busy the machine is.
double UserSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: delta_corpus_measure OLD NEW PATCH_OUT SZDD_OUT\n", stderr);
    return 2;
  }
  const Bytes old_image = ReadHostFile(argv[1]);
  const Bytes new_image = ReadHostFile(argv[2]);

  double start = UserSeconds();
  const Bytes patch = qz::patch::MakeDeltaPatch(old_image, new_image);
  const Bytes shipped_patch = qz::package_tool::StoredRecord(patch, '_');
  const double patch_seconds = UserSeconds() - start;

  start = UserSeconds();
  const Bytes shipped_file = qz::szdd::EncodeSzdd(new_image);
  const double szdd_seconds = UserSeconds() - start;
  const std::size_t greedy_size = qz::szdd::EncodeSzdd(new_image, '_', qz::szdd::Parse::kGreedy).size();

  const bool proved = qz::patch::ProvePatch(old_image, new_image, patch, qz::patch::ProofFolder());
  WriteHostFile(argv[3], shipped_patch);
  WriteHostFile(argv[4], shipped_file);
  std::printf("%zu %.4f %zu %.4f %zu %s\n", shipped_patch.size(), patch_seconds,
              shipped_file.size(), szdd_seconds, greedy_size, proved ? "proved" : "FAILED");
  return proved ? 0 : 1;
}
