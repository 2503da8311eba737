/*
 * Copies the variable's old value before changing it, and the destructor writes that copy back, or
 * unsets the variable if it had none.
 */
#pragma once
// An environment variable set for a test's length (nullopt: unset), and restored afterwards.

#include <cstdlib>
#include <optional>
#include <string>

class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name)
    {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedVariable() { set(saved_); }
    void set(const std::optional<std::string>& value) const
    {
        if (value) ::setenv(name_, value->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> saved_;
};
