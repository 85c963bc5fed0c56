#include "support/rows.h"

namespace voded::testing {

void insert_task(Db& db, const std::string& id, const TaskRow& row) {
  db.exec(
      "INSERT INTO voded (id, title, status, created_at, created_hlc, updated_hlc, deleted_hlc) "
      "VALUES (?1, ?2, ?3, '2025-03-01T09:00:00.000Z', 'hlc-0', 'hlc-0', ?4)",
      id, row.title, row.status, row.deleted_hlc);
}

}  // namespace voded::testing
