/*
 * Reports product facts, the data folder and the database's schema version; the inner block frees
 * the lock as soon as that version is read.
 */
#include "commands/health.h"

#include <nlohmann/json.hpp>

#include "lib/app_state.h"
#include "lib/product.h"

namespace voded {

Json cmd_health(Call& c) {
  AppState& state = c.state();
  int64_t schema_version = 0;
  {
    auto db = state.lock();
    schema_version = db.conn().query_int64("PRAGMA user_version");
  }
  Json out = Json::object();
  out["app"] = kProductName;
  out["version"] = kProductVersion;
  out["schemaVersion"] = schema_version;
  out["dataDir"] = state.data_dir;
  return out;
}

}  // namespace voded
