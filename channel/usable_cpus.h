// SPDX-License-Identifier: MIT
// The number of CPUs this process may run on: its affinity mask (taskset, a container's CPU set,
// a batch scheduler's cores), not every CPU of the machine as std::thread::hardware_concurrency()
// counts them.  The default thread count of the tool, the curves' and statistics' workers and the
// benchmark's thread cases.
#ifndef RS204_CHANNEL_USABLE_CPUS_H
#define RS204_CHANNEL_USABLE_CPUS_H

#include <sched.h>

#include <algorithm>
#include <thread>

namespace rs204::channel {

inline unsigned usable_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    return std::max(1u, std::thread::hardware_concurrency());  // more CPUs than a cpu_set_t holds
}

}  // namespace rs204::channel

#endif
