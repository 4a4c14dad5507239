/*
 * Receives a monitor's frames from a PipeWire stream on the Qt thread and exposes the newest one,
 * the area damaged since the last take, and the pointer image. The constructor builds a private
 * loop, context, core and an input stream offering eight 32-bit RGB layouts, then hooks a socket
 * notifier on the loop's fd so that dispatch() runs the loop's callbacks from Qt's event loop.
 * onFormat records the negotiated size and layout and asks for buffers with header, damage and
 * cursor metadata. onProcess keeps only the newest pixel buffer in Pw::held and returns the
 * others; readMeta folds each buffer's damage and cursor into fields that takeDamage() and
 * cursor() read. Core errors and the end of the stream pass through end(), which signals ended
 * once.
 */
#include "PipeWireScreen.h"

#include "base/TeacherError.h"

#include <QSocketNotifier>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// The most damage rectangles asked for per buffer; onFormat sizes the damage metadata as this many
// spa_meta_region entries.
constexpr int kMaxDamageRegions = 16;
// The widest or tallest cursor bitmap accepted: readMeta treats a larger one as a hidden pointer,
// and onFormat caps the cursor metadata at this side.
constexpr int kMaxCursorSide = 256;

// Bytes for cursor metadata carrying a square 4-byte bitmap: the cursor header, the bitmap header,
// then side * side pixels; e.g. side 64 adds 16384 pixel bytes to the two structs.
std::size_t cursorMetaSize(int side) {
    return sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + std::size_t(side) * side * 4;
}

// Byte positions of B, G, R and A inside a 4-byte pixel of a video format;
// false for the formats the stream is not asked for.
bool channelOrder(unsigned format, int& b, int& g, int& r, int& a) {
    // Each x format shares the positions of its alpha twin, so its padding byte lands where alpha
    // would be.
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        b = 0, g = 1, r = 2, a = 3;
        return true;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        r = 0, g = 1, b = 2, a = 3;
        return true;
    case SPA_VIDEO_FORMAT_xRGB:
    case SPA_VIDEO_FORMAT_ARGB:
        a = 0, r = 1, g = 2, b = 3;
        return true;
    case SPA_VIDEO_FORMAT_xBGR:
    case SPA_VIDEO_FORMAT_ABGR:
        a = 0, b = 1, g = 2, r = 3;
        return true;
    default:
        return false;
    }
}

// pw_init runs once per process however many screens are made; the language runs a function-local
// static's initialiser only once, even across threads.
void initPipeWireOnce() {
    static const bool done = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

} // namespace

// Holds the PipeWire objects so the public header needs no PipeWire includes. The hooks and event
// tables are passed by address to the add_listener calls, so they must stay in place as long as
// they are registered, which this heap struct provides.
struct PipeWireScreen::Pw {
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    pw_buffer* held = nullptr; // newest frame, not yet given back
    pw_core_events coreEvents{};
    pw_stream_events streamEvents{};
};

// Each failing step throws TeacherError. remoteFd is closed here only on the two failures that
// come before it is handed to pw_context_connect_fd.
PipeWireScreen::PipeWireScreen(int remoteFd, unsigned node, QObject* parent) : QObject(parent), pw_(new Pw) {
    initPipeWireOnce();
    pw_->loop = pw_loop_new(nullptr);
    if (!pw_->loop) {
        ::close(remoteFd);
        throw TeacherError("PipeWire: no loop");
    }
    // The loop is entered once for the object's life; the destructor leaves it before destroying
    // it.
    pw_loop_enter(pw_->loop);
    pw_->context = pw_context_new(pw_->loop, nullptr, 0);
    if (!pw_->context) {
        ::close(remoteFd);
        throw TeacherError("PipeWire: no context");
    }
    pw_->core = pw_context_connect_fd(pw_->context, remoteFd, nullptr, 0);
    if (!pw_->core) throw TeacherError(std::string("PipeWire: cannot connect: ") + std::strerror(errno));

    pw_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    // Only errors on the core object itself end the screen; errors reported for other ids are
    // ignored.
    pw_->coreEvents.error = [](void* self, uint32_t id, int, int res, const char* message) {
        if (id == PW_ID_CORE) static_cast<PipeWireScreen*>(self)->onCoreError(res, message);
    };
    pw_core_add_listener(pw_->core, &pw_->coreListener, &pw_->coreEvents, this);

    pw_->stream = pw_stream_new(pw_->core, "teacher screen",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!pw_->stream) throw TeacherError("PipeWire: cannot make a stream");
    pw_->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    // Each C callback receives `this` as its data pointer from add_listener and forwards to a
    // member; the old state is ignored.
    pw_->streamEvents.state_changed = [](void* self, pw_stream_state, pw_stream_state state,
                                         const char* error) {
        static_cast<PipeWireScreen*>(self)->onStateChanged(int(state), error);
    };
    pw_->streamEvents.param_changed = [](void* self, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param) static_cast<PipeWireScreen*>(self)->onFormat(param);
    };
    // When the stream frees the buffer this object holds, the pointer is dropped, so view() and
    // onProcess never read or requeue a freed buffer.
    pw_->streamEvents.remove_buffer = [](void* self, pw_buffer* buffer) {
        auto* s = static_cast<PipeWireScreen*>(self);
        if (s->pw_->held == buffer) s->pw_->held = nullptr;
    };
    pw_->streamEvents.process = [](void* self) { static_cast<PipeWireScreen*>(self)->onProcess(); };
    pw_stream_add_listener(pw_->stream, &pw_->streamListener, &pw_->streamEvents, this);

    // The EnumFormat pod is built in this stack buffer and is used only inside the constructor.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle sizeDefault{1920, 1080}, sizeMin{1, 1}, sizeMax{16384, 16384};
    spa_fraction rateDefault{30, 1}, rateMin{0, 1}, rateMax{240, 1};
    const spa_pod* params[1];
    // Asks for raw video in any of the eight layouts channelOrder knows (the count 9 covers the
    // default BGRx plus the eight choices), any size from 1x1 to 16384x16384 defaulting to
    // 1920x1080, and 0 to 240 frames a second.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_xRGB,
                               SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR, SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&sizeDefault, &sizeMin, &sizeMax),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rateDefault, &rateMin, &rateMax)));
    // AUTOCONNECT links the stream to the given node; MAP_BUFFERS has the library map the buffers,
    // so datas[0].data is a readable pointer in view().
    const int rc = pw_stream_connect(pw_->stream, PW_DIRECTION_INPUT, node,
                                     pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                     params, 1);
    if (rc < 0) throw TeacherError(std::string("PipeWire: cannot connect the stream: ") + std::strerror(-rc));

    // The loop's fd becomes readable whenever the loop has work, and dispatch() then runs it; the
    // direct call handles anything already queued during set-up.
    notifier_ = new QSocketNotifier(pw_loop_get_fd(pw_->loop), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { dispatch(); });
    dispatch();
}

// Tears down in the reverse order of creation and removes each hook before its object. The
// notifier is deleted first, so dispatch() cannot run again during the tear-down.
PipeWireScreen::~PipeWireScreen() {
    delete notifier_;
    if (pw_->stream) {
        spa_hook_remove(&pw_->streamListener);
        pw_stream_disconnect(pw_->stream);
        pw_stream_destroy(pw_->stream);
    }
    if (pw_->core) {
        spa_hook_remove(&pw_->coreListener);
        pw_core_disconnect(pw_->core);
    }
    if (pw_->context) pw_context_destroy(pw_->context);
    if (pw_->loop) {
        pw_loop_leave(pw_->loop);
        pw_loop_destroy(pw_->loop);
    }
}

// A timeout of 0 handles only what is already pending, so the Qt thread never blocks here.
void PipeWireScreen::dispatch() {
    // Callbacks may end the stream; the object stays alive until the owner
    // deletes it later from the loop.
    pw_loop_iterate(pw_->loop, 0);
}

// -EPIPE on the core means the connection went away. Any other error is reported with the server's
// message, or with an empty text when there is none.
void PipeWireScreen::onCoreError(int res, const char* message) {
    end(res == -EPIPE ? QStringLiteral("PipeWire connection lost")
                      : QStringLiteral("PipeWire error: %1").arg(QString::fromUtf8(message ? message : "")));
}

// STREAMING marks the stream as live; ERROR and UNCONNECTED end the screen at once.
void PipeWireScreen::onStateChanged(int state, const char* error) {
    switch (pw_stream_state(state)) {
    case PW_STREAM_STATE_STREAMING:
        streaming_ = true;
        break;
    case PW_STREAM_STATE_ERROR:
        end(QStringLiteral("PipeWire stream error: %1").arg(QString::fromUtf8(error ? error : "")));
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        end(QStringLiteral("PipeWire stream ended"));
        break;
    // A pause before any frame has arrived, such as during negotiation, does not end the stream.
    case PW_STREAM_STATE_PAUSED:
        // The producer went away (the share was stopped) after frames came.
        if (streaming_ && frames_ > 0) end(QStringLiteral("PipeWire stream stopped by the desktop"));
        break;
    default:
        break;
    }
}

// Ignores any format that is not raw video, stores the size and layout, and marks the whole frame
// damaged so the next takeDamage() covers every pixel. It then answers with the buffers and
// metadata it wants.
void PipeWireScreen::onFormat(const void* param) {
    const auto* pod = static_cast<const spa_pod*>(param);
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(pod, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video ||
        mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(pod, &info) < 0) return;
    // resize is computed before the fields change, and only once frames have come, so the first
    // format just sets the size; e.g. 1920x1080 followed, after frames, by 1280x720 emits
    // resized(1280x720).
    const bool resize = frames_ > 0 && (int(info.size.width) != width_ || int(info.size.height) != height_);
    width_ = int(info.size.width);
    height_ = int(info.size.height);
    format_ = info.format;
    damage_ = QRect(0, 0, width_, height_);

    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[4];
    // Buffers: 4 preferred, 2 to 16 accepted, in plain memory or a memfd so that they can be
    // mapped.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    // Room for 1 to kMaxDamageRegions damage rectangles, preferring the full 16.
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_VideoDamage),
        SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(int(sizeof(spa_meta_region) * kMaxDamageRegions),
                                 int(sizeof(spa_meta_region)),
                                 int(sizeof(spa_meta_region) * kMaxDamageRegions))));
    // Cursor metadata sized for a 64-pixel bitmap by default, accepting anything from 1 pixel up
    // to kMaxCursorSide.
    params[3] = static_cast<const spa_pod*>(
        spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
                                   SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
                                   SPA_POD_CHOICE_RANGE_Int(int(cursorMetaSize(64)), int(cursorMetaSize(1)),
                                                            int(cursorMetaSize(kMaxCursorSide)))));
    pw_stream_update_params(pw_->stream, params, 4);
    // resized is emitted only after the new buffer params have been sent.
    if (resize) emit resized(QSize(width_, height_));
}

void PipeWireScreen::onProcess() {
    // Drains every ready buffer in one call. Each buffer's metadata is read first, including
    // buffers without pixels, so damage and the cursor build up from all of them. A pixel buffer
    // replaces the held one, which goes back to the stream, so at most one buffer is kept.
    while (pw_buffer* buffer = pw_stream_dequeue_buffer(pw_->stream)) {
        readMeta(buffer);
        spa_buffer* spa = buffer->buffer;
        // A buffer counts as a frame only with a mapped pointer, a non-empty chunk and no
        // corruption flag.
        const bool hasPixels = spa->n_datas > 0 && spa->datas[0].data && spa->datas[0].chunk &&
                               spa->datas[0].chunk->size > 0 &&
                               !(spa->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
        if (!hasPixels) {
            // A cursor-only update: the held frame stays current.
            pw_stream_queue_buffer(pw_->stream, buffer);
            continue;
        }
        // The previous frame is given back only at this point, so view() always has a frame to
        // read between buffers.
        if (pw_->held) pw_stream_queue_buffer(pw_->stream, pw_->held);
        pw_->held = buffer;
        // frames_ counts pixel buffers only; firstFrame fires once, on the first.
        if (++frames_ == 1) emit firstFrame();
    }
}

// Adds this buffer's damage, clipped to the frame, to damage_, or the whole frame when the buffer
// has no damage metadata. It then updates the pointer from the cursor metadata.
void PipeWireScreen::readMeta(void* b) {
    spa_buffer* spa = static_cast<pw_buffer*>(b)->buffer;
    const bool pixels = spa->n_datas > 0 && spa->datas[0].chunk && spa->datas[0].chunk->size > 0 &&
                        !(spa->datas[0].chunk->flags & SPA_CHUNK_FLAG_CORRUPTED);
    if (pixels) {
        const QRect whole(0, 0, width_, height_);
        if (spa_meta* meta = spa_buffer_find_meta(spa, SPA_META_VideoDamage)) {
            spa_meta_region* region;
            spa_meta_for_each(region, meta) {
                // The region list ends at the first region that is not valid.
                if (!spa_meta_region_is_valid(region)) break;
                // QRect's | gives the bounding box, so damage_ is one rectangle around every
                // region, not their exact union. E.g. (1900, 0, 100, 50) on a 1920-wide frame is
                // clipped to (1900, 0, 20, 50) before it joins.
                damage_ |= QRect(region->region.position.x, region->region.position.y,
                                 int(region->region.size.width), int(region->region.size.height)) &
                           whole;
            }
        } else {
            damage_ = whole;
        }
    }
    auto* mc = static_cast<spa_meta_cursor*>(
        spa_buffer_find_meta_data(spa, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    // A buffer without valid cursor metadata leaves the last pointer position and shape unchanged.
    if (!mc || !spa_meta_cursor_is_valid(mc)) return;
    cursorSeen_ = true;
    cursor_.x = mc->position.x;
    cursor_.y = mc->position.y;
    if (mc->bitmap_offset < sizeof(spa_meta_cursor)) return; // shape unchanged
    const auto* bitmap = SPA_PTROFF(mc, mc->bitmap_offset, spa_meta_bitmap);
    cursor_.hotX = mc->hotspot.x;
    cursor_.hotY = mc->hotspot.y;
    int cb, cg, cr, ca;
    // Rejects a bitmap with a bad offset or an unknown layout, or one that is empty or wider or
    // taller than kMaxCursorSide; that cap also bounds the copy loop below.
    if (bitmap->offset < sizeof(spa_meta_bitmap) || !channelOrder(bitmap->format, cb, cg, cr, ca) ||
        bitmap->size.width == 0 || bitmap->size.height == 0 || bitmap->size.width > kMaxCursorSide ||
        bitmap->size.height > kMaxCursorSide) {
        // No image: the pointer is hidden.
        cursor_.width = cursor_.height = 1;
        // A single fully transparent pixel stands for a hidden pointer.
        cursor_.argb.assign(1, 0);
        return;
    }
    const int w = int(bitmap->size.width), h = int(bitmap->size.height);
    // A stride of 0 means the rows are packed at w * 4 bytes.
    const int stride = bitmap->stride > 0 ? bitmap->stride : w * 4;
    const auto* image = SPA_PTROFF(bitmap, bitmap->offset, const std::uint8_t);
    cursor_.width = w;
    cursor_.height = h;
    cursor_.argb.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = image + std::size_t(y) * stride + std::size_t(x) * 4;
            // Rebuilds each pixel as 0xAARRGGBB from the byte positions given by channelOrder;
            // e.g. BGRA bytes 10, 20, 30, 255 become 0xFF1E140A.
            cursor_.argb[std::size_t(y) * w + x] =
                std::uint32_t(p[ca]) << 24 | std::uint32_t(p[cr]) << 16 | std::uint32_t(p[cg]) << 8 | p[cb];
        }
}

// Emits ended at most once, however many errors or state changes follow; hasFrame() is false from
// then on.
void PipeWireScreen::end(const QString& why) {
    if (ended_) return;
    ended_ = true;
    emit ended(why);
}

QSize PipeWireScreen::size() const {
    return QSize(width_, height_);
}

bool PipeWireScreen::hasFrame() const {
    return pw_->held != nullptr && !ended_;
}

// Presents the held frame as B, G, R, X rows. BGR-ordered layouts are handed out in place; other
// layouts are converted into converted_, which this object owns.
bool PipeWireScreen::view(screen::ScreenView& view) {
    if (!hasFrame()) return false;
    const spa_data& data = pw_->held->buffer->datas[0];
    const std::size_t stride =
        data.chunk->stride > 0 ? std::size_t(data.chunk->stride) : std::size_t(width_) * 4;
    const auto* base = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset;
    // Refuses a frame whose rows would run past the buffer's mapped size; e.g. offset 0, stride
    // 7680 and height 1080 need 8294400 bytes.
    if (std::size_t(data.chunk->offset) + stride * std::size_t(height_) > data.maxsize) return false;
    int b, g, r, a;
    if (!channelOrder(format_, b, g, r, a)) return false;
    // BGRx and BGRA need no copy; their fourth byte is passed on as it is.
    if (b == 0 && g == 1 && r == 2) {
        view.data = base;
        view.stride = stride;
        return true;
    }
    const std::size_t rowBytes = std::size_t(width_) * 4;
    view.stride = rowBytes;
    // Converted once per frame: an unchanged screen costs nothing here.
    if (convertedFrame_ == frames_ && converted_.size() == rowBytes * std::size_t(height_)) {
        view.data = converted_.data();
        return true;
    }
    convertedFrame_ = frames_;
    converted_.resize(rowBytes * std::size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* src = base + std::size_t(y) * stride;
        std::uint8_t* dst = converted_.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < width_; ++x, src += 4, dst += 4) {
            dst[0] = src[b];
            dst[1] = src[g];
            dst[2] = src[r];
            // The fourth byte is set to zero whatever the source alpha.
            dst[3] = 0;
        }
    }
    view.data = converted_.data();
    view.stride = rowBytes;
    return true;
}

// Returns the accumulated damage and clears it; an empty QRect means nothing changed since the
// last call.
QRect PipeWireScreen::takeDamage() {
    const QRect d = damage_;
    damage_ = QRect();
    return d;
}

screen::CursorImage PipeWireScreen::cursor() const {
    return cursor_;
}

} // namespace platform
