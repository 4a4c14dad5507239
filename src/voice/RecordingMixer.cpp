/*
 * Searches and edits an in-memory model of the mixer. Lookups find lines by component or target
 * type, and recordingDestination picks the destination that records. The two setters change a
 * control's values in the model and pass the changed control to write. The two free functions
 * combine these: they find a source on the recording destination by name or type, make it the
 * recording source and set its volume to 95 percent. Indices are positions in destinations_ and in
 * a destination's sources, and -1 means none.
 */
#include "RecordingMixer.h"

#include <QStringList>
#include <algorithm>

namespace voice {

using namespace MixerConst;

namespace {

// Returns the position of the first matching line, or -1 when nothing matches, which includes an
// empty list.
template <typename P> int firstIndex(const std::vector<MixerLine>& lines, P pred) {
    const auto it = std::find_if(lines.begin(), lines.end(), pred);
    return it == lines.end() ? -1 : int(it - lines.begin());
}

int byComponent(const std::vector<MixerLine>& lines, uint32_t type) {
    return firstIndex(lines, [type](const MixerLine& l) { return l.componentType == type; });
}

int byTarget(const std::vector<MixerLine>& lines, uint32_t type) {
    return firstIndex(lines, [type](const MixerLine& l) { return l.targetType == type; });
}

} // namespace

int RecordingMixer::recordingDestination() const {
    const auto& d = destinations_;
    if (d.empty()) return -1;
    // Preference order is a wave-in component, then a line component, then a wave-in target. A
    // wave-in destination therefore wins even when a line destination comes before it.
    for (int i : {byComponent(d, DstWaveIn), byComponent(d, DstLine), byTarget(d, TargetWaveIn)})
        if (i >= 0) return i;
    // No recording destination known: a neighbour of the playback one.
    int playback = byComponent(d, DstSpeakers);
    if (playback < 0) playback = byComponent(d, DstHeadphones);
    if (playback < 0) playback = byTarget(d, TargetWaveOut);
    // Example: speakers at index 2 give 0, while speakers at index 0 or no playback line at all
    // give 1. With a single destination, 1 is out of range, so line returns null and sourceCount
    // returns 0 for it.
    return playback > 0 ? 0 : 1;
}

MixerLine* RecordingMixer::line(int destination, int source) {
    if (destination < 0 || destination >= int(destinations_.size())) return nullptr;
    MixerLine& d = destinations_[size_t(destination)];
    // A source of -1 means the destination line itself.
    if (source == -1) return &d;
    if (source < 0 || source >= int(d.sources.size())) return nullptr;
    return &d.sources[size_t(source)];
}

int RecordingMixer::sourceCount(int destination) const {
    if (destination < 0 || destination >= int(destinations_.size())) return 0;
    return int(destinations_[size_t(destination)].sources.size());
}

QString RecordingMixer::sourceName(int destination, int source) const {
    if (source < 0 || source >= sourceCount(destination)) return {};
    return destinations_[size_t(destination)].sources[size_t(source)].name;
}

int RecordingMixer::sourceByType(int destination, uint32_t componentType) const {
    if (sourceCount(destination) == 0) return -1;
    return byComponent(destinations_[size_t(destination)].sources, componentType);
}

bool RecordingMixer::apply(const MixerLine& l, const MixerControl& c) {
    // Without a write function the model change counts as applied. Both callers ignore the result.
    return !write || write(l, c);
}

bool RecordingMixer::selectRecordingSource(int source) {
    const int d = recordingDestination();
    // The source is checked only after the destination is found, so a -1 from sourceByType stops
    // here.
    if (source < 0) return false;
    MixerLine* s = line(d, source);
    if (!s) return false;
    MixerLine& dest = destinations_[size_t(d)];
    const uint32_t id = s->lineId;
    for (MixerControl& c : dest.controls) {
        // Only list-class controls can choose a recording line. The first one whose items include
        // the source's line ID is used.
        if ((c.type & ClassMask) != ClassList) continue;
        const auto at = std::find(c.itemLineIds.begin(), c.itemLineIds.end(), id);
        if (at == c.itemLineIds.end()) continue;
        const size_t item = size_t(at - c.itemLineIds.begin());
        // values is sized to the item count. A Mux keeps only one item on, so it is cleared first;
        // other list controls keep their other items.
        c.values.resize(c.itemLineIds.size(), 0);
        if (c.type == Mux) std::fill(c.values.begin(), c.values.end(), 0);
        c.values[item] = 1;
        apply(dest, c);
        return true;
    }
    return false;
}

bool RecordingMixer::setSourceVolumePercent(int destination, int source, int percent) {
    MixerLine* l = line(destination, source);
    if (!l) return false;
    for (MixerControl& c : l->controls) {
        if (c.type != Volume) continue;
        const int64_t top = std::max(c.maximum, c.minimum);
        // The range is divided by 100 before multiplying, so the step rounds down. Example:
        // minimum 0, maximum 65535 and 95 percent give 95 × 655 = 62225.
        const int64_t value = c.minimum + percent * ((top - c.minimum) / 100);
        // A uniform control gets one value; any other gets the same value for both channels.
        c.values.assign((c.flags & Uniform) ? 1 : 2, value);
        apply(*l, c);
        return true;
    }
    return false;
}

const QStringList& StereoMixNames() {
    static const QStringList names{QStringLiteral("Stereo Mix"), QStringLiteral("立体声混音器"),
                                   QStringLiteral("混合输出")};
    return names;
}

void SelectStereoMixSource(RecordingMixer& mixer) {
    const int d = mixer.recordingDestination();
    for (int i = 0; i < mixer.sourceCount(d); ++i) {
        // Exact and case-sensitive. The three names are all in GBK, so
        // comparing the Unicode text equals comparing the GBK bytes.
        if (!StereoMixNames().contains(mixer.sourceName(d, i), Qt::CaseSensitive)) continue;
        // The first source whose name is in the list is used, and the volume is set even when no
        // list control accepted it.
        mixer.selectRecordingSource(i);
        mixer.setSourceVolumePercent(d, i, 95);
        return;
    }
}

void SelectMicrophoneSource(RecordingMixer& mixer) {
    const int d = mixer.recordingDestination();
    // The first source whose component type is the microphone is chosen, or -1 when none exists.
    const int i = mixer.sourceByType(d, SrcMicrophone);
    mixer.selectRecordingSource(i);
    mixer.setSourceVolumePercent(d, i, 95);
}

} // namespace voice
