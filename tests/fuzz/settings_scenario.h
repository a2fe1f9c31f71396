// One run of the whole program over a settings file of any length and content, on the headless
// backend with a virtual clock: start-up, the sticker's first text, the options dialog's load and
// an apply, each checked against what the file's bytes call for. Shared by the fuzzer and by the
// replay of its corpus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace fuzz {

// Runs the program in the current working directory with `file` as its settings file
// "Quelbin.dat" (any other settings file there is removed first). Empty when every check held;
// otherwise what went wrong. Never throws.
std::optional<std::string> RunSettingsScenario(std::span<const std::uint8_t> file);

}  // namespace fuzz
