/*
 * Drives WriteBack with a step of 4096 bytes and a window of four steps, against a regular file, a
 * pipe and an invalid descriptor. The tests report byte counts through wrote() and then check its
 * result, errno and active(), which tell "not possible here" from "failed".
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "RunFolder.h"
#include "storage/WriteBack.h"

namespace eqnet {
namespace {

using testing::RunFolder;

constexpr std::uint64_t step = 4096;
constexpr std::uint64_t window = 4 * step;

TEST(WriteBack, FollowsARegularFileThroughManyStepsAndWindows)
{
    // Blocks not aligned to the steps: every range handed to the kernel must
    // still be valid, or the write-back would switch itself off.
    RunFolder folder;
    const std::string path = (folder.path() / "out.dat").string();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    WriteBack writeBack(file, step, window);
    std::string expected;
    for (int block = 0; block < 60; ++block) {
        const std::string text(1000 + 37 * static_cast<std::size_t>(block), static_cast<char>('a' + block % 26));
        ASSERT_EQ(::write(file, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        expected += text;
        ASSERT_TRUE(writeBack.wrote(text.size())) << "block " << block << ": errno " << errno;
    }
    EXPECT_TRUE(writeBack.active());
    ASSERT_EQ(::fsync(file), 0);
    ASSERT_EQ(::close(file), 0);
    // The blocks add up to 60 * 1000 + 37 * 1770 = 125490 bytes, against 5 * 16384 = 81920, so the
    // loop passed several windows.
    EXPECT_GT(expected.size(), 5 * window);
    EXPECT_EQ(folder.read("out.dat"), expected);
}

TEST(WriteBack, AFileWithoutItIsWrittenAsBeforeButAnErrorIsReported)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    WriteBack onPipe(pipeEnds[1], step, window);
    for (int k = 0; k < 10; ++k) {
        EXPECT_TRUE(onPipe.wrote(step)); // ESPIPE: nothing to start, no failure
    }
    EXPECT_FALSE(onPipe.active());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    // 4095 bytes stay short of the first step; one more makes 4096 and brings the request, which
    // fails on descriptor -1. Unlike the pipe, this failure is returned and leaves write-back
    // active.
    WriteBack onNoFile(-1, step, window);
    EXPECT_TRUE(onNoFile.wrote(step - 1)) << "nothing is asked of the kernel within the first step";
    errno = 0;
    EXPECT_FALSE(onNoFile.wrote(1));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(onNoFile.active());
}

} // namespace
} // namespace eqnet
