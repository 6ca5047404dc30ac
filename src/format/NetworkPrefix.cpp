/*
 * Works out which network prefix a path given by the user stands for. networkPrefixOf first treats
 * the path as a folder and searches it with networksInFolder, then as one of a network's files,
 * and otherwise returns it unchanged. File system queries use the error_code forms, so a path that
 * cannot be examined counts as not matching instead of throwing.
 */
#include "format/NetworkPrefix.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "base/RunError.h"
#include "base/ShownText.h"

namespace eqnet {

namespace {

constexpr std::array<std::string_view, 4> networkSuffixes{"_node1.dat", "_node2.dat", "_link1.dat", "_link2.dat"};

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool holdsNetwork(const std::filesystem::path& folder, const std::string& name)
{
    return std::all_of(networkSuffixes.begin(), networkSuffixes.end(),
                       [&](std::string_view suffix) { return isRegularFile(folder / (name + std::string(suffix))); });
}

std::string joinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

std::vector<std::string> networksInFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string file = entries->path().filename().string();
        const std::string_view first = networkSuffixes[0];
        // Each network is looked up through its node1 file alone, so it is found once, not four
        // times. A file named just "_node1.dat" would give an empty name and is passed over.
        if (file.size() > first.size() && file.ends_with(first)) {
            const std::string name = file.substr(0, file.size() - first.size());
            if (holdsNetwork(folder, name)) {
                names.push_back(name);
            }
        }
    }
    // Directory iteration has no specified order; sorting keeps the result and the error text
    // built from it the same between runs.
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path networkPrefixOf(const std::filesystem::path& named)
{
    std::error_code error;
    if (std::filesystem::is_directory(named, error)) {
        const std::vector<std::string> names = networksInFolder(named);
        if (names.size() == 1) {
            return named / names.front();
        }
        // The example prefix at the end uses the first network found, or X when there is none.
        throw RunError("\"" + shownName(named) + "\" is a folder with "
                       + (names.empty()
                              ? std::string("no network (no X_node1.dat, X_node2.dat, X_link1.dat and X_link2.dat)")
                              : std::to_string(names.size()) + " networks (" + joinedNames(names) + ")")
                       + "; expected a network prefix such as \""
                       + shownName(named / (names.empty() ? "X" : names.front())) + "\"");
    }
    const std::string text = named.string();
    for (const std::string_view suffix : networkSuffixes) {
        // The file must exist: a path that merely ends like one stays a prefix.
        // "data/Berea_link1.dat" loses its last 10 characters and becomes "data/Berea".
        if (text.size() > suffix.size() && text.ends_with(suffix) && isRegularFile(named)) {
            return std::filesystem::path(text.substr(0, text.size() - suffix.size()));
        }
    }
    return named;
}

} // namespace eqnet
