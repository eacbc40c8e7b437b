// Sound assets and audio groups: the SOND, AUDO and AGRP readers over builder-made game data, the id
// look-ups, preparation for the mixer, and audio groups loaded from their files on the loader thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_groups.h"
#include "engine/audio/sound_assets.h"
#include "engine/base/memory_manager.h"
#include "engine/base/thread.h"
#include "engine/storage/save_area.h"
#include "tests/audio/audio_engine_support.h"
#include "tests/support/built_file_bytes.h"
#include "tests/support/recording_console.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/morb_sounds/morb_sounds.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

// Builds one SOND entry for the game data writer. The defaults give a sound of the default group
// with no entry in AUDO, because index -1 lies outside that chunk's count. The file name is
// derived, so "boom" gets "boom.wav".
gamedata::SoundDef SoundEntry(const std::string& name, int32_t kind, int32_t group = 0, int32_t audioIndex = -1,
                         float gain = 1.0f) {
    gamedata::SoundDef s;
    s.name = name;
    s.file = name + ".wav";
    s.kind = kind;
    s.group = group;
    s.audioIndex = audioIndex;
    s.gain = gain;
    return s;
}

// Makes the WAV image of a generated sound. The samples come out the same on every call, so a test
// may call this again and compare sizes or contents with what it put into the file earlier.
Bytes Wav(int sound) { return morbsounds::WavImage(morbsounds::SoundSamples(sound)); }

// A recorded audio event.
struct PostedEvent {
    int32_t subtype;
    std::vector<std::pair<std::string, std::string>> fields; // key, text or number as text
};
// Global because the poster is a plain function with no place for a test object.
// SoundAssetsTest::SetUp empties it, so a test counts just the events posted since its own start.
std::vector<PostedEvent> g_posted;
// Copies an event into g_posted so that it can be compared after the call. A field with text keeps
// it, and one without is cut to an int before it becomes text: a real 1.0 is recorded as "1", not
// "1.000000".
void RecordEvent(int32_t subtype, const AudioEventField* fields, int32_t count, int32_t) {
    PostedEvent e{subtype, {}};
    for (int32_t i = 0; i < count; ++i)
        e.fields.emplace_back(fields[i].key, fields[i].text ? fields[i].text : std::to_string(int(fields[i].real)));
    g_posted.push_back(e);
}

// The readers over a started engine; the built file is kept as the loaded game data file is.
class SoundAssetsTest : public AudioEngineTest {
protected:
    // The engine is started first and the poster is installed last, so events from the engine's
    // own start are not recorded.
    void SetUp() override {
        AudioEngineTest::SetUp();
        g_posted.clear();
        Audio_SetEventPoster(RecordEvent);
    }
    // Takes things down in the reverse order of SetUp. Groups go before the assets because their
    // item lists point at the sound records, and both go while the engine still runs. The poster
    // is removed before the base class stops the engine, so nothing is recorded from that stop.
    void TearDown() override {
        AudioGroup_FreeAll();
        Audio_FreeAssets();
        Audio_SetEventPoster(nullptr);
        AudioEngineTest::TearDown();
    }

    // Reads the file's chunks in the file's order: SOND, AGRP (when present), then AUDO.
    bool Read(const gamedata::GameDataContents& game, std::string* error) {
        // Chunk gives the offset of the chunk's body in the file and its length. The readers get
        // the body and also the whole file, since the offsets inside the chunks count from the
        // start of the file.
        file = gamedata::WriteGameData(game);
        const auto [sond, sondLength] = Chunk(file, "SOND");
        if (!Audio_Load(file.data() + sond, sondLength, file.data(), file.size(), error)) return false;
        // A length of 0 means the file has no AGRP chunk, and the reader is then skipped. Groups
        // must be known before AUDO is read: Audio_WAVs moves every sound to group 0 when there
        // are none.
        const auto [agrp, agrpLength] = Chunk(file, "AGRP");
        if (agrpLength && !AudioGroup_Load(file.data() + agrp, agrpLength, file.data(), file.size(), error))
            return false;
        const auto [audo, audoLength] = Chunk(file, "AUDO");
        return Audio_WAVs(file.data() + audo, audoLength, file.data(), file.size(), 0, error);
    }

    // Kept as a member because the sound records point into it: audioEntry, and compressedData
    // four bytes further on, are addresses inside these bytes. Calling Read again replaces them,
    // so records of an earlier read must not be used afterwards.
    Bytes file;
};

TEST_F(SoundAssetsTest, SoundChunkEntriesBecomeRecords) {
    gamedata::GameDataContents game;
    struct Row {
        int32_t kind;
        bool streamed, compressed, decompressOnLoad;
    };
    // Kinds 1, 99 and 100 set both streamed and compressed, 102 sets compressed alone and 103 sets
    // decompressOnLoad alone. The others, 0, 101, 104 and -5, set no flag, so an unknown or
    // negative kind is still accepted as a plain sound.
    const Row rows[] = {
        {0, false, false, false},  {1, true, true, false},    {99, true, true, false},
        {100, true, true, false},  {101, false, false, false}, {102, false, true, false},
        {103, false, false, true}, {104, false, false, false}, {-5, false, false, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        game.sounds.push_back(SoundEntry("s" + std::to_string(i), rows[i].kind, 0, -1, 0.25f * float(i)));
    game.sounds.emplace_back(); // an empty slot
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;

    // The empty slot counts, giving 9 rows + 1 = 10, so the indices of sounds after such a slot
    // would not shift.
    ASSERT_EQ(Audio_GetSoundCount(), int32_t(std::size(rows)) + 1);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("kind " + std::to_string(rows[i].kind));
        const CSoundAsset* s = Audio_GetSound(int32_t(i));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->streamed, rows[i].streamed);
        EXPECT_EQ(s->compressed, rows[i].compressed);
        EXPECT_EQ(s->decompressOnLoad, rows[i].decompressOnLoad);
        // The gains differ from row to row, from 0.0 for row 0 to 2.0 for row 8, so a record
        // filled from the wrong entry shows up here. They are multiples of 0.25, which a float
        // holds exactly.
        EXPECT_FLOAT_EQ(s->gain, 0.25f * float(i));
        EXPECT_FLOAT_EQ(s->pitch, 1.0f);
        // Reading the chunks makes no mixer buffer. That is left to Audio_PrepareAll, which this
        // test does not call, so the buffer stays 0 and the length stays at -1.
        EXPECT_EQ(s->mixerBuffer, 0);
        EXPECT_FLOAT_EQ(s->length, -1.0f);
        EXPECT_EQ(s->channels, 1);
        EXPECT_STREQ(s->fileName, ("s" + std::to_string(i) + ".wav").c_str());
        EXPECT_STREQ(Audio_GetSoundName(int32_t(i)), ("s" + std::to_string(i)).c_str());
    }
    // Index 9 is the empty slot: it is inside the count, yet it has neither a record nor a name.
    // Callers must therefore check for null even when the index is in range.
    EXPECT_EQ(Audio_GetSound(int32_t(std::size(rows))), nullptr);
    EXPECT_EQ(Audio_GetSoundName(int32_t(std::size(rows))), nullptr);
    // The name look-up checks its index.
    EXPECT_EQ(Audio_GetSoundName(-1), nullptr);
    EXPECT_EQ(Audio_GetSoundName(Audio_GetSoundCount()), nullptr);
    EXPECT_EQ(Audio_GetSoundName(1 << 30), nullptr);
}

TEST_F(SoundAssetsTest, NamesFindTheLaterOfTwoEqualNames) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("boom", 101), SoundEntry("ping", 101), SoundEntry("boom", 101)};
    game.sounds.emplace_back();
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    // Both index 0 and index 2 are named "boom", and the later one wins. The comparison respects
    // case, and an empty or null name gives -1; the empty slot is not found by the empty name.
    EXPECT_EQ(Audio_FindSoundByName("boom"), 2);
    EXPECT_EQ(Audio_FindSoundByName("ping"), 1);
    EXPECT_EQ(Audio_FindSoundByName("Boom"), -1);
    EXPECT_EQ(Audio_FindSoundByName(""), -1);
    EXPECT_EQ(Audio_FindSoundByName(nullptr), -1);
    EXPECT_STREQ(Audio_GetName(1), "ping");
    EXPECT_STREQ(Audio_GetName(3), "<undefined>"); // the empty slot
    EXPECT_STREQ(Audio_GetName(4), "<undefined>");
}

TEST_F(SoundAssetsTest, IdsResolveThroughTheirRanges) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("a", 101), SoundEntry("b", 100)};
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    const int32_t buffer = AddSound(); // 100000
    auto* queue = new CSoundAsset();
    auto* stream = new CSoundAsset();
    auto* destroyed = new CSoundAsset();
    // A destroyed stream keeps its place in the table. At index 1 it holds id 300001, for which
    // the look-up gives null although Audio_Exists still answers true.
    destroyed->destroyed = true;
    stream->streamed = true;
    Audio_SoundTables().queues.push_back(queue);
    Audio_SoundTables().streams = {stream, destroyed};

    struct Row {
        int32_t id;
        const CSoundAsset* found;
        bool exists;
        int32_t type;
    };
    // An id is a range start plus an index: assets start at 0, buffer sounds at 100000, queues at
    // 200000 and streams at 300000, ending before 400000. So 300001 is index 1 of the stream
    // table. The type follows the streamed flag, 1 when set and 0 when not, and is -1 when no
    // sound is found.
    const Row rows[] = {
        {0, Audio_GetSound(0), true, 0},   {1, Audio_GetSound(1), true, 1},
        {2, nullptr, false, -1},           // the asset count itself
        {-1, nullptr, false, -1},          {99999, nullptr, false, -1},
        {buffer, Sound(buffer), false, 0}, // buffer sounds do not count as existing
        {100001, nullptr, false, -1},      {200000, queue, true, 0},
        {200001, nullptr, true, -1},       // queue ids count whether or not they exist
        {300000, stream, true, 1},         {300001, nullptr, true, -1},
        {399999, nullptr, true, -1},       {400000, nullptr, false, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(Audio_FindSound(r.id), r.found);
        EXPECT_EQ(Audio_Exists(r.id), r.exists);
        EXPECT_EQ(Audio_GetType(r.id), r.type);
    }
    EXPECT_TRUE(Audio_IsQueueId(200000));
    EXPECT_FALSE(Audio_IsQueueId(300000));
    EXPECT_TRUE(Audio_IsStreamId(300000));
    EXPECT_FALSE(Audio_IsStreamId(400000));

    // With audio off even a loaded asset counts as missing. The setting is global, so it is put
    // back before the test ends or later tests would run with audio off.
    g_Settings.audioOff = true;
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_EQ(Audio_GetType(0), -1);
    g_Settings.audioOff = false;

    // The test made these records itself, so it deletes them, and it empties the table so that no
    // deleted pointer is left there for TearDown.
    for (CSoundAsset* s : Audio_SoundTables().streams) delete s;
    Audio_SoundTables().streams.clear();
}

TEST_F(SoundAssetsTest, VoiceIdsCountWhilePlayingAndNameTheirSound) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("beeb", 101, 0, 0)};
    game.audio = {Wav(6)};
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    ASSERT_TRUE(Audio_PrepareAll());
    const int32_t voice = Audio_PlaySimple(0, 1.0f, 0);
    // Voice ids start at kFirstVoiceId, so the lower bound tells a started voice from the -1 that
    // a refused play returns.
    ASSERT_GE(voice, kFirstVoiceId);
    EXPECT_TRUE(Audio_Exists(voice));
    EXPECT_STREQ(Audio_GetName(voice), "beeb");
    // A voice has a name, taken from the sound it plays, but no type: the type look-up answers for
    // sounds and gives -1 here.
    EXPECT_EQ(Audio_GetType(voice), -1);
    EXPECT_FALSE(Audio_Exists(voice + 1));
    EXPECT_STREQ(Audio_GetName(voice + 1), "<undefined>");
    // Disabling audio hides the names of assets too: sound 0 is still loaded, but its name reads
    // as undefined.
    Audio_SetEnabled(false);
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
}

TEST_F(SoundAssetsTest, AudioChunkPointsEachSoundAtItsEntry) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("first", 101, 0, 1), SoundEntry("second", 101, 0, 0), SoundEntry("beyond", 101, 0, 2),
                   SoundEntry("negative", 101, 0, -1)};
    game.audio = {Bytes{1, 2, 3}, Bytes{4, 5, 6, 7, 8}};
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    auto entry = [](int32_t i) { return Audio_GetSound(i)->audioEntry; };
    ASSERT_NE(entry(0), nullptr);
    ASSERT_NE(entry(1), nullptr);
    // An entry is a 32-bit length followed by that many bytes. Sound 0 names audio index 1, whose
    // data is 4, 5, 6, 7, 8: the length word reads 5 and the byte at offset 4 is the first data
    // byte, 4. Sound 1 names index 0 and reads length 3.
    EXPECT_EQ(Get(Bytes(entry(0), entry(0) + 4), 0), 5u);
    EXPECT_EQ(entry(0)[4], 4);
    EXPECT_EQ(Get(Bytes(entry(1), entry(1) + 4), 0), 3u);
    // An audio index outside the chunk's count names no entry.
    EXPECT_EQ(entry(2), nullptr);
    EXPECT_EQ(entry(3), nullptr);
}

TEST_F(SoundAssetsTest, WithoutGroupsEverySoundIsOfGroupZero) {
    gamedata::GameDataContents game; // no AGRP chunk
    game.sounds = {SoundEntry("a", 101, 3, 0)};
    game.audioGroups = {};
    game.audio = {Wav(6)};
    // The file is written with group 0 from a copy of the contents, and the group is patched in
    // the bytes afterwards. This test therefore calls the readers itself, since Read would write
    // the file anew and lose the patch.
    file = gamedata::WriteGameData([&] {
        gamedata::GameDataContents g = game;
        g.sounds[0]->group = 0; // the writer checks groups against the table
        return g;
    }());
    // Patch the entry's group word back to 3: a file without groups may still name one.
    const auto [sond, sondLength] = Chunk(file, "SOND");
    // The word at sond is the entry count and the one at sond + 4 is the file offset of entry 0.
    // The group word lies 28 bytes into that entry.
    Set(file, Get(file, sond + 4) + 28, 3);
    std::string error;
    ASSERT_TRUE(Audio_Load(file.data() + sond, sondLength, file.data(), file.size(), &error)) << error;
    // Audio_Load takes the group as the file gives it. The correction to 0 happens in Audio_WAVs,
    // so a group number read between the two calls may name a group that does not exist.
    EXPECT_EQ(Audio_GetSound(0)->group, 3);
    const auto [audo, audoLength] = Chunk(file, "AUDO");
    ASSERT_TRUE(Audio_WAVs(file.data() + audo, audoLength, file.data(), file.size(), 0, &error)) << error;
    EXPECT_EQ(Audio_GetSound(0)->group, 0);
    EXPECT_NE(Audio_GetSound(0)->audioEntry, nullptr);
    EXPECT_FALSE(AudioGroup_HasGroups());
}

// Damaged chunks fail with a message and never read outside the file.
TEST_F(SoundAssetsTest, DamagedChunksAreRefused) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("a", 101, 0, 0), SoundEntry("b", 101, 1, 0)};
    game.audioGroups = {"audiogroup_default", "music"};
    game.audio = {Wav(6)};
    // The chunk offsets are taken once from the good file. They hold for the patched copies too,
    // because a patch overwrites one word in place and moves nothing.
    const Bytes good = gamedata::WriteGameData(game);
    const auto [sond, sondLength] = Chunk(good, "SOND");
    const auto [agrp, agrpLength] = Chunk(good, "AGRP");
    const auto [audo, audoLength] = Chunk(good, "AUDO");
    // Close enough to the top of 32 bits that adding 16 wraps to 0. A bounds check that added
    // offset and size in 32 bits would let it pass, so these rows need a check that cannot
    // overflow.
    const uint32_t huge = 0xFFFFFFF0u;
    struct Row {
        const char* what;
        const char* tag;
        size_t at; // the word to patch
        uint32_t value;
        uint32_t length; // the body length the reader is given (0: the chunk's)
        const char* message;
    };
    // A count of 0x40000000 times 4 bytes per offset wraps to 0 in 32 bits. A count of 2 needs 4 +
    // 2 * 4 = 12 bytes, more than the 6 given. An entry at size - 20 starts inside the file but
    // has only 20 bytes left, while its group word alone is at offset 28. In the last row the data
    // starts 4 bytes after the length word, so size - offset - 4 bytes would just fit and size -
    // offset - 3 is one too many.
    const Row rows[] = {
        {"sound count past the chunk", "SOND", sond, 0x40000000u, 0, "Sound chunk: its count"},
        {"sound chunk shorter than its count", "SOND", sond, 2, 6, "Sound chunk: its count"},
        {"sound entry outside the file", "SOND", sond + 4, huge, 0, "entry 0 lies outside"},
        {"sound entry running past the end", "SOND", sond + 4, uint32_t(good.size() - 20), 0, "entry 0 lies outside"},
        {"sound name outside the file", "SOND", Get(good, sond + 4), huge, 0, "a text of entry 0"},
        {"sound file name outside the file", "SOND", Get(good, sond + 4) + 12, huge, 0, "a text of entry 0"},
        {"group count past the chunk", "AGRP", agrp, 0x40000000u, 0, "Audio group chunk"},
        {"group entry outside the file", "AGRP", agrp + 4, huge, 0, "Audio group chunk"},
        {"group name outside the file", "AGRP", Get(good, agrp + 4), huge, 0, "Audio group chunk"},
        {"audio count past the chunk", "AUDO", audo, 0x40000000u, 0, "Audio chunk: its count"},
        {"audio entry outside the file", "AUDO", audo + 4, huge, 0, "the entry of audio index 0"},
        {"audio length past the end", "AUDO", Get(good, audo + 4), huge, 0, "the entry of audio index 0"},
        {"audio length one byte too long", "AUDO", Get(good, audo + 4),
         uint32_t(good.size() - Get(good, audo + 4) - 3), 0, "the entry of audio index 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes bytes = good;
        Set(bytes, r.at, r.value);
        std::string error;
        bool read = true;
        // The tables the other readers fill come first, as the file orders them.
        if (std::strcmp(r.tag, "SOND") == 0) {
            read = Audio_Load(bytes.data() + sond, r.length ? r.length : sondLength, bytes.data(), bytes.size(), &error);
        } else if (std::strcmp(r.tag, "AGRP") == 0) {
            read = AudioGroup_Load(bytes.data() + agrp, agrpLength, bytes.data(), bytes.size(), &error);
        } else {
            // Audio_WAVs fills in records that Audio_Load made, so the undamaged SOND chunk must
            // be read first. It has to succeed here, or the row would fail for the wrong reason.
            ASSERT_TRUE(Audio_Load(bytes.data() + sond, sondLength, bytes.data(), bytes.size(), &error));
            read = Audio_WAVs(bytes.data() + audo, audoLength, bytes.data(), bytes.size(), 0, &error);
            EXPECT_EQ(Audio_GetSound(0)->audioEntry, nullptr); // nothing is pointed anywhere
        }
        EXPECT_FALSE(read);
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
        // The tables are global, so they are emptied after each row; otherwise the next row would
        // read on top of what this one left.
        Audio_FreeAssets();
        AudioGroup_FreeAll();
    }
    (void)audoLength;
    (void)agrpLength;
}

TEST_F(SoundAssetsTest, PreparationMakesBuffersOfGroupZeroOnly) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("beeb", 101, 0, 0), SoundEntry("music", 101, 1, 0), SoundEntry("broken", 101, 0, 1),
                   SoundEntry("stream", 100, 0, 0), SoundEntry("ogg", 102, 0, 0)};
    game.audioGroups = {"audiogroup_default", "music"};
    game.audio = {Wav(6), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'}};
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    // One sound whose data is not a WAV image does not make the whole preparation fail: the call
    // still answers true and that sound is left without a buffer.
    ASSERT_TRUE(Audio_PrepareAll());
    EXPECT_GT(Audio_GetSound(0)->mixerBuffer, 0);
    EXPECT_EQ(Audio_GetSound(1)->mixerBuffer, 0); // its group is not loaded
    EXPECT_EQ(Audio_GetSound(2)->mixerBuffer, 0); // no WAV image: no buffer
    EXPECT_EQ(Audio_GetSound(3)->mixerBuffer, 0); // streamed: played from its file
    // Compressed data is not copied: it points into the file just past the entry's length word.
    // The game data must stay in memory as long as such a sound may be used.
    EXPECT_EQ(Audio_GetSound(4)->compressedData, Audio_GetSound(4)->audioEntry + 4);
    EXPECT_EQ(Audio_GetSound(4)->compressedLength, int32_t(Wav(6).size()));
    const CAudioGroup* music = AudioGroup_Get(1);
    ASSERT_NE(music, nullptr);
    // The group's item list holds the very records that the sound table holds, not copies, so
    // freeing the assets leaves these pointers invalid.
    EXPECT_EQ(music->soundCount, 1);
    ASSERT_EQ(music->itemCount, 1);
    EXPECT_EQ(music->items[0], Audio_GetSound(1));
    EXPECT_STREQ(AudioGroup_GetName(1), "music");
    EXPECT_STREQ(AudioGroup_GetName(2), "<undefined>");
}

TEST_F(SoundAssetsTest, NothingIsPreparedWithAudioOff) {
    gamedata::GameDataContents game;
    game.sounds = {SoundEntry("beeb", 101, 0, 0)};
    game.audio = {Wav(6)};
    std::string error;
    ASSERT_TRUE(Read(game, &error)) << error;
    struct Row {
        bool noAudio, enabled;
    };
    // Two switches are tried one at a time: the setting with audio enabled, then audio disabled
    // with the setting clear. Either one alone must keep buffers from being made.
    for (const Row r : {Row{true, true}, Row{false, false}}) {
        g_Settings.audioOff = r.noAudio;
        Audio_SetEnabled(r.enabled);
        Audio_PrepareAll();
        EXPECT_EQ(Audio_GetSound(0)->mixerBuffer, 0);
    }
    g_Settings.audioOff = false;
}

TEST_F(SoundAssetsTest, SystemStatusIsPosted) {
    Audio_PostSystemStatus();
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].subtype, 75);
    const std::vector<std::pair<std::string, std::string>> fields = {{"event_type", "audio_system_status"},
                                                                      {"status", "available"}};
    // The fields are compared as a list, so their order counts as well as their keys and values.
    EXPECT_EQ(g_posted[0].fields, fields);
}

// ---- Audio groups ---------------------------------------------------------------------------------------

class AudioGroupLoadTest : public SoundAssetsTest {
protected:
    void SetUp() override {
        SoundAssetsTest::SetUp();
        m_savedFolder = SaveArea_GetProgramFolder();
        // The process id in the folder name keeps test programs running at the same time from
        // writing over each other's group file.
        m_dir = fs::temp_directory_path() / ("dorevu_audio_groups_" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        SaveArea_SetProgramFolder(m_dir.string());
        // Group 1 holds sounds 1 and 2 (entries 1 and 0 of its file); sound 0 is of the default group.
        gamedata::GameDataContents game;
        game.sounds = {SoundEntry("beeb", 101, 0, 0), SoundEntry("coin", 101, 1, 1), SoundEntry("dom", 101, 1, 0)};
        game.audioGroups = {"audiogroup_default", "effects", "empty"};
        game.audio = {Wav(6)};
        std::string error;
        ASSERT_TRUE(Read(game, &error)) << error;
        // Group 1 is still unloaded here, so this prepares sound 0 and leaves sounds 1 and 2 for
        // the group loads in the tests.
        ASSERT_TRUE(Audio_PrepareAll());
    }
    // The base class frees the groups and stops the engine first, then the program folder is put
    // back and the temporary one deleted.
    void TearDown() override {
        SoundAssetsTest::TearDown();
        SaveArea_SetProgramFolder(m_savedFolder);
        fs::remove_all(m_dir);
    }
    void WriteGroupFile(const Bytes& bytes) {
        // Opening the stream for output cuts an existing file to nothing, so a shorter image
        // leaves no tail of the one before it. The stream closes when the method returns, and the
        // bytes are on file before a load begins.
        std::ofstream out(m_dir / "audiogroup1.dat", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Entry 0 is used by sound 2 and entry 1 by sound 1, crossed over so that a loader which
    // matched them by position would be noticed.
    static Bytes GoodGroupFile() { return gamedata::WriteAudioGroupFile({Wav(13), Wav(9)}); }
    // Waits for the loader thread to end, then runs the frame step.
    static void FinishLoad(int32_t group) {
        // Joining first makes the outcome independent of the thread's speed: AudioGroup_PostLoaded
        // then finds the work done and moves the group to loaded. Call this only after a load has
        // started, since the thread pointer is used unchecked.
        AudioGroup_Get(group)->loaderThread->Join();
        AudioGroup_PostLoaded();
    }

    fs::path m_dir;
    std::string m_savedFolder;
};

TEST_F(AudioGroupLoadTest, GroupFileLoadsOnTheLoaderThread) {
    WriteGroupFile(GoodGroupFile());
    CapturingConsole console;
    EXPECT_FALSE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 0.0);
    ASSERT_TRUE(CAudioGroup_LoadFile(1));
    // The group stays in the loading state until AudioGroup_PostLoaded runs, and this test runs
    // that only in FinishLoad. The checks up to there hold even if the thread has already
    // finished.
    EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupLoading);
    EXPECT_FALSE(CAudioGroup_LoadFile(1)); // already loading
    // Playing a sound of a group that is still loading fails.
    EXPECT_EQ(Audio_PlaySimple(1, 1.0f, 0), -1);
    // The progress read while the thread prepares never goes back.
    double last = 0.0;
    // The loop may run no rounds at all when the thread is quick, so it checks the readings it
    // gets but does not require one. The test would not fail for lack of them.
    while (AudioGroup_Get(1)->loaderThread->running.load()) {
        const double progress = AudioGroup_GetProgress(1);
        EXPECT_GE(progress, last);
        EXPECT_LE(progress, 100.0);
        last = progress;
    }

    FinishLoad(1);
    EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupLoaded);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
    EXPECT_EQ(AudioGroup_GetProgress(1), 100.0);
    EXPECT_EQ(AudioGroup_Get(1)->preparedCount, 2);
    EXPECT_GT(Audio_GetSound(1)->mixerBuffer, 0);
    EXPECT_GT(Audio_GetSound(2)->mixerBuffer, 0);
    EXPECT_FALSE(CAudioGroup_LoadFile(1)); // already loaded
    // Exactly one event for a group of two sounds: it is posted for the group, not for each sound,
    // and the refused second load adds none.
    ASSERT_EQ(g_posted.size(), 1u);
    EXPECT_EQ(g_posted[0].subtype, 72);
    const std::vector<std::pair<std::string, std::string>> fields = {{"type", "audiogroup_load"}, {"group_id", "1"}};
    EXPECT_EQ(g_posted[0].fields, fields);
    const std::vector<std::string> pieces = console.Pieces();
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Audio group 1 -> Loading...\n"), pieces.end());
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Audio group 1 -> Loaded\n"), pieces.end());
    EXPECT_GE(Audio_PlaySimple(1, 1.0f, 0), kFirstVoiceId);
}

TEST_F(AudioGroupLoadTest, GroupsThatCannotLoad) {
    WriteGroupFile(GoodGroupFile());
    EXPECT_FALSE(CAudioGroup_LoadFile(0));  // the default group never loads
    EXPECT_FALSE(CAudioGroup_LoadFile(2));  // no sounds
    EXPECT_FALSE(CAudioGroup_LoadFile(3));  // no such group
    EXPECT_FALSE(CAudioGroup_LoadFile(-1));
    // The default group counts as loaded with progress 100 although it can be neither loaded nor
    // unloaded. Ids outside the table give false and 0.0 instead of an error.
    EXPECT_TRUE(AudioGroup_IsLoaded(0));
    EXPECT_FALSE(AudioGroup_IsLoaded(3));
    EXPECT_FALSE(AudioGroup_IsLoaded(-1));
    EXPECT_EQ(AudioGroup_GetProgress(0), 100.0);
    EXPECT_EQ(AudioGroup_GetProgress(7), 0.0);
    EXPECT_FALSE(AudioGroup_Unload(0));
    EXPECT_FALSE(AudioGroup_Unload(1)); // not loaded
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(AudioGroupLoadTest, MissingFileIsLogged) {
    CapturingConsole console;
    EXPECT_FALSE(CAudioGroup_LoadFile(1));
    const std::vector<std::string> pieces = console.Pieces();
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Failed to load audiogroup1.dat\n"), pieces.end());
    // A failed load returns the group to unloaded rather than leaving it in the loading state, so
    // a later attempt is possible.
    EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupUnloaded);
}

TEST_F(AudioGroupLoadTest, DamagedGroupFilesGiveTheFormatError) {
    const Bytes good = GoodGroupFile();
    // The word at offset 20 is the file offset of entry 0, and the entry begins with its length
    // word. Patching at entry0 thus changes a length, while patching at 20 changes where the entry
    // is looked for.
    const uint32_t entry0 = Get(good, 20);
    struct Row {
        const char* what;
        Bytes bytes;
    };
    auto patched = [&](size_t at, uint32_t v) {
        Bytes b = good;
        Set(b, at, v);
        return b;
    };
    auto tag = [&] {
        Bytes b = good;
        std::memcpy(b.data() + 8, "SOND", 4);
        return b;
    };
    // The file has its tag at byte 8, the body length at 12 and the body from 16, where the count
    // stands. A body length equal to the whole file size is therefore 16 bytes too long, and a
    // file cut to 12 bytes ends before the length word. The length 0x80000010 would be negative as
    // a signed 32-bit number.
    const Row rows[] = {
        {"tag is not AUDO", tag()},
        {"body length 0", patched(12, 0)},
        {"body past the file's end", patched(12, uint32_t(good.size()))},
        {"shorter than the frame", Bytes(good.begin(), good.begin() + 12)},
        {"empty file", Bytes{}},
        {"count past the body", patched(16, 0x40000000u)},
        {"entry offset outside the file", patched(20, 0xFFFFFF00u)},
        {"entry length past the end", patched(entry0, 0x7FFFFFF0u)},
        {"entry length above 2 GiB", patched(entry0, 0x80000010u)},
        {"truncated inside an entry", Bytes(good.begin(), good.end() - 10)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        WriteGroupFile(r.bytes);
        // A new console for each row, so the message found below belongs to this row's load and
        // not to an earlier one.
        CapturingConsole console;
        EXPECT_FALSE(CAudioGroup_LoadFile(1));
        const std::vector<std::string> pieces = console.Pieces();
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Format error loading audiogroup1.dat\n"), pieces.end());
        EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupUnloaded);
        EXPECT_EQ(AudioGroup_Get(1)->fileImage, nullptr);
        EXPECT_EQ(Audio_GetSound(1)->audioEntry, nullptr);
    }
    // A good file loads after all those.
    WriteGroupFile(good);
    // Also shows that the failed loads left nothing behind that blocks the group, such as a state
    // or a file image.
    EXPECT_TRUE(CAudioGroup_LoadFile(1));
    FinishLoad(1);
    EXPECT_TRUE(AudioGroup_IsLoaded(1));
}

TEST_F(AudioGroupLoadTest, UnloadWaitsForTheGroupsVoices) {
    WriteGroupFile(GoodGroupFile());
    ASSERT_TRUE(CAudioGroup_LoadFile(1));
    FinishLoad(1);
    const int32_t voice = Audio_PlaySimple(2, 1.0f, 1);
    ASSERT_GE(voice, kFirstVoiceId);
    const int32_t other = Audio_PlaySimple(0, 1.0f, 1); // of the default group: left playing

    CapturingConsole console;
    ASSERT_TRUE(AudioGroup_Unload(1));
    EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupUnloading);
    EXPECT_FALSE(AudioGroup_Unload(1));
    EXPECT_FALSE(CAudioGroup_LoadFile(1)); // not until unloaded
    EXPECT_FALSE(Audio_IsPlaying(voice)); // its deferred stop is under way
    EXPECT_TRUE(Audio_IsPlaying(other));

    // The deferred stop ends the voice within two ticks; the group unloads in the frame after.
    int ticks = 0;
    // The limit of 5 ticks turns an unload that never finishes into a failed check below instead
    // of an endless loop.
    while (AudioGroup_Get(1)->state != kAudioGroupUnloaded && ticks < 5) {
        Audio_Tick();
        ++ticks;
    }
    EXPECT_EQ(AudioGroup_Get(1)->state, kAudioGroupUnloaded);
    // Unloading must not be immediate: at least two ticks show that the group kept its file while
    // the stopping voice could still read from it.
    EXPECT_GE(ticks, 2);
    EXPECT_LE(Audio_GetSound(2)->mixerBuffer, 0);
    EXPECT_EQ(Audio_GetSound(2)->audioEntry, nullptr); // nothing points into the freed file
    EXPECT_EQ(AudioGroup_Get(1)->fileImage, nullptr);
    EXPECT_TRUE(Audio_IsPlaying(other));
    const std::vector<std::string> pieces = console.Pieces();
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Audio group 1 -> Unloading...\n"), pieces.end());
    EXPECT_NE(std::find(pieces.begin(), pieces.end(), "Audio group 1 -> Unloaded\n"), pieces.end());

    // And loads again.
    ASSERT_TRUE(CAudioGroup_LoadFile(1));
    FinishLoad(1);
    EXPECT_GT(Audio_GetSound(2)->mixerBuffer, 0);
}

TEST_F(AudioGroupLoadTest, GroupGainSetsEachSoundOfTheGroup) {
    // No group file has been loaded at this point, so the gain reaches the sound records whether
    // or not their group is loaded. Sound 0 belongs to the default group and keeps its 1.0.
    Audio_GroupSetGain(1, 0.5f, 0);
    EXPECT_FLOAT_EQ(Audio_GetSound(0)->gain, 1.0f);
    EXPECT_FLOAT_EQ(Audio_GetSound(1)->gain, 0.5f);
    EXPECT_FLOAT_EQ(Audio_GetSound(2)->gain, 0.5f);
}

// ---- M-ORB's sounds -------------------------------------------------------------------------------------

TEST_F(SoundAssetsTest, MorbSoundsAreWavImagesTheMixerTakes) {
    for (int i = 0; i < morbsounds::kSoundCount; ++i) {
        const Bytes wav = Wav(i);
        const ALuint buffer = Audio_CreateBufferFromWAV(wav.data(), int32_t(wav.size()));
        EXPECT_NE(buffer, 0u) << i;
        // The buffer is given back within the round, so the sounds do not pile up in the mixer
        // while the loop goes through them.
        alDeleteBuffers(1, &buffer);
    }
}

// Uses no fixture, because generating samples needs no running engine.
TEST(MorbSounds, OnlyTheEmptyTrackIsSilent) {
    for (int i = 0; i < morbsounds::kSoundCount; ++i) {
        SCOPED_TRACE(i);
        const std::vector<int16_t> samples = morbsounds::SoundSamples(i);
        ASSERT_FALSE(samples.empty());
        const bool silent = std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
        EXPECT_EQ(silent, i == 0); // the "Empty" track only
        EXPECT_EQ(morbsounds::SoundSamples(i), samples); // the same bytes every time
        EXPECT_NE(morbsounds::SoundName(i), nullptr);
    }
    // One past the last index gives a null name, and a negative index gives no samples, so both
    // calls accept numbers outside the range.
    EXPECT_EQ(morbsounds::SoundName(14), nullptr);
    EXPECT_TRUE(morbsounds::SoundSamples(-1).empty());
}

} // namespace
