// The command line: --seed N, --help and --version, in the usual GNU form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Options {
  enum Action { Play, Help, Version, Usage };
  Action What = Play;
  // The random source's start; without it the clock seeds it.
  std::optional<uint32_t> Seed;
  // For Usage: what was wrong, as the user is told it ("unknown option '--x'").
  std::string Problem;
};

// Reads the arguments after the program name. Anything it does not know, a missing
// or bad seed, or a stray argument asks for the usage line, and says which it was.
// Unique abbreviations of the options are taken for them, as getopt_long does.
Options ParseOptions(int argc, char* argv[]);
// A seed: decimal digits only, 0 to 4294967295.
std::optional<uint32_t> ParseSeed(std::string_view text);

// The one line shown on stderr for a command line the game does not take.
std::string UsageLine();
// What --help prints.
std::string HelpText();
// What --version prints: "nelup" and the version.
std::string VersionText();
