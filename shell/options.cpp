// The command line, read with getopt_long.
#include "shell/options.h"

#include <getopt.h>

#include <utility>

// Turns the command line into one Options value. The getopt_long loop gathers the seed, the help
// and version flags and the first fault; What is chosen only after the last argument, so a fault
// outranks --help and --help outranks --version. ParseSeed reports bad text as an empty optional,
// which the loop turns into a fault. The functions at the end build the texts to print.
std::optional<uint32_t> ParseSeed(std::string_view text) {
  // Without this test "--seed=" would pass the loop untouched and count as seed 0.
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Tested after each digit, so value is at most 4294967295 before the next multiplication and
    // the 64-bit sum cannot overflow, however long the text. Leading zeros are accepted: "007"
    // gives 7.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

namespace {

constexpr const char* SeedWanted = "--seed wants a whole number from 0 to 4294967295";

// The option as the user wrote it, without a value after "=".
std::string OptionWritten(const char* argument) {
  const std::string_view written(argument);
  // With no "=" find gives npos and the whole argument is kept; "--help=3" becomes "--help".
  return std::string(written.substr(0, written.find('=')));
}

}  // namespace

Options ParseOptions(int argc, char* argv[]) {
  // Numbered from 1 because an optopt of 0 stands for an unknown long option below.
  enum : int { SeedOption = 1, HelpOption, VersionOption };
  static const option LongOptions[] = {
      {"seed", required_argument, nullptr, SeedOption},
      {"help", no_argument, nullptr, HelpOption},
      {"version", no_argument, nullptr, VersionOption},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  bool help = false;
  bool version = false;
  // Only the first fault is told: the rest may follow from it.
  const auto refuse = [&options](std::string problem) {
    if (options.Problem.empty()) options.Problem = std::move(problem);
  };
  // getopt keeps its place in globals: start afresh, and say nothing itself.
  optind = 0;
  opterr = 0;
  for (;;) {
    // Once, from main, before any thread starts.
    // NOLINTNEXTLINE(concurrency-mt-unsafe)
    const int found = getopt_long(argc, argv, ":", LongOptions, nullptr);
    if (found == -1) break;
    switch (found) {
      case SeedOption:
        // The last --seed wins, but an earlier bad one still counts: "--seed x --seed 5" leaves a
        // Problem and ends as Usage.
        options.Seed = ParseSeed(optarg);
        if (!options.Seed) refuse(std::string(SeedWanted) + ", not '" + optarg + "'");
        break;
      case HelpOption:
        help = true;
        break;
      case VersionOption:
        version = true;
        break;
      case ':':  // a known option missing its value: only --seed takes one
        refuse(SeedWanted);
        break;
      default:  // '?': unknown, or a value given to an option that takes none
        // For a value given to --help or --version, optopt holds that option's number; for an
        // unknown short option, its character; for an unknown long one, 0. By then optind has
        // moved past a long option, so argv[optind - 1] is the one at fault.
        if (optopt == HelpOption || optopt == VersionOption) {
          refuse(OptionWritten(argv[optind - 1]) + " takes no value");
        } else if (optopt != 0) {
          refuse(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        } else {
          refuse("unknown option '" + OptionWritten(argv[optind - 1]) + "'");
        }
        break;
    }
  }
  // getopt_long normally moves stray words behind the options, so the first one stands at optind
  // even if it was written earlier: "nelup x --help" is refused, not answered with the help.
  if (optind < argc) refuse(std::string("unexpected argument '") + argv[optind] + "'");
  if (!options.Problem.empty()) {
    options.What = Options::Usage;
  } else if (help) {
    options.What = Options::Help;
  } else if (version) {
    options.What = Options::Version;
  }
  return options;
}

std::string UsageLine() {
  return "usage: nelup [--seed N] [--help] [--version]";
}

std::string HelpText() {
  // UsageLine ends without a newline, so one is added here. The text carries its own last newline
  // too, since fputs adds none.
  return UsageLine() +
         "\n"
         "The ネルプ: steer the worm with the Left and Right arrows or the mouse buttons,\n"
         "start with the Up arrow or a double click; Escape goes back, and quits on the title.\n"
         "\n"
         "  --seed N    start the random source from N (0 to 4294967295) instead of the\n"
         "              clock: the same seed and the same play, tick for tick, give the\n"
         "              same stages, targets and title animation\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n";
}

std::string VersionText() {
  return std::string("nelup ") + NELUP_VERSION;
}
