/*
 * Feeds sounds to the Tremor decoder from memory or from a file, and decodes whole in-memory
 * sounds into one OpenAL buffer. The channel itself is the decoder's data source: the callbacks
 * move its readOffset over the sound's compressed bytes. Both ways of opening end in
 * CheckOpenedStream, which alone marks the decoder open, and Ogg_CloseDecoder undoes this.
 * DecompressOggLimited and Ogg_ReadSoundInfo open, query and close a temporary channel of their
 * own, so neither disturbs a channel that is playing.
 */
#include "engine/audio/ogg_decode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/audio/pl_openal.h"
#include "engine/audio/sound_asset.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/ref_string.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// A missing sound, a null data pointer or a length of zero or less all count as zero bytes, so the
// callbacks below see an empty stream and never touch the pointer.
size_t SoundDataSize(const SOggChannel* channel) {
    const CSoundAsset* sound = channel->sound;
    if (sound == nullptr || sound->compressedData == nullptr || sound->compressedLength <= 0) return 0;
    return static_cast<size_t>(sound->compressedLength);
}

const ov_callbacks kMemoryCallbacks = {Ogg_ReadCallback, Ogg_SeekCallback, Ogg_CloseCallback, Ogg_TellCallback};

// Refuses streams the mixer buffers cannot hold (more than two channels); answers 0 or the code.
int CheckOpenedStream(SOggChannel* channel) {
    vorbis_info* info = ov_info(&channel->decoder, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2) {
        // decoderOpen is still false here, so Ogg_CloseDecoder would not release this stream
        // later; it has to be cleared now, which for a file also closes it.
        ov_clear(&channel->decoder);
        std::memset(&channel->decoder, 0, sizeof channel->decoder);
        channel->info = nullptr;
        return OV_EIMPL;
    }
    channel->info = info;
    channel->decoderOpen = true;
    return 0;
}

}  // namespace

size_t Ogg_ReadCallback(void* buffer, size_t size, size_t count, void* source) {
    SOggChannel* channel = static_cast<SOggChannel*>(source);
    const size_t dataSize = SoundDataSize(channel);
    const size_t remaining = channel->readOffset < dataSize ? dataSize - channel->readOffset : 0;
    // size * count without overflow: anything that does not fit is more than remains.
    size_t wanted = remaining;
    // With 10 bytes remaining and size 4, a count of 2 wants 8 bytes (10 / 4 = 2), while a count
    // of 3 keeps wanted at all 10. The zero test comes first because the division needs a nonzero
    // size.
    if (size == 0 || count == 0) wanted = 0;
    else if (count <= remaining / size) wanted = size * count;
    const size_t n = std::min(remaining, wanted);
    if (n > 0) std::memcpy(buffer, channel->sound->compressedData + channel->readOffset, n);
    channel->readOffset += static_cast<uint32_t>(n);
    return n;
}

int Ogg_SeekCallback(void* source, ogg_int64_t offset, int whence) {
    SOggChannel* channel = static_cast<SOggChannel*>(source);
    const int64_t dataSize = static_cast<int64_t>(SoundDataSize(channel));
    int64_t base;
    switch (whence) {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = channel->readOffset; break;
        case SEEK_END: base = dataSize; break;
        default: return -1;
    }
    // A negative position is refused before it can become a huge unsigned offset.
    if (offset < -base) return -1;
    // With 1000 bytes, a base of 400 and an offset of 700, 700 > 600 puts the read offset at 1000
    // and answers -1; an offset of 600 lands exactly on the end and succeeds.
    if (offset > dataSize - base) {
        channel->readOffset = static_cast<uint32_t>(dataSize);
        return -1;
    }
    channel->readOffset = static_cast<uint32_t>(base + offset);
    return 0;
}

// The bytes belong to the sound, so ov_clear has nothing to release through this callback.
int Ogg_CloseCallback(void*) { return 0; }

long Ogg_TellCallback(void* source) { return static_cast<long>(static_cast<SOggChannel*>(source)->readOffset); }

int Ogg_OpenMemory(SOggChannel* channel) {
    // Resetting these fields forgets an open stream without releasing it, so a channel must be
    // closed before it is opened again.
    channel->readOffset = 0;
    channel->info = nullptr;
    channel->decoderOpen = false;
    std::memset(&channel->decoder, 0, sizeof channel->decoder);
    const int result = ov_open_callbacks(channel, &channel->decoder, nullptr, 0, kMemoryCallbacks);
    if (result != 0) return result;
    return CheckOpenedStream(channel);
}

bool Ogg_OpenFile(const char* path, SOggChannel* channel, OggErrorText* errors) {
    channel->info = nullptr;
    channel->decoderOpen = false;
    std::memset(&channel->decoder, 0, sizeof channel->decoder);
    // Opened afresh beneath its root at each use: the name was checked when the sound was made.
    FILE* file = SaveArea_OpenFile(path, "rb");
    if (file == nullptr) {
        if (errors != nullptr) errors->Append("Could not open Ogg file %s\n", path);
        return false;
    }
    int result = ov_open(file, &channel->decoder, nullptr, 0);
    if (result != 0) {
        std::fclose(file);  // a refused open leaves the file to its opener
    } else {
        result = CheckOpenedStream(channel);  // clearing the decoder closes the file
    }
    if (result != 0) {
        if (errors != nullptr) errors->Append("ov_open error %d\n", result);
        return false;
    }
    return true;
}

void Ogg_CloseDecoder(SOggChannel* channel) {
    // ov_clear runs only for a stream that was fully opened; the fields are reset either way, so a
    // second call does nothing more. info points into the decoder and must not outlive it.
    if (channel->decoderOpen) ov_clear(&channel->decoder);
    std::memset(&channel->decoder, 0, sizeof channel->decoder);
    channel->decoderOpen = false;
    channel->info = nullptr;
}

void Ogg_ReadSoundInfo(CSoundAsset* sound) {
    SOggChannel channel;
    channel.sound = sound;
    if (sound->streamed) {
        // The file is looked up once; the path found is kept on the sound, so later calls here and
        // the streaming code reuse it.
        if (sound->resolvedPath == nullptr) {
            std::string path;
            const char* name = sound->fileName != nullptr ? sound->fileName : "";
            LoadSave_BundlePath(path, name);
            if (!LoadSave_BundleFileExists(name)) {
                DebugConsole->Output("can't find file for %s at %s\n", name, path.c_str());
                return;
            }
            sound->resolvedPath = String_Duplicate(path.c_str());
        }
        if (!Ogg_OpenFile(sound->resolvedPath, &channel, nullptr)) return;
    } else if (Ogg_OpenMemory(&channel) != 0) {
        return;
    }
    const vorbis_info* info = channel.info;
    const ogg_int64_t total = ov_pcm_total(&channel.decoder, -1);
    // A stream without a known total or rate gets length 0 rather than a negative time or a
    // division by zero. Otherwise 441000 frames at 44100 give 10 seconds.
    sound->length = total == OV_EINVAL || info->rate <= 0 ? 0.0f
                                                         : static_cast<float>(static_cast<double>(total) / info->rate);
    sound->sampleRate = static_cast<int32_t>(info->rate);
    sound->channels = info->channels;
    sound->totalFrames = total;
    Ogg_CloseDecoder(&channel);
}

uint32_t DecompressOgg(CSoundAsset* sound) { return DecompressOggLimited(sound, kOggMaxDecodedBytes); }

uint32_t DecompressOggLimited(CSoundAsset* sound, int64_t maxBytes) {
    if (sound->compressedData == nullptr) return 0;
    const char* name = sound->fileName != nullptr ? sound->fileName : "";
    DebugConsole->Output("Decoding ogg %s ...\n", name);

    SOggChannel channel;
    channel.sound = sound;
    int result = Ogg_OpenMemory(&channel);
    ogg_int64_t total = 0;
    if (result == 0) {
        total = ov_pcm_total(&channel.decoder, -1);
        // A negative total is an error code. It joins the open failures below, whose report does
        // not close the decoder, so it is closed here.
        if (total < 0) {
            result = static_cast<int>(total);
            Ogg_CloseDecoder(&channel);
        }
    }
    if (result != 0) {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", result, name);
        return 0;
    }
    const int channels = channel.info->channels;
    const int32_t format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    const int64_t bytesPerFrame = channels == 1 ? 2 : 4;
    // Dividing the limit avoids overflow in the product for a huge claimed total. With a limit of
    // 1000 bytes and stereo frames of 4, 250 frames pass and 251 are refused.
    if (total > maxBytes / bytesPerFrame) {
        DebugConsole->Output("ERROR: sound %s would decode to %lld bytes, more than the limit of %lld bytes\n", name,
                             static_cast<long long>(total * bytesPerFrame), static_cast<long long>(maxBytes));
        Ogg_CloseDecoder(&channel);
        return 0;
    }
    const int64_t size = total * bytesPerFrame;
    // The length a stream claims comes from its last page and may be far more than its data decodes
    // to: the block starts small and grows as decoding fills it, so that it never holds much more
    // than what was really decoded.
    int64_t capacity = std::min<int64_t>(size, kOggFirstDecodeBytes);
    uint8_t* data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(capacity), __FILE__, __LINE__, false));
    if (data == nullptr) {
        DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                             static_cast<long long>(capacity), name);
        Ogg_CloseDecoder(&channel);
        return 0;
    }
    int64_t decoded = 0;
    while (decoded < size) {
        // A full block doubles but never beyond the claimed size: 5 MiB is reached through 1, 2, 4
        // and then 5 MiB.
        if (decoded == capacity) {
            const int64_t grown = std::min<int64_t>(size, capacity * 2);
            void* larger = MemoryManager_ReallocUncleared(data, static_cast<size_t>(grown), __FILE__, __LINE__);
            if (larger == nullptr) {
                DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                                     static_cast<long long>(grown), name);
                break;
            }
            data = static_cast<uint8_t*>(larger);
            capacity = grown;
        }
        const int64_t room = std::min<int64_t>(capacity - decoded, 0x7FFFFFFF);
        int bitstream = 0;
        const long got =
            ov_read(&channel.decoder, reinterpret_cast<char*>(data + decoded), static_cast<int>(room), &bitstream);
        // ov_read may return less than asked for, hence the loop; 0 means the end of the stream
        // and a negative value an error. Both keep the part decoded before.
        if (got < 1) {
            if (got < 0) DebugConsole->Output("ov_read error: %ld\n", got);
            break;
        }
        decoded += got;
    }
    if (decoded != size)
        DebugConsole->Output("Ogg unexpected decompressed size: %lld (expected: %lld)\n", static_cast<long long>(decoded),
                             static_cast<long long>(size));

    uint32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, format, data, static_cast<int32_t>(decoded), static_cast<int32_t>(channel.info->rate));
    const int32_t error = alGetError();
    if (error != AL_NO_ERROR) {
        DebugConsole->Output("OpenAL error: %d (%s)\n", error, "DecompressOgg: alBufferData");
        MemoryManager_Free(data);  // the buffer did not take the pointer
    }
    // The rate was read through channel.info just above, which this call invalidates, so the close
    // has to come after it.
    Ogg_CloseDecoder(&channel);
    return buffer;
}
