/*
 * Writes the figures' JSON text through a file sink and turns each failure the sink reports into a
 * RunError with the target's name and the sink's last error.
 */
#include "driver/JsonOutput.h"

#include "base/RunError.h"
#include "base/ShownText.h"
#include "storage/Transaction.h"

namespace eqnet {

// Leaves the commit to the caller, so the text can join a larger set of files.
void addJson(FileSink& files, const std::filesystem::path& target, const std::string& text)
{
    const std::string name = shownName(target.lexically_normal());
    if (!files.open(target)) {
        throw RunError("cannot write the figures \"" + name + "\" (" + files.lastError()
                       + "); expected a writable file path");
    }
    files.text() += text;
    if (!files.close()) {
        throw RunError("writing the figures \"" + name + "\" failed (" + files.lastError() + ")");
    }
}

void writeJson(const std::filesystem::path& target, const std::string& text)
{
    WriteTransaction files({target});
    // A RunError thrown here leaves the function before commit is reached.
    addJson(files, target, text);
    if (!files.commit()) {
        throw RunError("writing the figures \"" + shownName(target.lexically_normal()) + "\" failed ("
                       + files.lastError() + ")");
    }
}

} // namespace eqnet
