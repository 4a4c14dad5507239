#include "PulseMixer.h"

#include "PulseAudioDevices.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* MixPrefix = "teacher_mix_";

std::string text(const char* s) {
    return s ? std::string(s) : std::string();
}

struct Defaults {
    std::string sink, source;
    bool ok = false;
};

struct ModuleInfo {
    uint32_t index;
    std::string name, argument;
};

struct SourceInfo {
    PulseMixer::Source source;
    std::string monitorOf;
    pa_cvolume volume{};
};

// The process id in a module argument naming a console's mix, or 0.
long mixOwner(const std::string& argument) {
    const auto at = argument.find(MixPrefix);
    if (at == std::string::npos) return 0;
    return std::strtol(argument.c_str() + at + std::char_traits<char>::length(MixPrefix), nullptr, 10);
}

} // namespace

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

    bool wait(pa_operation* op) {
        if (!op) return false;
        const bool ok = run([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, TimeoutMs);
        if (!ok) pa_operation_cancel(op);
        pa_operation_unref(op);
        return ok;
    }

    bool ready() const { return ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY; }

    Defaults defaults() {
        Defaults d;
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

    uint32_t load(const char* name, const std::string& args) {
        uint32_t index = PA_INVALID_INDEX;
        wait(pa_context_load_module(
            ctx, name, args.c_str(), [](pa_context*, uint32_t i, void* u) { *static_cast<uint32_t*>(u) = i; },
            &index));
        return index;
    }

    static void success(pa_context*, int ok, void* u) { *static_cast<int*>(u) = ok; }

    bool unload(uint32_t index) {
        int ok = 0;
        return wait(pa_context_unload_module(ctx, index, success, &ok)) && ok;
    }

    bool setVolume(const std::string& source, const pa_cvolume& v) {
        int ok = 0;
        return wait(pa_context_set_source_volume_by_name(ctx, source.c_str(), &v, success, &ok)) && ok;
    }

    void setDefaultSink(const std::string& name) {
        int ok = 0;
        wait(pa_context_set_default_sink(ctx, name.c_str(), success, &ok));
    }

    void setDefaultSource(const std::string& name) {
        int ok = 0;
        wait(pa_context_set_default_source(ctx, name.c_str(), success, &ok));
    }
};

PulseMixer::PulseMixer(PulseAudioDevices& devices) : devices_(devices) {}

PulseMixer::~PulseMixer() {
    tearDown();
}

std::string PulseMixer::mixSinkName() const {
    return MixPrefix + std::to_string(::getpid());
}

bool PulseMixer::connect() {
    if (c_ && c_->ready()) return true;
    c_.reset();
    // A quick look first: without a server nothing may wait.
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
    if (!settled || !c->ready()) return false;
    c_ = std::move(c);
    return true;
}

void PulseMixer::unloadStale() {
    std::vector<ModuleInfo> stale;
    for (const ModuleInfo& m : c_->modules()) {
        const long pid = mixOwner(m.argument);
        if (pid <= 0 || pid == long(::getpid())) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue; // its console still runs
        stale.push_back(m);
    }
    // The loopbacks before the sink they feed.
    std::stable_partition(stale.begin(), stale.end(),
                          [](const ModuleInfo& m) { return m.name == "module-loopback"; });
    for (const ModuleInfo& m : stale)
        c_->unload(m.index);
}

bool PulseMixer::setUpStereoMix() {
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

    const std::string sink = mixSinkName();
    const uint32_t sinkModule = c_->load(
        "module-null-sink", "sink_name=" + sink + " sink_properties=device.description=teacher-stereo-mix");
    if (sinkModule == PA_INVALID_INDEX) return false;
    modules_.push_back(sinkModule);
    for (const std::string& feed : {playing, microphone}) {
        if (feed.empty()) continue;
        const uint32_t m = c_->load("module-loopback", "source=" + feed + " sink=" + sink +
                                                           " latency_msec=30 source_dont_move=true "
                                                           "sink_dont_move=true");
        if (m != PA_INVALID_INDEX) modules_.push_back(m);
    }
    // A server that makes a new sink its default must not keep it so.
    const Defaults after = c_->defaults();
    if (after.ok && after.sink != before.sink && !before.sink.empty()) c_->setDefaultSink(before.sink);
    if (after.ok && after.source != before.source && !before.source.empty())
        c_->setDefaultSource(before.source);
    if (modules_.size() < 2) {
        tearDown();
        mixTried_ = true;
        return false;
    }
    return true;
}

void PulseMixer::tearDown() {
    devices_.setRecordingSource({});
    if (c_ && c_->ready()) {
        for (const auto& [name, volumes] : savedVolumes_) {
            pa_cvolume v{};
            v.channels = uint8_t(volumes.size());
            for (size_t i = 0; i < volumes.size(); ++i)
                v.values[i] = volumes[i];
            c_->setVolume(name, v);
        }
        for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
            c_->unload(*it);
    }
    savedVolumes_.clear();
    modules_.clear();
    mixTried_ = false;
    c_.reset();
}

std::vector<PulseMixer::Source> PulseMixer::sources() {
    std::vector<Source> out;
    if (!connect()) return out;
    const Defaults d = c_->defaults();
    const std::string mix = mixSinkName();
    for (const SourceInfo& s : c_->sources()) {
        Source src = s.source;
        src.isDefault = src.name == d.source;
        src.stereoMix = !modules_.empty() && s.monitorOf == mix;
        src.defaultMonitor = !d.sink.empty() && s.monitorOf == d.sink;
        out.push_back(src);
    }
    return out;
}

void PulseMixer::selectSource(const std::string& name) {
    devices_.setRecordingSource(name);
}

bool PulseMixer::setSourceVolume(const std::string& name, uint32_t volume) {
    if (!connect()) return false;
    for (const SourceInfo& s : c_->sources()) {
        if (s.source.name != name) continue;
        if (s.monitorOf != mixSinkName() && !savedVolumes_.count(name))
            savedVolumes_[name] = std::vector<uint32_t>(s.volume.values, s.volume.values + s.volume.channels);
        pa_cvolume v{};
        pa_cvolume_set(&v, s.volume.channels, std::min<uint32_t>(volume, PA_VOLUME_MAX));
        return c_->setVolume(name, v);
    }
    return false;
}
