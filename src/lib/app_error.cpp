#include "lib/app_error.h"

namespace voded {

namespace {

// Appending to a named string (rather than "literal" + detail) also keeps g++ 12's -Wrestrict false
// positive on operator+ quiet in optimised builds.
std::string with_detail(const char* prefix, const std::string& detail) {
  std::string text(prefix);
  text += detail;
  return text;
}

}  // namespace

AppError AppError::app_dir(const std::string& detail) {
  return AppError(Kind::AppDir, with_detail("не удалось определить папку приложения: ", detail));
}

AppError AppError::db(const std::string& detail) { return AppError(Kind::Db, with_detail("ошибка базы данных: ", detail)); }

AppError AppError::unknown_schema(int64_t version) {
  return AppError(Kind::UnknownSchema, with_detail("неизвестная версия схемы: ", std::to_string(version)));
}

}  // namespace voded
