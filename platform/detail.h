#pragma once
// Internal to the platform library: what its source files share with each other.

#include <cstdint>

namespace zd::platform::detail {

// Grows every time SetCurrentSettings replaces the settings, so that caches derived from
// them (collators, formats, OEM/ANSI tables) know when to rebuild.
std::uint64_t SettingsGeneration();

}  // namespace zd::platform::detail
