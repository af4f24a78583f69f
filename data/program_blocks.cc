/*
 * Maps block names to the bytes the build placed in the generated assembler file. The table file
 * is included twice: once to declare each block's begin and end symbols, once to build kBlocks.
 * ProgramBlock searches that array by exact name.
 */
#include "data/program_blocks.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

// Symbols of the generated assembler file: the first and one-past-last byte of each block.
#define LANZHOU_EMBEDDED(sym, block_name)      \
  extern "C" const std::uint8_t sym##_begin[]; \
  extern "C" const std::uint8_t sym##_end[];
#include "program_blocks_table.inc"
#undef LANZHOU_EMBEDDED

namespace lanzhou {

namespace {

struct NamedBlock {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

#define LANZHOU_EMBEDDED(sym, block_name) \
  NamedBlock{block_name, {sym##_begin, static_cast<std::size_t>(sym##_end - sym##_begin)}},
const NamedBlock kBlocks[] = {
#include "program_blocks_table.inc"
};
#undef LANZHOU_EMBEDDED

}  // namespace

std::span<const std::uint8_t> ProgramBlock(std::string_view name) {
  const NamedBlock* found = std::find_if(std::begin(kBlocks), std::end(kBlocks),
                                         [name](const NamedBlock& b) { return b.name == name; });
  // An unknown name gives an empty span rather than an error, so callers test the span for
  // emptiness.
  return found == std::end(kBlocks) ? std::span<const std::uint8_t>() : found->bytes;
}

}  // namespace lanzhou
