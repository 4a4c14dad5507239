#pragma once
// Shared pieces of the audio network tests.
#include <chrono>
#include <dirent.h>
#include <net/if.h>
#include <thread>

namespace nettest {

// True when lo is the only interface: broadcasts cannot leave this namespace.
inline bool privateNamespace() {
    struct if_nameindex* list = if_nameindex();
    if (!list) return false;
    bool onlyLo = true;
    for (auto* i = list; i->if_index != 0; ++i)
        onlyLo = onlyLo && std::string(i->if_name) == "lo";
    if_freenameindex(list);
    return onlyLo;
}

inline int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

template <typename F> bool waitFor(F cond, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

constexpr uint32_t Loopback = 0x7F000001;

} // namespace nettest
