/*
 * Sets up the shared state and empties the list memo once the write mark or local date differs.
 */
#include "lib/app_state.h"

#include "lib/clock.h"
#include "lib/text.h"

namespace voded {

// data_dir is declared before data_path, so the text is taken before path is moved from.
AppState::AppState(std::filesystem::path path, DbState db)
    : data_dir(to_valid_utf8(path.native())), data_path(std::move(path)), db_(std::move(db)) {}

ListMemo& current_list_memo(DbLock& db) {
  ListMemo& memo = db->list_memo;
  std::string mark = db.conn().write_mark() + "|" + local_today();
  if (memo.mark != mark) memo = ListMemo{std::move(mark), {}, std::nullopt};
  return memo;
}

}  // namespace voded
