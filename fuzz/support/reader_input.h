#pragma once
// The input of the whole-reader target, as bytes that libFuzzer mutates and the seed maker
// writes: the configuration, the machine, changes to the demonstration issue's entries, patches
// of its directory, and a short script of keys and clicks. Any bytes decode to some input.
//
//   flags        1 byte: bit 0 no lumo.cfg, bit 1 no mouse driver, bit 2 the music player,
//                bit 3 the heap size below
//   config       12 bytes of lumo.cfg
//   heap         2 bytes, paragraphs of 16 bytes (0 is 1 MiB)
//   mutations    1 byte count (mod 8), each: entry, op, a (2), b (2), length (2), bytes
//   patches      1 byte count (mod 8), each: record, field, value (4)
//   script       the rest, 3 bytes a command (op, a, b), at most kMaxCommands
//
// Integers are little-endian; input that ends early reads as zeros.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/issue_writer.h"

namespace fuzzing {

struct ReaderInput {
  enum Flag : uint8_t { kNoConfig = 1, kNoMouse = 2, kMusic = 4, kHeap = 8 };
  enum Op : uint8_t {
    kTruncate,    // to ((a << 16) | b) mod (size + 1) bytes
    kReplace,     // the data by the bytes
    kOverwrite,   // the bytes at ((a << 16) | b) mod size
    kDrop,        // the entry
    kRename,      // a even: to lower case (never found); odd: to the bytes
    kExtend,      // the bytes, then a zero bytes
    kIndexField,  // artspis.dat's field b mod 2 (title, file name) of record a mod 118 := the bytes
    kDuplicate,   // a copy holding the bytes, before the entry (the lookup finds the copy)
    kOps
  };
  enum Field : uint8_t { kOffset, kSize, kNameLength, kLastIndex, kHeaderWords, kCutFile, kFields };
  enum Command : uint8_t {
    kEsc,
    kEnter,
    kUp,
    kDown,
    kLeft,
    kRight,
    kScanCode,
    kClickLeft,
    kClickRight,
    kMouse,
    kFrames,
    kWait,
    kCommands
  };
  static constexpr size_t kMaxCommands = 32;

  struct Mutation {
    uint8_t entry = 0, op = 0;
    uint16_t a = 0, b = 0;
    std::vector<uint8_t> bytes;
  };
  struct Patch {
    uint8_t record = 0, field = 0;
    uint32_t value = 0;
  };
  struct Step {
    uint8_t op = 0, a = 0, b = 0;
  };

  uint8_t flags = 0;
  std::array<uint8_t, 12> config{};
  uint16_t heapParagraphs = 0;
  std::vector<Mutation> mutations;
  std::vector<Patch> patches;
  std::vector<Step> script;

  static ReaderInput Decode(const uint8_t* data, size_t size);
  std::vector<uint8_t> Encode() const;

  uint32_t HeapBytes(uint32_t fallback) const;
  // The program file: `entries` changed by the mutations, built, then patched. Empty when no
  // entry is left.
  std::vector<uint8_t> ProgramFile(std::vector<authoring::IssueEntry> entries) const;
  // The script in lumo-headless's language.
  std::string ScriptText() const;
};

}  // namespace fuzzing
