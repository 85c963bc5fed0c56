#include "support/sandbox.h"

namespace voded {
namespace {

using testing::SandboxedTest;

class HealthTest : public SandboxedTest {};

TEST_F(HealthTest, ReportsProductSchemaVersionAndDataFolder) {
  Json expected = Json::object();
  expected["app"] = "Brenvo Voded";
  expected["version"] = "0.31.0";
  expected["schemaVersion"] = 10;
  expected["dataDir"] = dir.string();
  // Compared as text too, so the key order the pages rely on is checked.
  EXPECT_EQ(to_json_text(ok("health")), to_json_text(expected));

  // The version is read from the file on every call, not remembered from start-up.
  db().exec_script("PRAGMA user_version = 7");
  EXPECT_EQ(ok("health")["schemaVersion"], 7);
}

}  // namespace
}  // namespace voded
