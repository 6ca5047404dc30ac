#include "driver/JsonOutput.h"

#include "base/RunError.h"
#include "base/ShownText.h"
#include "driver/AtomicFileSet.h"

namespace eqnet {

void addJson(AtomicFileSet& files, const std::filesystem::path& target, const std::string& text)
{
    const std::string name = shownName(target.lexically_normal());
    if (!files.open(target)) {
        throw RunError("cannot write the figures \"" + name + "\" (" + files.lastError() + "); expected a writable file path");
    }
    files.text() += text;
    if (!files.close()) {
        throw RunError("writing the figures \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

void writeJson(const std::filesystem::path& target, const std::string& text)
{
    AtomicFileSet files;
    addJson(files, target, text);
    if (!files.commit()) {
        throw RunError("writing the figures \"" + shownName(target.lexically_normal()) + "\" failed (" + files.lastError()
                       + ")");
    }
}

} // namespace eqnet
