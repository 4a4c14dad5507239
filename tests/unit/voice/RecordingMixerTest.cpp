// The choice of the recording line over tables of mixers: where the recording
// destination is, which source the stereo mix or the microphone is, how list
// controls switch and what volume value 95 % gives.
#include "voice/RecordingMixer.h"

#include <gtest/gtest.h>

using namespace voice;
using namespace voice::MixerConst;

namespace {

constexpr uint32_t MixerList = 0x71010001; // a list control that is not a multiplexer
constexpr uint32_t Other = 0x1008;         // a source of no special type
// With the 0..65535 range: 65535 div 100 = 655, and 95 × 655 = 62225.
constexpr int64_t V95 = 62225;             // 95 % of 0..65535

// Builds a destination whose line id is 0xFFFF0000 plus its component type, so destinations in one
// table get distinct ids as long as their components differ; sources and controls stay empty
// unless given.
MixerLine dest(uint32_t component, uint32_t target, std::vector<MixerLine> sources = {},
               std::vector<MixerControl> controls = {}) {
    MixerLine l;
    l.lineId = 0xFFFF0000u + component;
    l.componentType = component;
    l.targetType = target;
    l.sources = std::move(sources);
    l.controls = std::move(controls);
    return l;
}

// A volume control with id 1 and no values, so a test can tell a written control, whose values are
// filled in, from an untouched one; the range defaults to 0..65535.
MixerControl volume(uint32_t flags = 0, int64_t minimum = 0, int64_t maximum = 65535) {
    return MixerControl{1, Volume, flags, minimum, maximum, {}, {}};
}

// Sources 10, 11, ... on a wave-in destination (after a speakers one), with
// the recording list control over every source but those in `unlisted`.
RecordingMixer card(const std::vector<std::pair<const char*, uint32_t>>& sources, uint32_t listType = Mux,
                    std::vector<int64_t> values = {}, std::vector<uint32_t> unlisted = {}) {
    // Source i gets line id 10 + i and one untouched volume control; its id enters the recording
    // list unless it is named in unlisted, so an unlisted source has no list entry at all.
    std::vector<MixerLine> s;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < sources.size(); ++i) {
        MixerLine l;
        l.lineId = uint32_t(10 + i);
        l.componentType = sources[i].second;
        l.name = QString::fromUtf8(sources[i].first);
        l.controls = {volume()};
        s.push_back(l);
        if (std::find(unlisted.begin(), unlisted.end(), l.lineId) == unlisted.end()) ids.push_back(l.lineId);
    }
    // Pads the given switch values with zeros to one per listed source, so card(sources, Mux, {1})
    // starts with only the first listed source switched on.
    values.resize(ids.size(), 0);
    // The list control has id 7 and sits second on the wave-in destination, after its uniform
    // volume, which is the position recordingList reads back.
    MixerControl recording{7, listType, 0, 0, 0, ids, values};
    return RecordingMixer(
        {dest(DstSpeakers, TargetWaveOut), dest(DstWaveIn, TargetWaveIn, s, {volume(Uniform), recording})});
}

// Destination 1 is the wave-in line, because card puts speakers at 0, and control 1 is its
// recording list.
const MixerControl& recordingList(const RecordingMixer& m) {
    return m.destinations()[1].controls[1];
}
// Gives -1 while the source's volume control has never been written, so a test can tell a source
// left alone from any real value.
int64_t sourceVolume(const RecordingMixer& m, int i) {
    const auto& v = m.destinations()[1].sources[size_t(i)].controls[0].values;
    return v.empty() ? -1 : v[0];
}

} // namespace

TEST(RecordingMixer, TheRecordingDestinationIsFoundInItsOrderAndNeverLoops) {
    // Each case pins one step of the search: a wave-in component is taken even behind speakers and
    // a line, a line component beats an earlier wave-in target, and a wave-in target is taken when
    // neither exists. Failing those, speakers or headphones past index 0 give 0, while speakers or
    // a wave-out target at index 0, or nothing recognised, give 1, even in a one-entry table.
    const struct {
        const char* what;
        std::vector<MixerLine> destinations;
        int expected;
    } cases[] = {
        {"no mixer", {}, -1},
        {"wave-in after others", {dest(DstSpeakers, 1), dest(DstLine, 0), dest(DstWaveIn, 0)}, 2},
        {"line before a wave-in target", {dest(99, TargetWaveIn), dest(DstLine, 0)}, 1},
        {"wave-in target only", {dest(DstSpeakers, 1), dest(99, TargetWaveIn)}, 1},
        {"speakers above index 0", {dest(99, 0), dest(DstSpeakers, 1)}, 0},
        {"speakers at index 0", {dest(DstSpeakers, 1), dest(99, 0)}, 1},
        {"speakers alone at index 0 (out of range: no sources)", {dest(DstSpeakers, 1)}, 1},
        {"headphones", {dest(99, 0), dest(98, 0), dest(DstHeadphones, 0)}, 0},
        {"wave-out target at 0", {dest(99, TargetWaveOut)}, 1},
        {"nothing recognised", {dest(99, 0), dest(98, 0)}, 1},
    };
    for (const auto& c : cases) {
        RecordingMixer m(c.destinations);
        EXPECT_EQ(m.recordingDestination(), c.expected) << c.what;
        // Holds for -1 and for the out-of-range 1 as well: sourceCount answers 0 for an index with
        // no destination.
        EXPECT_EQ(m.sourceCount(m.recordingDestination()), 0) << c.what; // no sources in these tables
    }
}

TEST(RecordingMixer, TheStereoMixIsChosenByItsExactName) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, uint32_t>> sources;
        int chosen; // -1: nothing changes
    } cases[] = {
        {"English", {{"Microphone", SrcMicrophone}, {"Line In", Other}, {"Stereo Mix", Other}}, 2},
        {"Chinese", {{"麦克风", SrcMicrophone}, {"立体声混音器", Other}}, 1},
        {"Chinese, mixed output", {{"线路输入", Other}, {"混合输出", Other}}, 1},
        {"the first matching source wins, not the first name",
         {{"CD", Other}, {"混合输出", Other}, {"Stereo Mix", Other}},
         1},
        {"other case", {{"Microphone", SrcMicrophone}, {"stereo mix", Other}}, -1},
        {"a longer name", {{"Stereo Mix 2", Other}, {"Stereo", Other}}, -1},
        {"no line at all", {}, -1},
    };
    for (const auto& c : cases) {
        // Every card starts with only source 0 switched on, {1} padded with zeros.
        RecordingMixer m = card(c.sources, Mux, {1});
        int writes = 0;
        // The hook always reports success and counts its calls, so the test can check how many
        // control writes a selection asks for.
        m.write = [&](const MixerLine&, const MixerControl&) { return ++writes > 0; };
        SelectStereoMixSource(m);
        const auto& values = recordingList(m).values;
        for (int i = 0; i < int(c.sources.size()); ++i) {
            // When no name matches exactly, the starting selection stays, so only source 0 remains
            // on.
            const bool on = c.chosen < 0 ? i == 0 : i == c.chosen;
            EXPECT_EQ(values[size_t(i)], on ? 1 : 0) << c.what << " source " << i;
            // Only the chosen source has its volume written, to 62225; every other source's
            // control stays unwritten and reads -1.
            EXPECT_EQ(sourceVolume(m, i), i == c.chosen ? V95 : -1) << c.what << " source " << i;
        }
        // A choice makes exactly two writes through the hook; no match makes none.
        EXPECT_EQ(writes, c.chosen < 0 ? 0 : 2) << c.what;
    }
}

TEST(RecordingMixer, AMultiplexerSwitchesTheOthersOffAMixerListLeavesThemOn) {
    RecordingMixer mux =
        card({{"Microphone", SrcMicrophone}, {"CD", Other}, {"Stereo Mix", Other}}, Mux, {1, 1, 0});
    SelectStereoMixSource(mux);
    // The multiplexer keeps one entry on: the microphone and CD, both on before, are switched off.
    EXPECT_EQ(recordingList(mux).values, (std::vector<int64_t>{0, 0, 1}));
    RecordingMixer mixer =
        card({{"Microphone", SrcMicrophone}, {"CD", Other}, {"Stereo Mix", Other}}, MixerList, {1, 1, 0});
    SelectStereoMixSource(mixer);
    // The mixer list only adds the stereo mix to what was already on.
    EXPECT_EQ(recordingList(mixer).values, (std::vector<int64_t>{1, 1, 1}));
}

TEST(RecordingMixer, AStereoMixOutsideTheListIsNotSelectedButGetsItsVolume) {
    // Source 11, the stereo mix, is left out of the list, which then holds only the microphone's
    // entry {1}.
    RecordingMixer m = card({{"Microphone", SrcMicrophone}, {"Stereo Mix", Other}}, Mux, {1}, {11});
    // Index 1 has no list entry, so selecting it fails.
    EXPECT_FALSE(m.selectRecordingSource(1));
    SelectStereoMixSource(m);
    // The list is left as it was, yet the volume write still reaches the unlisted source.
    EXPECT_EQ(recordingList(m).values, (std::vector<int64_t>{1}));
    EXPECT_EQ(sourceVolume(m, 1), V95);
}

TEST(RecordingMixer, TheMicrophoneIsFoundByTypeAndWithoutOneTheDestinationGetsTheVolume) {
    // The microphone is found by its SrcMicrophone type under the name Front Mic and becomes the
    // one selected entry.
    RecordingMixer m = card({{"Stereo Mix", Other}, {"Front Mic", SrcMicrophone}}, Mux, {1});
    SelectMicrophoneSource(m);
    EXPECT_EQ(recordingList(m).values, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(sourceVolume(m, 1), V95);

    // With no microphone-type source the selection stays {1, 0} and no source volume is written;
    // the volume goes to the destination instead.
    RecordingMixer none = card({{"Stereo Mix", Other}, {"CD", Other}}, Mux, {1});
    SelectMicrophoneSource(none);
    EXPECT_EQ(recordingList(none).values, (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(sourceVolume(none, 0), -1);
    // The destination's own volume control is uniform: one value.
    EXPECT_EQ(none.destinations()[1].controls[0].values, (std::vector<int64_t>{V95}));
}

TEST(RecordingMixer, VolumeValuesFollowTheControlsRange) {
    const struct {
        MixerControl control;
        int percent;
        std::vector<int64_t> expected;
    } cases[] = {
        {volume(), 95, {V95, V95}},
        {volume(Uniform), 95, {V95}},
        {volume(0, 100, 1100), 50, {600, 600}}, // minimum + p * ((max - min) div 100)
        {volume(0, 0, 99), 95, {0, 0}},         // the division comes first
        {volume(0, 500, 100), 95, {500, 500}},  // maximum below minimum
    };
    // A non-uniform control receives two equal values, a uniform one a single value.
    for (const auto& c : cases) {
        MixerLine l = dest(DstWaveIn, TargetWaveIn);
        // The destination's first control is a multiplexer, so the write has to find the volume
        // control at index 1.
        l.controls = {MixerControl{9, Mux, 0, 0, 0, {}, {}}, c.control};
        RecordingMixer m({l});
        // Source index -1 addresses the destination's own controls, as the check on controls[1]
        // shows.
        EXPECT_TRUE(m.setSourceVolumePercent(0, -1, c.percent));
        EXPECT_EQ(m.destinations()[0].controls[1].values, c.expected);
    }
    // A mixer with no destinations: each query fails or returns its empty value, and both Select
    // functions are run on it only to see that they return.
    RecordingMixer empty;
    EXPECT_FALSE(empty.setSourceVolumePercent(0, -1, 95));
    EXPECT_FALSE(empty.selectRecordingSource(0));
    EXPECT_EQ(empty.sourceName(-1, 0), QString());
    EXPECT_EQ(empty.sourceByType(-1, SrcMicrophone), -1);
    SelectStereoMixSource(empty);
    SelectMicrophoneSource(empty);
}
