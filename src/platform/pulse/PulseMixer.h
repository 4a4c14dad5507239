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
// Every server call waits at most TimeoutMs; without a server nothing waits
// at all. A server that lets one call time out is given up for the session
// (it is stopped or hung): later calls, tearDown() included, return at once
// rather than hold the window again. Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class PulseAudioDevices;

class PulseMixer {
public:
    static constexpr int TimeoutMs = 2000;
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

    // Loads the mix once; true when it is there. False without a server or
    // with nothing to mix (then later calls try again only if the server was
    // missing).
    bool setUpStereoMix();
    // Unloads the mix, puts back changed volumes and the recording source.
    void tearDown();
    // The capture sources now; empty without a server.
    std::vector<Source> sources();
    // The console records from this source from now on ("" = server default).
    void selectSource(const std::string& name);
    // Sets every channel of the source; the first change of a user's source
    // remembers its volume for tearDown().
    bool setSourceVolume(const std::string& name, uint32_t volume);
    // A call timed out: the server is no longer used by this object.
    bool gaveUp() const { return gaveUp_; }
    // Indexes of the modules the mix loaded (empty when none).
    std::vector<uint32_t> mixModules() const { return modules_; }
    // The null sink's name ("teacher_mix_<host>_<pid namespace inode>_<pid>").
    std::string mixSinkName() const;

private:
    struct Connection;
    bool connect();
    void unloadStale();

    PulseAudioDevices& devices_;
    std::unique_ptr<Connection> c_;
    std::vector<uint32_t> modules_;
    bool mixTried_ = false;
    bool gaveUp_ = false;
    struct SavedVolume {
        std::vector<uint32_t> before; // the user's, put back at the end
        uint32_t set = 0;             // what this console set last
    };
    std::map<std::string, SavedVolume> savedVolumes_;
};
