/*
 * Builds and keeps a "stereo mix" on a PulseAudio server: a null sink fed by loopbacks from the
 * default output's monitor and from the default source, and also lists sources and sets their
 * volumes. All server work runs on one detached worker thread that takes tasks from the queue in
 * Shared; the public methods post tasks and read only what the worker publishes under the shared
 * lock after each task. Connection wraps a private main loop whose every wait is bounded by
 * TimeoutMs; after one time-out the worker gives up, and nothing in the shown code clears that.
 * Mix sink names carry host, pid namespace and pid, so a later process can unload modules left by
 * a dead one.
 */
#include "PulseMixer.h"

#include "PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* MixPrefix = "teacher_mix_";

// Turns a C string from libpulse into a std::string, empty for null.
std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

// ok becomes true only when the server-info callback ran with real info.
struct Defaults {
    std::string sink, source;
    bool ok = false;
};

struct ModuleInfo {
    uint32_t index;
    std::string name, argument;
};

// monitorOf is the name of the sink this source monitors (empty otherwise); volume keeps every
// channel so a user's setting can be put back exactly.
struct SourceInfo {
    PulseMixer::Source source;
    std::string monitorOf;
    pa_cvolume volume{};
};

// The inode of this process's pid namespace ("pid:[4026531836]"), or 0.
unsigned long pidNamespace() {
    // readlink does not end its text with a NUL: the zeroed buffer and the size minus one keep it
    // terminated. Returns 0 with no '[' as well.
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    if (n <= 0) return 0;
    const char* open = std::strchr(link, '[');
    return open ? std::strtoul(open + 1, nullptr, 10) : 0;
}

// A host name reduced to what a sink name may hold.
std::string hostTag() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "host";
    std::string out;
    // Any character other than a letter, digit, '-' or '.' becomes '-', e.g. "lab pc_3" gives
    // "lab-pc-3", so no space can end the sink name inside a module argument.
    for (const char* p = name; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.' ? *p : '-';
    return out.empty() ? "host" : out;
}

// Who made a mix: "teacher_mix_<host>_<pid namespace>_<pid>". A process id
// means something only on the same host in the same pid namespace.
struct MixOwner {
    std::string host;
    unsigned long pidNs = 0;
    long pid = 0;
};

// E.g. host "lab1", pid namespace 12, pid 812 gives "teacher_mix_lab1_12_812".
std::string mixName(const MixOwner& o) {
    return MixPrefix + o.host + "_" + std::to_string(o.pidNs) + "_" + std::to_string(o.pid);
}

MixOwner self() {
    return {hostTag(), pidNamespace(), long(::getpid())};
}

// The owner named by a module argument's mix sink; pid 0 when there is none
// (or it is in a form that does not say where it ran).
MixOwner mixOwner(const std::string& argument) {
    // Parses from the right: in "sink=teacher_mix_lab1_12_812 latency_msec=30" the name is
    // "lab1_12_812", the last '_' gives pid 812, the one before gives namespace 12 and the rest is
    // host "lab1", so a host holding '_' still parses.
    MixOwner o;
    const auto at = argument.find(MixPrefix);
    if (at == std::string::npos) return o;
    const auto start = at + std::char_traits<char>::length(MixPrefix);
    auto end = argument.find_first_of(" \t", start);
    if (end == std::string::npos) end = argument.size();
    const std::string name = argument.substr(start, end - start);
    const auto lastBar = name.rfind('_');
    if (lastBar == std::string::npos || lastBar == 0) return o;
    const auto nsBar = name.rfind('_', lastBar - 1);
    if (nsBar == std::string::npos || nsBar == 0) return o;
    char* stop = nullptr;
    const std::string ns = name.substr(nsBar + 1, lastBar - nsBar - 1);
    const std::string pid = name.substr(lastBar + 1);
    if (ns.empty() || pid.empty()) return o;
    o.pidNs = std::strtoul(ns.c_str(), &stop, 10);
    // Any character left after either number discards the whole owner, giving pid 0.
    if (*stop) return {};
    o.pid = std::strtol(pid.c_str(), &stop, 10);
    if (*stop) return {};
    o.host = name.substr(0, nsBar);
    return o;
}

} // namespace

// One context on a private main loop that only the worker thread runs; the destructor disconnects
// the context before freeing its loop.
struct PulseMixer::Connection {
    pa_mainloop* ml = nullptr;
    pa_context* ctx = nullptr;

    ~Connection() {
        if (ctx) {
            pa_context_disconnect(ctx);
            pa_context_unref(ctx);
        }
        if (ml) pa_mainloop_free(ml);
    }

    // Polls in slices of at most 100 ms until done() holds; false when ms runs out or any loop
    // step fails. No cancel is checked here.
    template <typename Done> bool run(Done done, int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            if (pa_mainloop_prepare(ml, int(std::min<long long>(left, 100000))) < 0) return false;
            if (pa_mainloop_poll(ml) < 0 || pa_mainloop_dispatch(ml) < 0) return false;
        }
        return true;
    }

    // Takes over the reference to op. A null op (the request could not be sent) gives false. Once
    // timedOut is set every later wait fails at once, so a hung server costs at most one TimeoutMs
    // per connection.
    bool wait(pa_operation* op) {
        if (!op) return false;
        // After one time-out nothing waits again.
        const bool ok =
            !timedOut && run([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, TimeoutMs);
        if (!ok) {
            timedOut = true;
            pa_operation_cancel(op);
        }
        pa_operation_unref(op);
        return ok;
    }

    // A connection that timed out never counts as ready, even if the context still reports READY.
    bool ready() const { return !timedOut && ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }

    bool timedOut = false;

    Defaults defaults() {
        Defaults d;
        // If the callback never runs or gets null, ok stays false and both names stay empty.
        wait(pa_context_get_server_info(
            ctx,
            [](pa_context*, const pa_server_info* i, void* u) {
                auto* d = static_cast<Defaults*>(u);
                if (!i) return;
                d->sink = text(i->default_sink_name);
                d->source = text(i->default_source_name);
                d->ok = true;
            },
            &d));
        return d;
    }

    std::vector<ModuleInfo> modules() {
        std::vector<ModuleInfo> out;
        wait(pa_context_get_module_info_list(
            ctx,
            [](pa_context*, const pa_module_info* i, int eol, void* u) {
                // The list callback is called once per module and then once more with eol set;
                // that last call adds nothing.
                if (eol || !i) return;
                static_cast<std::vector<ModuleInfo>*>(u)->push_back(
                    {i->index, text(i->name), text(i->argument)});
            },
            &out));
        return out;
    }

    std::vector<SourceInfo> sources() {
        std::vector<SourceInfo> out;
        wait(pa_context_get_source_info_list(
            ctx,
            [](pa_context*, const pa_source_info* i, int eol, void* u) {
                if (eol || !i) return;
                SourceInfo s;
                s.source.index = i->index;
                s.source.name = text(i->name);
                s.source.description = text(i->description);
                // A source counts as a monitor when it belongs to a sink; its volume is its
                // loudest channel.
                s.source.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
                s.source.channels = i->volume.channels;
                s.source.volume = pa_cvolume_max(&i->volume);
                s.monitorOf = text(i->monitor_of_sink_name);
                s.volume = i->volume;
                static_cast<std::vector<SourceInfo>*>(u)->push_back(s);
            },
            &out));
        return out;
    }

    // Gives PA_INVALID_INDEX when the request fails or times out, since the callback alone writes
    // the index.
    uint32_t load(const char* name, const std::string& args) {
        uint32_t index = PA_INVALID_INDEX;
        wait(pa_context_load_module(
            ctx, name, args.c_str(), [](pa_context*, uint32_t i, void* u) { *static_cast<uint32_t*>(u) = i; },
            &index));
        return index;
    }

    // Stores the server's success flag: unload and setVolume succeed only when the wait finished
    // and this flag is non-zero.
    static void success(pa_context*, int ok, void* u) { *static_cast<int*>(u) = ok; }

    bool unload(uint32_t index) {
        int ok = 0;
        return wait(pa_context_unload_module(ctx, index, success, &ok)) && ok;
    }

    bool setVolume(const std::string& source, const pa_cvolume& v) {
        int ok = 0;
        return wait(pa_context_set_source_volume_by_name(ctx, source.c_str(), &v, success, &ok)) && ok;
    }

    // The result of setting a default is not looked at.
    void setDefaultSink(const std::string& name) {
        int ok = 0;
        wait(pa_context_set_default_sink(ctx, name.c_str(), success, &ok));
    }

    void setDefaultSource(const std::string& name) {
        int ok = 0;
        wait(pa_context_set_default_source(ctx, name.c_str(), success, &ok));
    }
};

// None: no mix asked for; Pending: asked for and queued; Ready and Failed: the worker's setUp
// result.
enum class MixState { None, Pending, Ready, Failed };

// What the worker publishes and the queue it takes its work from.
struct PulseMixer::Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void(Worker&)>> tasks;
    bool busy = false, stop = false, exited = false, refreshQueued = false;
    std::vector<Source> sources;
    std::vector<uint32_t> modules;
    bool gaveUp = false, retry = false;
    MixState mix = MixState::None;

    // Returns done()'s value at the end: false only when ms passed with done() still false.
    template <typename Done> bool waitFor(std::unique_lock<std::mutex>& g, int ms, Done done) {
        return changed.wait_for(g, std::chrono::milliseconds(ms), done);
    }
};

// The server's side: runs only on the worker thread.
class PulseMixer::Worker {
public:
    explicit Worker(std::string sink) : sink_(std::move(sink)) {}

    void setUp() {
        mix_ = setUpMix() ? MixState::Ready : MixState::Failed;
        // A server missing when asked is asked again next time.
        retry_ = mix_ == MixState::Failed && !mixTried_ && !gaveUp_;
        refresh();
    }
    void tearDown();
    void refresh();
    void setVolume(const std::string& name, uint32_t volume);

    // Under the shared lock, after each piece of work.
    void publish(Shared& s) const {
        // readSources_ starts false and is set by refresh and tearDown, so the shared list is not
        // overwritten before the worker has read one.
        if (readSources_) s.sources = sources_;
        s.modules = modules_;
        s.gaveUp = gaveUp_ || (c_ && c_->timedOut);
        if (s.gaveUp) s.sources.clear();
        // A Pending request takes the worker's result once it has one; a worker with no mix resets
        // the shared state unless a new request is already Pending, as when setUpStereoMix runs
        // right after tearDown.
        if (s.mix == MixState::Pending && mix_ != MixState::None) s.mix = mix_;
        if (mix_ == MixState::None && s.mix != MixState::Pending) s.mix = MixState::None;
        s.retry = retry_;
    }

private:
    bool connect();
    void unloadStale();
    bool setUpMix();

    const std::string sink_;
    std::unique_ptr<Connection> c_;
    std::vector<uint32_t> modules_;
    std::vector<Source> sources_;
    bool readSources_ = false;
    bool mixTried_ = false;
    bool gaveUp_ = false;
    bool retry_ = false;
    MixState mix_ = MixState::None;
    struct SavedVolume {
        std::vector<uint32_t> before; // the user's, put back at the end
        uint32_t set = 0;             // what this console set last
    };
    std::map<std::string, SavedVolume> savedVolumes_;
};

// A time-out on the old connection makes the worker give up; a connection that dropped some other
// way is replaced. With no server socket it returns false without giving up, so a later task tries
// again. Only a context that never settles within TimeoutMs gives up; one that settles in a failed
// state does not.
bool PulseMixer::Worker::connect() {
    if (gaveUp_) return false;
    if (c_ && c_->ready()) return true;
    if (c_ && c_->timedOut) {
        gaveUp_ = true;
        c_.reset();
        return false;
    }
    c_.reset();
    if (!PulseAudioDevices::serverPresent()) return false;
    auto c = std::make_unique<Connection>();
    c->ml = pa_mainloop_new();
    if (!c->ml) return false;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "teacher");
    c->ctx = pa_context_new_with_proplist(pa_mainloop_get_api(c->ml), "teacher", props);
    pa_proplist_free(props);
    if (!c->ctx || pa_context_connect(c->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    pa_context* ctx = c->ctx;
    const bool settled = c->run(
        [ctx] {
            const pa_context_state_t s = pa_context_get_state(ctx);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        TimeoutMs);
    if (!settled) gaveUp_ = true;
    if (!settled || !c->ready()) return false;
    c_ = std::move(c);
    return true;
}

// A module is stale only when its mix names our host and our non-zero pid namespace, a pid other
// than ours, and kill(pid, 0) reports ESRCH; EPERM means the process exists, so its mix stays.
void PulseMixer::Worker::unloadStale() {
    std::vector<ModuleInfo> stale;
    const MixOwner me = self();
    for (const ModuleInfo& m : c_->modules()) {
        const MixOwner owner = mixOwner(m.argument);
        // Another host's or another pid namespace's pid tells nothing here.
        if (owner.pid <= 0 || owner.host != me.host || owner.pidNs != me.pidNs || owner.pidNs == 0) continue;
        if (owner.pid == me.pid) continue;
        if (::kill(pid_t(owner.pid), 0) == 0 || errno != ESRCH) continue; // its console still runs
        stale.push_back(m);
    }
    // The loopbacks before the sink they feed.
    std::stable_partition(stale.begin(), stale.end(),
                          [](const ModuleInfo& m) { return m.name == "module-loopback"; });
    for (const ModuleInfo& m : stale)
        c_->unload(m.index);
}

// A non-empty modules_ means the mix is already up. mixTried_ is set only after connect succeeds,
// so a missing server leaves the mix open to another try. E.g. default sink "out" with monitor
// "out.monitor" gives playing, default source "mic" gives microphone.
bool PulseMixer::Worker::setUpMix() {
    if (!modules_.empty()) return true;
    if (mixTried_) return false;
    if (!connect()) return false;
    mixTried_ = true;
    unloadStale();
    const Defaults before = c_->defaults();
    if (!before.ok) return false;
    std::string playing, microphone;
    for (const SourceInfo& s : c_->sources()) {
        if (!before.sink.empty() && s.monitorOf == before.sink) playing = s.source.name;
        if (s.source.name == before.source) microphone = s.source.name;
    }
    // A default source that is the output's monitor would be mixed twice.
    if (microphone == playing) microphone.clear();
    if (playing.empty() && microphone.empty()) return false;

    // The null sink comes first; then one loopback for each non-empty feed, and a loopback that
    // fails to load is skipped.
    const uint32_t sinkModule = c_->load(
        "module-null-sink", "sink_name=" + sink_ + " sink_properties=device.description=teacher-stereo-mix");
    if (sinkModule == PA_INVALID_INDEX) return false;
    modules_.push_back(sinkModule);
    for (const std::string& feed : {playing, microphone}) {
        if (feed.empty()) continue;
        const uint32_t m = c_->load("module-loopback", "source=" + feed + " sink=" + sink_ +
                                                           " latency_msec=30 source_dont_move=true "
                                                           "sink_dont_move=true");
        if (m != PA_INVALID_INDEX) modules_.push_back(m);
    }
    // A server that makes a new sink its default must not keep it so.
    const Defaults after = c_->defaults();
    if (after.ok && after.sink != before.sink && !before.sink.empty()) c_->setDefaultSink(before.sink);
    if (after.ok && after.source != before.source && !before.source.empty())
        c_->setDefaultSource(before.source);
    // Fewer than two modules means a sink with no loopback. tearDown unloads it and clears
    // mixTried_, so it is set again to keep setUp from retrying.
    if (modules_.size() < 2) {
        tearDown();
        mixTried_ = true;
        return false;
    }
    return true;
}

// Put-back volumes go first, then modules unload in reverse load order, loopbacks before their
// sink. Without a ready connection only local state is dropped and the modules stay on the server
// for a later process's unloadStale. Clearing sources_ with readSources_ set publishes an empty
// list.
void PulseMixer::Worker::tearDown() {
    if (c_ && c_->ready()) {
        std::map<std::string, uint32_t> now;
        if (!savedVolumes_.empty())
            for (const SourceInfo& s : c_->sources())
                now[s.source.name] = s.source.volume;
        for (const auto& [name, saved] : savedVolumes_) {
            // Changed by someone else since (or gone): theirs stays.
            const auto it = now.find(name);
            // Compares the source's loudest channel with what this console set: e.g. set 40000 and
            // still 40000 restores the saved channels; 50000 now means someone else changed it.
            if (it == now.end() || it->second != saved.set) continue;
            pa_cvolume v{};
            v.channels = uint8_t(saved.before.size());
            for (size_t i = 0; i < saved.before.size(); ++i)
                v.values[i] = saved.before[i];
            c_->setVolume(name, v);
        }
        for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
            c_->unload(*it);
    }
    savedVolumes_.clear();
    modules_.clear();
    sources_.clear();
    readSources_ = true;
    mixTried_ = false;
    mix_ = MixState::None;
    if (c_ && c_->timedOut) gaveUp_ = true;
    c_.reset();
}

// Rebuilds the list from scratch; it is cleared first so a failed connect publishes an empty list.
// stereoMix marks our sink's monitor only while the mix modules are loaded.
void PulseMixer::Worker::refresh() {
    readSources_ = true;
    sources_.clear();
    if (!connect()) return;
    const Defaults d = c_->defaults();
    for (const SourceInfo& s : c_->sources()) {
        Source src = s.source;
        src.isDefault = src.name == d.source;
        src.stereoMix = !modules_.empty() && s.monitorOf == sink_;
        src.defaultMonitor = !d.sink.empty() && s.monitorOf == d.sink;
        sources_.push_back(src);
    }
    if (c_->timedOut) {
        gaveUp_ = true;
        sources_.clear();
    }
}

// An empty name means the server's default source. The first change to a source other than our
// mix's monitor saves its per-channel volume, and later changes keep that first saving. The
// volume, clamped to PA_VOLUME_MAX, goes to every channel; the closing refresh lets published
// volumes follow.
void PulseMixer::Worker::setVolume(const std::string& wanted, uint32_t volume) {
    if (!connect()) return;
    std::string name = wanted;
    if (name.empty()) name = c_->defaults().source;
    for (const SourceInfo& s : c_->sources()) {
        if (s.source.name != name || name.empty()) continue;
        const bool own = s.monitorOf == sink_;
        if (!own && !savedVolumes_.count(name))
            savedVolumes_[name].before =
                std::vector<uint32_t>(s.volume.values, s.volume.values + s.volume.channels);
        pa_cvolume v{};
        pa_cvolume_set(&v, s.volume.channels, std::min<uint32_t>(volume, PA_VOLUME_MAX));
        c_->setVolume(name, v);
        if (!own) savedVolumes_[name].set = pa_cvolume_max(&v);
        break;
    }
    refresh();
}

PulseMixer::PulseMixer(PulseAudioDevices& devices) : devices_(devices), shared_(std::make_shared<Shared>()) {
    // The thread owns the worker and shares the state: at exit it may be
    // left behind on a hung server without touching this object.
    std::thread([s = shared_, w = std::make_unique<Worker>(mixSinkName())] {
        // The thread holds the lock except while a task runs, and publishes after each task before
        // clearing busy and notifying waiters.
        std::unique_lock g(s->lock);
        for (;;) {
            s->changed.wait(g, [&] { return s->stop || !s->tasks.empty(); });
            // Only stop can wake it with an empty queue, so tasks queued before stop, such as the
            // destructor's tearDown, still run.
            if (s->tasks.empty()) break;
            auto task = std::move(s->tasks.front());
            s->tasks.pop_front();
            s->busy = true;
            g.unlock();
            task(*w);
            g.lock();
            w->publish(*s);
            s->busy = false;
            s->changed.notify_all();
        }
        s->exited = true;
        s->changed.notify_all();
    }).detach();
    // Read the sources now, so the first choice of a line is made from the
    // server's list rather than from the stand-ins used until it arrives.
    if (PulseAudioDevices::serverPresent()) (void)sources();
}

// Clears the recording source, queues a last tearDown and waits up to TearDownWaitMs for the
// thread to exit.
PulseMixer::~PulseMixer() {
    devices_.setRecordingSource({});
    std::unique_lock g(shared_->lock);
    shared_->tasks.emplace_back([](Worker& w) { w.tearDown(); });
    shared_->stop = true;
    shared_->changed.notify_all();
    // Gone on a hung server after the bound: the next console removes the mix.
    shared_->waitFor(g, TearDownWaitMs, [s = shared_.get()] { return s->exited; });
}

void PulseMixer::post(std::function<void(Worker&)> task) {
    std::lock_guard g(shared_->lock);
    shared_->tasks.push_back(std::move(task));
    shared_->changed.notify_all();
}

std::string PulseMixer::mixSinkName() const {
    return mixName(self());
}

// True when the mix is Pending, Ready or newly asked for; false after giving up, after a final
// failure, or with no server socket. Setting Pending before posting lets waitForMix and the
// selectSource callback wait on it.
bool PulseMixer::setUpStereoMix() {
    {
        std::lock_guard g(shared_->lock);
        if (shared_->gaveUp) return false;
        if (shared_->mix == MixState::Pending || shared_->mix == MixState::Ready) return true;
        if (shared_->mix == MixState::Failed && !shared_->retry) return false;
        // Without a server nothing is asked for: a later call tries again.
        if (!PulseAudioDevices::serverPresent()) return false;
        shared_->mix = MixState::Pending;
    }
    post([](Worker& w) { w.setUp(); });
    return true;
}

// The mix reads as None at once; settle then waits up to TearDownWaitMs for the queue to drain.
void PulseMixer::tearDown() {
    devices_.setRecordingSource({});
    post([](Worker& w) { w.tearDown(); });
    {
        std::lock_guard g(shared_->lock);
        shared_->mix = MixState::None;
    }
    settle(TearDownWaitMs);
}

// Returns the last published list at once and queues a refresh whose result shows on a later call.
// refreshQueued is cleared when the task starts, so a call during a refresh queues another.
std::vector<PulseMixer::Source> PulseMixer::sources() {
    std::lock_guard g(shared_->lock);
    if (shared_->gaveUp) return {};
    if (!shared_->refreshQueued) {
        shared_->refreshQueued = true;
        shared_->tasks.push_back([s = shared_.get()](Worker& w) {
            {
                std::lock_guard g(s->lock);
                s->refreshQueued = false;
            }
            w.refresh();
        });
        shared_->changed.notify_all();
    }
    return shared_->sources;
}

void PulseMixer::selectSource(const std::string& name) {
    if (name != mixSourceName()) {
        devices_.setRecordingSource(name);
        return;
    }
    // The mix may still be on its way when the capture opens.
    devices_.setRecordingSource(name, [s = shared_, name](AudioCancel* cancel) {
        std::unique_lock g(s->lock);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MixWaitMs);
        while (s->mix == MixState::Pending && !(cancel && cancel->cancelled()) &&
               std::chrono::steady_clock::now() < end)
            s->changed.wait_for(g, std::chrono::milliseconds(20));
        return s->mix == MixState::Ready ? name : std::string();
    });
}

// True means only that the change was queued, not that the server took it.
bool PulseMixer::setSourceVolume(const std::string& name, uint32_t volume) {
    {
        std::lock_guard g(shared_->lock);
        if (shared_->gaveUp) return false;
    }
    if (!PulseAudioDevices::serverPresent()) return false;
    post([name, volume](Worker& w) { w.setVolume(name, volume); });
    return true;
}

// True when within ms the queue is empty and no task is running.
bool PulseMixer::settle(int ms) {
    std::unique_lock g(shared_->lock);
    return shared_->waitFor(g, ms, [s = shared_.get()] { return s->tasks.empty() && !s->busy; });
}

// True only if the mix is Ready at the end; still Pending when ms runs out gives false.
bool PulseMixer::waitForMix(int ms) {
    std::unique_lock g(shared_->lock);
    shared_->waitFor(g, ms, [s = shared_.get()] { return s->mix != MixState::Pending; });
    return shared_->mix == MixState::Ready;
}

bool PulseMixer::mixWanted() const {
    std::lock_guard g(shared_->lock);
    return !shared_->gaveUp && (shared_->mix == MixState::Pending || shared_->mix == MixState::Ready);
}

bool PulseMixer::gaveUp() const {
    std::lock_guard g(shared_->lock);
    return shared_->gaveUp;
}

// Module indexes as the worker last published them, in load order.
std::vector<uint32_t> PulseMixer::mixModules() const {
    std::lock_guard g(shared_->lock);
    return shared_->modules;
}
