// The ネルプ: creates the window, runs its start-up and its events until it closes.
#define SDL_MAIN_HANDLED
#include <cstdio>
#include <string>

#include "shell/window.h"

int main() {
  std::string error;
  std::unique_ptr<Form1> form = CreateForm1(error);
  if (!form) {
    // The one message the game ever prints.
    std::fprintf(stderr, "nelup: %s\n", error.c_str());
    return 1;
  }
  LoadForm1(*form);
  ShowForm1(*form);
  RunForm1(*form);
  return 0;
}
