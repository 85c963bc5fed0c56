// Start-up: the data folder, the database, the shared state, then the desktop side (side panel,
// tray, zoom, hot key, main window) and the background workers, in a fixed order.
#pragma once

#include <filesystem>
#include <memory>

#include "lib/app_state.h"
#include "platform/shell.h"

namespace voded {

// The storage steps of start-up on a data folder whose folders exist: the daily backup check on a
// short connection of its own (only when the database file exists), then the working connection,
// its settings, the schema and the device id. Throws AppError or DbError.
std::shared_ptr<AppState> open_storage(const std::filesystem::path& data_dir);

// Folders, asset scope and storage: everything of start-up that needs no desktop. Puts AppState
// into the application's state store and answers it.
std::shared_ptr<AppState> setup_storage(platform::App& app);

// The set-up hook: setup_storage, then the desktop side and the workers. Throws on failure.
void setup_app(platform::App& app);

// The program: registrations, configuration, shell, event loop. Does not return.
[[noreturn]] void run(platform::Shell& shell);

}  // namespace voded
