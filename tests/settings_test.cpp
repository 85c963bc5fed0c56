/*
 * Checks how settings travel between the settings table, the JSON given to callers and the running
 * program. Reading tests put raw text into the table and load it, showing that bad text turns into
 * a default or a clamped value. Command tests call the settings commands and then look at the
 * stored text, the managed panel, the fake app's windows and the recorded events. Where a command
 * has both a store and a side effect, the tests also fix what remains untouched when one of the
 * two fails.
 */
#include "shell/settings.h"

#include "shell/panel.h"
#include "support/sandbox.h"

namespace voded {
namespace {

class SettingsTest : public testing::SandboxedTest {
 protected:
  // Writes the row directly and bypasses the commands, so a test can plant text that a command
  // would refuse or clamp first.
  void store(const std::string& key, const std::string& value) { upsert_setting(db(), key, value); }
  std::optional<std::string> stored(const std::string& key) { return read_setting(db(), key); }
  // Loads from the table on each call, so a change made with store() shows up in the next result.
  Json loaded() { return settings_json(load_settings(*state)); }
  // The app and the test share one PanelState: commands reach it through the app, and the test
  // reads the effect through the returned pointer. Call it before the command under test.
  std::shared_ptr<PanelState> with_panel() {
    auto panel = std::make_shared<PanelState>();
    app->manage(panel);
    return panel;
  }
};

TEST_F(SettingsTest, EmptyTableGivesEveryDefault) {
  // Comparing the serialized text, not parsed values, also fixes the order of the keys and whether
  // a value is a number, a boolean or a string.
  EXPECT_EQ(to_json_text(loaded()),
            R"({"theme":"system","edge":"right","width":380,"hotkey":"Ctrl+Alt+T","autostart":false,)"
            R"("lastGroupFilter":["all"],"mode":"todayAndEarlier","modes":["todayAndEarlier"],"hideDelayMs":800,)"
            R"("holdFocus":false,"edgeZonePercent":100,"uiScale":100,"taskAutosave":true,"fontFamily":"",)"
            R"("fontColor":"","fontSize":13,"fontFile":""})");
}

// Text that does not parse as a number takes the default, while a number out of range moves to the
// nearest limit: for the width, "abc" gives 380, "-5" gives 320 and "+700" gives 600. "5000000000"
// counts as unparsable, so it gives 380 and not the upper limit.
TEST_F(SettingsTest, StoredTextsReadBackParsedClampedOrDefaulted) {
  struct Case {
    const char* key;
    const char* stored;
    const char* field;
    Json want;
  } cases[] = {
      {"theme", "dark", "theme", "dark"},
      {"theme", "Dark", "theme", "system"},
      {"panel_edge", "left", "edge", "left"},
      {"panel_edge", "LEFT", "edge", "right"},
      {"panel_width", "abc", "width", 380},
      {"panel_width", " 400", "width", 380},
      {"panel_width", "5000000000", "width", 380},
      {"panel_width", "-5", "width", 320},
      {"panel_width", "+700", "width", 600},
      {"panel_width", "450", "width", 450},
      {"panel_width", "+", "width", 380},
      {"panel_width", "4.5", "width", 380},
      // One sign at most.
      {"panel_width", "+-500", "width", 380},
      {"panel_width", "-+500", "width", 380},
      {"hide_delay_ms", "+-300", "hideDelayMs", 800},
      {"panel_width", "-", "width", 380},
      {"hotkey", "", "hotkey", ""},
      {"hotkey", " Alt+X ", "hotkey", " Alt+X "},
      {"autostart", "true", "autostart", true},
      {"autostart", "TRUE", "autostart", false},
      {"last_group_filter", "g1", "lastGroupFilter", {"g1"}},
      {"last_group_filter", R"( [" g1 ", "g1", ""] )", "lastGroupFilter", {"g1"}},
      {"last_group_filter", R"(["g1","all","g2"])", "lastGroupFilter", {"all"}},
      {"last_group_filter", "[]", "lastGroupFilter", {"all"}},
      {"last_group_filter", R"(["g1",2])", "lastGroupFilter", {R"(["g1",2])"}},
      // A byte-order mark is no JSON: the whole text is the one entry.
      {"last_group_filter", "\xEF\xBB\xBF[\"g1\"]", "lastGroupFilter", {"\xEF\xBB\xBF[\"g1\"]"}},
      {"list_mode", "", "mode", "todayAndEarlier"},
      {"list_mode", "nextWeek", "mode", "nextWeek"},
      {"list_mode", "bogus", "mode", "todayAndEarlier"},
      {"hide_delay_ms", "50", "hideDelayMs", 200},
      {"hide_delay_ms", "99999", "hideDelayMs", 10000},
      {"hold_focus", "1", "holdFocus", false},
      {"edge_zone_percent", "5", "edgeZonePercent", 10},
      {"ui_scale", "300", "uiScale", 150},
      {"task_autosave", "FALSE", "taskAutosave", true},
      {"task_autosave", "false", "taskAutosave", false},
      {"font_family", R"(  My "Font"; <x>  )", "fontFamily", "My Font x"},
      {"font_color", " #ABCDEF ", "fontColor", "#abcdef"},
      {"font_color", "#abc", "fontColor", ""},
      {"font_size", "8", "fontSize", 9},
      {"font_file", "C:\\x\\My.Font.WOFF2", "fontFile", "My.Font.woff2"},
      {"font_file", ".ttf", "fontFile", ""},
      {"font_file", "font.exe", "fontFile", ""},
      {"font_file", "..\\..", "fontFile", ""},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so a row left by the case before cannot influence the
    // field being read.
    db().exec("DELETE FROM settings");
    store(c.key, c.stored);
    EXPECT_EQ(loaded()[c.field], c.want) << c.key << " = [" << c.stored << "]";
  }
}

TEST_F(SettingsTest, ListModesAreCanonicalUniqueAndHoldTheMode) {
  store("list_mode", "completed");
  store("list_modes", R"(["today","bogus","today"])");
  Json s = loaded();
  EXPECT_EQ(s["mode"], "completed");
  // "bogus" names no mode and reads as todayAndEarlier; the mode goes in front.
  EXPECT_EQ(s["modes"], Json({"completed", "today", "todayAndEarlier"}));
  // The mode is already in the list here, so it keeps its second place and is not moved to the
  // front; only the duplicate goes.
  store("list_modes", R"(["noDue","completed","noDue"])");
  EXPECT_EQ(loaded()["modes"], Json({"noDue", "completed"}));
  // A list that cannot be parsed counts as empty, which leaves just the current mode.
  store("list_modes", "not json");
  EXPECT_EQ(loaded()["modes"], Json({"completed"}));
  store("list_modes", "\xEF\xBB\xBF[\"noDue\"]");
  EXPECT_EQ(loaded()["modes"], Json({"completed"}));
}

TEST_F(SettingsTest, FontFileNamesAreCleanedToASafeNameInTheFontsFolder) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Roboto.TTF", "Roboto.ttf"},      {"/etc/../fonts/a.otf", "a.otf"}, {"a.woff", "a.woff"},
      {" x:y*z?.woff2 ", "xyz.woff2"},   {"..ttf", ""},                   {"...ttf", ""},
      {"font.ttf.exe", ""},              {"ttf", ""},                     {"dir/", ""},
      {"name. .ttf", "name.ttf"},        {"\x01\x02.ttf", ""},
  };
  // Folders are cut off first, then the last extension decides: "font.ttf.exe" is refused for its
  // "exe". What is left of the stem after dropping forbidden characters and trimming dots and
  // blanks must not be empty, so "..ttf" gives nothing while "name. .ttf" becomes "name.ttf".
  for (const Case& c : cases) EXPECT_EQ(validate_font_file_name(c.in), c.out) << c.in;
}

TEST_F(SettingsTest, ThemeIsStoredAndAnnouncedOnlyWhenKnown) {
  // Starts from a definite value so that an unwanted change would show. Loading reads "Dark" as
  // the system theme, but the command must refuse it and leave this flag alone.
  app->dark_widgets = false;
  EXPECT_EQ(err("settings_set_theme", {{"theme", "Dark"}}), "Неизвестная тема");
  EXPECT_FALSE(stored("theme"));
  EXPECT_TRUE(app->events.empty());
  EXPECT_EQ(app->dark_widgets, false);
  ok("settings_set_theme", {{"theme", "dark"}});
  EXPECT_EQ(stored("theme"), "dark");
  ASSERT_EQ(app->events.size(), 1u);
  EXPECT_EQ(app->events[0].target, "*");
  EXPECT_EQ(app->events[0].name, "theme-changed");
  EXPECT_EQ(app->events[0].payload, "dark");
}

TEST_F(SettingsTest, NativeWidgetsFollowTheTheme) {
  const struct {
    const char* theme;
    std::optional<bool> dark;
  } cases[] = {{"dark", true}, {"light", false}, {"system", std::nullopt}, {"dark", true}};
  // An empty optional stands for the system theme. The last case returns to dark after it, showing
  // that a theme can be forced again.
  for (const auto& c : cases) {
    ok("settings_set_theme", {{"theme", c.theme}});
    EXPECT_EQ(app->dark_widgets, c.dark) << c.theme;
  }
}

TEST_F(SettingsTest, PanelValuesAreClampedStoredAndHandedToThePanel) {
  auto panel = with_panel();
  // Both timers are set to some instant, so that the checks further down can see them cleared.
  panel->leave_since = PanelState::Instant{};
  panel->hover_since = PanelState::Instant{};

  ok("settings_set_width", {{"width", 1000}});
  EXPECT_EQ(stored("panel_width"), "600");
  EXPECT_EQ(panel->panel_width, 600);
  ok("settings_set_width", {{"width", 0}});
  EXPECT_EQ(stored("panel_width"), "320");

  // Unlike an unknown theme, an unknown edge is no error: it is stored as "right".
  ok("settings_set_edge", {{"edge", "top"}});
  EXPECT_EQ(stored("panel_edge"), "right");
  EXPECT_FALSE(panel->edge_left);
  ok("settings_set_edge", {{"edge", "left"}});
  EXPECT_TRUE(panel->edge_left);

  ok("settings_set_auto_hide", {{"delayMs", 100}, {"holdFocus", true}});
  EXPECT_EQ(stored("hide_delay_ms"), "200");
  EXPECT_EQ(stored("hold_focus"), "true");
  EXPECT_EQ(panel->hide_delay_ms, 200);
  EXPECT_TRUE(panel->hold_focus);
  EXPECT_FALSE(panel->leave_since);  // a pending hide starts over

  ok("settings_set_edge_zone", {{"percent", 101}});
  EXPECT_EQ(stored("edge_zone_percent"), "100");
  EXPECT_FALSE(panel->hover_since);
}

TEST_F(SettingsTest, FailedStoreChangesNothingElse) {
  auto panel = with_panel();
  // The trigger makes writes to the table fail with a known text while reads still work, so the
  // command's error can be compared exactly.
  db().exec("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read only'); END");
  EXPECT_EQ(err("settings_set_width", {{"width", 500}}), "read only");
  // Still the default width: the panel takes the new value only once the store has succeeded.
  EXPECT_EQ(panel->panel_width, 380);
  EXPECT_EQ(err("settings_set_task_autosave", {{"enabled", false}}), "read only");
  EXPECT_EQ(err("settings_set_theme", {{"theme", "light"}}), "read only");
  EXPECT_TRUE(app->events.empty());
  EXPECT_EQ(app->dark_widgets, std::nullopt);  // the widgets keep their look
}

TEST_F(SettingsTest, ContextIsNormalisedBeforeItIsStored) {
  ok("settings_set_context", {{"groupFilter", Json::array()}, {"modes", Json::array()}});
  EXPECT_EQ(stored("last_group_filter"), R"(["all"])");
  EXPECT_EQ(stored("list_mode"), "todayAndEarlier");
  EXPECT_EQ(stored("list_modes"), R"(["todayAndEarlier"])");

  // The first mode in the list becomes the current one. "nope" reads as todayAndEarlier and the
  // second "nextWeek" is dropped; in the filter " g1" is trimmed first, which makes the later "g1"
  // a duplicate.
  ok("settings_set_context", {{"groupFilter", {" g1", "группа", "g1"}}, {"modes", {"nextWeek", "nope", "nextWeek"}}});
  EXPECT_EQ(stored("last_group_filter"), R"(["g1","группа"])");
  EXPECT_EQ(stored("list_mode"), "nextWeek");
  EXPECT_EQ(stored("list_modes"), R"(["nextWeek","todayAndEarlier"])");
  Json s = loaded();
  EXPECT_EQ(s["lastGroupFilter"], Json({"g1", "группа"}));
  EXPECT_EQ(s["modes"], Json({"nextWeek", "todayAndEarlier"}));
}

TEST_F(SettingsTest, InterfaceScaleZoomsThePanelAndTaskWindowsOnly) {
  for (const char* label : {"task-1", "other"}) {
    platform::WindowDefinition def;
    def.label = label;
    ASSERT_TRUE(app->create_window(def).ok());
  }
  // 300 percent is clamped to 150 before it is stored, and the windows get that as the factor 1.5.
  ok("settings_set_ui_scale", {{"scale", 300}});
  EXPECT_EQ(stored("ui_scale"), "150");
  EXPECT_DOUBLE_EQ(app->windows["main"].zoom, 1.5);
  EXPECT_DOUBLE_EQ(app->windows["task-1"].zoom, 1.5);
  EXPECT_DOUBLE_EQ(app->windows["other"].zoom, 1.0);
}

TEST_F(SettingsTest, AutostartChangesTheRegistrationFirstAndGetReportsItLive) {
  ok("settings_set_autostart", {{"enabled", true}});
  EXPECT_TRUE(app->autostart);
  EXPECT_EQ(stored("autostart"), "true");

  // The registration is changed before the store, so when removing it fails the stored flag must
  // still say "true".
  app->fail("autostart_disable", "cannot remove the entry");
  EXPECT_EQ(err("settings_set_autostart", {{"enabled", false}}), "cannot remove the entry");
  EXPECT_EQ(stored("autostart"), "true");

  // The stored flag is still "true" here, so a false answer can only come from asking for the live
  // registration.
  app->autostart = false;  // the entry was removed outside the program
  EXPECT_EQ(ok("settings_get")["autostart"], false);
  app->fail("autostart_is_enabled", "unreadable");
  EXPECT_EQ(ok("settings_get")["autostart"], true);  // the stored flag when the live state is unknown
}

TEST_F(SettingsTest, TaskAutosaveIsAnnouncedToEveryWindow) {
  ok("settings_set_task_autosave", {{"enabled", false}});
  EXPECT_EQ(stored("task_autosave"), "false");
  ASSERT_EQ(app->events.size(), 1u);
  EXPECT_EQ(app->events[0].name, "task-autosave-changed");
  // The payload is a JSON boolean, although the table holds the text "false".
  EXPECT_EQ(app->events[0].payload, false);
  EXPECT_EQ(ok("settings_get")["taskAutosave"], false);
}

}  // namespace
}  // namespace voded
