#include "lib/app_context.h"

namespace voded {

// Product facts only for now; the window definition, content security policy and embedded assets
// join when the desktop layer does.
platform::AppContext build_app_context() {
  platform::AppContext context;
  context.product_name = kProductName;
  context.version = kProductVersion;
  return context;
}

}  // namespace voded
