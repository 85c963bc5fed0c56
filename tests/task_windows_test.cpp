// Task windows on the simulated desktop: opening with saved bounds and the cascade, the window
// commands of the card, and the close protocol with its saved bounds.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <chrono>
#include <future>
#include <thread>

#include "shell/open_history.h"
#include "shell/settings.h"
#include "shell/shell_hooks.h"
#include "shell/task_windows.h"
#include "support/rows.h"
#include "support/sandbox.h"

namespace voded {
namespace {

using platform::WindowEvent;
using platform::WindowEventKind;
using testing::insert_task;

// Fixture that plays the shell's main loop by hand. Work posted to the main thread waits until a
// test, or a helper here, calls app->run_posted(), so a test can look at the state between a close
// and the destruction event that follows it.
class TaskWindowsTest : public testing::SandboxedTest {
 protected:
  // Also called directly by the cascade test, between its cases. prepare() comes after the base
  // SetUp because it installs its state and callback on the app the sandbox provides.
  void SetUp() override {
    SandboxedTest::SetUp();
    prepare();
  }

  // What start-up provides: the close guard, and close requests and destruction routed to the
  // window-event handler as the shell routes them.
  void prepare() {
    app->manage(std::make_shared<CloseGuard>());
    // The return value tells the simulated platform whether the close goes on: true lets the
    // window go, false keeps it.
    app->on_close_request = [this](const std::string& label) {
      bool prevented = false;
      // The handler gets a callback that writes to a local variable, so the callback may only be
      // used before on_window_event returns. The verdict is read straight afterwards.
      on_window_event(*app, WindowEvent{label, WindowEventKind::CloseRequested, [&] { prevented = true; }});
      if (!prevented) {
        // Destruction is posted, not delivered here, so it reaches the handler only at the next
        // run_posted(). Until then the window is gone while the close guard may still hold its
        // label.
        app->post_to_main([this, label] { on_window_event(*app, WindowEvent{label, WindowEventKind::Destroyed, {}}); });
      }
      return !prevented;
    };
  }

  // task_window_open answers from its worker; this plays the main loop until it does.
  CommandResult open_window(const Json& args) {
    // A promise can be moved but not copied. The shared pointer keeps the reply lambda copyable,
    // and keeps the promise alive for as long as the lambda exists on the worker's side.
    auto answer = std::make_shared<std::promise<CommandResult>>();
    std::future<CommandResult> done = answer->get_future();
    CommandRequest req;
    req.name = "task_window_open";
    req.args = args;
    req.reply = [answer](CommandResult r) { answer->set_value(std::move(r)); };
    EXPECT_TRUE(dispatch_command(*app, std::move(req)));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits in steps of one millisecond and runs posted work between them. Blocking on the future
    // alone would leave that work undone while the worker depends on it, and the answer would
    // never come.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      app->run_posted();
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << "task_window_open never answered";
        std::abort();  // the worker still refers to this test's platform
      }
    }
    // Picks up work posted between the last turn of the loop and the answer, so that the caller
    // sees a settled state.
    app->run_posted();
    return done.get();
  }
  CommandResult open_task(const std::string& id) { return open_window(Json{{"id", id}}); }

  // Runs a command as if the page of the given window had sent it. The label matters: the card's
  // window commands choose their target by the caller, not by an argument.
  CommandResult from(const std::string& window, std::string_view cmd, const Json& args = Json::object()) {
    return invoke_command(*app, cmd, args, window);
  }

  // Takes the task id, not the label, and adds the "task-" prefix itself. at() throws when there
  // is no such window, so tests check has_window first where the window may be missing.
  platform::SimulatedWindow& window(const std::string& id) { return app->windows.at("task-" + id); }

  void save(const std::string& key, const WindowBounds& b) { upsert_setting(db(), key, window_bounds_json(b)); }
  // Gives nullopt both for a missing row and for text that does not parse, so a false result alone
  // does not tell the two apart.
  std::optional<WindowBounds> saved(const std::string& key) {
    std::optional<std::string> text = read_setting(db(), key);
    return text ? parse_window_bounds(*text) : std::nullopt;
  }

  // Task windows that are already open, without going through the command.
  void open_others(int n) {
    // The labels share the "task-" prefix of real task windows, which is what makes them count for
    // the cascade. No task rows or history rows are written for them.
    for (int i = 0; i < n; ++i) {
      platform::WindowDefinition d;
      d.label = "task-other-" + std::to_string(i);
      ASSERT_TRUE(app->create_window(d).ok());
    }
  }
};

TEST(WindowBoundsTest, ReadsOnlyAnObjectWithEachOfTheFourNumbersOnce) {
  struct Case {
    const char* text;
    bool usable;
  };
  // Integers and fractions are both accepted and unknown keys are ignored. A missing key, a
  // repeated key, a quoted number or a null makes the whole text unusable; no partial bounds come
  // back.
  const Case cases[] = {
      {R"({"x":150.0,"y":-100,"width":760.5,"height":640,"extra":"kept out"})", true},
      {R"({"x":1,"y":2,"width":3})", false},
      {R"({"x":1,"y":2,"width":3,"height":4,"x":5})", false},
      {R"({"x":"1","y":2,"width":3,"height":4})", false},
      {R"({"x":null,"y":2,"width":3,"height":4})", false},
      {R"([1,2,3,4])", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_window_bounds(c.text).has_value(), c.usable) << c.text;
  }
  std::optional<WindowBounds> b = parse_window_bounds(cases[0].text);
  EXPECT_EQ(b->x, 150.0);
  EXPECT_EQ(b->y, -100.0);
  EXPECT_EQ(b->width, 760.5);
  // Whole numbers are written with ".0" and the keys in a fixed order. The comparison is on the
  // exact text, so a change of number formatting shows up here even if it would still parse.
  EXPECT_EQ(window_bounds_json({150, 100, 760, 640}), R"({"x":150.0,"y":100.0,"width":760.0,"height":640.0})");
}

// Opens a task window with no room left for a thread's stack, then ends the process: status 0 when
// the page got the failure as its answer.
[[noreturn]] void open_without_room_for_a_thread(platform::App& app) {
  // The first field of /proc/self/statm is the total virtual size in pages. Multiplied by the page
  // size it gives bytes, the unit of RLIMIT_AS, which limits that same address space.
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlim_t headroom = rlim_t{4} << 20;  // far less than a thread's stack
  const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
  // Sets the soft and the hard limit to current use plus 4 MiB. Small allocations can still
  // succeed, but mapping a new stack cannot. The limit holds for the whole process, which is why
  // this must run in a child that ends afterwards.
  const rlimit limit{used + headroom, used + headroom};
  setrlimit(RLIMIT_AS, &limit);
  std::string answer = "(none)";
  CommandRequest req;
  req.name = "task_window_open";
  req.args = Json{{"id", "t1"}};
  req.reply = [&answer](CommandResult r) { answer = r.ok ? "ok" : r.error; };
  dispatch_command(app, std::move(req));
  // The answer is read right after the dispatch, without waiting. Only a reply given inside
  // dispatch_command counts; otherwise the text stays "(none)" and the exit status is 1.
  std::fprintf(stderr, "answer: %s\n", answer.c_str());
  // _exit skips static destructors and exit handlers, which would otherwise run under the tight
  // memory limit and could change the status.
  _exit(answer.rfind("failed to spawn thread: ", 0) == 0 ? 0 : 1);
}

TEST_F(TaskWindowsTest, AThreadThatCannotStartAnswersTheOpenWithAnError) {
  // The "threadsafe" style starts the test binary anew for the child instead of only forking, so
  // the child does not inherit a copy of a process that had other threads. SetUp runs again there,
  // and the parent never gets the memory limit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(open_without_room_for_a_thread(*app), ::testing::ExitedWithCode(0), "answer: failed to spawn thread: ");
}

TEST_F(TaskWindowsTest, FirstWindowIsBuiltHiddenAtTheDefaultSizeCentredAndRecorded) {
  insert_task(db(), "t1");
  // The setting is a percentage: 125 becomes the zoom factor 1.25 checked below.
  upsert_setting(db(), "ui_scale", "125");
  ASSERT_TRUE(open_task("t1").ok);

  const platform::SimulatedWindow& w = window("t1");
  const platform::WindowDefinition& d = w.definition;
  EXPECT_EQ(d.url, "index.html?view=task&id=t1");
  EXPECT_EQ(d.title, "Задача — Brenvo Voded");
  // The window stays hidden until its page sends task_window_ready, yet it must render while
  // hidden so that the page can get that far.
  EXPECT_FALSE(d.visible);
  EXPECT_TRUE(d.render_hidden);
  EXPECT_FALSE(d.focused);
  EXPECT_FALSE(d.decorations);
  EXPECT_TRUE(d.transparent);
  EXPECT_TRUE(d.resizable);
  EXPECT_FALSE(d.skip_taskbar);
  EXPECT_EQ(w.min_size, (platform::Size{640, 520}));
  // x is (1920 - 760) / 2 = 580 and y is (1080 - 640) / 2 = 220.
  EXPECT_EQ(w.bounds, (platform::Rect{{580, 220}, {760, 640}}));  // centred on 1920 x 1080, no offset
  EXPECT_FALSE(w.visible);
  EXPECT_EQ(w.zoom, 1.25);
  // The baseline is the hash of the task as it was when opened. The close compares against it to
  // set the "changed" flag.
  EXPECT_EQ(db().query_text("SELECT baseline FROM task_open_history WHERE task_id = 't1'"),
            *task_snapshot_hash(db(), "t1"));
}

TEST_F(TaskWindowsTest, CascadeMovesByTwentyEightPerOpenTaskWindowUpToTen) {
  struct Case {
    const char* what;
    int others;
    double scale;
    bool shared_row;
    platform::Rect expected;
  };
  // The step is 28 logical pixels per open task window, multiplied by the screen's scale. Three
  // windows at scale 1 give 84, so 100 becomes 184; at scale 2 they give 168. Twelve windows count
  // as ten, giving 280.
  const Case cases[] = {
      {"shared row, three open", 3, 1.0, true, {{184, 184}, {800, 600}}},
      {"nothing saved, three open, scale 2", 3, 2.0, false, {{580 + 168, 220 + 168}, {760, 640}}},
      {"nothing saved, twelve open", 12, 1.0, false, {{580 + 280, 220 + 280}, {760, 640}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty desktop and database, or the windows and the shared row of the case
    // before would change the offset. The framework's own TearDown then closes the last case.
    TearDown();
    SetUp();
    app->screens[0].scale_factor = c.scale;
    insert_task(db(), "t1");
    if (c.shared_row) save("task_window_bounds", {100, 100, 800, 600});
    open_others(c.others);
    ASSERT_TRUE(open_task("t1").ok);
    EXPECT_EQ(window("t1").bounds, c.expected);
  }
}

TEST_F(TaskWindowsTest, SavedBoundsOfTheTaskAreUsedExactlyAndOffScreenOnesAreCentred) {
  insert_task(db(), "t1");
  insert_task(db(), "t2");
  insert_task(db(), "t3");
  open_others(2);
  // Two task windows are already open, so a cascade would show as an offset of 56. A task's own
  // row is taken without one.
  save("task_window_bounds:t1", {40, 50, 700, 560});
  ASSERT_TRUE(open_task("t1").ok);
  EXPECT_EQ(window("t1").bounds, (platform::Rect{{40, 50}, {700, 560}}));

  // A monitor that is gone: its own row keeps the size and is only centred ...
  save("task_window_bounds:t2", {5000, 5000, 800, 600});
  ASSERT_TRUE(open_task("t2").ok);
  EXPECT_EQ(window("t2").bounds, (platform::Rect{{560, 240}, {800, 600}}));
  // ... the shared row is centred and then moved by the cascade (four task windows are open).
  save("task_window_bounds", {-3000, 0, 800, 600});
  ASSERT_TRUE(open_task("t3").ok);
  EXPECT_EQ(window("t3").bounds, (platform::Rect{{560 + 112, 240 + 112}, {800, 600}}));
}

TEST_F(TaskWindowsTest, ReopeningFocusesTheOpenWindowAndWritesNothing) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  const std::string opened_at = db().query_text("SELECT opened_at FROM task_open_history WHERE task_id = 't1'");
  window("t1").visible = true;
  window("t1").minimized = true;
  // Clears the record of the first open, so that the count below covers only the second one.
  app->calls.clear();
  // A minute passes so that a rewritten opened_at would differ from the text kept above.
  clock.advance(60'000);

  ASSERT_TRUE(open_task("t1").ok);
  EXPECT_FALSE(window("t1").minimized);
  EXPECT_TRUE(window("t1").focused);
  EXPECT_EQ(std::count(app->calls.begin(), app->calls.end(), "create_window task-t1"), 0);
  EXPECT_EQ(db().query_text("SELECT opened_at FROM task_open_history WHERE task_id = 't1'"), opened_at);

  app->fail("set_focus", "focus refused");
  EXPECT_EQ(open_task("t1").error, "focus refused");
}

TEST_F(TaskWindowsTest, OpenFailuresAnswerTheirTextAndLeaveNoWindowOrRow) {
  // A trashed task answers with the same text as an id that never existed.
  insert_task(db(), "gone", testing::task_row([](auto& r) { r.deleted_hlc = "hlc-1"; }));
  EXPECT_EQ(open_task("gone").error, "Задача не найдена");
  EXPECT_EQ(open_task("nope").error, "Задача не найдена");
  EXPECT_EQ(open_window(Json::object()).error,
            "invalid args `id` for command `task_window_open`: command task_window_open missing required key id");

  insert_task(db(), "t1");
  app->fail("create_window", "no display");
  EXPECT_EQ(open_task("t1").error, "no display");
  EXPECT_FALSE(app->has_window("task-t1"));
  // A failed creation must leave no history row, or the task would be listed as opened although no
  // window ever appeared.
  EXPECT_EQ(db().query_int64("SELECT count(*) FROM task_open_history"), 0);
}

TEST_F(TaskWindowsTest, CentringFailureIsTheAnswerButTheWindowStaysWithoutZoom) {
  insert_task(db(), "t1");
  // With no saved bounds the open has to centre the window, so this failure strikes after the
  // window was created. The zoom step comes later and is skipped.
  app->fail("center", "cannot centre");
  EXPECT_EQ(open_task("t1").error, "cannot centre");
  EXPECT_TRUE(app->has_window("task-t1"));
  EXPECT_EQ(std::count_if(app->calls.begin(), app->calls.end(),
                          [](const std::string& call) { return call.rfind("set_zoom", 0) == 0; }),
            0);
  app->heal("center");
  // The window left behind is still usable: its page can report ready and be shown.
  ASSERT_TRUE(from("task-t1", "task_window_ready").ok);
  EXPECT_TRUE(window("t1").visible);
}

TEST_F(TaskWindowsTest, OpensOfTwoTasksAtOnceBothGetTheirWindow) {
  insert_task(db(), "t1");
  insert_task(db(), "t2");
  std::vector<std::shared_ptr<std::promise<CommandResult>>> answers;
  for (const char* id : {"t1", "t2"}) {
    auto answer = std::make_shared<std::promise<CommandResult>>();
    answers.push_back(answer);
    CommandRequest req;
    req.name = "task_window_open";
    req.args = {{"id", id}};
    req.reply = [answer](CommandResult r) { answer->set_value(std::move(r)); };
    dispatch_command(*app, std::move(req));  // returns before the window exists
  }
  // Running posted work while waiting for the first answer serves the second open as well, so the
  // order in which the workers finish does not matter.
  for (auto& a : answers) {
    std::future<CommandResult> f = a->get_future();
    while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) app->run_posted();
    EXPECT_TRUE(f.get().ok);
  }
  EXPECT_TRUE(app->has_window("task-t1"));
  EXPECT_TRUE(app->has_window("task-t2"));
}

TEST_F(TaskWindowsTest, CardWindowCommandsActOnTheCallingTaskWindowOnly) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  app->calls.clear();
  const std::vector<uint8_t> pixels(64 * 64 * 4, 7);
  // From the main window each command succeeds with null and does nothing. The empty call record
  // below proves that no window, the caller included, was touched.
  for (const char* cmd : {"task_window_ready", "task_window_minimize", "task_window_toggle_maximize", "task_window_close"}) {
    CommandResult r = from("main", cmd);
    EXPECT_TRUE(r.ok && r.value.is_null()) << cmd;
  }
  // The icon data is valid, 64 * 64 * 4 bytes, so the command gets past the size checks and only
  // the caller's label keeps it from acting.
  EXPECT_TRUE(from("main", "task_window_set_icon", {{"rgba", pixels}, {"width", 64}, {"height", 64}}).ok);
  EXPECT_TRUE(app->calls.empty());
  EXPECT_TRUE(app->has_window("main"));

  ASSERT_TRUE(from("task-t1", "task_window_ready").ok);
  EXPECT_TRUE(window("t1").visible);
  EXPECT_TRUE(window("t1").focused);
  ASSERT_TRUE(from("task-t1", "task_window_toggle_maximize").ok);
  EXPECT_TRUE(window("t1").maximized);
  ASSERT_TRUE(from("task-t1", "task_window_toggle_maximize").ok);
  EXPECT_FALSE(window("t1").maximized);
  ASSERT_TRUE(from("task-t1", "task_window_minimize").ok);
  EXPECT_TRUE(window("t1").minimized);

  app->fail("show_window", "cannot show");
  // Clears the flag that the earlier ready call had set. A focus attempted after the failed show
  // would set it again and be noticed below.
  window("t1").focused = false;
  EXPECT_EQ(from("task-t1", "task_window_ready").error, "cannot show");
  EXPECT_FALSE(window("t1").focused);
}

TEST_F(TaskWindowsTest, IconSizeAndPixelCountAreChecked) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  struct Case {
    uint32_t width, height;
    size_t bytes;
    const char* error;  // nullptr: accepted
  };
  // Each side must be 1 to 256 and the data exactly width * height * 4 bytes, e.g. 64 * 64 * 4 =
  // 16384. The cases with a bad side carry a byte count that fits their size, so only the side can
  // be the reason. The last case is one byte short.
  const Case cases[] = {
      {256, 256, 262144, nullptr},
      {64, 64, 16384, nullptr},
      {0, 64, 0, "Некорректный размер значка"},
      {257, 64, 257 * 64 * 4, "Некорректный размер значка"},
      {64, 257, 64 * 257 * 4, "Некорректный размер значка"},
      {64, 64, 16383, "Некорректные данные значка"},
  };
  for (const Case& c : cases) {
    CommandResult r = from("task-t1", "task_window_set_icon",
                           {{"rgba", std::vector<uint8_t>(c.bytes, 1)}, {"width", c.width}, {"height", c.height}});
    if (c.error) {
      EXPECT_EQ(r.error, c.error) << c.width << "x" << c.height << " " << c.bytes;
    } else {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(window("t1").icon_size, (platform::Size{c.width, c.height}));
    }
  }
  // 256 does not fit in a byte, and the argument is refused while it is being read. Two bytes
  // would also be too few for a 1 x 1 icon, but that check is not reached.
  EXPECT_EQ(from("task-t1", "task_window_set_icon", {{"rgba", {1, 256}}, {"width", 1}, {"height", 1}}).error,
            "invalid args `rgba` for command `task_window_set_icon`: invalid value: integer `256`, expected u8");
}

TEST_F(TaskWindowsTest, CardTabIsStoredPerTaskUnderItsExactName) {
  EXPECT_TRUE(ok("task_tab_get", {{"id", "t1"}}).is_null());
  // Names are compared with case. The refused value must not be stored, which the next line
  // checks.
  EXPECT_EQ(err("task_tab_set", {{"id", "t1"}, {"tab", "Content"}}), "Неизвестная вкладка карточки");
  EXPECT_FALSE(read_setting(db(), "task_tab:t1"));
  for (const char* tab : {"content", "checklist", "comments", "history", "time", "repeat"}) {
    ok("task_tab_set", {{"id", "t1"}, {"tab", tab}});
    EXPECT_EQ(ok("task_tab_get", {{"id", "t1"}}), tab);
  }
  EXPECT_TRUE(ok("task_tab_get", {{"id", "t2"}}).is_null());
  // A stored name that is not among the known tabs reads as null, the same as no row at all.
  upsert_setting(db(), "task_tab:t2", "summary");
  EXPECT_TRUE(ok("task_tab_get", {{"id", "t2"}}).is_null());
}

TEST_F(TaskWindowsTest, CloseGestureAsksThePageUntilItAgreesThenBoundsAreSavedInLogicalPixels) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  app->events.clear();

  // Each gesture is prevented and sends the page a new question. Being asked once does not let a
  // second gesture through.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(app->request_close("task-t1").ok());
    EXPECT_TRUE(app->has_window("task-t1"));
  }
  EXPECT_EQ(app->event_names(),
            (std::vector<std::string>{"task-close-requested -> task-t1", "task-close-requested -> task-t1"}));
  EXPECT_FALSE(saved("task_window_bounds:t1"));

  // The window's bounds are in physical pixels and are divided by the scale on saving: 300 / 2 =
  // 150, 200 / 2 = 100, 1520 / 2 = 760, 1280 / 2 = 640.
  app->screens[0].scale_factor = 2;
  window("t1").bounds = {{300, 200}, {1520, 1280}};
  // Changes the task behind the window, so that its hash at close differs from the baseline taken
  // at opening.
  db().exec("UPDATE voded SET title = 'Новое' WHERE id = 't1'");
  ASSERT_TRUE(from("task-t1", "task_window_close").ok);
  EXPECT_FALSE(app->has_window("task-t1"));
  // The close writes the same bounds twice: to the task's own row and to the shared row that tasks
  // without one start from.
  for (const char* key : {"task_window_bounds:t1", "task_window_bounds"}) {
    std::optional<WindowBounds> b = saved(key);
    ASSERT_TRUE(b) << key;
    EXPECT_EQ(b->x, 150);
    EXPECT_EQ(b->y, 100);
    EXPECT_EQ(b->width, 760);
    EXPECT_EQ(b->height, 640);
  }
  EXPECT_EQ(db().query_int64("SELECT changed FROM task_open_history WHERE task_id = 't1'"), 1);

  app->run_posted();  // destruction
  // Destruction removes the label from the guard. A label left behind would let a reopened window
  // of this task close without asking its page.
  EXPECT_TRUE(app->try_state<CloseGuard>()->labels.empty());
}

TEST_F(TaskWindowsTest, RefusedCloseKeepsThePagesAgreementForTheNextGesture) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  app->events.clear();
  // The page has agreed at this point, but the platform refuses the close itself. The agreement
  // stays in the guard, so the next gesture goes through.
  app->fail("request_close", "close refused");
  EXPECT_EQ(from("task-t1", "task_window_close").error, "close refused");
  app->heal("request_close");
  ASSERT_TRUE(app->request_close("task-t1").ok());
  EXPECT_FALSE(app->has_window("task-t1"));
  EXPECT_TRUE(app->events.empty());  // the page was not asked again
}

TEST_F(TaskWindowsTest, UnreadableBoundsAtCloseSaveNothingAndTheCloseGoesOn) {
  insert_task(db(), "t1");
  ASSERT_TRUE(open_task("t1").ok);
  save("task_window_bounds", {1, 2, 700, 600});
  // Without a size there are no complete bounds. Neither row is written, so the shared row keeps
  // its earlier x of 1.
  app->fail("inner_size", "no size");
  ASSERT_TRUE(from("task-t1", "task_window_close").ok);
  EXPECT_FALSE(app->has_window("task-t1"));
  EXPECT_FALSE(saved("task_window_bounds:t1"));
  EXPECT_EQ(saved("task_window_bounds")->x, 1);
}

TEST_F(TaskWindowsTest, ClosingThePanelOnlyHidesIt) {
  // The main window is not a task window: its close request is prevented without sending its page
  // a question, and the window stays in existence.
  app->windows.at("main").visible = true;
  ASSERT_TRUE(app->request_close("main").ok());
  EXPECT_TRUE(app->has_window("main"));
  EXPECT_TRUE(app->events.empty());
}

}  // namespace
}  // namespace voded
