// Preloaded into audio_net_test for the admission race case: the stream
// server's admission first sets the receive buffer to 40960 bytes; slowing
// that call widens the gap between the socket thread's look-up of a peer and
// its admission, in which the delivery thread may admit the same peer.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

int setsockopt(int fd, int level, int name, const void* value, socklen_t size) {
    static int (*real)(int, int, int, const void*, socklen_t);
    if (!real) *(void**)&real = dlsym(RTLD_NEXT, "setsockopt");
    if (level == SOL_SOCKET && name == SO_RCVBUF && size == sizeof(int) && *(const int*)value == 40960)
        usleep(20000);
    return real(fd, level, name, value, size);
}
