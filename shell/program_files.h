// Where the running program finds its files. A build tree keeps them all in the
// program's own folder; an install lays them out in folders of their own, found
// relative to the program's (games/ beside share/games/nelup/ and the private
// library folder), so any prefix works.
#pragma once

#include <string>

struct ProgramFiles {
  std::string Data;       // the songs and effects
  std::string Libraries;  // the stand-in for the Vulkan loader
};

// The files of a program in programFolder.
ProgramFiles ProgramFilesOf(const std::string& programFolder);

// The folder of the running program, from the executable's own path.
std::string ProgramFolder();
