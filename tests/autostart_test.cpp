/*
 * Checks the desktop entry that starts the program at login, by writing it and reading the file
 * back. The fixture points XDG_CONFIG_HOME at a folder of its own, so the tests that write leave
 * the user's real autostart folder alone. Enabling writes the entry, the registration query
 * compares it with a given program path, and disabling deletes it.
 */
#include "host/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "support/sandbox.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using voded::testing::EnvGuard;

class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the name is chosen here; the folder appears when enable_autostart first writes. A test
    // that writes nothing is fine, as remove_all accepts a missing folder.
    config = fs::temp_directory_path() / ("voded-autostart-" + std::to_string(std::random_device{}()));
    env = std::make_unique<EnvGuard>("XDG_CONFIG_HOME", config.c_str());
  }
  void TearDown() override {
    env.reset();
    fs::remove_all(config);
  }
  fs::path config;
  std::unique_ptr<EnvGuard> env;
  // The space in the path makes the quotes in the Exec line necessary.
  const fs::path exe = "/opt/Brenvo Voded/bin/brenvo-voded";
};

TEST_F(AutostartTest, EntryStartsThisProgramAndIsFoundAgain) {
  EXPECT_EQ(autostart_entry_path(), config / "autostart" / "brenvo-voded.desktop");
  // With no entry file yet the answer is a plain false, not an error.
  EXPECT_FALSE(*autostart_registered(exe).value);

  ASSERT_TRUE(enable_autostart("Brenvo Voded", exe).ok());
  std::ifstream in(autostart_entry_path());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=Brenvo Voded\nExec=\"/opt/Brenvo Voded/bin/brenvo-voded\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(*autostart_registered(exe).value);
  // An entry of a copy elsewhere is not this program's registration.
  EXPECT_FALSE(*autostart_registered("/usr/bin/brenvo-voded").value);

  ASSERT_TRUE(disable_autostart().ok());
  EXPECT_FALSE(fs::exists(autostart_entry_path()));
  EXPECT_FALSE(*autostart_registered(exe).value);
  EXPECT_TRUE(disable_autostart().ok());  // already gone
}

// Two layers of escaping add up. Quoting puts a backslash before $, backtick, double quote and
// backslash; the entry's string format then doubles every backslash. So $ is written with two
// backslashes before it, and a single backslash becomes four. A percent sign is doubled, as it
// would otherwise start a field code.
TEST_F(AutostartTest, SpecialCharactersInThePathAreQuotedForTheExecLine) {
  const fs::path odd = "/tmp/a$b`c\"d\\e%f/prog";
  ASSERT_TRUE(enable_autostart("Brenvo Voded", odd).ok());
  std::ifstream in(autostart_entry_path());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Exec=\"/tmp/a\\\\$b\\\\`c\\\\\"d\\\\\\\\e%%f/prog\"\n"), std::string::npos) << text;
  EXPECT_TRUE(*autostart_registered(odd).value);
  // A line break in the path would end the Exec line and begin another, so the path is refused.
  EXPECT_FALSE(enable_autostart("Brenvo Voded", "/tmp/x\nExec=/bin/evil").ok());
}

TEST_F(AutostartTest, TheRunningProgramIsRegisteredUnderItsPathAndRefusedOnceItsFileIsRemoved) {
  const auto entry_text = [&] {
    std::ifstream in(autostart_entry_path());
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Started from its path even when a restart would go through the link.
  ASSERT_TRUE(enable_autostart("Brenvo Voded", OwnExecutable{exe, "/proc/self/exe", false}).ok());
  EXPECT_TRUE(*autostart_registered(exe).value);
  const std::string before = entry_text();

  // The third field now says the program's file is gone. Refusing must leave the earlier entry as
  // it was, byte for byte.
  const Status refused = enable_autostart("Brenvo Voded", OwnExecutable{exe, "/proc/self/exe", true});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error,
            "Автозапуск не включён: файл программы удалён (/opt/Brenvo Voded/bin/brenvo-voded). Запустите программу с "
            "того места, где она теперь лежит, и включите автозапуск снова.");
  EXPECT_EQ(entry_text(), before);

  ASSERT_TRUE(disable_autostart().ok());
  // With no entry present, the refusal must not create one either.
  EXPECT_FALSE(enable_autostart("Brenvo Voded", OwnExecutable{exe, "/proc/self/exe", true}).ok());
  EXPECT_FALSE(fs::exists(autostart_entry_path()));
}

TEST_F(AutostartTest, RelativeConfigHomeFallsBackToHome) {
  // These guards override the fixture's value and are destroyed before TearDown runs. A relative
  // XDG_CONFIG_HOME counts as unset, which leaves .config under HOME.
  EnvGuard relative("XDG_CONFIG_HOME", "relative/dir");
  EnvGuard home("HOME", "/home/someone");
  EXPECT_EQ(autostart_entry_path(), fs::path("/home/someone/.config/autostart/brenvo-voded.desktop"));
}

}  // namespace
}  // namespace platform
