// The command line: what each one asks for, and the seed it carries.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

Options Parse(std::initializer_list<const char*> arguments) {
  std::vector<std::string> words{"nelup"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data());
}

struct Case {
  const char* What;
  std::initializer_list<const char*> Arguments;
  Options::Action Action;
  std::optional<uint32_t> Seed;
};

TEST(Options, EachCommandLineAsksForWhatItSays) {
  const Case cases[] = {
      {"nothing: play, seeded by the clock", {}, Options::Play, std::nullopt},
      {"a seed", {"--seed", "7"}, Options::Play, 7},
      {"a seed after an equals sign", {"--seed=8"}, Options::Play, 8},
      {"the smallest seed", {"--seed", "0"}, Options::Play, 0},
      {"the largest seed", {"--seed", "4294967295"}, Options::Play, 4294967295u},
      {"leading zeros", {"--seed", "0042"}, Options::Play, 42},
      {"the last of two seeds", {"--seed", "7", "--seed", "9"}, Options::Play, 9},
      {"an unambiguous abbreviation", {"--se", "5"}, Options::Play, 5},
      {"help", {"--help"}, Options::Help, std::nullopt},
      {"version", {"--version"}, Options::Version, std::nullopt},
      {"help and a seed", {"--seed", "3", "--help"}, Options::Help, 3},
      {"one past the largest seed", {"--seed", "4294967296"}, Options::Usage, std::nullopt},
      {"a seed far too large", {"--seed", "99999999999999999999999"}, Options::Usage, std::nullopt},
      {"a negative seed", {"--seed", "-1"}, Options::Usage, std::nullopt},
      {"a signed seed", {"--seed", "+7"}, Options::Usage, std::nullopt},
      {"a hexadecimal seed", {"--seed", "0x10"}, Options::Usage, std::nullopt},
      {"letters after digits", {"--seed", "12abc"}, Options::Usage, std::nullopt},
      {"a word", {"--seed", "seven"}, Options::Usage, std::nullopt},
      {"a space before the digits", {"--seed", " 7"}, Options::Usage, std::nullopt},
      {"an empty seed", {"--seed="}, Options::Usage, std::nullopt},
      {"a seed without its value", {"--seed"}, Options::Usage, std::nullopt},
      {"an unknown option", {"--fullscreen"}, Options::Usage, std::nullopt},
      {"a short option", {"-h"}, Options::Usage, std::nullopt},
      {"a value for help", {"--help=yes"}, Options::Usage, std::nullopt},
      {"a stray argument", {"level2"}, Options::Usage, std::nullopt},
      {"help with a stray argument", {"--help", "level2"}, Options::Usage, std::nullopt},
      {"an unknown option after help", {"--help", "--bogus"}, Options::Usage, std::nullopt},
  };
  for (const Case& c : cases) {
    const Options options = Parse(c.Arguments);
    EXPECT_EQ(options.What, c.Action) << c.What;
    if (c.Action != Options::Usage) {
      EXPECT_EQ(options.Seed, c.Seed) << c.What;
    }
  }
}

TEST(Options, TheSameArgumentsReadTwiceGiveTheSameAnswer) {
  // getopt keeps its place between calls; each parse starts afresh.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Parse({"--seed", "11"}).Seed, 11u);
    EXPECT_EQ(Parse({"--bogus"}).What, Options::Usage);
  }
}

TEST(Options, TheUsageIsOneLineAndTheHelpDescribesEveryOption) {
  const std::string usage = UsageLine();
  EXPECT_EQ(usage.find('\n'), std::string::npos);
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind(usage + "\n", 0), 0u) << "the help begins with the usage line";
  for (const char* option : {"--seed N", "--help", "--version", "4294967295"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(VersionText().rfind("nelup ", 0), 0u);
}

}  // namespace
