// The generated configuration as the shell consumes it: the pages' content security policy and the
// default icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "app/app_context.h"
#include "host/web_assets.h"

namespace {

// "a b; c d" -> {{"a", "b"}, {"c", "d"}}: each directive's name and its sources, in order.
std::vector<std::pair<std::string, std::vector<std::string>>> directives(const std::string& policy) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  std::stringstream all(policy);
  for (std::string part; std::getline(all, part, ';');) {
    std::stringstream words(part);
    std::string name;
    if (!(words >> name)) continue;
    std::vector<std::string> sources;
    for (std::string s; words >> s;) sources.push_back(s);
    out.emplace_back(name, sources);
  }
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(AppContextTest, PolicyHasFourDirectivesAndLetsPagesShowStoredImages) {
  platform::AppContext context = voded::build_app_context();
  EXPECT_EQ(context.content_security_policy, voded::kContentSecurityPolicy);
  EXPECT_EQ(context.config["security"]["csp"], voded::kContentSecurityPolicy);
  auto d = directives(context.content_security_policy);
  ASSERT_EQ(d.size(), 4u) << context.content_security_policy;
  EXPECT_EQ(d[0], (std::pair<std::string, std::vector<std::string>>{"default-src", {"'self'"}}));
  EXPECT_EQ(d[1].first, "img-src");
  for (const char* source : {"'self'", "asset:", "data:", "blob:", "https:"}) {
    EXPECT_TRUE(has(d[1].second, source)) << source;
  }
  EXPECT_EQ(d[2], (std::pair<std::string, std::vector<std::string>>{"style-src", {"'self'", "'unsafe-inline'"}}));
  EXPECT_EQ(d[3].first, "connect-src");
  EXPECT_TRUE(has(d[3].second, "'self'"));
  // Pages fetch nothing from the network: an https source here would open every address.
  EXPECT_FALSE(has(d[3].second, "https:"));
  // The URLs the bridge's assetUrl makes are images the policy lets through.
  EXPECT_TRUE(has(d[1].second, std::string(platform::kAssetScheme) + ":"));
  // No plain-http origin: on this desktop the protocols have none, and such a host (asset.localhost,
  // ipc.localhost) is a server on the loopback that pages could send requests to.
  for (const auto& [name, sources] : d) {
    for (const std::string& source : sources) EXPECT_NE(source.rfind("http:", 0), 0u) << name << " " << source;
  }
}

TEST(AppContextTest, DefaultIconPixelsMatchTheirSize) {
  // The tray is built from this icon at start-up and refuses pixels that do not fill the size.
  platform::AppContext context = voded::build_app_context();
  ASSERT_GT(context.default_icon_size.width, 0u);
  EXPECT_EQ(context.default_icon_rgba.size(),
            static_cast<size_t>(context.default_icon_size.width) * context.default_icon_size.height * 4);
}

}  // namespace
