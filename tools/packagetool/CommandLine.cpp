// SPDX-License-Identifier: MIT
#include "tools/packagetool/CommandLine.h"

#include <getopt.h>

#include <algorithm>

namespace packagetool {
namespace {

// getopt_long reports a long option by this value plus its index in specs.
constexpr int kLongOptionBase = 256;
// Suggest starts from this number plus one as its best distance, so a word 2 edits away can still
// be suggested and one 3 away cannot.
constexpr std::size_t kMostEdits = 2;

int ArgumentKind(OptionValue value) {
    switch (value) {
        case OptionValue::None:
            return no_argument;
        case OptionValue::Required:
            return required_argument;
        case OptionValue::Optional:
            return optional_argument;
    }
    return no_argument;
}

// "-x" or "--name", as the user wrote it.
std::string Spelled(const OptionSpec& spec) {
    // The long name wins when an option has both, so a fault in -v is reported as '--verbose'.
    if (spec.longName != nullptr) return std::string("--") + spec.longName;
    return std::string("-") + spec.shortName;
}

// Turns the specs into the two tables getopt_long reads, and its results back into specs.
// getopt_long gets pointers into m_longOptions and m_optionString, so the table must outlive the
// parse loop and ShortOptions must not be called again during it. m_specs is only a view: the
// caller's specs must stay alive too.
class OptionTable {
public:
    explicit OptionTable(std::span<const OptionSpec> specs) : m_specs(specs) {
        m_shortOptions = ":";  // ':' reports a missing value apart from an unknown option
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const OptionSpec& spec = specs[i];
            if (spec.longName != nullptr) {
                // The index is part of the value: spec 1 comes back as 257, clear of the short
                // options' character codes. The null flag makes getopt_long return the value
                // instead of storing it.
                m_longOptions.push_back({spec.longName, ArgumentKind(spec.value), nullptr,
                                         kLongOptionBase + static_cast<int>(i)});
            }
            if (spec.shortName != 0) {
                m_shortOptions += spec.shortName;
                // In a short option string one colon means a required value; two mean an optional
                // one, which must be attached to the letter.
                if (spec.value == OptionValue::Required) m_shortOptions += ":";
                if (spec.value == OptionValue::Optional) m_shortOptions += "::";
            }
        }
        // getopt_long finds the end of the array by this zero entry.
        m_longOptions.push_back({nullptr, 0, nullptr, 0});
    }

    const char* ShortOptions(bool stopAtOperand) {
        // The '+' makes getopt_long stop at the first operand. It has to stand before the leading
        // ':', as in "+:v", for both to take effect.
        m_optionString = (stopAtOperand ? "+" : "") + m_shortOptions;
        return m_optionString.c_str();
    }
    const option* LongOptions() const { return m_longOptions.data(); }

    // The spec getopt_long's result stands for; nullptr for none.
    const OptionSpec* Find(int result) const {
        if (result >= kLongOptionBase &&
            static_cast<std::size_t>(result - kLongOptionBase) < m_specs.size()) {
            return &m_specs[static_cast<std::size_t>(result - kLongOptionBase)];
        }
        // Here result is a character, or the 0 that optopt holds after an unknown long option.
        // Specs without a short name also have 0, so they are passed over or they would match it.
        for (const OptionSpec& spec : m_specs) {
            if (spec.shortName != 0 && spec.shortName == result) return &spec;
        }
        return nullptr;
    }

    // What is wrong with word, a long option getopt_long did not take.
    std::string LongOptionError(std::string_view word) const {
        // "--jsn=x" leaves "jsn". The word must have at least two characters, since substr throws
        // when it starts past the end.
        std::string_view name = word.substr(2);
        name = name.substr(0, name.find('='));
        std::vector<std::string_view> names;
        std::vector<std::string_view> matches;
        for (const OptionSpec& spec : m_specs) {
            if (spec.longName == nullptr) continue;
            names.emplace_back(spec.longName);
            if (names.back().starts_with(name)) matches.push_back(names.back());
        }
        // With --color and --config in the specs, "--co" begins both and is reported with both
        // names.
        if (matches.size() > 1) {
            std::string listed;
            for (std::string_view match : matches) {
                listed += (listed.empty() ? "--" : ", --") + std::string(match);
            }
            return "option '--" + std::string(name) + "' is ambiguous: " + listed;
        }
        std::string error = "unknown option '--" + std::string(name) + "'";
        const std::string suggestion = Suggest(name, names);
        if (!suggestion.empty()) error += "; did you mean '--" + suggestion + "'?";
        return error;
    }

private:
    std::span<const OptionSpec> m_specs;
    std::vector<option> m_longOptions;
    std::string m_shortOptions;
    std::string m_optionString;
};

// Optimal string alignment distance: insertions, deletions, substitutions and
// swaps of neighbours each count one.
std::size_t EditDistance(std::string_view from, std::string_view to) {
    const std::size_t rows = from.size() + 1;
    const std::size_t columns = to.size() + 1;
    // at(i, j) is the distance between the first i characters of from and the first j of to, with
    // the rows laid end to end. The extra row and column stand for the empty prefix, so empty
    // words need no special case.
    std::vector<std::size_t> d(rows * columns);
    auto at = [columns, &d](std::size_t i, std::size_t j) -> std::size_t& {
        return d[i * columns + j];
    };
    for (std::size_t i = 0; i < rows; ++i) at(i, 0) = i;
    for (std::size_t j = 0; j < columns; ++j) at(0, j) = j;
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t cost = from[i - 1] == to[j - 1] ? 0 : 1;
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // A swap of neighbours: "jsno" to "json" costs 1 here, where two substitutions would
            // cost 2. The tests on i and j keep the look two cells back inside the table.
            if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
            }
        }
    }
    return at(rows - 1, columns - 1);
}

}  // namespace

std::string ParsedOptions::Value(std::string_view key) const {
    const auto found = m_options.find(key);
    return found == m_options.end() ? std::string() : found->second;
}

std::string ParseOptions(std::span<const OptionSpec> specs,
                         const std::vector<std::string>& arguments, bool stopAtOperand,
                         ParsedOptions& parsed) {
    OptionTable table(specs);
    // getopt_long reorders argv: it works on copies.
    std::vector<std::string> words{"usbrefirm-tool"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // getopt_long wants char* words with a null after the last. These point into the strings of
    // words, so words must not change size from here on.
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    const char* shortOptions = table.ShortOptions(stopAtOperand);
    optind = 0;  // glibc starts afresh, as each command reads its own arguments
    opterr = 0;  // the errors are worded here
    for (;;) {
        const int result =
            getopt_long(argc, argv.data(), shortOptions, table.LongOptions(), nullptr);
        if (result == -1) break;
        // optind has already moved past a long option that failed, so the entry before it is that
        // option as typed.
        const char* word = argv[static_cast<std::size_t>(optind - 1)];
        if (result == ':') {
            const OptionSpec* spec = table.Find(optopt);
            return "option '" + (spec ? Spelled(*spec) : std::string(word)) + "' needs a value";
        }
        if (result == '?') {
            const OptionSpec* spec = table.Find(optopt);
            // The option exists but was given a value it does not take, as in --json=x; glibc then
            // leaves the option's own value in optopt.
            if (spec != nullptr) return "option '" + Spelled(*spec) + "' takes no value";
            // An unknown short option leaves its character in optopt; an unknown or ambiguous long
            // one leaves 0 and is worded from the whole word.
            if (optopt != 0)
                return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
            return table.LongOptionError(word);
        }
        const OptionSpec* spec = table.Find(result);
        if (spec == nullptr) return "unknown option '" + std::string(word) + "'";
        // optarg is null when no value was given. A repeated option overwrites the earlier value.
        parsed.Set(spec->key, optarg != nullptr ? optarg : "");
    }
    // getopt_long has by now moved the operands behind the options, or stopped at the first one,
    // so what remains from optind on is operands.
    for (int i = optind; i < argc; ++i) parsed.AddOperand(argv[static_cast<std::size_t>(i)]);
    return {};
}

std::string Suggest(std::string_view typed, std::span<const std::string_view> candidates) {
    std::string best;
    std::size_t bestDistance = kMostEdits + 1;
    for (std::string_view candidate : candidates) {
        const std::size_t distance = EditDistance(typed, candidate);
        // A word of one or two letters is too short to guess from.
        if (distance < bestDistance && distance < std::max<std::size_t>(typed.size(), 2)) {
            best = candidate;
            // The comparison is strict, so of two equally near candidates the earlier one in the
            // list stays.
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace packagetool
