#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/setup.h"
#include "lib/data_dir.h"
#include "shell/hotkey.h"
#include "shell/settings.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using testing::EnvGuard;
using testing::FakeApp;
using Shortcuts = std::set<std::string>;

const char* const kNotSet = "Комбинация не задана";
const char* const kBad = "Некорректная комбинация";
const char* const kBadF = "Некорректная функциональная клавиша";

// What a text parses to, shown as the accelerator the shortcut service gets, or the message.
std::string parsed(const std::string& text) {
  // The prefixes keep the two outcomes apart, so a message can never be taken for an accelerator.
  // The value is read only when the parse succeeded.
  platform::Result<Hotkey> r = parse_hotkey(text);
  return r.ok() ? "= " + hotkey_accelerator(*r.value) : "! " + r.error;
}

TEST(HotkeyGrammarTest, TextsParseToTheirShortcutOrMessage) {
  struct Case {
    const char* text;
    std::string expected;  // "= accelerator" or "! message"
  };
  // The accelerator names its modifiers in the fixed order Ctrl, Alt, Shift, Super, whatever order
  // was typed, and empty pieces are skipped, as in "Ctrl++T". Function keys run from F1 to F24.
  // F0, F25 and F255 are read as function keys with a bad number, but from F256 on, or with
  // anything but digits after the F, the piece is an unknown key and gets the other message.
  const std::vector<Case> cases = {
      // spellings, order, repeats and blanks do not matter
      {"Ctrl+Alt+T", "= Ctrl+Alt+T"},
      {"ctrl + alt + t", "= Ctrl+Alt+T"},
      {"CTRL+ALT+T", "= Ctrl+Alt+T"},
      {"Alt+Ctrl+T", "= Ctrl+Alt+T"},
      {"  Control+Alt+t\t", "= Ctrl+Alt+T"},
      {"T+Alt+Ctrl", "= Ctrl+Alt+T"},
      {"Ctrl+Ctrl+Alt+T", "= Ctrl+Alt+T"},
      {"Ctrl++T", "= Ctrl+T"},
      {"T", "= T"},
      {"Shift+Ctrl+Alt+Win+9", "= Ctrl+Alt+Shift+Super+9"},
      {"Win+Space", "= Super+space"},
      {"Meta+Space", "= Super+space"},
      {"Super+space", "= Super+space"},
      // named keys by every spelling
      {"Ctrl+Up", "= Ctrl+Up"},
      {"Ctrl+ArrowUp", "= Ctrl+Up"},
      {"ArrowDown", "= Down"},
      {"Left", "= Left"},
      {"arrowright", "= Right"},
      {"Ctrl+PgDn", "= Ctrl+Page_Down"},
      {"Ctrl+PageDown", "= Ctrl+Page_Down"},
      {"PgUp", "= Page_Up"},
      {"Alt+Ins", "= Alt+Insert"},
      {"Alt+Del", "= Alt+Delete"},
      {"Shift+Enter", "= Shift+Return"},
      {"Shift+Return", "= Shift+Return"},
      {"Ctrl+Esc", "= Ctrl+Escape"},
      {"Alt+Backspace", "= Alt+BackSpace"},
      {"Home", "= Home"},
      {"End", "= End"},
      {"Tab", "= Tab"},
      {"Pause", "= Pause"},
      {"PrintScreen", "= Print"},
      // function keys; a lone f is the letter
      {"Ctrl+F01", "= Ctrl+F1"},
      {"f24", "= F24"},
      {"Alt+F", "= Alt+F"},
      // nothing to parse
      {"", std::string("! ") + kNotSet},
      {"   ", std::string("! ") + kNotSet},
      {"\u3000", std::string("! ") + kNotSet},
      // no key, or a second key (refused before it is looked up)
      {"Ctrl+Alt", std::string("! ") + kBad},
      {"+", std::string("! ") + kBad},
      {" + + ", std::string("! ") + kBad},
      {"Ctrl+A+B", std::string("! ") + kBad},
      {"Ctrl+A+Foo", std::string("! ") + kBad},
      // unknown pieces, as typed
      {"Ctrl+Foo", "! Неизвестная клавиша: Foo"},
      {"Ctrl+ FoO ", "! Неизвестная клавиша: FoO"},
      {"Ctrl+Ж", "! Неизвестная клавиша: Ж"},
      {"Ctrl+F300", "! Неизвестная клавиша: F300"},
      {"Ctrl+F256", "! Неизвестная клавиша: F256"},
      {"Ctrl+F-1", "! Неизвестная клавиша: F-1"},
      {"Ctrl+F1a", "! Неизвестная клавиша: F1a"},
      // function-key numbers out of range
      {"Ctrl+F25", std::string("! ") + kBadF},
      {"Ctrl+F0", std::string("! ") + kBadF},
      {"F00", std::string("! ") + kBadF},
      {"F255", std::string("! ") + kBadF},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.text), c.expected) << "text: " << c.text;
}

class HotkeyTest : public testing::SandboxedTest {
 protected:
  Shortcuts registered() const { return {app->shortcuts.begin(), app->shortcuts.end()}; }
  // No value means there is no row, which is not the same as an empty text: without a row the
  // default hot key applies, with an empty text none does.
  std::optional<std::string> stored() { return read_setting(db(), "hotkey"); }
  // Writes the row directly, with no parsing and no registration, so a test can also store a text
  // that the command would refuse.
  void store(const std::string& text) { upsert_setting(db(), "hotkey", text); }
  bool called(const std::string& operation) const {
    for (const std::string& call : app->calls) {
      // Compares only the start of the entry, because a logged call may carry its argument, as in
      // "register_shortcut Ctrl+Alt+T".
      if (call.rfind(operation, 0) == 0) return true;
    }
    return false;
  }
};

// A desktop on which another program holds some combinations.
class RefusingApp : public FakeApp {
 public:
  // The combinations are given as accelerators, the form in which they are registered. Refusing by
  // combination lets a new one fail while the old one can still be put back, which a failure set
  // for the whole operation would not allow.
  explicit RefusingApp(std::set<std::string> held) : held_(std::move(held)) {}
  platform::Status register_shortcut(const std::string& accelerator) override {
    // A refused combination never reaches FakeApp, so it does not show up among the registered
    // shortcuts.
    if (held_.count(accelerator)) return platform::Status::failure("held by another program");
    return FakeApp::register_shortcut(accelerator);
  }

 private:
  std::set<std::string> held_;
};

TEST_F(HotkeyTest, ApplyDropsEveryShortcutThenRegistersTheParsedOne) {
  ASSERT_TRUE(app->register_shortcut("Alt+F5").ok());
  // Clears the log, so that it holds only what apply_hotkey does.
  app->calls.clear();
  EXPECT_TRUE(apply_hotkey(*app, " ctrl+alt+t ").ok());
  // The order matters: registering first would have the drop take the new shortcut away as well.
  EXPECT_EQ(app->calls, (std::vector<std::string>{"unregister_all_shortcuts", "register_shortcut Ctrl+Alt+T"}));
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Alt+T"});

  // A failure to drop the old ones does not stop the new one.
  app->fail("unregister_all_shortcuts", "cannot ungrab");
  EXPECT_TRUE(apply_hotkey(*app, "F9").ok());
  // Only the new shortcut is looked for, since the failed drop may leave the old one in place.
  EXPECT_TRUE(app->shortcuts.count("F9"));
}

TEST_F(HotkeyTest, ApplyOfABlankUnparseableOrRefusedTextLeavesNoHotKey) {
  struct Case {
    const char* text;
    const char* refusal;  // what the shortcut service answers, or nullptr
    std::string error;    // "" for success
  };
  const std::vector<Case> cases = {
      {"  ", nullptr, ""},
      {"Ctrl+Foo", nullptr, "Неизвестная клавиша: Foo"},
      {"Ctrl+Alt+T", "taken by another program", "taken by another program"},
  };
  for (const Case& c : cases) {
    // Lifts the refusal an earlier case may have set; otherwise the registration on the next line
    // would fail.
    app->heal("register_shortcut");
    ASSERT_TRUE(app->register_shortcut("Alt+F5").ok());
    if (c.refusal) app->fail("register_shortcut", c.refusal);
    EXPECT_EQ(apply_hotkey(*app, c.text).error, c.error) << c.text;
    // Alt+F5 is gone in each case, even when the new text does not parse: apply_hotkey does not
    // keep the old shortcut on failure.
    EXPECT_EQ(registered(), Shortcuts{}) << c.text;
  }
}

TEST_F(HotkeyTest, SetHotkeyRegistersAndStoresTheTrimmedText) {
  ASSERT_TRUE(apply_hotkey(*app, "Ctrl+Alt+T").ok());
  EXPECT_EQ(ok("settings_set_hotkey", {{"hotkey", "  shift+ctrl+k "}}), nullptr);
  // What is stored is the user's own spelling, trimmed, and not the accelerator. The text is
  // parsed to "Ctrl+Shift+K" only for the desktop.
  EXPECT_EQ(stored(), "shift+ctrl+k");
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Shift+K"});
  EXPECT_EQ(ok("settings_get")["hotkey"], "shift+ctrl+k");
}

TEST_F(HotkeyTest, SetHotkeyWithATextThatDoesNotParseChangesNothing) {
  ASSERT_TRUE(apply_hotkey(*app, "Ctrl+Alt+T").ok());
  app->calls.clear();
  for (const char* text : {"Ctrl+Foo", "Ctrl+Alt", "Ctrl+F25", "Ctrl+A+B"}) {
    // The command parses the text before it touches the desktop. With apply_hotkey alone, the same
    // texts would cost the user the old shortcut.
    EXPECT_EQ(err("settings_set_hotkey", {{"hotkey", text}}), parse_hotkey(text).error) << text;
  }
  // apply_hotkey above registered the combination without storing it, so there is still no row.
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Alt+T"});
  EXPECT_FALSE(called("unregister_all_shortcuts"));
}

TEST_F(HotkeyTest, SetHotkeyWithBlanksStoresTheEmptyTextAndLeavesNoHotKey) {
  ASSERT_TRUE(apply_hotkey(*app, "Ctrl+Alt+T").ok());
  EXPECT_EQ(ok("settings_set_hotkey", {{"hotkey", " \t "}}), nullptr);
  EXPECT_EQ(stored(), "");
  EXPECT_EQ(registered(), Shortcuts{});
  // The empty text is kept as "no hot key", not read back as the default.
  EXPECT_EQ(ok("settings_get")["hotkey"], "");
  // Cancelling registers what is stored, and here that is the empty text, so no shortcut comes
  // back.
  EXPECT_EQ(ok("hotkey_capture_cancel"), nullptr);
  EXPECT_EQ(registered(), Shortcuts{});
}

TEST_F(HotkeyTest, RefusedCombinationPutsTheStoredOneBackAndStoresNothing) {
  store("Alt+F5");
  RefusingApp desktop({"Ctrl+Shift+K"});
  hand_over_command_table(desktop, command_table());
  desktop.manage(state);
  ASSERT_TRUE(apply_hotkey(desktop, "Alt+F5").ok());

  CommandResult r = invoke_command(desktop, "settings_set_hotkey", {{"hotkey", "Ctrl+Shift+K"}});
  EXPECT_EQ(r.error, "Не удалось назначить комбинацию: held by another program");
  EXPECT_EQ(stored(), "Alt+F5");
  EXPECT_EQ(desktop.shortcuts, Shortcuts{"Alt+F5"});
}

TEST_F(HotkeyTest, FailedStoreAnswersTheEngineTextAndKeepsTheNewShortcut) {
  ASSERT_TRUE(apply_hotkey(*app, "Ctrl+Alt+T").ok());
  // Makes the store fail while the desktop still works.
  db().exec("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read only'); END");
  EXPECT_EQ(err("settings_set_hotkey", {{"hotkey", "Ctrl+Shift+K"}}), "read only");
  EXPECT_EQ(stored(), std::nullopt);
  // Registration comes before storing and is not undone when storing fails: the new shortcut works
  // although the settings have no row for it.
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Shift+K"});
}

TEST_F(HotkeyTest, CaptureDropsTheHotKeyAndCancelRegistersTheStoredOneAgain) {
  // Both steps are needed: storing does not register, and cancelling takes the combination from
  // the stored row, not from what was registered before the capture.
  store("Alt+F5");
  ASSERT_TRUE(apply_hotkey(*app, "Alt+F5").ok());
  EXPECT_EQ(ok("hotkey_capture_begin"), nullptr);
  EXPECT_EQ(registered(), Shortcuts{});
  EXPECT_EQ(ok("hotkey_capture_cancel"), nullptr);
  EXPECT_EQ(registered(), Shortcuts{"Alt+F5"});

  // Capture then save: the new combination is the only one.
  ok("hotkey_capture_begin");
  ok("settings_set_hotkey", {{"hotkey", "Ctrl+Shift+K"}});
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Shift+K"});
}

TEST_F(HotkeyTest, CaptureAndCancelAnswerTheirFailures) {
  // Nothing stored: cancel registers the default.
  ok("hotkey_capture_begin");
  ok("hotkey_capture_cancel");
  EXPECT_EQ(registered(), Shortcuts{"Ctrl+Alt+T"});

  store("Ctrl+Foo");
  EXPECT_EQ(err("hotkey_capture_cancel"), "Неизвестная клавиша: Foo");
  EXPECT_EQ(registered(), Shortcuts{});

  app->fail("unregister_all_shortcuts", "grab lost");
  EXPECT_EQ(err("hotkey_capture_begin"), "grab lost");

  // Beginning a capture needs nothing but the desktop.
  FakeApp bare;
  hand_over_command_table(bare, command_table());
  ASSERT_TRUE(bare.register_shortcut("Alt+F5").ok());
  EXPECT_TRUE(invoke_command(bare, "hotkey_capture_begin", Json::object()).ok);
  EXPECT_TRUE(bare.shortcuts.empty());
}

TEST_F(HotkeyTest, StartUpRegistersTheStoredHotKeyOrPrintsWhyNot) {
  struct Case {
    std::optional<std::string> stored;  // none: no row
    const char* refusal;                // what the shortcut service answers, or nullptr
    std::string line;                   // standard error
    Shortcuts registered;
    // Tells whether start-up got as far as dropping the old shortcuts. A blank text skips that
    // step altogether, while a text that does not parse still goes through it and prints its
    // message.
    bool applied;
  };
  const std::vector<Case> cases = {
      {std::nullopt, nullptr, "", {"Ctrl+Alt+T"}, true},
      {"Win+F9", nullptr, "", {"Super+F9"}, true},
      {"   ", nullptr, "", {}, false},
      {"Ctrl+Foo", nullptr, "Не удалось зарегистрировать горячую клавишу: Неизвестная клавиша: Foo\n", {}, true},
      {"Ctrl+Alt+T", "taken by another program", "Не удалось зарегистрировать горячую клавишу: taken by another program\n",
       {}, true},
  };
  // Points start-up at the sandbox's folder, so setup_app reads the settings that store writes.
  EnvGuard env(kDataDirVariable, dir.c_str());
  for (const Case& c : cases) {
    if (c.stored) {
      store(*c.stored);
    } else {
      // Start-up must find no row at all here, since an empty text would mean no hot key instead
      // of the default.
      db().exec("DELETE FROM settings WHERE key = 'hotkey'");
    }
    // A new app for each case, so shortcuts and calls of one case are not counted in the next. The
    // refusal must be set before setup_app, which registers the hot key.
    FakeApp fresh;
    if (c.refusal) fresh.fail("register_shortcut", c.refusal);
    ::testing::internal::CaptureStderr();
    setup_app(fresh);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(Shortcuts(fresh.shortcuts.begin(), fresh.shortcuts.end()), c.registered);
    bool applied = false;
    for (const std::string& call : fresh.calls) applied = applied || call == "unregister_all_shortcuts";
    // The registered set alone cannot tell a blank text from a failed one, as both leave it empty;
    // the log can.
    EXPECT_EQ(applied, c.applied);
    // Start-up goes on to its last steps either way.
    EXPECT_NE(fresh.try_state<CloseGuard>(), nullptr);
  }
}

}  // namespace
}  // namespace voded
