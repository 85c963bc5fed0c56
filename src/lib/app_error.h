// The error of start-up and of the manual backup, with its three texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace voded {

class AppError : public std::runtime_error {
 public:
  enum class Kind { AppDir, Db, UnknownSchema };

  static AppError app_dir(const std::string& detail);
  static AppError db(const std::string& detail);
  static AppError unknown_schema(int64_t version);

  Kind kind() const { return kind_; }

 private:
  AppError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  Kind kind_;
};

inline std::string app_error_text(const AppError& e) { return e.what(); }

}  // namespace voded
