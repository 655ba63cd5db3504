// The program's files: beside it in a build tree, in the install's own folders
// relative to it under any prefix, each folder on its own.
#include "shell/program_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Builds a throwaway install tree for each layout and checks which folders ProgramFilesOf picks
// when given the program's folder. SetUp makes the prefix and the program folder, the test body
// adds the data and libraries folders its layout asks for, and TearDown deletes the lot. The
// lookup must come after the folders are made, because their existence decides the answer.
struct Layout {
  // Becomes the end of the test's name, so it must be unique and free of spaces.
  const char* Name;
  bool DataInstalled;
  bool LibrariesInstalled;
};

class ProgramFilesTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "program-files-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real folder's path from here on.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // A prefix with a space, as a user's own folder may be.
    Prefix = fs::path(pattern) / "a prefix";
    // The install folders must be relative paths: joined to an absolute one, Prefix would be
    // dropped.
    fs::create_directories(Prefix / NELUP_INSTALL_PROGRAM_DIR);
  }
  // Prefix lies one level inside the temporary folder, so its parent is what has to go.
  void TearDown() override { fs::remove_all(Prefix.parent_path()); }
  fs::path Prefix;
};

TEST_P(ProgramFilesTest, EachFolderIsTheInstallsWhereItIsThereElseTheProgramsOwn) {
  const Layout layout = GetParam();
  if (layout.DataInstalled) fs::create_directories(Prefix / NELUP_INSTALL_DATA_DIR);
  if (layout.LibrariesInstalled) fs::create_directories(Prefix / NELUP_INSTALL_LIBRARIES_DIR);
  const std::string program = (Prefix / NELUP_INSTALL_PROGRAM_DIR).string();
  const ProgramFiles files = ProgramFilesOf(program);
  // Data and Libraries are checked separately: in DataOnly, Data is the install's folder while
  // Libraries falls back to the program's.
  EXPECT_EQ(files.Data,
            layout.DataInstalled ? (Prefix / NELUP_INSTALL_DATA_DIR).string() : program);
  EXPECT_EQ(files.Libraries,
            layout.LibrariesInstalled ? (Prefix / NELUP_INSTALL_LIBRARIES_DIR).string() : program);
}

// All four combinations of the two flags.
INSTANTIATE_TEST_SUITE_P(Layouts, ProgramFilesTest,
                         ::testing::Values(Layout{"BuildTree", false, false},
                                           Layout{"Installed", true, true},
                                           Layout{"DataOnly", true, false},
                                           Layout{"LibrariesOnly", false, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgramFolder, IsTheFolderOfThisVeryProgram) {
  const fs::path folder = ProgramFolder();
  // Looks for this test's own executable by name, so renaming the build target means changing the
  // string too.
  EXPECT_TRUE(fs::exists(folder / "test_program_files")) << folder;
}

}  // namespace
