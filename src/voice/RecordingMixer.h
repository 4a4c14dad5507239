#pragma once
// What the sound card records: the mixer's destination lines, their source
// lines and controls, and the operations that pick the recording line and set
// its volume. The model is read from the platform's mixer once; each changed
// control is handed to `write` so the platform applies it. Without a mixer the
// model is empty and every operation returns false or -1. Main thread only.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace voice {

namespace MixerConst {
constexpr uint32_t DstLine = 2, DstSpeakers = 4, DstHeadphones = 5, DstWaveIn = 7;
constexpr uint32_t TargetWaveOut = 1, TargetWaveIn = 2;
constexpr uint32_t SrcMicrophone = 0x1003;
constexpr uint32_t ClassMask = 0xF0000000, ClassList = 0x70000000;
constexpr uint32_t Mux = 0x70010001, Volume = 0x50030001;
constexpr uint32_t Uniform = 0x1;
} // namespace MixerConst

struct MixerControl {
    uint32_t id = 0, type = 0, flags = 0;
    int64_t minimum = 0, maximum = 0;
    // List controls: the line ID of each item's source line.
    std::vector<uint32_t> itemLineIds;
    // List controls: one on/off value per item; volume: channel 0 and 1
    // (a single value when uniform).
    std::vector<int64_t> values;
};

struct MixerLine {
    uint32_t lineId = 0, componentType = 0, targetType = 0;
    QString shortName, name;
    std::vector<MixerControl> controls;
    std::vector<MixerLine> sources; // destinations only
};

class RecordingMixer {
public:
    RecordingMixer() = default;
    explicit RecordingMixer(std::vector<MixerLine> destinations) : destinations_(std::move(destinations)) {}

    // Applies one changed control on the platform; false when it refused.
    std::function<bool(const MixerLine& line, const MixerControl& control)> write;

    int recordingDestination() const;
    int sourceCount(int destination) const;
    QString sourceName(int destination, int source) const;
    int sourceByType(int destination, uint32_t componentType) const;
    bool selectRecordingSource(int source);
    bool setSourceVolumePercent(int destination, int source, int percent);

    const std::vector<MixerLine>& destinations() const { return destinations_; }

private:
    MixerLine* line(int destination, int source);
    bool apply(const MixerLine& line, const MixerControl& control);

    std::vector<MixerLine> destinations_;
};

// "Stereo Mix", "立体声混音器", "混合输出": tried in that order on each source.
const QStringList& StereoMixNames();
// The first recording source named like StereoMixNames becomes the recording
// source at 95 % volume; without one nothing changes.
void SelectStereoMixSource(RecordingMixer& mixer);
// The microphone source becomes the recording source at 95 % volume.
void SelectMicrophoneSource(RecordingMixer& mixer);

} // namespace voice
