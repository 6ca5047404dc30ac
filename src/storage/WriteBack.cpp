/*
 * Tracks three offsets with waited <= started <= written and moves the first two forward through
 * sync_file_range as the file grows. An offset advances only after its call has succeeded or
 * turned the feature off.
 */
#include "storage/WriteBack.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>

namespace eqnet {

bool WriteBack::wrote(std::size_t size)
{
    written += size;
    if (!supported || written - started < step) {
        return true;
    }
    if (!syncRange(started, written, SYNC_FILE_RANGE_WRITE)) {
        return false;
    }
    started = written;
    // `supported` is tested again because syncRange() may just have cleared it and still returned
    // true. With the default sizes and 72 MiB started, the first 8 MiB are waited for.
    if (supported && started - waited > window) {
        const std::uint64_t until = started - window;
        if (!syncRange(waited, until,
                       SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)) {
            return false;
        }
        waited = until;
    }
    return true;
}

bool WriteBack::startRest()
{
    if (!supported || written == started) {
        return true;
    }
    if (!syncRange(started, written, SYNC_FILE_RANGE_WRITE)) {
        return false;
    }
    started = written;
    return true;
}

bool WriteBack::syncRange(std::uint64_t begin, std::uint64_t end, unsigned flags)
{
    int result = 0;
    do {
        result = ::sync_file_range(descriptor, static_cast<off_t>(begin), static_cast<off_t>(end - begin), flags);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    // Files and systems without it: the final sync does all the work.
    if (errno == EINVAL || errno == ESPIPE || errno == ENOSYS || errno == EOPNOTSUPP) {
        // Not a failure of the file: later calls of wrote() return early.
        supported = false;
        return true;
    }
    return false;
}

} // namespace eqnet
