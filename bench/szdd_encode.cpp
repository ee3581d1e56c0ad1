// szdd_encode: the SZDD encoder as a command, so that it can be timed as a whole process
// beside mscompress, which compresses a file into the same format.
//
//   szdd_encode INPUT OUTPUT [--greedy]
//
// Writes INPUT SZDD-compressed (the optimal parse, or the greedy one) to OUTPUT. Exits
// with 0, or with 1 after a message on standard error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "szdd_encoder.h"

int main(int argc, char** argv) {
  const bool greedy = argc == 4 && std::strcmp(argv[3], "--greedy") == 0;
  if (argc != 3 && !greedy) {
    std::fputs("usage: szdd_encode INPUT OUTPUT [--greedy]\n", stderr);
    return 1;
  }
  // Read in one piece, as mscompress's time covers its reading too.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::vector<std::uint8_t> data(in ? static_cast<std::size_t>(in.tellg()) : 0);
  in.seekg(0);
  if (!in || !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
    std::fprintf(stderr, "szdd_encode: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::vector<std::uint8_t> compressed =
      qz::szdd::EncodeSzdd(data, '_', greedy ? qz::szdd::Parse::kGreedy : qz::szdd::Parse::kOptimal);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(compressed.data()), static_cast<std::streamsize>(compressed.size()));
  if (!out) {
    std::fprintf(stderr, "szdd_encode: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
