#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/UsageError.h"

namespace eqnet {

// The options of one command: a table of names, each with what it takes
// and where it goes. Every command reads its arguments through one of these.
class OptionParser {
public:
    // How the words of a command line are read.
    enum class Words {
        // By CLI11, as the generating run has always read them: a flag also
        // as "--flag=VALUE" (true, false, yes, no, on, off, 0, 1 ...), "-h"
        // also in a group of short flags. An option followed by no value or
        // by another option ("--seed --report") is refused first, then an
        // unknown word, then the values in the order their options were added.
        grouped,
        // Word by word, the first fault in the line being the one reported:
        // a flag only as its own word, "--name=" an empty value, the word
        // after "--name" its value whatever it is.
        wordByWord,
    };

    explicit OptionParser(Words words);
    ~OptionParser();
    OptionParser(const OptionParser&) = delete;
    OptionParser& operator=(const OptionParser&) = delete;

    // An option with one value, "--name VALUE" or "--name=VALUE". `take`
    // checks and keeps it, throwing UsageError for a bad one; a repeated
    // option keeps its last value. `missing` is the reason when no value
    // follows.
    OptionParser& value(std::string name, std::string missing, std::function<void(const std::string&)> take);
    // A flag; a second name ("-h") is its short form.
    OptionParser& flag(std::string name, bool& given, std::string shortName = "");
    // Word by word: each word that is none of the options (positionals and
    // unknown options), in the order given; it throws UsageError to refuse.
    // Without it every such word is an "unknown argument".
    OptionParser& otherWords(std::function<void(const std::string&)> take);
    // A check of the whole line, after its last word (both sources given,
    // say); it throws UsageError to refuse.
    OptionParser& afterWords(std::function<void()> check);
    // Grouped: the names an unknown word is compared with for the
    // hint, in this order (by default the options in the order added).
    OptionParser& hintNames(std::vector<std::string_view> names);

    // The options' names in the order added.
    std::vector<std::string_view> names() const;

    // Reads the arguments after the command's name. A refusal leaves
    // usageErrorLine(command, reason, usageLine) in `error` and gives false.
    bool parse(int argc, const char* const* argv, std::string_view command, std::string_view usageLine,
               std::string& error);

private:
    struct State;
    std::unique_ptr<State> state;

    // Throws UsageError.
    void parse(const std::vector<std::string>& words);
    void parseGrouped(const std::vector<std::string>& words);
    void parseWordByWord(const std::vector<std::string>& words);
    // A word that is none of the options; without otherWords an unknown one.
    void otherWord(const std::string& word);
};

// For otherWords: "unknown WHAT \"WORD\"" (WHAT "option" or "argument"),
// with the hint of the nearest of the parser's names.
std::string unknownReason(std::string_view what, std::string_view word, const OptionParser& parser);

} // namespace eqnet
