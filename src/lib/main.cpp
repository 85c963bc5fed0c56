// The process entry: no arguments are read.
#include "lib/setup.h"
#include "platform/headless.h"

int main() {
  platform::HeadlessShell shell;
  voded::run(shell);
}
