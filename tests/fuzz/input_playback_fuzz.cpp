// Fuzz target for the input playback file.
//
// Each input is played back frame by frame from memory, the way a run reads its playback file, and
// the frame state is read after every frame as the game would: keys, buttons, the wheel and the text.
// A frame that is decoded and encoded again must decode to the same frame state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/input/input_state.h"
#include "engine/input/input_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IO_ResetRecording();
    IO_ResetState();
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    IO_PlaybackStream(file);
    const size_t frames = size / kInputRecordFrameSize + 2;
    size_t seen = 0;
    for (size_t f = 0; f < frames; ++f) {
        IO_Update();
        for (int k = -1; k <= 256; ++k) seen += IO_KeyHeld(k) + IO_KeyPressed(k) + IO_KeyReleased(k);
        for (int d = -1; d <= kInputMouseDevices; ++d) {
            for (int b = 0; b <= 4; ++b) seen += IO_MouseButtonHeld(b, d) + IO_MouseButtonPressed(b, d);
            seen += IO_WheelUp(d) + IO_WheelDown(d) + static_cast<size_t>(IO_GetMouseButton(d));
        }
        seen += IO_GetKeyboardString().size() + IO_GetKeyboardLastChar();

        uint8_t once[kInputRecordFrameSize], twice[kInputRecordFrameSize];
        IO_EncodeFrame(IO_FrameState(), once);
        InputFrameState copy;
        IO_DecodeFrame(once, copy);
        IO_EncodeFrame(copy, twice);
        if (std::memcmp(once, twice, sizeof once) != 0) std::abort();
    }
    IO_ResetRecording(); // closes the stream
    return seen == static_cast<size_t>(-1) ? 1 : 0;
}
