// The loader's image of a game data file read from disk: everything but the audio chunk's sound data
// is read at once, that data page by page when it is asked for, and a file that lost bytes since
// makes only the lost pages fail.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/game_data_image.h"
#include "engine/platform/regular_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kPage = GameDataImage::kPageSize;

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

struct Chunk {
    const char* tag;
    std::vector<uint8_t> body;
};

// A "FORM" container of the chunks; every body byte not set by the caller is a pattern of its offset,
// so that a byte read from the wrong place shows.
std::vector<uint8_t> Container(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> bytes = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    for (const Chunk& c : chunks) {
        bytes.insert(bytes.end(), c.tag, c.tag + 4);
        PutU32(bytes, static_cast<uint32_t>(c.body.size()));
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
    }
    const uint32_t form = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &form, 4);
    return bytes;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 12));
    return bytes;
}

// An audio chunk body: a table of `count` offsets (their values do not matter to the image), then
// `data` bytes of sound data.
std::vector<uint8_t> AudioBody(uint32_t count, size_t data) {
    std::vector<uint8_t> body;
    PutU32(body, count);
    for (uint32_t i = 0; i < count; ++i) PutU32(body, 0);
    const std::vector<uint8_t> rest = Pattern(data, 3);
    body.insert(body.end(), rest.begin(), rest.end());
    return body;
}

class GameDataImageRead : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.Make("image"));
        path = (dir / "game.win").string();
    }
    void Write(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    bool Read(GameDataImage* image, bool leaveSoundData = true) {
        auto file = std::make_unique<RegularFile>();
        if (file->Open(path.c_str(), nullptr) != RegularFileOpen::Opened) return false;
        return image->Read(std::move(file), leaveSoundData);
    }
    TempDir dir;
    std::string path;
};

TEST_F(GameDataImageRead, LeavesTheWholePagesOfSoundDataOnDiskUntilAskedFor) {
    const std::vector<uint8_t> file =
        Container({{"GEN8", Pattern(100, 1)}, {"AUDO", AudioBody(3, 5 * kPage + 123)}, {"TAIL", Pattern(50, 2)}});
    Write(file);
    GameDataImage image;
    ASSERT_TRUE(Read(&image));
    ASSERT_EQ(image.Size(), file.size());
    // The audio body starts after the container header, the first chunk and its own header; its
    // table holds 1 + 3 words.
    const size_t tableEnd = 8 + 8 + 100 + 8 + 16;
    const size_t bodyEnd = tableEnd + 5 * kPage + 123;
    EXPECT_EQ(image.DeferredFrom(), (tableEnd + kPage - 1) / kPage * kPage);
    EXPECT_EQ(image.DeferredTo(), bodyEnd / kPage * kPage);
    ASSERT_LT(image.DeferredFrom(), image.DeferredTo());
    // Everything outside the range is there at once.
    EXPECT_EQ(0, std::memcmp(image.Data(), file.data(), image.DeferredFrom()));
    EXPECT_EQ(0, std::memcmp(image.Data() + image.DeferredTo(), file.data() + image.DeferredTo(),
                             file.size() - image.DeferredTo()));
    // Asking for a few bytes across a page boundary brings both pages; then all of it.
    const size_t across = image.DeferredFrom() + kPage - 2;
    ASSERT_TRUE(image.ReadDeferred(image.Data() + across, 4));
    EXPECT_EQ(0, std::memcmp(image.Data() + image.DeferredFrom(), file.data() + image.DeferredFrom(), 2 * kPage));
    ASSERT_TRUE(image.ReadDeferred(image.Data(), image.Size()));
    EXPECT_EQ(0, std::memcmp(image.Data(), file.data(), file.size()));
    // Bytes of another block are not the image's: nothing to do.
    const std::vector<uint8_t> other(16);
    EXPECT_TRUE(image.ReadDeferred(other.data(), other.size()));
    // Read without leaving the sound data, the same file comes whole.
    GameDataImage whole;
    ASSERT_TRUE(Read(&whole, false));
    EXPECT_EQ(whole.DeferredFrom(), whole.DeferredTo());
    ASSERT_EQ(whole.Size(), file.size());
    EXPECT_EQ(0, std::memcmp(whole.Data(), file.data(), file.size()));
}

TEST_F(GameDataImageRead, ReadsWholeWhatHasNoSoundDataToLeave) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
    };
    std::vector<uint8_t> lengthPastEnd = Container({{"GEN8", Pattern(8, 1)}, {"AUDO", AudioBody(1, 3 * kPage)}});
    lengthPastEnd[8 + 8 + 8 + 4] = 0xFF; // the audio chunk's length, now far past the end
    std::vector<uint8_t> tablePastChunk = Container({{"AUDO", AudioBody(1, 3 * kPage)}});
    tablePastChunk[8 + 8] = tablePastChunk[8 + 8 + 1] = 0xFF; // a count whose table would not fit in the chunk
    const Row rows[] = {
        {"no audio chunk", Container({{"GEN8", Pattern(3 * kPage, 1)}, {"TXTR", Pattern(3 * kPage, 2)}})},
        {"sound data within a page", Container({{"AUDO", AudioBody(2, kPage / 2)}})},
        {"an empty audio chunk", Container({{"AUDO", {}}, {"TXTR", Pattern(3 * kPage, 2)}})},
        {"a chunk length past the end", lengthPastEnd},
        {"a table longer than its chunk", tablePastChunk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Write(row.file);
        GameDataImage image;
        ASSERT_TRUE(Read(&image));
        EXPECT_EQ(image.DeferredFrom(), image.DeferredTo());
        ASSERT_EQ(image.Size(), row.file.size());
        EXPECT_EQ(0, std::memcmp(image.Data(), row.file.data(), row.file.size()));
    }
}

TEST_F(GameDataImageRead, AFileThatLostItsEndFailsOnlyForTheLostPages) {
    const std::vector<uint8_t> file = Container({{"AUDO", AudioBody(1, 4 * kPage)}, {"TAIL", Pattern(10, 2)}});
    Write(file);
    GameDataImage image;
    ASSERT_TRUE(Read(&image));
    ASSERT_EQ(image.DeferredTo() - image.DeferredFrom(), 3 * kPage);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(image.DeferredFrom() + kPage)), 0);
    EXPECT_TRUE(image.ReadDeferred(image.Data() + image.DeferredFrom(), kPage));
    EXPECT_EQ(0, std::memcmp(image.Data() + image.DeferredFrom(), file.data() + image.DeferredFrom(), kPage));
    EXPECT_FALSE(image.ReadDeferred(image.Data() + image.DeferredFrom() + kPage, 1));
    EXPECT_FALSE(image.ReadDeferred(image.Data() + image.DeferredFrom(), 3 * kPage));
}

TEST(GameDataImage, ImageMadeFromBytesIsWhole) {
    const std::vector<uint8_t> bytes = Container({{"AUDO", AudioBody(1, 4 * kPage)}});
    GameDataImage image(bytes);
    EXPECT_EQ(image.DeferredFrom(), image.DeferredTo());
    ASSERT_EQ(image.Size(), bytes.size());
    EXPECT_EQ(0, std::memcmp(image.Data(), bytes.data(), bytes.size()));
    EXPECT_TRUE(image.ReadDeferred(image.Data(), image.Size()));
}

} // namespace
