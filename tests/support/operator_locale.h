// The program's messages in the language of a locale, for the scope of a test: the locale named
// as the operator's environment names it (LC_ALL, with LANGUAGE unset), taken as the program
// takes it at its start, and the C locale's English again afterwards.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/messages.h"

namespace videoklub::test {

class OperatorLocale {
  public:
    explicit OperatorLocale(const char* name)
        : lcAll_(Saved("LC_ALL")), language_(Saved("LANGUAGE")) {
        ::setenv("LC_ALL", name, 1);
        ::unsetenv("LANGUAGE");
        UseOperatorLanguage();
        const locale_t found = ::newlocale(LC_MESSAGES_MASK, name, static_cast<locale_t>(0));
        available_ = found != static_cast<locale_t>(0);
        if (available_) {
            ::freelocale(found);
        }
        if (!available_) {
            ADD_FAILURE() << "the locale " << name
                          << " is not on this machine (tools/install-deps generates it)";
        }
    }
    ~OperatorLocale() {
        Restore("LC_ALL", lcAll_);
        Restore("LANGUAGE", language_);
        std::setlocale(LC_MESSAGES, "C");
    }
    OperatorLocale(const OperatorLocale&) = delete;
    OperatorLocale& operator=(const OperatorLocale&) = delete;

    // Whether the machine has the locale; the test has failed already when it has not.
    bool Available() const { return available_; }

  private:
    static std::optional<std::string> Saved(const char* variable) {
        const char* value = std::getenv(variable);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* variable, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(variable, value->c_str(), 1);
        } else {
            ::unsetenv(variable);
        }
    }

    std::optional<std::string> lcAll_;
    std::optional<std::string> language_;
    bool available_ = false;
};

}  // namespace videoklub::test
