#pragma once
// Whether the music player can load a module: its size within the player's limit, and the
// decoder the player uses able to open it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace authoring {

// What keeps the player from playing the module, or nothing.
std::optional<std::string> ModuleProblem(std::span<const uint8_t> bytes);

}  // namespace authoring
