// The SZDD file around the parsed items: the header, then the items in groups of eight
// behind their control byte.
#include "szdd_encoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "format/szdd.h"
#include "lzss_parse.h"
#include "lzss_window.h"

namespace qz::szdd {

namespace {


// Items in groups of eight behind their control byte (bit 1: a literal byte, bit 0: a
// two-byte match; the least significant bit comes first). A match holds its window
// position's low eight bits, then its high four bits above the length less three.
void WriteItems(const std::vector<Item>& items, const std::vector<std::uint8_t>& sequence,
                std::vector<std::uint8_t>& out) {
  std::size_t control_index = 0;
  int items_in_group = 8;
  for (const Item& item : items) {
    if (items_in_group == 8) {
      control_index = out.size();
      out.push_back(0);
      items_in_group = 0;
    }
    if (item.is_literal()) {
      out[control_index] |= static_cast<std::uint8_t>(1u << items_in_group);
      out.push_back(sequence[item.source]);
    } else {
      const std::size_t position = WindowPosition(item.source);
      out.push_back(static_cast<std::uint8_t>(position & 0xFF));
      out.push_back(static_cast<std::uint8_t>(((position >> 4) & 0xF0) | (item.length - kMinMatch)));
    }
    ++items_in_group;
  }
}

}  // namespace

std::vector<std::uint8_t> EncodeSzdd(std::span<const std::uint8_t> data, char missing_char,
                                     Parse parse) {
  const auto header = SzddHeader(missing_char, static_cast<std::uint32_t>(data.size()));
  std::vector<std::uint8_t> out(header.begin(), header.end());
  const std::vector<std::uint8_t> sequence = FlatSequence(data);
  const std::vector<Item> items = parse == Parse::kOptimal
                                      ? OptimalParse(sequence, kWindowSize)
                                      : GreedyParse(sequence, kWindowSize);
  out.reserve(header.size() + items.size() * 2 + items.size() / 8 + 1);
  WriteItems(items, sequence, out);
  return out;
}

}  // namespace qz::szdd
