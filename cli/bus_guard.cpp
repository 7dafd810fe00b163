// SPDX-License-Identifier: MIT
#include "bus_guard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace rs204::cli {

namespace {

constexpr std::size_t slots = 4;
std::atomic<std::uintptr_t> guarded_begin[slots], guarded_end[slots];
struct sigaction bus_before {};
std::size_t guarded = 0;  // maps guarded now (changed on the main thread only)

std::uintptr_t page_size() {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

extern "C" void on_bus_error(int signal, siginfo_t *info, void *context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (std::size_t i = 0; i < slots; ++i) {
        if (address < guarded_begin[i].load() || address >= guarded_end[i].load()) continue;
        // A page past the end of the file: zeros in its place, and the access runs again.
        const std::uintptr_t page = address / page_size() * page_size();
        if (::mmap(reinterpret_cast<void *>(page), page_size(), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return;
    }
    // Not a guarded map's: as before (the default kills, when the faulting access runs again).
    ::sigaction(SIGBUS, &bus_before, nullptr);
    if ((bus_before.sa_flags & SA_SIGINFO) != 0 && bus_before.sa_sigaction != nullptr)
        bus_before.sa_sigaction(signal, info, context);
}

}  // namespace

void guard_mapping(const void *begin, std::size_t length) {
    for (std::size_t i = 0; i < slots; ++i) {
        if (guarded_begin[i].load() != 0) continue;
        // The begin first: a slot with an end of 0 matches no address, whatever its begin.
        guarded_begin[i] = reinterpret_cast<std::uintptr_t>(begin);
        guarded_end[i] = reinterpret_cast<std::uintptr_t>(begin) + length;
        if (guarded++ == 0) {
            struct sigaction action {};
            action.sa_sigaction = on_bus_error;
            action.sa_flags = SA_SIGINFO;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGBUS, &action, &bus_before);
        }
        return;
    }
}

void unguard_mapping(const void *begin) {
    for (std::size_t i = 0; i < slots; ++i) {
        if (guarded_begin[i].load() != reinterpret_cast<std::uintptr_t>(begin)) continue;
        guarded_end[i] = 0;
        guarded_begin[i] = 0;
        if (--guarded == 0) ::sigaction(SIGBUS, &bus_before, nullptr);
        return;
    }
}

}  // namespace rs204::cli
