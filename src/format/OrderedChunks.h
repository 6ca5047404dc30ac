#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace eqnet {

// Lines per chunk of a file formatted in parallel.
inline constexpr std::size_t linesPerChunk = 2048;

// Formats `lineCount` lines in chunks of linesPerChunk and hands each chunk's
// text to `write` in line order. With more than one thread, worker threads
// format the chunks ahead of the one being written (a bounded window of
// them), so writing overlaps formatting; the text is the same for every
// thread count. `format(text, begin, end)` appends lines [begin, end) and
// must be safe to call from several threads at once. An exception from
// either function stops the workers and is rethrown here.
void formatInOrder(std::size_t lineCount, unsigned threads,
                   const std::function<void(std::string& text, std::size_t begin, std::size_t end)>& format,
                   const std::function<void(std::string& text, std::size_t linesDone)>& write);

} // namespace eqnet
