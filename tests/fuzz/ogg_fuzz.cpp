// Fuzz target for Ogg Vorbis decoding of in-memory sounds.
//
// Each input is a sound's compressed bytes, read through the engine's data-source callbacks: its
// stream information is read, it is decoded whole into a mixer buffer (under a small size limit), and
// a channel decodes it in halves as a looping stream does, seeking by sample, by time and back to the
// start on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/audio/alc_device.h"
#include "engine/audio/ogg_decode.h"
#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"

namespace {

class QuietConsole : public tagIConsole {
public:
    bool Check(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// A current mixing context for the decoded buffers, made once.
bool MakeContext() {
    static QuietConsole quiet;
    DebugConsole = &quiet;
    static ALCdevice_struct device;
    alcMakeContextCurrent(alcCreateContext(&device));
    return true;
}

// Reads up to a few halves, wrapping at the end as a looping stream does; stops on errors.
void ReadHalves(SOggChannel* channel, int halves) {
    static char half[kOggHalfBytes];
    for (int h = 0; h < halves; ++h) {
        int got = 0;
        bool wrapped = false;
        while (got < kOggHalfBytes) {
            int bitstream = 0;
            const long read = ov_read(&channel->decoder, half + got, kOggHalfBytes - got, &bitstream);
            if (read < 0) return;
            if (read == 0) {
                if (wrapped || ov_raw_seek(&channel->decoder, 0) != 0) return;
                wrapped = true;
                continue;
            }
            if (read > kOggHalfBytes - got) std::abort();  // the decoder wrote past what it was given
            wrapped = false;
            got += static_cast<int>(read);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_context = MakeContext();
    (void)s_context;
    if (size > (1u << 20)) return 0;

    CSoundAsset sound;
    sound.compressed = true;
    sound.compressedData = data;
    sound.compressedLength = static_cast<int32_t>(size);

    Ogg_ReadSoundInfo(&sound);
    if (sound.channels < 1 || sound.channels > 2) std::abort();

    uint32_t buffer = DecompressOggLimited(&sound, 4 << 20);
    if (buffer != 0) {
        alBufferOwnData(buffer);
        alDeleteBuffers(1, &buffer);
    }
    alGetError();

    SOggChannel channel;
    channel.sound = &sound;
    if (Ogg_OpenMemory(&channel) == 0) {
        if (channel.info->channels < 1 || channel.info->channels > 2) std::abort();
        ReadHalves(&channel, 2);
        const ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
        if (total > 0) ov_pcm_seek(&channel.decoder, total / 2);
        ReadHalves(&channel, 1);
        ov_time_seek(&channel.decoder, 10);
        ReadHalves(&channel, 1);
        Ogg_CloseDecoder(&channel);
    }
    return 0;
}
