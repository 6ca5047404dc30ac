#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "RunFolder.h"
#include "base/RunError.h"
#include "storage/Folder.h"
#include "storage/SetLock.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// The lock file of `first` in `folder`, held as `operation` by another open
// file (as another process would) until release().
struct OtherHolder {
    OtherHolder(const RunFolder& folder, const std::string& first, int operation)
        : descriptor(::open((folder.path() / lockNameFor(first)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_GE(descriptor, 0);
        EXPECT_EQ(::flock(descriptor, operation | LOCK_NB), 0);
    }
    ~OtherHolder() { release(); }
    void release()
    {
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    int descriptor;
};

// A reader that lets its lock go holds it alone for a moment: a run that
// comes then takes the lock once that moment is over, as a reader or a writer.
TEST(SetLock, ALockHeldAloneForAMomentIsTakenWhenItIsLetGo)
{
    for (const LockMode mode : {LockMode::shared, LockMode::exclusive}) {
        RunFolder folder;
        OtherHolder releasing(folder, "default.dat", LOCK_EX);
        std::thread letGo([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            releasing.release();
        });
        std::unique_ptr<SetLock> lock;
        EXPECT_NO_THROW(lock = std::make_unique<SetLock>(Folder::open(folder.path()), "default.dat", mode));
        letGo.join();
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(lock->held());
    }
}

// A writer that keeps the lock is still refused, in one line naming the file.
TEST(SetLock, ALockKeptByAWriterIsRefused)
{
    RunFolder folder;
    OtherHolder writer(folder, "default.dat", LOCK_EX);
    try {
        SetLock lock(Folder::open(folder.path()), "default.dat", LockMode::shared);
        FAIL() << "the lock was taken";
    } catch (const RunError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find(".default.dat.eqnet-lock: another eqnet run is writing these files"), std::string::npos)
            << text;
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

} // namespace
} // namespace eqnet
