// The pages' ways out of the program: web links to the default browser, the data folder and its
// sub-folders to the file manager, and plain text to and from the clipboard. Whatever is opened
// goes to the desktop's opener as one argument, never through a shell.
#pragma once

#include "lib/call.h"

namespace voded {

Json cmd_open_external(Call& c);
Json cmd_open_data_subdir(Call& c);
Json cmd_clipboard_read(Call& c);
Json cmd_clipboard_write(Call& c);

}  // namespace voded
