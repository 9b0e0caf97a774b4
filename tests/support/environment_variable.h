// SPDX-License-Identifier: MIT
// An environment variable of the test process that gets back the value it had (or its absence)
// when the object ends, whatever the test set it to meanwhile.
#pragma once

#include <cstdlib>
#include <string>

namespace vondrel::test {

class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) value_ = v, set_ = true;
  }
  ~EnvironmentVariable() {
    if (set_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

  void set(const std::string& value) const { setenv(name_, value.c_str(), 1); }
  void unset() const { unsetenv(name_); }

 private:
  const char* name_;
  std::string value_;
  bool set_ = false;
};

}  // namespace vondrel::test
