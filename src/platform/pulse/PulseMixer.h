#pragma once
// The sound server's capture sources seen as a mixer, and the console's own
// "Stereo Mix": a null sink fed by two loopbacks, one of what the PC plays
// (the default sink's monitor) and one of the teacher's microphone (the
// default source), whose monitor the console can record. An output monitor
// alone lacks the microphone, which an old card's mix line carried.
//
// The mix is loaded on first use and unloaded by tearDown() or the
// destructor; volumes the console changed on the user's sources are put back
// then, and the server's default sink and source are never left changed.
// Modules of a console that died are recognised by the host, pid namespace
// and process id in their names and removed at the next set-up. A volume is
// put back only while it is still the one this console set: another console
// or the user may have changed it since.
//
// The server is used only from the mixer's own worker thread, where every
// call waits at most TimeoutMs; the calls below post their work to it and
// return at once, so the window never waits on the server. Requests run in
// the order they were made. A server that lets one call time out is given
// up for the session (it is stopped or hung): later requests do nothing.
// A capture that opens on the mix waits, on its own thread, until the mix is
// made (or failed: then it records from the server's default source).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PulseAudioDevices;

class PulseMixer {
public:
    static constexpr int TimeoutMs = 2000;
    // How long a capture waits for the mix, and the end for the tear-down.
    static constexpr int MixWaitMs = 3000;
    // Room for the tear-down's few calls on a slow server; one that stopped
    // answering is given up after TimeoutMs, so this is rarely reached.
    static constexpr int TearDownWaitMs = 5000;
    static constexpr uint32_t VolumeNorm = 0x10000; // the server's 100 %

    struct Source {
        uint32_t index = 0;
        std::string name, description;
        bool monitor = false;        // the monitor of a sink
        bool isDefault = false;      // the server's default source
        bool stereoMix = false;      // the console's own mix
        bool defaultMonitor = false; // the monitor of the default sink
        unsigned channels = 1;
        uint32_t volume = 0; // the loudest channel
    };

    // devices: where the chosen recording source goes; outlives this object.
    explicit PulseMixer(PulseAudioDevices& devices);
    ~PulseMixer();
    PulseMixer(const PulseMixer&) = delete;
    PulseMixer& operator=(const PulseMixer&) = delete;

    // Asks for the mix once; false without a server, after giving up, or
    // when it could not be made (then it is asked for again only if the
    // server was missing).
    bool setUpStereoMix();
    // Unloads the mix and puts back changed volumes and the recording source;
    // waits at most TearDownWaitMs for the server: what is left then is
    // removed by the next console as a stale mix.
    void tearDown();
    // The capture sources as last read (a new read is asked for); empty
    // without a server.
    std::vector<Source> sources();
    // The console records from this source from now on ("" = server default).
    void selectSource(const std::string& name);
    // Sets every channel of the source ("" = the default source); the first
    // change of a user's source remembers its volume for tearDown(). False
    // when the server is missing or given up.
    bool setSourceVolume(const std::string& name, uint32_t volume);
    // The server work asked for so far is done (or ms passed). Waits: never
    // on the window's thread.
    bool settle(int ms);
    // The mix is loaded (false when it failed or ms passed). Waits likewise.
    bool waitForMix(int ms);
    // The mix was asked for and is loaded or still on its way.
    bool mixWanted() const;
    // A call timed out: the server is no longer used by this object.
    bool gaveUp() const;
    // Indexes of the modules the mix loaded (empty when none).
    std::vector<uint32_t> mixModules() const;
    // The null sink's name ("teacher_mix_<host>_<pid namespace inode>_<pid>").
    std::string mixSinkName() const;
    // The source that records the mix.
    std::string mixSourceName() const { return mixSinkName() + ".monitor"; }

private:
    struct Shared;
    class Worker;
    void post(std::function<void(Worker&)> task);

    struct Connection;
    PulseAudioDevices& devices_;
    std::shared_ptr<Shared> shared_;
};
