// The process entry: no arguments are read. With the desktop layer built in, the program runs on
// the GTK shell; without it, the same start-up runs headless.
#include "app/setup.h"

#ifdef VODED_DESKTOP_SHELL
#include "gtk/desktop.h"
#else
#include "headless/headless.h"
#endif

int main() {
#ifdef VODED_DESKTOP_SHELL
  std::unique_ptr<platform::Shell> shell = platform::make_desktop_shell();
  voded::run(*shell);
#else
  platform::HeadlessShell shell;
  voded::run(shell);
#endif
}
