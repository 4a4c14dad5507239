/* Loaded into xdg-desktop-portal-wlr by the lab's Wayland desktop only.
 * Version 0.7 of that backend refuses to share a screen unless the
 * compositor names a DMA-BUF format for screencopy, which a software-
 * rendered (GPU-less) compositor never does, though the backend's
 * shared-memory path works. The shim repeats each frame's shared-memory
 * format as the DMA-BUF one; with no GPU the backend then offers only
 * shared memory to PipeWire. The desktop under test stays as it is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

struct wl_proxy;
struct frame;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

/* The events of zwlr_screencopy_frame_v1, version 3, in protocol order. */
struct frame_listener {
    void (*buffer)(void* data, struct frame* frame, uint32_t format, uint32_t width, uint32_t height,
                   uint32_t stride);
    void (*flags)(void* data, struct frame* frame, uint32_t flags);
    void (*ready)(void* data, struct frame* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec);
    void (*failed)(void* data, struct frame* frame);
    void (*damage)(void* data, struct frame* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
    void (*linux_dmabuf)(void* data, struct frame* frame, uint32_t format, uint32_t width, uint32_t height);
    void (*buffer_done)(void* data, struct frame* frame);
};

static const struct frame_listener* backend;
static struct frame_listener shim;
static int dmabuf_seen;

/* wl_shm formats are DRM fourccs, except the two oldest. */
static uint32_t drm_format(uint32_t shm) {
    if (shm == 0) return 0x34325241; /* AR24 */
    if (shm == 1) return 0x34325258; /* XR24 */
    return shm;
}

static void shim_buffer(void* data, struct frame* frame, uint32_t format, uint32_t width, uint32_t height,
                        uint32_t stride) {
    dmabuf_seen = 0;
    backend->buffer(data, frame, format, width, height, stride);
    backend->linux_dmabuf(data, frame, drm_format(format), width, height);
}

static void shim_linux_dmabuf(void* data, struct frame* frame, uint32_t format, uint32_t width, uint32_t height) {
    dmabuf_seen = 1;
    backend->linux_dmabuf(data, frame, format, width, height);
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
    static int (*real)(struct wl_proxy*, void (**)(void), void*);
    if (!real) real = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
    if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") == 0) {
        backend = (const struct frame_listener*)implementation;
        shim = *backend;
        shim.buffer = shim_buffer;
        shim.linux_dmabuf = shim_linux_dmabuf;
        return real(proxy, (void (**)(void))&shim, data);
    }
    return real(proxy, implementation, data);
}
