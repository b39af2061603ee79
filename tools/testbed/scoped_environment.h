#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace kestrune::testbed {

// Sets (or, with none, removes) one environment variable for as long as it lives and then puts
// the old value back: how a test trusts a test bed's CA (SSL_CERT_FILE = TestBed::CaFile()).
// The environment is the process's, so only a test's main thread may use it, with no other
// thread of the test reading the variable meanwhile.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_); }

  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace kestrune::testbed
