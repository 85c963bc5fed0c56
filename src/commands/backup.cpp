#include "commands/backup.h"

namespace voded {

// Not built yet: the backup module replaces this with the real check and copy. Until then a start
// makes no backup.
void ensure_daily_backup(Db&, const std::filesystem::path&) {}

}  // namespace voded
