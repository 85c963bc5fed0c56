#include "lib/app_error.h"

namespace voded {

AppError AppError::app_dir(const std::string& detail) {
  return AppError(Kind::AppDir, "не удалось определить папку приложения: " + detail);
}

AppError AppError::db(const std::string& detail) {
  return AppError(Kind::Db, "ошибка базы данных: " + detail);
}

AppError AppError::unknown_schema(int64_t version) {
  return AppError(Kind::UnknownSchema, "неизвестная версия схемы: " + std::to_string(version));
}

}  // namespace voded
