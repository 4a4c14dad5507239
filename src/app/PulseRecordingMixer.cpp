/*
 * Builds a voice::RecordingMixer model from the capture sources that PulseMixer last read. The
 * model has one "Recording" destination with a multiplexer control, plus one source line per
 * capture source, each carrying a volume control. While the list is unknown, placeholders stand in
 * for the default microphone and the stereo mix. One line is marked as the microphone. The write
 * callback maps line ids back to server source names through a shared map, and passes multiplexer
 * choices and volume changes on to PulseMixer.
 */
#include "PulseRecordingMixer.h"

#include "platform/pulse/PulseMixer.h"

#include <algorithm>
#include <map>

using namespace voice;
using namespace voice::MixerConst;

namespace PulseRecordingMixer {

namespace {

// Component type given to each line that is not the microphone.
constexpr uint32_t SrcUndefined = 0x1000;

} // namespace

RecordingMixer read(PulseMixer& pulse) {
    // Nothing here waits on the server: the list is the last one read, and
    // what is still on its way stands in by name (the mix's source, and the
    // server's default source before the first list).
    if (!pulse.setUpStereoMix() && pulse.gaveUp()) return {};
    std::vector<PulseMixer::Source> sources = pulse.sources();
    const bool known = !sources.empty();
    if (!known && !pulse.mixWanted()) return {};
    // The placeholder stands for the server's default source; it has no server name of its own.
    if (!known) {
        PulseMixer::Source microphone;
        microphone.description = "Microphone";
        microphone.isDefault = true;
        microphone.channels = 2;
        microphone.volume = PulseMixer::VolumeNorm;
        sources.push_back(microphone);
    }
    // The mix placeholder is added only when the list has no stereo-mix source yet, so the mix
    // never appears twice.
    if (pulse.mixWanted() && std::none_of(sources.begin(), sources.end(),
                                          [](const PulseMixer::Source& s) { return s.stereoMix; })) {
        PulseMixer::Source mix;
        mix.name = pulse.mixSourceName();
        mix.monitor = mix.stereoMix = true;
        mix.channels = 2;
        mix.volume = PulseMixer::VolumeNorm;
        sources.push_back(mix);
    }
    // The user's input is the microphone; a monitor stands in only when it is
    // the default and not the output's own (a card without a microphone).
    int microphone = -1;
    // The loop does not break, so the last qualifying default wins. If there is none, the first
    // non-monitor is used; if every source is a monitor, no line is marked as the microphone.
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].isDefault && !sources[i].stereoMix && !sources[i].defaultMonitor) microphone = int(i);
    for (size_t i = 0; i < sources.size() && microphone < 0; ++i)
        if (!sources[i].monitor) microphone = int(i);

    MixerLine destination;
    destination.lineId = 1;
    destination.componentType = DstWaveIn;
    destination.targetType = TargetWaveIn;
    destination.name = QStringLiteral("Recording");
    MixerControl mux;
    mux.id = 1;
    mux.type = Mux;
    auto names = std::make_shared<std::map<uint32_t, std::string>>();
    for (size_t i = 0; i < sources.size(); ++i) {
        const PulseMixer::Source& s = sources[i];
        MixerLine line;
        line.lineId = uint32_t(i) + 2;
        line.componentType = int(i) == microphone ? SrcMicrophone : SrcUndefined;
        line.name = s.stereoMix ? QStringLiteral("Stereo Mix") : QString::fromStdString(s.description);
        line.shortName = line.name.left(16);
        MixerControl volume;
        volume.id = line.lineId * 2;
        volume.type = Volume;
        // A mono source gets one uniform value; any other source gets two equal values at the
        // server's volume.
        volume.flags = s.channels <= 1 ? Uniform : 0;
        volume.maximum = PulseMixer::VolumeNorm;
        volume.values.assign(s.channels <= 1 ? 1 : 2, s.volume);
        line.controls.push_back(volume);
        mux.itemLineIds.push_back(line.lineId);
        // Every multiplexer value starts at 0, so the model reports no source as chosen.
        mux.values.push_back(0);
        (*names)[line.lineId] = s.name;
        destination.sources.push_back(std::move(line));
    }
    destination.controls.push_back(mux);
    RecordingMixer mixer({destination});
    mixer.write = [&pulse, names](const MixerLine& line, const MixerControl& c) {
        if (c.type == Mux) {
            for (size_t i = 0; i < c.itemLineIds.size() && i < c.values.size(); ++i)
                if (c.values[i]) pulse.selectSource(names->at(c.itemLineIds[i]));
            return true;
        }
        const auto name = names->find(line.lineId);
        // Only volume controls with a value, on a line the map knows, are accepted; anything else
        // returns false.
        if (c.type != Volume || c.values.empty() || name == names->end()) return false;
        // The first channel's value sets the source's volume.
        return pulse.setSourceVolume(name->second, uint32_t(c.values[0]));
    };
    return mixer;
}

} // namespace PulseRecordingMixer
