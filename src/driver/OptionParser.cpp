/*
 * Keeps a table of options and reads a command line against it in one of two ways. The value and
 * flag calls fill the table; parse then hands the words to CLI11 or to a plain loop, depending on
 * the mode chosen at construction, and runs the afterWords check last. A refusal travels as a
 * UsageError up to the public parse, which turns it into the error line.
 */
#include "driver/OptionParser.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <deque>
#include <optional>

#include "driver/NearestOption.h"

namespace eqnet {

namespace {

struct ValueOption {
    std::string name;
    std::string missing;
    std::function<void(const std::string&)> take;
};

struct FlagOption {
    std::string name;
    std::string shortName;
    // Points at the caller's variable, which must outlive parsing.
    bool* given;
};

// CLI11's messages, on one line.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// An option that takes a value given as the last word, or followed by
// another option ("--seed --report"), names itself and what it takes.
void refuseMissingValues(const std::vector<ValueOption>& values, const std::vector<std::string>& words)
{
    for (std::size_t k = 0; k < words.size(); ++k) {
        for (const ValueOption& option : values) {
            // The joined form "--seed=5" does not match and passes, as it carries its value.
            if (words[k] != option.name) {
                continue;
            }
            // Only "--" marks another option, so "--seed -5" passes with -5 as the value.
            if (k + 1 >= words.size() || words[k + 1].starts_with("--")) {
                throw UsageError{option.missing};
            }
            ++k;
            break;
        }
    }
}

} // namespace

struct OptionParser::State {
    Words words;
    std::vector<ValueOption> values;
    std::vector<FlagOption> flags;
    // Every name in the order added.
    std::deque<std::string> names;
    std::function<void(const std::string&)> otherWords;
    std::function<void()> afterWords;
    std::optional<std::vector<std::string_view>> hintNames;
};

OptionParser::OptionParser(Words words) : state(std::make_unique<State>())
{
    state->words = words;
}

// Defined here because deleting State needs its complete type.
OptionParser::~OptionParser() = default;

OptionParser& OptionParser::value(std::string name, std::string missing, std::function<void(const std::string&)> take)
{
    // Copied first, since the next line moves `name` away.
    state->names.push_back(name);
    state->values.push_back({std::move(name), std::move(missing), std::move(take)});
    return *this;
}

OptionParser& OptionParser::flag(std::string name, bool& given, std::string shortName)
{
    state->names.push_back(name);
    state->flags.push_back({std::move(name), std::move(shortName), &given});
    return *this;
}

OptionParser& OptionParser::otherWords(std::function<void(const std::string&)> take)
{
    state->otherWords = std::move(take);
    return *this;
}

OptionParser& OptionParser::afterWords(std::function<void()> check)
{
    state->afterWords = std::move(check);
    return *this;
}

// Keeps views only, so the text behind them must outlive parsing.
OptionParser& OptionParser::hintNames(std::vector<std::string_view> names)
{
    state->hintNames = std::move(names);
    return *this;
}

// The views point into the parser's own strings. Adding options later leaves them valid, because
// push_back on a deque does not move its elements, but they must not outlive the parser.
std::vector<std::string_view> OptionParser::names() const
{
    return {state->names.begin(), state->names.end()};
}

// Compares with all registered names, flags included, and ignores any list set through hintNames.
std::string unknownReason(std::string_view what, std::string_view word, const OptionParser& parser)
{
    return "unknown " + std::string(what) + " \"" + std::string(word) + "\"" + nearestOptionHint(word, parser.names());
}

void OptionParser::parse(const std::vector<std::string>& words)
{
    if (state->words == Words::grouped) {
        parseGrouped(words);
    } else {
        parseWordByWord(words);
    }
    if (state->afterWords) {
        state->afterWords();
    }
}

// Only UsageError is caught; other exceptions pass through. Flags and values already stored before
// a refusal are not undone.
bool OptionParser::parse(int argc, const char* const* argv, std::string_view command, std::string_view usageLine,
                         std::string& error)
{
    try {
        parse(std::vector<std::string>(argv, argv + argc));
    } catch (const UsageError& usage) {
        error = usageErrorLine(command, usage.reason, usageLine);
        return false;
    }
    return true;
}

void OptionParser::parseGrouped(const std::vector<std::string>& words)
{
    // Runs ahead of CLI11 so that a missing value is reported with the option's own reason.
    refuseMissingValues(state->values, words);
    CLI::App app("", "eqnet");
    // Removes CLI11's built-in help flag, so "-h" and "--help" work only when registered as flags.
    app.set_help_flag();
    // Unknown words are reported below, the first one first.
    app.allow_extras();
    for (const FlagOption& flag : state->flags) {
        app.add_flag(flag.shortName.empty() ? flag.name : flag.shortName + "," + flag.name, *flag.given);
    }
    // An empty entry means the option was not given. The vector has its full size before
    // add_option binds to its elements, since growing it later would move them.
    std::vector<std::optional<std::string>> given(state->values.size());
    for (std::size_t k = 0; k < given.size(); ++k) {
        app.add_option(state->values[k].name, given[k]);
    }
    // A repeated option takes its last value, as a shell user expects.
    for (CLI::Option* option : app.get_options()) {
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    // CLI11 takes the program name first.
    std::vector<const char*> arguments{"eqnet"};
    for (const std::string& word : words) {
        arguments.push_back(word.c_str());
    }
    try {
        app.parse(static_cast<int>(arguments.size()), arguments.data());
    } catch (const CLI::ParseError& error) {
        throw UsageError{oneLine(error.what())};
    }
    if (const auto extras = app.remaining(); !extras.empty()) {
        const auto known = state->hintNames ? *state->hintNames : names();
        throw UsageError{"unknown argument \"" + extras.front() + "\"" + nearestOptionHint(extras.front(), known)};
    }
    // Each `take` runs at most once here, with the last value given; word by word it runs for
    // every occurrence.
    for (std::size_t k = 0; k < given.size(); ++k) {
        if (given[k]) {
            state->values[k].take(*given[k]);
        }
    }
}

void OptionParser::parseWordByWord(const std::vector<std::string>& words)
{
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& word = words[k];
        // Needs the exact word, so "--report=yes" is no flag here and goes on to the value
        // options.
        const auto flag = std::find_if(state->flags.begin(), state->flags.end(), [&](const FlagOption& option) {
            return word == option.name || (!option.shortName.empty() && word == option.shortName);
        });
        if (flag != state->flags.end()) {
            *flag->given = true;
            continue;
        }
        // "--name VALUE" or "--name=VALUE".
        const auto option = std::find_if(state->values.begin(), state->values.end(), [&](const ValueOption& value) {
            // Equality is tested first, so a word that starts with the name is longer and this
            // index exists. For "--seed", the word "--seeds=1" has an 's' there and does not
            // match.
            return word == value.name || (word.starts_with(value.name) && word[value.name.size()] == '=');
        });
        if (option == state->values.end()) {
            otherWord(word);
            continue;
        }
        // A longer word is the joined form: "--seed" has 6 characters, so in "--seed=5" the value
        // starts at index 7.
        if (word.size() > option->name.size()) {
            option->take(word.substr(option->name.size() + 1));
        } else if (k + 1 < words.size()) {
            // Advancing k keeps the value from being read as an option in the next round.
            option->take(words[++k]);
        } else {
            throw UsageError{option->missing};
        }
    }
}

void OptionParser::otherWord(const std::string& word)
{
    // This reason carries no hint; a handler can build one that does with unknownReason.
    if (!state->otherWords) {
        throw UsageError{"unknown argument \"" + word + "\""};
    }
    state->otherWords(word);
}

} // namespace eqnet
