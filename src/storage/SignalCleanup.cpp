#include "storage/SignalCleanup.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace eqnet::signalCleanup {

namespace {

// Everything here is read by the handler, so it is plain static storage
// and lock-free atomics: a handler may only make async-signal-safe calls.
constexpr std::size_t slotCount = 64;
constexpr std::size_t nameCapacity = 256;

struct Slot {
    std::atomic<bool> claimed{false}; // taken by remember(), until forget()
    std::atomic<bool> used{false}; // filled in: the handler acts on it
    int folder = -1;
    std::atomic<int> lock{-1}; // a lock file's descriptor: removed only when no one else holds it
    char name[nameCapacity] = {};
};

std::array<Slot, slotCount> slots;

std::atomic<void (*)()> endAction{nullptr};

enum Phase : int { running, committing, ending };
std::atomic<int> phase{running};
std::atomic<int> heldSignal{0};

constexpr std::array<int, 4> handledSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
              && std::atomic<void (*)()>::is_always_lock_free);

[[noreturn]] void endBySignal(int signal)
{
    if (void (*const action)() = endAction.load()) {
        action();
    }
    for (Slot& slot : slots) {
        if (slot.used.load() && (slot.lock.load() < 0 || ::flock(slot.lock.load(), LOCK_EX | LOCK_NB) == 0)) {
            ::unlinkat(slot.folder, slot.name, 0);
        }
    }
    // Now end as the signal would have: default action, unblocked, raised.
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    ::sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    ::sigemptyset(&only);
    ::sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void onSignal(int signal)
{
    int expected = running;
    if (phase.compare_exchange_strong(expected, ending)) {
        endBySignal(signal);
    }
    if (expected == committing) {
        heldSignal.store(signal);
    }
    // Otherwise another thread is already ending the process.
}

} // namespace

void install()
{
    struct sigaction action { };
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : handledSignals) {
        ::sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : handledSignals) {
        // A signal the caller ignores (nohup, a background job) stays ignored.
        struct sigaction before { };
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
}

namespace {

int rememberSlot(int folder, const char* name, int lock)
{
    const std::size_t length = std::strlen(name);
    if (length >= nameCapacity) {
        return -1;
    }
    for (std::size_t k = 0; k < slotCount; ++k) {
        Slot& slot = slots[k];
        bool expected = false;
        if (slot.claimed.compare_exchange_strong(expected, true)) {
            slot.folder = folder;
            slot.lock.store(lock);
            std::memcpy(slot.name, name, length + 1);
            slot.used.store(true);
            return static_cast<int>(k);
        }
    }
    return -1;
}

} // namespace

int remember(int folder, const char* name)
{
    return rememberSlot(folder, name, -1);
}

int rememberLock(int folder, const char* name)
{
    return rememberSlot(folder, name, -1);
}

void lockTaken(int handle, int lock)
{
    if (handle >= 0 && static_cast<std::size_t>(handle) < slotCount) {
        slots[static_cast<std::size_t>(handle)].lock.store(lock);
    }
}

void forget(int handle)
{
    if (handle >= 0 && static_cast<std::size_t>(handle) < slotCount) {
        slots[static_cast<std::size_t>(handle)].used.store(false);
        slots[static_cast<std::size_t>(handle)].claimed.store(false);
    }
}

void onEnd(void (*action)())
{
    endAction.store(action);
}

void beginCommit()
{
    int expected = running;
    while (!phase.compare_exchange_weak(expected, committing)) {
        if (expected == ending) {
            // A signal handler on another thread is ending the process.
            for (;;) {
                ::pause();
            }
        }
        expected = running;
    }
}

void endCommit()
{
    phase.store(running);
    const int signal = heldSignal.exchange(0);
    if (signal != 0) {
        onSignal(signal);
    }
}

} // namespace eqnet::signalCleanup
