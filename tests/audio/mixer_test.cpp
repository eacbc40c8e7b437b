/*
 * Tests the mixer from the inside out: the fixed-point step, the resamplers, the gains and panning
 * of one source, and then whole blocks. The pass tests set up sources through AL calls, mix a
 * block, and then call Mixer_AdvanceSources, which is what moves the play positions; mixing the
 * same source again without it would repeat the block. Positions are whole frames plus a 14-bit
 * fraction, so 16384 is one frame. Output is interleaved, which is why checks on a stereo device
 * read out[2 * k]. The clock fakeNow is shared, and tests that change it set it back to 0.
 */
#include <cmath>
#include <deque>

#include "tests/audio/audio_test_support.h"

namespace {

// One step of a 16-bit sample is 1 / 32768, about 3.05e-5, so this tolerance still notices a
// result that is off by a single step.
constexpr float kTolerance = 1e-5f;
// The share of each of two speakers when a source lies midway between them: the squares add up to
// 1, so the power stays the same.
const float kRootHalf = 1.0f / std::sqrt(2.0f);

// ---- Fixed point ------------------------------------------------------------------------------

TEST(MixerStep, FromPitchAndRates) {
    struct Row {
        float doppler, pitch;
        int32_t bufferRate;
        uint32_t deviceRate;
        uint32_t step;
    };
    // The step is doppler x pitch x buffer rate / device rate x 16384, cut to a whole number:
    // 44100 / 48000 gives 15052.8 and so 15052. A buffer rate of zero or below gives 0, a source
    // that stands still. A device rate of 0 would be infinite and ends at 4294967040, the largest
    // float that fits 32 unsigned bits.
    const Row rows[] = {
        {1.0f, 1.0f, 22050, 48000, 7526},  {1.0f, 1.0f, 48000, 48000, 16384}, {1.0f, 1.0f, 44100, 48000, 15052},
        {1.0f, 0.5f, 48000, 48000, 8192},  {1.0f, 2.0f, 24000, 48000, 16384}, {1.5f, 1.0f, 32000, 48000, 16384},
        {1.0f, 1.0f, 0, 48000, 0},         {1.0f, 1.0f, -8000, 48000, 0},     {1.0f, 1.0f, 48000, 0, 4294967040u},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Mixer_Step(r.doppler, r.pitch, r.bufferRate, r.deviceRate), r.step)
            << r.doppler << " " << r.pitch << " " << r.bufferRate << " " << r.deviceRate;
}

// ---- Resamplers -------------------------------------------------------------------------------

// Two frames holding 0 and 0.5 (the right channel of stereo holds the negated values), in each of the
// six sample layouts, read at half the device rate.
struct ResampleCase {
    const char* label;
    ALenum format;
    std::vector<uint8_t> data;
};

// Writes each sample low byte first, the order in which a little-endian machine reads an int16_t.
// For example -16384 is 0xC000 and becomes 0x00, 0xC0.
std::vector<uint8_t> Bytes16(std::initializer_list<int16_t> values) {
    std::vector<uint8_t> out;
    for (int16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    return out;
}
std::vector<uint8_t> BytesFloat(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

class Resamplers : public AudioTest, public ::testing::WithParamInterface<ResampleCase> {};

TEST_P(Resamplers, InterpolateLinearlyAndStopAtTheEnd) {
    const ResampleCase& c = GetParam();
    const int channels = PLAL_FormatChannels(c.format);
    const ALuint source = NewSource();
    // 24000 Hz on a 48000 Hz device gives step 8192, half a frame for each output frame. Two input
    // frames therefore last for four outputs, although eight are asked for.
    const ALuint buffer = NewBuffer(c.format, c.data.data(), static_cast<int32_t>(c.data.size()), 24000);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    const PLALSource* record = SourceRecord(source);
    const Mixer_Resampler resample = Mixer_GetResampler(channels, PLAL_FormatBytesPerSample(c.format));
    ASSERT_NE(resample, nullptr);

    float scratch[16] = {};
    ASSERT_EQ(resample(scratch, 8, record->currentBuffer, record, &device), 4); // 2 frames at step 8192
    const float expected[4] = {0.0f, 0.25f, 0.5f, 0.5f}; // the last frame interpolates with itself
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(scratch[k * channels], expected[k], kTolerance) << k;
        // The right channel holds the negated values, so swapped channels or a wrong stride
        // through the interleaved frames would show as a wrong sign.
        if (channels == 2) {
            EXPECT_NEAR(scratch[k * 2 + 1], -expected[k], kTolerance) << k;
        }
    }

    // The outputs now sit at positions 0, 0.5, 1, 1.5, 2 and 2.5. At 1.5 the mixer blends 0.5 with
    // frame 0 and gets 0.25, and position 2 wraps to frame 0.
    alSourcei(source, AL_LOOPING, 1);
    ASSERT_EQ(resample(scratch, 6, record->currentBuffer, record, &device), 6);
    const float looped[6] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f, 0.25f}; // the last frame leans on the first
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(scratch[k * channels], looped[k], kTolerance) << k;
    EXPECT_EQ(record->playPosition, 0u); // resamplers do not move the source
}

// Each layout encodes the same two values. Unsigned 8-bit samples have their zero at 128, so 192
// is (192 - 128) / 128 = 0.5 and 64 is -0.5; in 16 bits 0.5 is 16384. The label of each case
// becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(
    SixLayouts, Resamplers,
    ::testing::Values(ResampleCase{"Mono8", AL_FORMAT_MONO8, {128, 192}},
                      ResampleCase{"Mono16", AL_FORMAT_MONO16, Bytes16({0, 16384})},
                      ResampleCase{"MonoFloat", AL_FORMAT_MONO_FLOAT32, BytesFloat({0.0f, 0.5f})},
                      ResampleCase{"Stereo8", AL_FORMAT_STEREO8, {128, 128, 192, 64}},
                      ResampleCase{"Stereo16", AL_FORMAT_STEREO16, Bytes16({0, 0, 16384, -16384})},
                      ResampleCase{"StereoFloat", AL_FORMAT_STEREO_FLOAT32, BytesFloat({0.0f, 0.0f, 0.5f, -0.5f})}),
    [](const auto& info) { return std::string(info.param.label); });

// The resamplers against the per-frame rule written out plainly: every step, length, start, loop
// flag and queue below must give the same frames, including where a buffer ends inside the block (the
// sanitizer build also sees any read one frame past a buffer, which the weight 0 hides from the sums).
class ResamplerAgainstRule : public AudioTest {
protected:
    // The rule: one output frame at a time, settling onto the next buffer (or the loop start) whenever
    // the frame index reaches the buffer's end; the interpolation partner never crosses into the queue.
    static std::vector<float> Rule(const std::vector<std::vector<int16_t>>& buffers, bool looping, uint64_t frame,
                                   uint64_t fraction, uint64_t step, int frames) {
        std::vector<float> out;
        size_t current = 0;
        for (int n = 0; n < frames; ++n) {
            // A loop and not a single test, because one step can pass over several short buffers
            // or several rounds of the loop. A looping source wraps inside its current buffer and
            // never goes on to the next in the queue.
            while (frame >= buffers[current].size()) {
                if (looping) {
                    frame -= buffers[current].size();
                } else if (current + 1 < buffers.size()) {
                    frame -= buffers[current].size();
                    ++current;
                } else {
                    // Out of data: the result is shorter than asked, and its size is the frame
                    // count the resampler has to return.
                    return out;
                }
            }
            const std::vector<int16_t>& b = buffers[current];
            uint64_t next = frame + 1;
            // At the last frame a looping source blends with the start of its buffer. Otherwise
            // the partner is the frame itself, so the value is held whatever the fraction is.
            if (next >= b.size()) next = looping ? next - b.size() : frame;
            const float t = static_cast<float>(fraction) / 16384.0f;
            out.push_back((1.0f - t) * (b[frame] / 32768.0f) + t * (b[next] / 32768.0f));
            // The fraction is carried into whole frames and then masked to 14 bits. With fraction
            // 12000 and step 8192 the sum is 20192, which moves one frame and leaves 3808.
            fraction += step;
            frame += fraction >> 14;
            fraction &= 0x3FFF;
        }
        return out;
    }
};

TEST_F(ResamplerAgainstRule, EveryStepLengthAndStart) {
    // Length 1 is the tightest case, as the frame is first and last at once and its loop partner
    // is itself. The longer buffers leave room for ordinary frames between the edges.
    for (size_t length : {1u, 2u, 5u, 37u}) {
        std::vector<std::vector<int16_t>> data(2, std::vector<int16_t>(length));
        for (size_t i = 0; i < length; ++i) {
            // The arithmetic runs in size_t and wraps around below zero; the cast to int16_t
            // brings back the signed value, which stays in range up to i = 36 (29000). One buffer
            // rises and the other falls, so a sample taken from the wrong one stands out.
            data[0][i] = static_cast<int16_t>(1000 * i - 7000);
            data[1][i] = static_cast<int16_t>(-300 * i + 5000);
        }
        const ALuint source = NewSource();
        ALuint buffers[2];
        for (int b = 0; b < 2; ++b)
            buffers[b] = NewBuffer(AL_FORMAT_MONO16, data[b].data(), static_cast<int32_t>(length * 2), 48000);
        for (bool queued : {false, true}) {
            // The same source serves the single and the queued setup, so what the last one left
            // must go first: stop, detach the buffer, then unqueue whatever counts as processed.
            // At most two buffers were ever queued, so out has room for them.
            alSourceStop(source);
            alSourcei(source, AL_BUFFER, 0);
            ALuint out[2];
            ALint processed = 0;
            alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
            alSourceUnqueueBuffers(source, processed, out);
            if (queued) alSourceQueueBuffers(source, 2, buffers);
            else alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers[0]));
            // The rule gets the same buffers as the source: both when they are queued, otherwise
            // just the first.
            const std::vector<std::vector<int16_t>> chain =
                queued ? data : std::vector<std::vector<int16_t>>{data[0]};
            // The pitches cover both extremes. At 0.001 the step is 16, and all 64 frames cross
            // just a sixteenth of one input frame. At 6.1 the step is 99942, more than six frames,
            // so buffers of length 1, 2 and 5 are jumped over whole.
            for (bool looping : {false, true})
                for (float pitch : {0.001f, 0.4593f, 1.0f, 1.00006f, 2.4414f, 6.1f})
                    for (uint64_t start : {uint64_t{0}, uint64_t{length - 1}})
                    for (uint64_t fraction : {uint64_t{0}, uint64_t{5000}}) {
                        PLALSource* record = SourceRecord(source);
                        // The state is written straight into the record, since the test needs an
                        // exact start frame and fraction for each combination.
                        record->looping = looping;
                        record->pitch = pitch;
                        record->playPosition = static_cast<uint32_t>(start);
                        record->positionFraction = static_cast<uint32_t>(fraction);
                        const uint64_t step = Mixer_Step(1.0f, pitch, 48000, 48000);
                        const std::vector<float> expected = Rule(chain, looping, start, fraction, step, 64);
                        float scratch[64];
                        const int32_t produced =
                            Mixer_ResampleMono16(scratch, 64, record->currentBuffer, record, &device);
                        SCOPED_TRACE(testing::Message() << "length " << length << " queued " << queued << " looping "
                                                        << looping << " step " << step << " start " << start
                                                        << " fraction " << fraction);
                        // The count is checked with ASSERT because the loop below uses it to index
                        // expected.
                        ASSERT_EQ(produced, static_cast<int32_t>(expected.size()));
                        for (int32_t k = 0; k < produced; ++k) ASSERT_NEAR(scratch[k], expected[k], 1e-6f) << k;
                    }
        }
    }
}

// A null resampler marks a layout that cannot be mixed. One channel of 8 bytes is what the
// double-format buffer in a later pass test has, where the source is reported and skipped.
TEST(MixerResampler, NoneForWideOrDoubleSamples) {
    EXPECT_EQ(Mixer_GetResampler(4, 2), nullptr);
    EXPECT_EQ(Mixer_GetResampler(1, 8), nullptr);
    EXPECT_EQ(Mixer_GetResampler(2, 3), nullptr);
}

TEST_F(AudioTest, ResamplerInterpolationNeverReadsIntoTheNextQueuedBuffer) {
    const int16_t a[2] = {0, 8192}, b[2] = {16384, 16384};
    const ALuint source = NewSource();
    const ALuint buffers[2] = {NewBuffer(AL_FORMAT_MONO16, a, 4, 24000), NewBuffer(AL_FORMAT_MONO16, b, 4, 24000)};
    alSourceQueueBuffers(source, 2, buffers);
    const PLALSource* record = SourceRecord(source);
    float scratch[8];
    ASSERT_EQ(Mixer_ResampleMono16(scratch, 8, record->currentBuffer, record, &device), 8);
    // At position 1.5 the value stays 0.25, the last frame of the first buffer. Blending into the
    // next buffer would give (0.25 + 0.5) / 2 = 0.375 there.
    const float expected[8] = {0.0f, 0.125f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(scratch[k], expected[k], kTolerance) << k;
}

TEST_F(AudioTest, APositionPastTheEndIsSettledBeforeAnyRead) {
    const int16_t data[4] = {100, 200, 300, 400};
    const ALuint source = NewSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(NewBuffer(AL_FORMAT_MONO16, data, 8, 48000)));
    // The offset is far beyond the four frames. A source that does not loop then has nothing left,
    // so the resampler must return 0 frames without touching the data.
    alSourcef(source, AL_SAMPLE_OFFSET, 1e9f);
    const PLALSource* record = SourceRecord(source);
    float scratch[4];
    EXPECT_EQ(Mixer_ResampleMono16(scratch, 4, record->currentBuffer, record, &device), 0);
    alSourcei(source, AL_LOOPING, 1);
    alSourcef(source, AL_SAMPLE_OFFSET, 6.0f); // wraps to frame 2
    ASSERT_EQ(Mixer_ResampleMono16(scratch, 1, record->currentBuffer, record, &device), 1);
    EXPECT_NEAR(scratch[0], 300.0f / 32768.0f, kTolerance);
}

// ---- Gains and panning ------------------------------------------------------------------------

struct GainCase {
    const char* label;
    ALenum deviceFormat;
    float position[3];
    float velocity[3];
    float direction[3];
    bool relative;
    float gain;
    int32_t model;
    float referenceDistance;
    float maxDistance;
    float dopplerFactor;
    float coneInner, coneOuter, coneOuterGain;
    bool direct;
    std::vector<float> gains; // by output channel
    // The expected pitch factor, which Mixer_ComputeSourceGains leaves in the last slot of its
    // output.
    float dopplerPitch;
    // The default lets the aggregate in Case leave this field out, so just the row with a moving
    // listener has to set it.
    float listenerVelocityZ = 0.0f;
};

// Fills a row with neutral values: no movement, gain 1, a 360 degree cone that excludes no
// direction, and the largest float as the maximum distance. The values are matched by position, so
// they must stay in the order in which GainCase declares its fields.
GainCase Case(const char* label, ALenum format, std::array<float, 3> position, std::vector<float> gains) {
    GainCase c{label, format, {}, {}, {}, false, 1.0f, AL_INVERSE_DISTANCE_CLAMPED, 1.0f, 3.4028235e38f, 1.0f,
               360.0f, 360.0f, 0.0f, false, std::move(gains), 1.0f};
    for (int i = 0; i < 3; ++i) c.position[i] = position[i];
    return c;
}

std::vector<GainCase> GainCases() {
    const float r = kRootHalf;
    std::vector<GainCase> cases;
    // At distance zero there is no direction to pan by, so the gain of 0.8 is shared evenly, 0.8 /
    // sqrt(2) for each side.
    GainCase ahead = Case("StraightAheadAtZeroSplitsEvenly", AL_FORMAT_STEREO16, {0, 0, 0}, {0.8f * r, 0.8f * r});
    ahead.gain = 0.8f;
    cases.push_back(ahead);
    cases.push_back(Case("RightAtReferenceDistanceIsRow128", AL_FORMAT_STEREO16, {1, 0, 0}, {0, 1}));
    cases.push_back(Case("LeftAtReferenceDistance", AL_FORMAT_STEREO16, {-1, 0, 0}, {1, 0}));
    // With reference distance 1 the clamped inverse model gives 1 / (1 + (2 - 1)) = 0.5 at
    // distance 2.
    cases.push_back(Case("InverseClampedHalvesAtTwice", AL_FORMAT_STEREO16, {2, 0, 0}, {0, 0.5f}));
    // Straight ahead is exactly where the centre speaker stands, so it takes the whole gain and no
    // neighbour shares it. The low-frequency channel gets the full gain as well, outside the
    // panning.
    cases.push_back(Case("FrontOnFivePointOneHitsCenterAndLowFrequency", AL_FORMAT_51CHN16, {0, 0, -1},
                         {0, 0, 1, 1, 0, 0}));
    // Without a direction the gain of 0.5 is spread over the six channels with equal power, 0.5 /
    // sqrt(6) each. The low-frequency channel is then set to the full 0.5 instead of its share.
    const float sixth = 0.5f / std::sqrt(6.0f);
    GainCase lfe = Case("LowFrequencyCarriesTheFullGain", AL_FORMAT_51CHN16, {0, 0, 0},
                        {sixth, sixth, sixth, 0.5f, sixth, sixth});
    lfe.gain = 0.5f;
    cases.push_back(lfe);
    // Behind-left at distance sqrt(2): pan row 320 (-135 degrees) lies between side-left and back-center.
    cases.push_back(Case("BehindLeftOnSixPointOne", AL_FORMAT_61CHN16, {-1, 0, 1},
                         {0, 0, 0, r, 0.5f, 0, 0.5f}));
    // A single channel has nothing to pan between, so just the distance counts: 1 / 3 at distance
    // 3, with the side ignored.
    cases.push_back(Case("MonoDeviceTakesEverything", AL_FORMAT_MONO16, {3, 0, 0}, {1.0f / 3.0f}));
    // Between reference 1 and maximum 11 the linear model gives 1 - (6 - 1) / (11 - 1) = 0.5. The
    // source is straight above, which favours no side, so each speaker gets 0.5 / sqrt(2).
    GainCase linear = Case("LinearModel", AL_FORMAT_STEREO16, {0, 6, 0}, {0.5f * r, 0.5f * r});
    linear.model = AL_LINEAR_DISTANCE;
    linear.maxDistance = 11.0f;
    cases.push_back(linear);
    // The exponent model gives 4 to the power of -1, which is 0.25.
    GainCase exponent = Case("ExponentModel", AL_FORMAT_STEREO16, {0, 4, 0}, {0.25f * r, 0.25f * r});
    exponent.model = AL_EXPONENT_DISTANCE;
    cases.push_back(exponent);
    // Distance 0.5, ref 1: attenuation 1 / 0.5 = 2, capped at the max gain 1; straight up pans evenly.
    GainCase unclamped = Case("InverseUnclampedInsideReferenceIsCappedByMaxGain", AL_FORMAT_STEREO16, {0, 0.5f, 0},
                              {r, r});
    unclamped.model = AL_INVERSE_DISTANCE;
    cases.push_back(unclamped);
    // The source stands 2 ahead and points further ahead, away from the listener, who is thus
    // outside its cone. The distance halves the gain and the outer gain of 0.25 applies on top:
    // 0.5 x 0.25 = 0.125.
    GainCase cone = Case("FacingAwayGetsTheOuterGain", AL_FORMAT_STEREO16, {0, 0, -2}, {0, 0});
    cone.relative = true;
    cone.direction[2] = -1.0f;
    cone.coneInner = 0.0f;
    cone.coneOuter = 180.0f;
    cone.coneOuterGain = 0.25f;
    // Row 0 is straight ahead: between front-left (-90) and front-right (90), cos 45 each.
    cone.gains = {0.125f * r, 0.125f * r};
    cases.push_back(cone);
    // From 10 ahead the source comes closer at 10 units a second, so the pitch is 343.3 / (343.3 -
    // 10). The distance of 10 gives the gain of 0.1.
    GainCase approaching = Case("ApproachingSourceRaisesThePitch", AL_FORMAT_STEREO16, {0, 0, -10}, {0.1f * r, 0.1f * r});
    approaching.relative = true;
    approaching.velocity[2] = 10.0f;
    approaching.dopplerPitch = 343.3f / 333.3f;
    cases.push_back(approaching);
    GainCase supersonic = approaching;
    supersonic.label = "SupersonicSourceClampsJustBelowTheSpeedOfSound";
    supersonic.velocity[2] = 1000.0f;
    supersonic.dopplerPitch = 343.3f; // s / (s - (s - 1))
    cases.push_back(supersonic);
    GainCase listenerMoving = Case("ListenerMovingTowardTheSourceRaisesThePitch", AL_FORMAT_STEREO16, {0, 0, -10},
                                   {0.1f * r, 0.1f * r});
    // The source is on the negative z side, so a negative z velocity carries the listener toward
    // it. That adds to the top of the fraction, while a moving source takes from the bottom.
    listenerMoving.listenerVelocityZ = -10.0f;
    listenerMoving.dopplerPitch = (343.3f + 10.0f) / 343.3f;
    cases.push_back(listenerMoving);
    GainCase still = approaching;
    still.label = "DopplerFactorZeroKeepsThePitch";
    still.dopplerFactor = 0.0f;
    still.dopplerPitch = 1.0f;
    cases.push_back(still);
    // A direct source skips panning but not distance: 1 / 5 = 0.2 goes to all six channels, the
    // low-frequency one included. Its velocity points at the listener, yet the expected pitch
    // stays 1.
    GainCase direct = Case("DirectSourceGetsTheGainEverywhere", AL_FORMAT_51CHN16, {5, 0, 0},
                           {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f});
    direct.direct = true;
    direct.velocity[0] = -100.0f;
    cases.push_back(direct);
    return cases;
}

class SourceGains : public AudioTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(SourceGains, MatchTheLayout) {
    const GainCase& c = GetParam();
    UseFormat(c.deviceFormat);
    ASSERT_EQ(device.channelCount, static_cast<int32_t>(c.gains.size()));
    // A plain record that no AL call has touched; the fields a row does not set, such as the
    // rolloff, keep the struct's defaults.
    PLALSource source;
    std::memcpy(source.position, c.position, sizeof source.position);
    std::memcpy(source.velocity, c.velocity, sizeof source.velocity);
    std::memcpy(source.direction, c.direction, sizeof source.direction);
    source.sourceRelative = c.relative;
    source.gain = c.gain;
    source.distanceModel = c.model;
    source.referenceDistance = c.referenceDistance;
    source.maxDistance = c.maxDistance;
    source.dopplerFactor = c.dopplerFactor;
    source.coneInnerAngle = c.coneInner;
    source.coneOuterAngle = c.coneOuter;
    source.coneOuterGain = c.coneOuterGain;
    source.direct = c.direct;
    context->listener.velocity[2] = c.listenerVelocityZ;
    // Nine slots for channel gains and a tenth for the pitch factor. The slots beyond the device's
    // channels must be 0, not left unwritten.
    float out[10];
    Mixer_ComputeSourceGains(&source, context, &device, 1.0f, out);
    for (size_t i = 0; i < c.gains.size(); ++i) EXPECT_NEAR(out[i], c.gains[i], 1e-4f) << "channel " << i;
    for (size_t i = c.gains.size(); i < 9; ++i) EXPECT_EQ(out[i], 0.0f) << "channel " << i;
    EXPECT_NEAR(out[9], c.dopplerPitch, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Table, SourceGains, ::testing::ValuesIn(GainCases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(AudioTest, ListenerOrientationAndGainMoveTheSource) {
    // The listener faces +x with +z up: a source at +y (world) lies on its left... right = at x up.
    context->listener.at[0] = 1.0f;
    // AL's default listener looks along -z with +y up, so those two components must be cleared, or
    // the new vectors would be slanted.
    context->listener.at[2] = 0.0f;
    context->listener.up[1] = 0.0f;
    context->listener.up[2] = 1.0f;
    context->listener.position[0] = 10.0f;
    PLALSource source;
    source.position[0] = 10.0f;
    source.position[1] = -1.0f; // at x up = (1,0,0) x (0,0,1) = (0,-1,0): this is the listener's right
    float out[10];
    // The source is at distance 1, the reference distance, so nothing is lost on the way and the
    // right speaker gets exactly the listener gain of 0.5.
    Mixer_ComputeSourceGains(&source, context, &device, 0.5f, out);
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out[1], 0.5f, 1e-5f);
}

// 128 rows make a quarter turn, and the second half of the table counts as negative angles. Row
// 320 is 192 rows short of the full 512, which is -135 degrees.
TEST(MixerPanning, AnglesOfTheQuarterRows) {
    const float pi = 3.14159265f;
    struct Row {
        int32_t row;
        float angle;
    };
    for (const Row& r : {Row{0, 0.0f}, Row{64, pi / 4}, Row{128, pi / 2}, Row{256, -pi}, Row{320, -3 * pi / 4},
                         Row{384, -pi / 2}, Row{448, -pi / 4}})
        EXPECT_NEAR(Mixer_PanAngle(r.row), r.angle, 1e-5f) << r.row;
}

TEST(MixerPanning, LayoutsSetChannelsAndMaps) {
    struct Row {
        ALenum format;
        std::vector<int32_t> map;
    };
    // Each map lists the kind of speaker behind each output channel, in channel order. The quad
    // layout starts with back left and not front left, so a channel index alone never tells the
    // speaker.
    const Row rows[] = {
        {AL_FORMAT_MONO_FLOAT32, {kSpeakerFrontCenter}},
        {AL_FORMAT_STEREO8, {kSpeakerFrontLeft, kSpeakerFrontRight}},
        {AL_FORMAT_QUAD32, {kSpeakerBackLeft, kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackRight}},
        {AL_FORMAT_51CHN32, {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                             kSpeakerBackLeft, kSpeakerBackRight}},
        {AL_FORMAT_61CHN8, {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                            kSpeakerSideLeft, kSpeakerSideRight, kSpeakerBackCenter}},
        {AL_FORMAT_71CHN16, {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCenter, kSpeakerLowFrequency,
                             kSpeakerSideLeft, kSpeakerSideRight, kSpeakerBackLeft, kSpeakerBackRight}},
    };
    for (const Row& r : rows) {
        ALCdevice_struct device;
        device.format = r.format;
        Mixer_SetupSpeakers(&device);
        // The count has to match before the map is walked, hence ASSERT here and EXPECT for the
        // entries.
        ASSERT_EQ(device.channelCount, static_cast<int32_t>(r.map.size())) << std::hex << r.format;
        for (size_t c = 0; c < r.map.size(); ++c) EXPECT_EQ(device.speakerMap[c], r.map[c]);
        // Every row shares one unit of power between at most two neighbouring speakers, and never feeds
        // the low-frequency channel.
        for (int row = 0; row < kPanningRows; ++row) {
            float power = 0.0f;
            int used = 0;
            for (int k = 0; k < kSpeakerKinds; ++k) {
                power += device.panningTable[row][k] * device.panningTable[row][k];
                used += device.panningTable[row][k] != 0.0f;
            }
            EXPECT_NEAR(power, 1.0f, 1e-5f) << "row " << row;
            EXPECT_LE(used, 2) << "row " << row;
            EXPECT_EQ(device.panningTable[row][kSpeakerLowFrequency], 0.0f);
        }
    }
}

TEST(MixerPanning, LayoutOptionMovesSpeakersAndReportsBadEntries) {
    ConsoleCapture console;
    ALCdevice_struct device;
    // The option takes short and long speaker names and ignores spaces. The unknown name and the
    // angle of 200 are each reported and skipped, while the valid entries around them still take
    // effect.
    Mixer_SetupSpeakersWithLayout(&device, " fr = 60 , front-left=-60, top = 10, sl = 200, fc = 0");
    EXPECT_EQ(console.Text(), "Unknown speaker for layout: \"top\"\nInvalid angle for speaker \"sl\": 200\n");
    // Straight right (90 degrees) now lies past front-right at 60: across the gap to front-left at -60.
    const float t = 30.0f / 240.0f * 3.14159265f / 2.0f;
    // Straight right is 30 degrees past front-right, and the gap from 60 round the back to -60 is
    // 240 degrees wide. So t is 30 / 240 of a quarter circle, 11.25 degrees, and the cosine and
    // sine keep the total power at 1.
    EXPECT_NEAR(device.panningTable[128][kSpeakerFrontRight], std::cos(t), 1e-5f);
    EXPECT_NEAR(device.panningTable[128][kSpeakerFrontLeft], std::sin(t), 1e-5f);

    // Angles given out of order are sorted before the table is built.
    Mixer_SetupSpeakersWithLayout(&device, "fl=90, fr=-90");
    // With the sides exchanged, front-left stands at 90 degrees, right where row 128 points, and
    // takes everything.
    EXPECT_NEAR(device.panningTable[128][kSpeakerFrontLeft], 1.0f, 1e-5f);
    EXPECT_NEAR(device.panningTable[128][kSpeakerFrontRight], 0.0f, 1e-5f);
}

TEST(MixerStereoFactor, SharesByDeviceChannels) {
    struct Row {
        int32_t deviceChannels;
        std::vector<float> left, right; // by device channel
    };
    // On a mono device both sides go to the one channel at half strength, so equal sides keep
    // their level. With six or eight channels the side's own speakers get it whole, while channels
    // 2 and 3 take half of each side.
    const Row rows[] = {
        {1, {0.5f}, {0.5f}},
        {2, {1, 0}, {0, 1}},
        {4, {1, 0, 1, 0}, {0, 1, 0, 1}},
        {6, {1, 0, 0.5f, 0.5f, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1}},
        {7, {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {8, {1, 0, 0.5f, 0.5f, 1, 0, 1, 0}, {0, 1, 0.5f, 0.5f, 0, 1, 0, 1}},
    };
    for (const Row& r : rows)
        for (int32_t j = 0; j < r.deviceChannels; ++j) {
            EXPECT_EQ(Mixer_StereoChannelFactor(r.deviceChannels, 0, j), r.left[j]) << r.deviceChannels << "/" << j;
            EXPECT_EQ(Mixer_StereoChannelFactor(r.deviceChannels, 1, j), r.right[j]) << r.deviceChannels << "/" << j;
        }
}

// ---- Mixing pass and advance ------------------------------------------------------------------

// A direct source (every channel at the source gain) over the given mono float data at 48,000 Hz.
struct DirectSource {
    ALuint name;
    ALuint buffer;
};

class MixerPass : public AudioTest {
protected:
    // The buffer refers to the data: the fixture keeps a copy alive.
    DirectSource PlayDirect(const std::vector<float>& samples, float gain = 1.0f, bool looping = false) {
        const std::vector<float>& data = kept.emplace_back(samples);
        DirectSource s{NewSource(), NewBuffer(AL_FORMAT_MONO_FLOAT32, data.data(),
                                              static_cast<int32_t>(data.size() * sizeof(float)), 48000)};
        alSourcei(s.name, AL_BUFFER, static_cast<ALint>(s.buffer));
        alSourcei(s.name, AL_SOURCE_DIRECT, 1);
        alSourcef(s.name, AL_GAIN, gain);
        alSourcei(s.name, AL_LOOPING, looping ? 1 : 0);
        // Play comes last, after the gain is set, so the first block already runs at that gain and
        // has no ramp.
        alSourcePlay(s.name);
        return s;
    }
    // A deque does not move its elements when it grows at the end, so the samples behind earlier
    // buffers stay where AL was told they are.
    std::deque<std::vector<float>> kept;

    // Starts at 1 / 1024 and not at 0, so the first sample cannot be mistaken for silence. Each
    // value occurs once, which makes a shift by a single frame visible.
    std::vector<float> Ramp(size_t n) {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i + 1) / 1024.0f;
        return v;
    }
};

TEST_F(MixerPass, PitchOneReproducesTheInputAtGainOverRootTwo) {
    const int16_t data[6] = {1000, -2000, 3000, -4000, 5000, -6000};
    const ALuint source = NewSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(NewBuffer(AL_FORMAT_MONO16, data, sizeof data, 48000)));
    alSourcePlay(source);
    const std::vector<float> out = MixFloat(6);
    for (int k = 0; k < 6; ++k) {
        // The source is not direct and sits on the listener, so the signal is split evenly and
        // each side carries it at 1 / sqrt(2).
        EXPECT_NEAR(out[2 * k], data[k] / 32768.0f * kRootHalf, kTolerance) << k;
        EXPECT_NEAR(out[2 * k + 1], data[k] / 32768.0f * kRootHalf, kTolerance) << k;
    }
    // Six frames were mixed but four are advanced: the position follows the count given here, not
    // the length of the last mix.
    Mixer_AdvanceSources(&device, 4);
    EXPECT_EQ(SourceRecord(source)->playPosition, 4u);
    EXPECT_EQ(SourceRecord(source)->positionFraction, 0u);
}

TEST_F(MixerPass, ResamplesTwentyTwoKilohertzWithStep7526) {
    std::vector<int16_t> data(1000);
    // The samples lie on a straight line, so linear interpolation is exact at every fraction and
    // the expected value is simply the position times 16.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 16);
    const ALuint source = NewSource();
    alSourcei(source, AL_BUFFER,
              static_cast<ALint>(NewBuffer(AL_FORMAT_MONO16, data.data(), 2000, 22050)));
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcePlay(source);
    const std::vector<float> out = MixFloat(100);
    for (int k = 0; k < 100; ++k) {
        const double position = static_cast<double>(k) * 7526.0 / 16384.0; // exact in fixed point
        EXPECT_NEAR(out[2 * k], position * 16.0 / 32768.0, 1e-5) << k;
    }
    Mixer_AdvanceSources(&device, 100);
    // 100 x 7526 = 752600 = 45 x 16384 + 15320.
    EXPECT_EQ(SourceRecord(source)->playPosition, 45u);
    EXPECT_EQ(SourceRecord(source)->positionFraction, 15320u);
}

TEST_F(MixerPass, GainChangesRampAcrossTheNextBlock) {
    const DirectSource s = PlayDirect(std::vector<float>(64, 1.0f));
    const std::vector<float> first = MixFloat(16); // gains reset: no ramp
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(first[2 * k], 1.0f, kTolerance);
    Mixer_AdvanceSources(&device, 16);
    alSourcef(s.name, AL_GAIN, 0.5f);
    const std::vector<float> second = MixFloat(16);
    // The ramp leads from the old gain toward the new one: 0.75 at frame 8 and 0.53125 at frame
    // 15. The target itself is first reached at the start of the next block.
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(second[2 * k], 1.0f - 0.5f * k / 16.0f, kTolerance) << k;
    Mixer_AdvanceSources(&device, 16);
    const std::vector<float> third = MixFloat(16);
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(third[2 * k], 0.5f, kTolerance) << k;
}

TEST_F(MixerPass, StereoSourceOnAMonoDeviceRampsOnlyItsLeftChannel) {
    // A ramp that runs to its end leaves the device channel's slot at the new gain, so the right
    // channel, which shares that slot on a mono device, starts at the new gain without a ramp.
    UseFormat(AL_FORMAT_MONO_FLOAT32);
    const float data[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const ALuint source = NewSource();
    alSourcei(source, AL_BUFFER, static_cast<ALint>(NewBuffer(AL_FORMAT_STEREO_FLOAT32, data, sizeof data, 48000)));
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcePlay(source);
    std::vector<float> out = MixFloat(2);
    EXPECT_NEAR(out[0], 1.0f, kTolerance); // half of each side
    Mixer_AdvanceSources(&device, 2);
    alSourcef(source, AL_GAIN, 0.0f);
    out = MixFloat(2);
    // Only the left side is heard here: its gain falls from 1 toward 0 over two frames, and the
    // mono share halves it to 0.5 and 0.25. A right side with the same ramp would double both
    // values.
    EXPECT_NEAR(out[0], 0.5f, kTolerance);
    EXPECT_NEAR(out[1], 0.25f, kTolerance);
}

TEST_F(MixerPass, QueuedSourceStopsWhenItsLastBufferEndsInsideABlock) {
    const std::vector<float> a(100, 0.25f), b(100, 0.5f);
    const ALuint source = NewSource();
    const ALuint buffers[2] = {NewBuffer(AL_FORMAT_MONO_FLOAT32, a.data(), 400, 48000),
                               NewBuffer(AL_FORMAT_MONO_FLOAT32, b.data(), 400, 48000)};
    alSourceQueueBuffers(source, 2, buffers);
    alSourcei(source, AL_SOURCE_DIRECT, 1);
    alSourcePlay(source);

    std::vector<float> out = MixFloat(150);
    EXPECT_NEAR(out[2 * 99], 0.25f, kTolerance);
    EXPECT_NEAR(out[2 * 100], 0.5f, kTolerance); // the block goes on into the next queued buffer
    // The 150 frames use up the first buffer's 100 and reach frame 50 of the second, so one buffer
    // counts as processed.
    Mixer_AdvanceSources(&device, 150);
    const PLALSource* record = SourceRecord(source);
    EXPECT_EQ(record->currentBuffer->name, buffers[1]);
    EXPECT_EQ(record->playPosition, 50u);
    EXPECT_EQ(record->buffersProcessed, 1);

    out = MixFloat(150);
    EXPECT_NEAR(out[2 * 49], 0.5f, kTolerance);
    EXPECT_EQ(out[2 * 50], 0.0f); // the data ran out
    // The second buffer has 50 frames left and the advance asks for 150, so the queue runs out
    // here. That is when the source stops, its position goes back to 0 and no current buffer
    // remains.
    Mixer_AdvanceSources(&device, 150);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    EXPECT_EQ(record->currentBuffer, nullptr);
    EXPECT_EQ(record->playPosition, 0u);
    EXPECT_EQ(record->buffersProcessed, 2) << "every buffer of a queue that ran out is processed";
    ALuint unqueued[2] = {0, 0};
    alSourceUnqueueBuffers(source, 2, unqueued);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // Unqueued names come back in the order in which they were queued, so the second one must be
    // the last buffer.
    EXPECT_EQ(unqueued[1], buffers[1]);
}

TEST_F(MixerPass, SingleBufferSourceStopsKeepingItsBufferAndALoopingOneNeverStops) {
    const std::vector<float> data = Ramp(10);
    const DirectSource once = PlayDirect(data);
    const DirectSource looped = PlayDirect(data, 1.0f, true);
    // Five blocks of seven make 35 frames over a buffer of ten: the first source ends within the
    // second block, the looping one goes round three times and stands at frame 5.
    for (int block = 0; block < 5; ++block) {
        MixFloat(7);
        Mixer_AdvanceSources(&device, 7);
    }
    ALint state = 0;
    alGetSourcei(once.name, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    // Unlike a queue that ran out, a source with a single attached buffer still has it after
    // stopping.
    EXPECT_NE(SourceRecord(once.name)->currentBuffer, nullptr);
    alGetSourcei(looped.name, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    EXPECT_EQ(SourceRecord(looped.name)->playPosition, 35u % 10u);
}

TEST_F(MixerPass, LoopingSourceWrapsWithoutAGap) {
    const std::vector<float> data = Ramp(10);
    PlayDirect(data, 1.0f, true);
    std::vector<float> heard;
    // The blocks of seven do not line up with the buffer of ten, so the wrap falls inside the
    // second block and again inside the third.
    for (int block = 0; block < 4; ++block) {
        const std::vector<float> out = MixFloat(7);
        for (int k = 0; k < 7; ++k) heard.push_back(out[2 * k]);
        Mixer_AdvanceSources(&device, 7);
    }
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(heard[i], data[i % 10], kTolerance) << i;
}

TEST_F(MixerPass, StartTimeInsideTheBlockDelaysTheSource) {
    fakeNow = 1000000;
    MixFloat(16); // last mix time := 1 s
    // The order matters: the mix above fixes the time of the last block, this sets the start time,
    // and the play below picks it up. The difference between the two times becomes the silence at
    // the head of the next block.
    PLAL_SetAudioTickTime(1010000);
    const std::vector<float> data = Ramp(1000);
    const DirectSource s = PlayDirect(data);
    const std::vector<float> out = MixFloat(1024);
    // (1,010,000 - 1,000,000) x 48,000 / 1,000,000 = 480 silent frames.
    for (int k = 0; k < 480; ++k) ASSERT_EQ(out[2 * k], 0.0f) << k;
    for (int k = 480; k < 1024 && k - 480 < 1000; ++k) ASSERT_NEAR(out[2 * k], data[k - 480], kTolerance) << k;
    // Just 1024 - 480 = 544 frames of the block belong to the source. The advance must use this
    // number, or the position would run ahead by the silent part.
    EXPECT_EQ(SourceRecord(s.name)->firstBlockFrames, 544);
    Mixer_AdvanceSources(&device, 1024);
    EXPECT_EQ(SourceRecord(s.name)->playPosition, 544u);
    fakeNow = 0;
}

TEST_F(MixerPass, StartTimeBeyondTheBlockMixesTheWholeBlock) {
    fakeNow = 1000000;
    MixFloat(16);
    // One second is 48000 frames, far more than the 32 of the block. The delay is then dropped and
    // the sound starts at once, with no shortened first block on record.
    PLAL_SetAudioTickTime(1000000 + 1000000); // a second later: more than the block
    const DirectSource s = PlayDirect(Ramp(100));
    const std::vector<float> out = MixFloat(32);
    EXPECT_NEAR(out[0], 1.0f / 1024.0f, kTolerance);
    EXPECT_EQ(SourceRecord(s.name)->firstBlockFrames, 0);
    fakeNow = 0;
}

TEST_F(MixerPass, SixteenBitOutputScalesClampsAndTruncates) {
    UseFormat(AL_FORMAT_STEREO16);
    PlayDirect({2.0f, -2.0f, 0.5f, -0.00002f, 0.99999f, -1.0f});
    int16_t out[12];
    Mixer_MixSources(&device, out, 6);
    // Samples are scaled by 32768, so 0.5 becomes 16384, and values outside the range are held at
    // its ends. Fractions are cut toward zero: -0.00002 becomes -0.655 and then 0, where rounding
    // would give -1, and 0.99999 becomes 32767.
    const int16_t expected[6] = {32767, -32768, 16384, 0, 32767, -32768};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(out[2 * k], expected[k]) << k;
        EXPECT_EQ(out[2 * k + 1], expected[k]) << k;
    }
}

TEST_F(MixerPass, EightBitOutputIsLeftAlone) {
    UseFormat(AL_FORMAT_STEREO8);
    PlayDirect({0.5f, 0.5f});
    // Filled with a pattern that is not silence, so that any write, even one of zeros, would show.
    uint8_t out[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    Mixer_MixSources(&device, out, 2);
    for (uint8_t b : out) EXPECT_EQ(b, 0x5A);
}

TEST_F(MixerPass, UnmixableSourceIsReportedSkippedAndStillAdvances) {
    const double data[4] = {0.5, 0.5, 0.5, 0.5};
    const ALuint source = NewSource();
    alSourcei(source, AL_BUFFER,
              static_cast<ALint>(NewBuffer(AL_FORMAT_MONO_DOUBLE_EXT, data, sizeof data, 48000)));
    alSourcePlay(source);
    ConsoleCapture console;
    const std::vector<float> out = MixFloat(2);
    // One channel of 8 bytes is the double format, for which no resampler exists. The source adds
    // nothing to the block, but the advance below still moves it on.
    EXPECT_EQ(console.Text(), "no mixing function for 1 source channels 8 source bytes\n");
    EXPECT_EQ(out[0], 0.0f);
    Mixer_AdvanceSources(&device, 2);
    EXPECT_EQ(SourceRecord(source)->playPosition, 2u);
}

TEST_F(MixerPass, ListenerMaskKeepsASourceSilentButMoving) {
    // A source takes the mask when it is played, so this comes before PlayDirect.
    alSetPlayListenerMask(2);
    const DirectSource s = PlayDirect(std::vector<float>(8, 1.0f));
    const std::vector<float> out = MixFloat(4);
    EXPECT_EQ(out[0], 0.0f);
    Mixer_AdvanceSources(&device, 4);
    EXPECT_EQ(SourceRecord(s.name)->playPosition, 4u);
    // Masks match by shared bits: 3 contains the source's 2, so the source is heard from here on.
    // It has moved to frame 4 in the meantime, and four of its eight frames are left.
    device.listenerMask = 3;
    EXPECT_NEAR(MixFloat(4)[0], 1.0f, kTolerance);
}

TEST_F(MixerPass, DopplerPitchOfTheBlockDrivesTheAdvance) {
    const ALuint source = NewSource();
    // The samples are silent because just the position matters here; 4000 frames leave plenty of
    // room for both blocks.
    const std::vector<float> data(4000, 0.0f);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(NewBuffer(AL_FORMAT_MONO_FLOAT32, data.data(), 16000, 48000)));
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, -10);
    alSource3f(source, AL_VELOCITY, 0, 0, 10);
    alSourcePlay(source);
    MixFloat(100);
    // The mix works out the pitch factor and stores it in the record, and the advance reads it
    // from there. The two calls thus move through the data at the same speed.
    const float pitch = SourceRecord(source)->dopplerPitch;
    EXPECT_NEAR(pitch, 343.3f / 333.3f, 1e-5f);
    Mixer_AdvanceSources(&device, 100);
    const uint64_t step = Mixer_Step(pitch, 1.0f, 48000, 48000);
    // The factor of about 1.03 gives step 16875, and 100 x 16875 = 1687500 is 102 whole frames,
    // two more than without the effect.
    EXPECT_EQ(SourceRecord(source)->playPosition, (100 * step) >> 14);

    alSourcef(source, AL_SOURCE_DOPPLER_FACTOR, 0.0f);
    // The factor is worked out again with each mix, so the change takes effect in this block and
    // the stored pitch goes back to exactly 1.
    MixFloat(100);
    EXPECT_EQ(SourceRecord(source)->dopplerPitch, 1.0f);
}

} // namespace
