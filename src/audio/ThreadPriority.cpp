#include "ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace audio {

void raiseThreadPriority() {
    sched_param p{};
    p.sched_priority = 1; // below the sound server's own real-time threads
    if (pthread_setschedparam(pthread_self(), SCHED_RR, &p) != 0)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), -10);
}

} // namespace audio
