// The fonts that the pages ask for first and that this desktop seldom has.
//
// The pages' font stack starts with two Windows families ("Segoe UI Variable Text", "Segoe UI").
// Where they are not installed, WebKit asks fontconfig for each of them for every size and weight
// the page uses, finds only a substitute it does not accept, and goes on down the stack; on a
// first page this cost about a tenth of a second. The web process is therefore started with a
// fontconfig configuration of its own: the user's, plus a rule that offers the desktop's own
// interface font for those two names, after them, so an installed Segoe UI still wins and
// every other family is looked up as before. Programs we open for the user do not inherit it.
#include <fontconfig/fontconfig.h>
#include <filesystem>
#include <optional>
#include <string>

#include "gtk/gtk_app.h"

namespace platform::gtk {

namespace {

const char* const kMissingPageFamilies[] = {"Segoe UI Variable Text", "Segoe UI"};

std::string our_config_file() {
  return (std::filesystem::path(g_get_user_runtime_dir()) / "brenvo-voded-fonts.conf").string();
}

// What FONTCONFIG_FILE held before we pointed it at our file (nothing when it was unset).
std::optional<std::string> g_user_config_variable;

std::string escaped(const char* text) {
  gchar* e = g_markup_escape_text(text, -1);
  std::string out = e;
  g_free(e);
  return out;
}

// The family that fontconfig gives for the interface font: what the stack falls through to today.
std::string interface_family() {
  std::string family;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("system-ui"));
  if (!pattern) return family;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) family = reinterpret_cast<char*>(name);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return family;
}

std::string configuration(const std::string& user_config, const std::string& family) {
  std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
      "  <include ignore_missing=\"yes\">" +
      escaped(user_config.c_str()) + "</include>\n";
  for (const char* name : kMissingPageFamilies) {
    text += "  <alias binding=\"same\"><family>" + escaped(name) + "</family><accept><family>" + escaped(family.c_str()) +
            "</family></accept></alias>\n";
  }
  return text + "</fontconfig>\n";
}

}  // namespace

void alias_missing_page_fonts() {
  const std::string file = our_config_file();
  FcChar8* current = FcConfigFilename(nullptr);  // the user's FONTCONFIG_FILE, or the system's
  if (!current) return;
  const std::string user_config = reinterpret_cast<char*>(current);
  FcStrFree(current);
  // A program started by our restart inherits the variable: its file is already in place.
  if (user_config == file) return;
  // Where the desktop's interface font is one of them, there is nothing to offer.
  const std::string family = interface_family();
  for (const char* name : kMissingPageFamilies) {
    if (family.empty() || family == name) return;
  }
  // In the runtime folder, next to the instance lock; written whole (through a temporary file),
  // so a web process that starts meanwhile (after a crash) never reads half of it.
  const std::string text = configuration(user_config, family);
  if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr)) return;
  // Read by the web process when it starts; this process keeps the configuration it loaded.
  if (const char* v = g_getenv("FONTCONFIG_FILE")) g_user_config_variable = v;
  g_setenv("FONTCONFIG_FILE", file.c_str(), TRUE);
}

GAppLaunchContext* desktop_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  const char* v = g_getenv("FONTCONFIG_FILE");
  if (v && v == our_config_file()) {
    // Programs we open for the user (a link, a folder) get the user's own font configuration.
    if (g_user_config_variable) {
      g_app_launch_context_setenv(context, "FONTCONFIG_FILE", g_user_config_variable->c_str());
    } else {
      g_app_launch_context_unsetenv(context, "FONTCONFIG_FILE");
    }
  }
  return context;
}

}  // namespace platform::gtk
