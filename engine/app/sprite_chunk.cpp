/*
 * Turns the sprite records of the game data into CSprite objects and puts them in the sprite
 * table. Sprite_Load walks the chunk's offsets and gives each nonzero one to a RecordReader, which
 * reads the common fields, then the optional extended fields, then the data of the sprite's kind,
 * and last the embedded sequence and nine-slice. Frame entries and bitmap masks are kept as
 * pointers into the file image, not copied, so that image must outlive the sprites. A sprite
 * enters its slot only after its whole record has been read, and a failure empties the table
 * again.
 */
#include "engine/app/sprite_chunk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/sequence_chunk.h"
#include "engine/app/texture_chunks.h"
#include "engine/base/debug_console.h"
#include "engine/core/number_conversion.h"
#include "engine/core/code/game_header.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/sequence/sequence.h"

namespace {

// Appends to the message text and returns false, so that callers can fail in one statement. A
// negative slot means the chunk as a whole; text beyond the 160-byte buffer is cut off.
bool Fail(std::string* error, int32_t slot, const char* what) {
    if (error) {
        char line[160];
        if (slot < 0) std::snprintf(line, sizeof line, "Sprite chunk: %s\n", what);
        else std::snprintf(line, sizeof line, "Sprite %d: %s\n", slot, what);
        *error += line;
    }
    return false;
}

// Reads one sprite record at a file offset into `sprite`. Every read is checked against the file.
class RecordReader {
public:
    RecordReader(const GameDataView& file, uint32_t at, int32_t slot, std::string* error)
        : m_file(file), m_at(at), m_slot(slot), m_error(error) {}

    // Fills the sprite in file order and hands back the name through `name`. On false the sprite
    // may be partly filled, and the caller is expected to drop it.
    bool Read(CSprite& s, const char** name) {
        uint32_t nameAt = 0;
        // The 14 words after the name, at offsets 4 to 56; w[k] comes from offset 4 + 4 * k.
        int32_t w[15] = {};
        if (!Word(0, &nameAt)) return false;
        for (uint32_t k = 0; k < 14; ++k)
            if (!Int(4 + 4 * k, &w[k])) return false;
        *name = m_file.Text(nameAt);
        if (!*name) return Fail(m_error, m_slot, "the name lies outside the file");
        s.Free();
        s.width = w[0];
        s.height = w[1];
        // The file has left, right, bottom, top, while the box takes left, top, right, bottom,
        // hence the mixed indices.
        s.bbox = {w[2], w[5], w[3], w[4]};
        s.removeBack = w[6] != 0;
        s.smooth = w[7] != 0;
        s.preload = w[8] != 0;
        s.bboxMode = w[9];
        // One word sets two flags: 1 sets precise, 2 sets rotatedRectangle, and any other value
        // leaves both false.
        s.precise = w[10] == 1;
        s.rotatedRectangle = w[10] == 2;
        s.xOrigin = w[11];
        s.yOrigin = w[12];
        s.frameCount = w[13];

        const bool versionTwo = GameHeader_IsVersionTwoMode();
        // Offset from the record's start to the kind's data: one name word and 14 others make 60
        // bytes. The extended layout moves it on as it reads more fields, so a version-2 record
        // with version 3 has its data at 84.
        uint32_t payload = 60;
        int32_t version = 0;
        uint32_t sequenceAt = 0, nineSliceAt = 0;
        // -1 marks the extended layout and is not a count. It becomes 0 here, which lets
        // ReadBitmap take the real count from the bitmap data in version-2 mode.
        if (s.frameCount == -1) {
            s.frameCount = 0;
            if (!Int(60, &version) || !Int(64, &s.kind)) return false;
            payload = 68;
            if (versionTwo) {
                uint32_t speedBits = 0;
                if (!Word(68, &speedBits) || !Int(72, &s.playbackSpeedType)) return false;
                // The speed is a float stored as a word, so its bits are copied and not converted.
                std::memcpy(&s.playbackSpeed, &speedBits, 4);
                payload = 76;
                if (version >= 2) {
                    if (!Word(76, &sequenceAt)) return false;
                    payload = 80;
                }
                if (version >= 3) {
                    if (!Word(80, &nineSliceAt)) return false;
                    payload = 84;
                }
            }
        } else if (s.frameCount < 0) {
            return Fail(m_error, m_slot, "the frame count is negative");
        }

        switch (s.kind) {
        case kSpriteBitmap:
            if (!ReadBitmap(s, payload, versionTwo)) return false;
            s.cullRadius = CSprite::CullRadius(s.width, s.height, s.xOrigin, s.yOrigin);
            break;
        case kSpriteVector: {
            // Takes payload by reference and moves it past the entry list, so the sum on the next
            // line points at the vector data itself.
            if (!ReadVectorEntries(s, payload)) return false;
            // Added in 64 bits, so that a record near the 4 GB limit cannot wrap round to a small
            // offset and pass the check.
            const uint64_t at = static_cast<uint64_t>(m_at) + payload;
            std::string why;
            if (at > m_file.size ||
                !s.ReadVectorData(m_file.data + at, m_file.size - static_cast<size_t>(at), s.xOrigin, s.yOrigin, &why))
                return Fail(m_error, m_slot, why.empty() ? "the vector data lies outside the file" : why.c_str());
            break;
        }
        case kSpriteSkeleton: {
            static const char kBar[] =
                "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n";
            const uint64_t begin = static_cast<uint64_t>(m_at) + payload;
            // A skeleton that cannot be loaded does not fail the chunk: the error is recorded and
            // printed, and the sprite stays in the table without skeleton data. Code that uses
            // skeleton sprites has to expect that.
            auto skeleton = std::make_unique<CSkeletonSprite>();
            std::string reason = "the skeleton payload lies outside the file";
            if (begin <= m_file.size &&
                skeleton->LoadFromPayload(m_file.data + begin, m_file.size - static_cast<size_t>(begin), &reason)) {
                Skeleton_AttachToSprite(&s, std::move(skeleton));
            } else {
                const std::string report = std::string("Spine Error Detected: ") + *name + " - " + reason + "\n";
                Spine_SetLastError(report);
                ErrorConsole->Output("%s%s", kBar, kBar);
                ErrorConsole->Output("%s", report.c_str());
                ErrorConsole->Output("%s%s", kBar, kBar);
            }
            // Set on both paths, so a sprite whose skeleton failed reports the same frame count as
            // one that loaded.
            s.frameCount = kSkeletonFrameCount;
            break;
        }
        default:
            return Fail(m_error, m_slot, "the sprite kind is unknown");
        }

        // Comes after the kind's data because it replaces the origin read from the record. An
        // offset of 0 means no sequence.
        if (versionTwo && sequenceAt != 0) {
            auto* sequence = new CSequence();
            Sequence_Hold(sequence);
            // The sequence's record follows a reserved word.
            if (sequenceAt > m_file.size || m_file.size - sequenceAt < 4 ||
                !Sequence_ReadRecord(sequence, sequenceAt + 4, m_file, m_error))
                return Fail(m_error, m_slot, "the embedded sequence does not fit in the file");
            s.frameSequence = sequence;
            // The frames are placed by the sequence's origin.
            s.xOrigin = Real_TruncateToInt32(sequence->xorigin);
            s.yOrigin = Real_TruncateToInt32(sequence->yorigin);
        }
        if (versionTwo && nineSliceAt != 0) {
            int32_t n[10] = {};
            // One check covers the ten words, which is why the reads below ignore their results.
            if (!m_file.Holds(nineSliceAt, 40)) return Fail(m_error, m_slot, "the nine-slice data lies outside the file");
            for (uint32_t k = 0; k < 10; ++k) GameDataView::I32(m_file.data, m_file.size, nineSliceAt + 4 * k, &n[k]);
            s.nineSlice = {n[0], n[1], n[2], n[3], n[4] != 0, {n[5], n[6], n[7], n[8], n[9]}};
            s.hasNineSlice = true, s.SetNineSlice(NineSlice_FromWords(s.nineSlice));
        }
        return true;
    }

private:
    bool Word(uint64_t offset, uint32_t* out) {
        // The sum is 64-bit and is compared with the file size before it is narrowed to size_t, so
        // a large record offset cannot wrap where size_t has 32 bits.
        if (offset + m_at > m_file.size || !m_file.FileU32(static_cast<size_t>(m_at + offset), out))
            return Fail(m_error, m_slot, "the record runs past the end of the file");
        return true;
    }
    bool Int(uint64_t offset, int32_t* out) {
        uint32_t v = 0;
        if (!Word(offset, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }

    // `count` texture-page item offsets at `offset`; each nonzero one must name a whole item.
    bool ReadEntries(CSprite& s, uint32_t& offset, int32_t count) {
        // Moves the caller's offset past the list: three entries at offset 60 leave it at 72. An
        // offset of 0 is stored as null and not skipped, so that entry f still belongs to frame f.
        if (count < 0) return Fail(m_error, m_slot, "the frame count is negative");
        if (!m_file.Holds(static_cast<size_t>(m_at) + offset, static_cast<size_t>(count) * 4))
            return Fail(m_error, m_slot, "the frame list runs past the end of the file");
        s.entries.reserve(static_cast<size_t>(count));
        for (int32_t f = 0; f < count; ++f, offset += 4) {
            uint32_t item = 0;
            m_file.FileU32(static_cast<size_t>(m_at) + offset, &item);
            if (item != 0 && !m_file.Holds(item, kTexturePageItemSize))
                return Fail(m_error, m_slot, "a frame's texture-page item lies outside the file");
            s.entries.push_back(item == 0 ? nullptr : m_file.data + item);
        }
        return true;
    }

    // Reads the frame list and then the mask block. The order matters, since the mask count sits
    // right after the last frame offset.
    bool ReadBitmap(CSprite& s, uint32_t offset, bool versionTwo) {
        // Holds for the extended layout and also for a plain record whose frame count is 0; both
        // have the count here in version-2 mode.
        if (versionTwo && s.frameCount == 0) {
            if (!Int(offset, &s.frameCount)) return false;
            offset += 4;
        }
        if (!ReadEntries(s, offset, s.frameCount)) return false;
        int32_t maskCount = 0;
        if (!Int(offset, &maskCount)) return false;
        offset += 4;
        s.chunkMaskCount = maskCount;
        s.chunkMaskBits = nullptr;
        // Without masks nothing further is read, and chunkMaskBits stays null.
        if (maskCount <= 0) return true;
        if (s.width < 0 || s.height < 0) return Fail(m_error, m_slot, "a sprite with masks has a negative size");
        // Rows are padded to whole bytes: at width 17 and height 10 a row takes (17 + 7) / 8 = 3
        // bytes and a mask 30, so three masks need 90 bytes.
        const uint64_t bytes = uint64_t{static_cast<uint32_t>(maskCount)} * static_cast<uint32_t>(s.height) *
                               ((uint64_t{static_cast<uint32_t>(s.width)} + 7) / 8);
        // A mask count beyond the file's length is refused even when its masks take no bytes.
        if (static_cast<uint64_t>(maskCount) > m_file.size || bytes > m_file.size ||
            !m_file.Holds(static_cast<size_t>(m_at) + offset, static_cast<size_t>(bytes)))
            return Fail(m_error, m_slot, "the collision masks run past the end of the file");
        s.chunkMaskBits = m_file.data + m_at + offset;
        // One mask for each frame means separate masks; a single mask on a sprite of several
        // frames is shared by them.
        s.separateMasks = maskCount == s.frameCount;
        return true;
    }

    // The version word and, from version 8, the entry list; `offset` moves past them.
    bool ReadVectorEntries(CSprite& s, uint32_t& offset) {
        int32_t version = 0;
        if (!Int(offset, &version)) return false;
        offset += 4;
        s.vectorFromChunk = true;
        // Older data has only the version word, so `offset` then stands just behind it.
        if (version < 8) return true;
        int32_t count = 0;
        if (!Int(offset, &count)) return false;
        offset += 4;
        return ReadEntries(s, offset, count);
    }

    const GameDataView& m_file;
    // Start of the record in the file; the offsets given to Word, Int and the list readers count
    // from here.
    uint32_t m_at;
    int32_t m_slot;
    std::string* m_error;
};

} // namespace

bool Sprite_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Sprite_Init();
    uint32_t count = 0;
    // An empty body is a game without sprites and succeeds; one to three bytes cannot hold the
    // count and fail.
    if (!GameDataView::U32(body, length, 0, &count)) return length == 0 || Fail(error, -1, "the chunk has no count");
    // The count was read, so length is at least 4 and the subtraction cannot wrap; the product is
    // 64-bit for the same reason.
    if ((uint64_t{count} * 4) > length - 4) return Fail(error, -1, "the sprite count runs past the end of the chunk");
    Sprite_ResetSlots(count);
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t slot = static_cast<int32_t>(i);
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (at == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        const char* name = nullptr;
        if (!RecordReader(file, at, slot, error).Read(*sprite, &name)) {
            // Drops the sprites already placed, so that no caller sees a half-filled table.
            Sprite_Init();
            return false;
        }
        Sprite_FillSlot(slot, std::move(sprite), name);
    }
    return true;
}
