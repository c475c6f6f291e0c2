#pragma once
// Sets (or removes) an environment variable for the length of a test and puts
// the old value back afterwards. On Windows the value is set as UTF-16, so any
// letter survives.

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <cwchar>
#endif

class ScopedEnvironment {
  public:
#ifdef _WIN32
    ScopedEnvironment(const wchar_t* name, const wchar_t* value) : name_(name) {
        if (const wchar_t* old = _wgetenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnvironment() {
        Set(old_ ? old_->c_str() : nullptr);
    }

  private:
    // An empty value removes the variable on Windows.
    void Set(const wchar_t* value) {
        _wputenv_s(name_.c_str(), value ? value : L"");
    }
    std::wstring name_;
    std::optional<std::wstring> old_;
#else
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnvironment() {
        Set(old_ ? old_->c_str() : nullptr);
    }

  private:
    void Set(const char* value) {
        if (value)
            setenv(name_.c_str(), value, 1);
        else
            unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
#endif

  public:
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
};
