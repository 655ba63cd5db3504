// The command line: what each one asks for, the seed it carries, and what a
// refused one is told.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// Each command line below is run through the real parser by way of one helper, and the Options
// that come back are compared field by field. The helper builds an argv as main would get it:
// program name first, then the arguments, then a null that argc leaves out. The pointers lead into
// the strings of words, so words must not grow once they are taken, and nothing in the result may
// point into argv, since words dies on return. A table covers single command lines; two further
// tests cover repeated parsing and the fixed texts.
Options Parse(std::initializer_list<const char*> arguments) {
  std::vector<std::string> words{"nelup"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data());
}

// The argument list does not own its array, which lives as long as the Case whose braces made it.
// A copy of a row kept beyond the table would dangle.
struct Case {
  const char* What;
  std::initializer_list<const char*> Arguments;
  Options::Action Action;
  // Empty means that no seed was given, which differs from a seed of 0.
  std::optional<uint32_t> Seed;
  std::string Problem;  // what the user is told, for Usage
};

// Stands alone when the value is missing; a value that was given but refused is quoted after it.
constexpr const char* SeedWanted = "--seed wants a whole number from 0 to 4294967295";

TEST(Options, EachCommandLineAsksForWhatItSaysAndARefusalSaysWhy) {
  // For --se=12abc the full text ends "4294967295, not '12abc'".
  const std::string bad = std::string(SeedWanted) + ", not ";
  // The two oversized seeds fail at different widths: 4294967296 is 2^32, one too many for 32 bits
  // but easily held in 64, while the 23-digit one overflows 64 bits as well.
  const Case cases[] = {
      {"nothing: play, seeded by the clock", {}, Options::Play, std::nullopt, ""},
      {"a seed", {"--seed", "7"}, Options::Play, 7, ""},
      {"a seed after an equals sign", {"--seed=8"}, Options::Play, 8, ""},
      {"the smallest seed", {"--seed", "0"}, Options::Play, 0, ""},
      {"the largest seed", {"--seed", "4294967295"}, Options::Play, 4294967295u, ""},
      {"leading zeros", {"--seed", "0042"}, Options::Play, 42, ""},
      {"the last of two seeds", {"--seed", "7", "--seed", "9"}, Options::Play, 9, ""},
      {"an unambiguous abbreviation", {"--se", "5"}, Options::Play, 5, ""},
      {"help", {"--help"}, Options::Help, std::nullopt, ""},
      {"help abbreviated", {"--hel"}, Options::Help, std::nullopt, ""},
      {"version", {"--version"}, Options::Version, std::nullopt, ""},
      {"version abbreviated", {"--v"}, Options::Version, std::nullopt, ""},
      {"help and a seed", {"--seed", "3", "--help"}, Options::Help, 3, ""},
      {"the end of the options alone", {"--"}, Options::Play, std::nullopt, ""},
      {"one past the largest seed",
       {"--seed", "4294967296"},
       Options::Usage,
       std::nullopt,
       bad + "'4294967296'"},
      {"a seed far too large",
       {"--seed", "99999999999999999999999"},
       Options::Usage,
       std::nullopt,
       bad + "'99999999999999999999999'"},
      {"a negative seed", {"--seed", "-1"}, Options::Usage, std::nullopt, bad + "'-1'"},
      {"a signed seed", {"--seed", "+7"}, Options::Usage, std::nullopt, bad + "'+7'"},
      {"a hexadecimal seed", {"--seed", "0x10"}, Options::Usage, std::nullopt, bad + "'0x10'"},
      {"letters after digits", {"--se=12abc"}, Options::Usage, std::nullopt, bad + "'12abc'"},
      {"a word", {"--seed", "seven"}, Options::Usage, std::nullopt, bad + "'seven'"},
      {"a space before the digits", {"--seed", " 7"}, Options::Usage, std::nullopt, bad + "' 7'"},
      {"an empty seed", {"--seed="}, Options::Usage, std::nullopt, bad + "''"},
      {"a seed without its value", {"--seed"}, Options::Usage, std::nullopt, SeedWanted},
      {"an unknown option",
       {"--fullscreen"},
       Options::Usage,
       std::nullopt,
       "unknown option '--fullscreen'"},
      {"an unknown option with a value",
       {"--level=3"},
       Options::Usage,
       std::nullopt,
       "unknown option '--level'"},
      {"a short option", {"-h"}, Options::Usage, std::nullopt, "unknown option '-h'"},
      {"a value for help", {"--help=yes"}, Options::Usage, std::nullopt, "--help takes no value"},
      {"a value for version, abbreviated",
       {"--vers=2"},
       Options::Usage,
       std::nullopt,
       "--vers takes no value"},
      {"a stray argument",
       {"level2"},
       Options::Usage,
       std::nullopt,
       "unexpected argument 'level2'"},
      {"help with a stray argument",
       {"--help", "level2"},
       Options::Usage,
       std::nullopt,
       "unexpected argument 'level2'"},
      {"a stray argument after the end of the options",
       {"--", "--help"},
       Options::Usage,
       std::nullopt,
       "unexpected argument '--help'"},
      {"an unknown option after help",
       {"--help", "--bogus"},
       Options::Usage,
       std::nullopt,
       "unknown option '--bogus'"},
      {"the first of two faults",
       {"--bogus", "--seed", "x"},
       Options::Usage,
       std::nullopt,
       "unknown option '--bogus'"},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the rest; What names the row in
  // each message.
  for (const Case& c : cases) {
    const Options options = Parse(c.Arguments);
    EXPECT_EQ(options.What, c.Action) << c.What;
    // Compared for accepted lines too, so those must leave Problem empty.
    EXPECT_EQ(options.Problem, c.Problem) << c.What;
    // After a refusal the seed is left unspecified: the nullopt in the Usage rows is never
    // compared.
    if (c.Action != Options::Usage) {
      EXPECT_EQ(options.Seed, c.Seed) << c.What;
    }
  }
}

TEST(Options, TheSameArgumentsReadTwiceGiveTheSameAnswer) {
  // getopt keeps its place between calls; each parse starts afresh.
  for (int i = 0; i < 2; ++i) {
    // The second round comes straight after a refused parse, so a place left over from a failure
    // would show here as well as one left by a success.
    EXPECT_EQ(Parse({"--seed", "11"}).Seed, 11u);
    EXPECT_EQ(Parse({"--bogus"}).What, Options::Usage);
  }
}

TEST(Options, TheUsageIsOneLineAndTheHelpDescribesEveryOption) {
  const std::string usage = UsageLine();
  EXPECT_EQ(usage.find('\n'), std::string::npos);
  const std::string help = HelpText();
  // rfind from position 0 can match only at the very start, and the added newline makes the whole
  // first line equal the usage, not merely begin with it.
  EXPECT_EQ(help.rfind(usage + "\n", 0), 0u) << "the help begins with the usage line";
  for (const char* option : {"--seed N", "--help", "--version", "4294967295"}) {
    // The number is the largest seed the table accepts, so the help and the parser must agree on
    // the limit.
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Only the name and the space after it are fixed; the rest of the text may change freely.
  EXPECT_EQ(VersionText().rfind("nelup ", 0), 0u);
}

}  // namespace
