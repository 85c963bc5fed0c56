#include "lib/app_state.h"

#include "lib/text.h"

namespace voded {

AppState::AppState(std::filesystem::path path, DbState db)
    : data_dir(to_valid_utf8(path.native())), data_path(std::move(path)), db_(std::move(db)) {}

}  // namespace voded
