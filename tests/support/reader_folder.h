#pragma once
// The folder a reader test runs in: lumo.cfg and the program file with its archive. One place
// to make it, so that a test says only what it changes.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testing_support {

// The 12 bytes of lumo.cfg: the music word (bytes 0-1, little-endian) and the colour scheme
// (byte 10).
std::vector<uint8_t> ConfigBytes(uint16_t music = 0, uint8_t colourScheme = 0);

struct ReaderFolder {
  // Contents of lumo.cfg, byte for byte; nothing: no lumo.cfg.
  std::optional<std::vector<uint8_t>> config = ConfigBytes();
  // lumo.prg holding the demonstration issue; false: no program file.
  bool issue = true;
};

// Writes the files of `contents` into `dir`, which exists.
void MakeReaderFolder(const std::filesystem::path& dir, const ReaderFolder& contents = {});

}  // namespace testing_support
