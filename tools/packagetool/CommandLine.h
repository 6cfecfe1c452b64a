// SPDX-License-Identifier: MIT
#pragma once
// usbrefirm-tool's command line, read with getopt_long as GNU programs read
// theirs: "--name value" and "--name=value", unambiguous abbreviations of long
// names, bundled short options, "--" ending the options, and options and
// operands in any order.

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace packagetool {

enum class OptionValue { None, Required, Optional };

struct OptionSpec {
    const char* key;       // how the command asks for it
    const char* longName;  // without "--"; nullptr for a short option alone
    char shortName;        // 0 for a long option alone
    OptionValue value = OptionValue::None;
};

class ParsedOptions {
public:
    bool Has(std::string_view key) const { return m_options.find(key) != m_options.end(); }
    // The value given last; "" for an option given without one.
    std::string Value(std::string_view key) const;
    const std::vector<std::string>& Operands() const { return m_operands; }

    void Set(const std::string& key, std::string value) { m_options[key] = std::move(value); }
    void AddOperand(std::string operand) { m_operands.push_back(std::move(operand)); }

private:
    std::map<std::string, std::string, std::less<>> m_options;
    std::vector<std::string> m_operands;
};

// Reads arguments (without the program's name) against specs. With
// stopAtOperand the first operand ends the options and it and everything after
// it are operands (the tool's own options stop at the command's name).
// Returns "" or what is wrong, for a usage error.
std::string ParseOptions(std::span<const OptionSpec> specs,
                         const std::vector<std::string>& arguments, bool stopAtOperand,
                         ParsedOptions& parsed);

// The candidate a mistyped word most likely meant: the nearest within two
// edits (a swap of neighbours counts as one); "" when none is that near.
std::string Suggest(std::string_view typed, std::span<const std::string_view> candidates);

}  // namespace packagetool
