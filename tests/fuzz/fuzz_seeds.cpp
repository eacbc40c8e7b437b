// Writes the seed corpora of the game data and built-in call fuzz targets, and says which game data
// seeds load against the fuzz programs' compiled game:
//   fuzz_seeds <game data corpus directory> <built-in call corpus directory>
// The built-in call seeds are short call sequences in the fuzz target's input form (see
// builtin_call_fuzz.cpp), one family each, plus the reproducers of faults the target must keep finding.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/base/console_sinks.h"
#include "tests/fuzz/builtin_families.h"
#include "tests/fuzz/fuzz_game.h"
#include "tests/fuzz/older_code_seeds.h"
#include "tests/skeleton/skeleton_fixtures.h"
#include "tests/support/builder_sprites.h"
#include "tools/game_data_builder/game_data_image.h"
#include "tools/game_data_builder/input_file.h"
#include "tools/game_data_builder/manifest.h"
#include "tools/game_data_builder/shader_source.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the whole vector to path and says whether all of it reached the file. Mode "wb" replaces
// an existing file and keeps the bytes free of newline translation. A missing directory makes
// fopen fail and gives false, since no directory is created here. An empty vector succeeds and
// leaves an empty file, as zero bytes written equals zero bytes wanted. After a failure a partial
// file may remain on disk.
bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // A short write is remembered rather than returned at once, because the file still has to be
    // closed below.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first in the condition so that it runs whatever ok says; with the operands
    // swapped, a short write would leave the file open. Its result counts too, because buffered
    // bytes may only reach the disk at the close, so a full disk can show up here and not in
    // fwrite.
    return std::fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------------------------------------------
// Game data seeds: the fuzz game's files, and the reproducers of the loader's faults.

void AddU32(Bytes& b, uint32_t v) {
    // Shifts out the low byte first, so the word is little-endian whatever the host's byte order.
    // 0x40000000 is appended as 00 00 00 40.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A game data file with a LANG and a TAGS chunk.
Bytes LangTagsSeed() {
    // The key list sets the order of the texts: each language gives one text per key, so "Hello"
    // and "Salut" belong to "greeting", and "Bye" and "Adieu" to "farewell". A new key needs a
    // text in both languages. The third tags entry has the word 0, unlike the other two, which
    // have bit 24 set.
    return GameDataWriter()
        .Header(17)
        .Languages({"greeting", "farewell"}, {{"English", "GB", {"Hello", "Bye"}}, {"Francais", "FR", {"Salut", "Adieu"}}})
        .Tags({"hero", "boss"}, {{2 | 1u << 24, {"hero"}}, {4 | 1u << 24, {"boss", "hero"}}, {0, {"boss"}}})
        .Build();
}
// The offset of the TAGS chunk's version word in a file.
size_t TagsVersionAt(const Bytes& bytes) {
    // Walks the chunks from offset 8, past the file's own tag and length. A chunk is a four-byte
    // name, a four-byte length and then its data, so with LANG at 8 and a length of 40 the next
    // chunk is at 8 + 8 + 40 = 56, and a TAGS chunk found there gives 64. The condition guarantees
    // that the name and the length can both be read before the body touches them.
    for (size_t i = 8; i + 8 <= bytes.size();) {
        uint32_t length = 0;
        // memcpy is used because the length may lie at an unaligned offset. It reads in the host's
        // byte order, so this step expects a little-endian host.
        std::memcpy(&length, bytes.data() + i + 4, 4);
        if (std::memcmp(bytes.data() + i, "TAGS", 4) == 0) return i + 8;
        i += 8 + length;
    }
    // 0 stands for "no TAGS chunk". It can't be mistaken for a hit, as the smallest offset the
    // loop can return is 16. The caller below uses the offset unchecked, which holds because its
    // bytes come from LangTagsSeed, where the chunk is added.
    return 0;
}

// Builds the game data seeds as pairs of file name and bytes, in the order main writes and reports
// them. The built-ins must be registered before the call, since one seed takes the name of
// built-in 0 from the table. Most of the builder seeds grow from a single contents object that
// gains one feature after another, so a block's place in the function decides what its seed
// contains.
std::vector<std::pair<std::string, Bytes>> GameDataSeeds() {
    // The list starts with the fuzz game's own files, and the seeds made below are appended after
    // them.
    auto seeds = fuzzgame::FuzzGame_Seeds();
    // Variable counts far beyond what the chunk can hold.
    {
        // The chunk's data is eight words, 32 bytes in all: three leading words and five zero
        // words. The first two words are 1,073,741,824 each, so a reader that trusted them would
        // run far past the end of the chunk.
        Bytes vari;
        AddU32(vari, 0x40000000u);
        AddU32(vari, 0x40000000u);
        AddU32(vari, 0);
        for (int k = 0; k < 5; ++k) AddU32(vari, 0);
        // Raw puts the hand-made words in place of what the Variables call of the writer would
        // produce, which is how the counts can disagree with the chunk's size.
        seeds.emplace_back("fault_variable_counts.bin", GameDataWriter().Header(17).Raw("VARI", vari).Build());
    }
    // Languages and asset tags, well formed and with a tags version the loader refuses.
    for (const auto& [file, version] : {std::pair<const char*, uint8_t>{"lang_tags.bin", 1}, {"tags_version_2.bin", 2}}) {
        // A fresh file is built on each pass, so the version patched into the second one can't
        // show up in the first.
        Bytes bytes = LangTagsSeed();
        // One byte is overwritten, the low byte of the little-endian version word, so the file's
        // size and the chunk lengths stay as they were. The file for version 1 is kept exactly as
        // the writer made it, and the pair differs in this byte alone.
        if (version != 1) bytes[TagsVersionAt(bytes)] = version;
        seeds.emplace_back(file, bytes);
    }
    // A variable of an unknown scope with a slot near the int32 limit.
    {
        // Scope 5 is the unknown one. The slot 0x7FFFFFF0 is 15 below the largest int32 value, so
        // it fits the field, but rounding it up to a multiple of 32 or adding 16 to it in 32 bits
        // would overflow.
        GameDataWriter w = GameDataWriter().Header(17).Variables(1, 1, {{"far", 5, 0x7FFFFFF0}});
        seeds.emplace_back("fault_variable_slot.bin", w.Build());
    }
    // A reference chain of 2^32 - 1 steps of length 0: a function reference chain to built-in 0, whose
    // patched words keep reading as steps of 0.
    {
        // A copy of the fuzz game's function list, so that one more entry can be added for this
        // seed alone.
        std::vector<GameDataWriter::Function> functions = fuzzgame::FunctionNames();
        // The lambda holds functions by reference and reads it at the time of the call. The first
        // call therefore builds the file with the plain list, and the second builds it with the
        // entry added in between.
        auto build = [&] { return fuzzgame::GameData(17, 0, fuzzgame::SlotVariables(), functions).Raw("DAFL", Bytes(16, 0)).Build(); };
        // The DAFL chunk is added last and has 16 zero bytes of data, so those bytes start 16
        // before the end of the first build. A first build of 1,000 bytes would give 984. The two
        // numbers 16 here and in the lambda have to change together.
        const size_t area = build().size() - 16;
        // The name is taken from the registered table, so the reference resolves to built-in 0
        // whatever that is called. This dereferences the table's entry without a test and needs
        // the built-ins registered first. 0xFFFFFFFF is the count of 2^32 - 1, the largest the
        // 32-bit word can hold.
        functions.emplace_back(Code_Function_GetEntry(0)->name, 0xFFFFFFFFu, static_cast<uint32_t>(area));
        seeds.emplace_back("fault_reference_loop.bin", build());
    }
    // The fuzz game as the game-data builder writes it: full header, options with text pairs, texture
    // pages and items besides the code chunks, and a zero-length chunk of every other kind.
    {
        // This object is extended step by step down to the end of its block. A change made to it
        // directly carries over into the later seeds, while a change meant for one seed is made on
        // a copy in a nested block. Moving or removing a step thus changes the seeds after it as
        // well.
        gamedata::GameDataContents game;
        game.header.gameName = "Fuzz";
        game.header.displayName = "Fuzz Game";
        game.header.roomOrder = {0, 1};
        game.options.flags = 0x10 | 0x200;
        // The third constant has std::nullopt in place of a string, so the seed covers a constant
        // that has no value, which is different from one with an empty value.
        game.options.constants = {{"MAXHP", "100"}, {"@@DrawColour", "0xff00ff"}, {"EMPTY", std::nullopt}};
        // Variables, code names and the init code come from the fuzz game's own tables, so this
        // file declares the same names as the files that FuzzGame_Seeds makes.
        for (const char* name : fuzzgame::kSlotNames) game.variables.push_back(name);
        game.codeNames = fuzzgame::CodeNames();
        // The four scripts have the numbers 0 to 3. For the second the constructor bit is ORed
        // into the number itself, so a reader has to mask the bit off before it can use the 1.
        game.scripts = {{"twc_Script_echo", 0},
                        {"twc_Script_Pair", 1u | gamedata::kConstructorBit},
                        {"twc_Script_fail", 2},
                        {"twc_Script_compare", 3}};
        game.globalScripts = {fuzzgame::kInitCode};
        gamedata::TexturePage page;
        page.image = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 255, 255, 255, 255};
        // The same small page is stored twice, so that page 1 exists and is distinct from page 0
        // for the items below.
        game.texturePages = {page, page};
        gamedata::TextureItem item;
        // Both items refer to page 1, the last valid index with two pages. With a single page this
        // reference would point past the list.
        item.page = 1;
        game.textureItems = {item, item};
        // WriteGameData turns the contents into bytes at this point, so this seed is not touched
        // by what is added to game afterwards. The other seeds of this block are snapshots in the
        // same way.
        seeds.emplace_back("built_game.bin", gamedata::WriteGameData(game));
        {
            // With paths: straight and smooth, open and closed, an empty slot and one without points.
            gamedata::GameDataContents paths = game;
            // Between them the three paths use both values of the number and of the flag that
            // follow the name: 0 with false, 1 with true, and 1 with false.
            gamedata::PathDef line{"pth_line", 0, false, 4, {{0, 0, 100}, {64, 32, 50}}};
            gamedata::PathDef loop{"pth_loop", 1, true, 8, {{0, 0, 100}, {100, 0, 100}, {100, 100, 20}, {0, 100, 100}}};
            gamedata::PathDef none{"pth_none", 1, false, 0, {}};
            // The empty optional takes up index 1, so the loop is path 2 and the path without
            // points is path 3. The gap makes a reader keep counting over a slot that has no
            // record.
            paths.paths = {line, std::nullopt, loop, none};
            seeds.emplace_back("built_paths.bin", gamedata::WriteGameData(paths));
        }
        {
            // With extension packages: a library file with its init and final functions and string and
            // real signatures, an empty slot, a package that preparation drops, a file offset of 0
            // and a function of twenty argument types.
            gamedata::GameDataContents extensions = game;
            // The init function is an ordinary entry of the file's function list with no
            // arguments. The file record below refers to it by the name "init_ext", so the two
            // strings must stay equal.
            gamedata::ExtensionFunctionDef init{"init_ext", 0, 12, 2, "ext_init", {}};
            gamedata::ExtensionFunctionDef join{"join", 3, 1, 1, "ext_join", {1, 1}};
            // The parentheses matter here: they make twenty argument types of value 2. With
            // braces, std::vector<uint32_t>{20, 2} would be a list of just the two values 20 and
            // 2.
            gamedata::ExtensionFunctionDef wide{"wide", 7, 12, 2, "ext_w16", std::vector<uint32_t>(20, 2)};
            // The final function's name comes before the init function's. "init_ext" is also in
            // the list of functions at the end, while "final_ext" is given by name alone.
            gamedata::ExtensionFileDef file{"libext.so", "final_ext", "init_ext", 1, {init, join}};
            gamedata::ExtensionFileDef other{"other.dll", "", "", 2, {wide}};
            // Empty slots occur at two levels: the second package is missing as a whole, and the
            // last package has a missing file before its real one. The first and third packages
            // hold the same file record, so the same function names appear twice in the data.
            extensions.extensions = {gamedata::ExtensionPackageDef{"MainExt", "Main", "Main", {file}}, std::nullopt,
                                     gamedata::ExtensionPackageDef{"PellarinGames", "Store", "", {file}},
                                     gamedata::ExtensionPackageDef{"", "Last", "", {std::nullopt, other}}};
            seeds.emplace_back("built_extensions.bin", gamedata::WriteGameData(extensions));
        }

        // The same with two objects and a room whose layers hold every kind the records have:
        // background, instances, assets (legacy tiles, sprites, sequences), a tilemap and an unknown type.
        gamedata::ObjectDef object;
        object.name = "obj_fuzz";
        // The second object starts as a copy of the first and differs in its name and its depth
        // alone.
        gamedata::ObjectDef deep = object;
        deep.name = "obj_deep";
        deep.depth = 50;
        // The order gives obj_fuzz index 0 and obj_deep index 1. The room instances below use
        // these numbers, so a new object belongs at the end. Objects and rooms are set on game
        // itself and stay in the seeds that follow.
        game.objects = {object, deep};
        gamedata::RoomDef room;
        room.name = "rm_layers";
        // The third number of an instance is its object: two instances of object 0 and one of
        // object 1. There are three instances, and the layer of instances below lists them by
        // position.
        room.instances = {{8, 8, 0, 0, -1, -1}, {16, 16, 0, 0, -1, -1}, {24, 24, 1, 0, -1, -1}};
        gamedata::RoomLayerDef background;
        background.name = "Background";
        background.id = 1;
        background.type = 1;
        background.depth = 400;
        background.background.sprite = 0;
        background.background.colour = 0x80FF8040u;
        gamedata::RoomLayerDef instances;
        instances.name = "Instances";
        instances.id = 2;
        // These are the positions 0 to 2 of the three entries in room.instances. An instance added
        // to the room is not on this layer until its position is added here. The layer's type is
        // not set, so it keeps the default of the definition.
        instances.instances = {0, 1, 2};
        gamedata::RoomLayerDef assets;
        assets.name = "Assets";
        assets.id = 3;
        assets.type = 3;
        assets.depth = 100;
        // Two tiles with default fields. The tile set seed later sets the background of both
        // through the index, so it needs at least two here.
        assets.tiles.resize(2);
        gamedata::RoomLayerAssetDef sprite;
        sprite.name = "spr_fuzz";
        sprite.index = 0;
        // The vector takes two copies, so renaming the variable on the next line doesn't change
        // the sprites already stored. That is what lets the same variable serve as the sequence's
        // record afterwards. Two assets of equal name also end up on one layer.
        assets.sprites = {sprite, sprite};
        sprite.name = "seq_fuzz";
        assets.sequences = {sprite};
        gamedata::RoomLayerDef tilemap;
        tilemap.name = "Tiles";
        tilemap.id = 4;
        tilemap.type = 4;
        tilemap.depth = 300;
        tilemap.tileSet = 0;
        tilemap.tilemapWidth = 4;
        tilemap.tilemapHeight = 3;
        // One cell for each position of the map: 4 columns by 3 rows is 12. A change of the width
        // or height must change this count and the list of cells in the tile set seed.
        tilemap.cells.assign(12, 0x10001u);
        gamedata::RoomLayerDef other;
        other.name = "Other";
        other.id = 5;
        // 9 is the type with no layer kind behind it; the layers above set 1, 3 and 4 or keep the
        // default.
        other.type = 9;
        // The position in this list matters further down, where the tile set seed reaches the
        // assets layer as layers[2] and the tilemap as layers[3]. A layer put in front of them
        // would make that code change the wrong one.
        room.layers = {background, instances, assets, tilemap, other};
        gamedata::RoomDef plain;
        plain.name = "rm_plain";
        plain.instances = {{0, 0, 1, 0, -1, -1}};
        // The layered room is room 0 and the plain one room 1. The tile set seed relies on this
        // order, and the header's room order names the same two numbers.
        game.rooms = {room, plain};
        seeds.emplace_back("built_room_layers.bin", gamedata::WriteGameData(game));

        // The same with tile sets ("BGND"): a tile set with two frames per tile whose room tilemap
        // holds cells with every flag bit and indices inside and beyond the set, an empty slot, a
        // background without a tile set, and legacy room tiles and a tile list over them.
        {
            // A copy, because the backgrounds and the changes to both rooms are meant for this
            // seed alone; the rooms in game keep their default tiles and uniform cells.
            gamedata::GameDataContents tiled = game;
            gamedata::BackgroundDef set;
            set.name = "ts_fuzz";
            set.item = 0;
            set.tileWidth = set.tileHeight = 1;
            set.columns = 1;
            set.framesPerTile = 2;
            set.tileCount = 3;
            set.frameLength = 100000;
            // Six entries for three tiles of two frames each, stored tile after tile: 0, 0 for the
            // first, 1, 0 for the second and 0, 1 for the third. The length must stay tileCount
            // times framesPerTile.
            set.frames = {0, 0, 1, 0, 0, 1};
            gamedata::BackgroundDef plainImage;
            plainImage.name = "bg_fuzz";
            plainImage.item = 1;
            plainImage.tileSetVersion = 1;
            // The tile set is background 0, index 1 is empty and the plain image is background 2.
            // The tiles below name these numbers and also some past the end of the list.
            tiled.backgrounds = {set, std::nullopt, plainImage};
            // A reference and not a copy, so the assignments below reach the room inside tiled.
            gamedata::RoomDef& layered = tiled.rooms[0];
            // Twelve cells again, to match the 4 by 3 map. The first three have no flags. The next
            // ones set bits 28, 29 and 30 singly, then these three together, then bit 31, then
            // bits 19 to 27. 0x7FFFF fills the low 19 bits with 524,287, far beyond a set of three
            // tiles, and the last two cells are all bits clear and all bits set.
            layered.layers[3].cells = {1, 2, 3, 0x10000001u, 0x20000002u, 0x40000001u,
                                       0x70000002u, 0x80000001u, 0x0FF80001u, 0x7FFFFu, 0, 0xFFFFFFFFu};
            layered.layers[2].tiles[0].background = 0;
            // With three backgrounds the valid indices are 0 to 2, so 7 names nothing, while the
            // tile before it refers to the real tile set.
            layered.layers[2].tiles[1].background = 7;
            gamedata::RoomDef& legacy = tiled.rooms[1];
            // The three legacy tiles cover the plain image (2), the tile set used as a source for
            // a legacy tile (0), and an index past the list (9). The middle one also has a
            // negative depth, which sets it apart from the default depth of the others.
            legacy.tiles.resize(3);
            legacy.tiles[0].background = 2;
            legacy.tiles[1].background = 0;
            legacy.tiles[1].depth = -10;
            legacy.tiles[2].background = 9;
            seeds.emplace_back("built_tile_sets.bin", gamedata::WriteGameData(tiled));
        }

        // The same with sprites: a classic record with a shared packed mask, an empty slot, and
        // extended records of versions 1 to 3 (with nine-slice words and one mask per frame).
        gamedata::SpriteDef classic;
        // The classic sprite is the base of the other sprites in this block, and later of the one
        // with the frame sequence. They are copies, so a size or a mask changed here changes
        // theirs, unless they set it themselves.
        classic.name = "spr_fuzz";
        classic.extended = false;
        classic.width = 9;
        classic.height = 2;
        // The box is inclusive: with a width of 9 and a height of 2 its right edge is 8 and its
        // bottom edge 1, so it covers the whole image.
        classic.bboxRight = 8;
        classic.bboxBottom = 1;
        classic.collisionKind = 1;
        // Items 0 and 1 are the two texture items of the game, and -1 is a frame with no item.
        classic.frames = {0, 1, -1};
        classic.maskCount = 1;
        // A packed mask uses one bit per pixel and whole bytes per row. Nine pixels need two
        // bytes, and two rows make four bytes. The width of 9 is one more than a byte holds, so a
        // reader that rounded down to one byte per row would get the size wrong.
        classic.masks = {0x80, 0x80, 0x01, 0x00};
        gamedata::SpriteDef extended = classic;
        extended.name = "spr_fuzz_ext";
        extended.extended = true;
        extended.xOrigin = 4;
        extended.yOrigin = 1;
        // One frame is left here, but the mask and the sizes are those copied from the classic
        // sprite.
        extended.frames = {1};
        extended.playbackSpeedType = 1;
        gamedata::SpriteDef nine = classic;
        nine.name = "spr_fuzz_nine";
        nine.extended = true;
        nine.recordVersion = 3;
        nine.nineSlice = std::vector<int32_t>{1, 1, 1, 1, 1, 0, 1, 2, 3, 4};
        nine.frames = {0, 1};
        nine.maskCount = 2;
        // Two masks of four bytes each, one for either frame, so that the mask count equals the
        // frame count. The first four bytes are the same as the shared mask above.
        nine.masks = {0x80, 0x80, 0x01, 0x00, 0xFF, 0x80, 0x00, 0x80};
        gamedata::SpriteDef sequence = classic;
        sequence.name = "spr_fuzz_seq";
        sequence.extended = true;
        sequence.recordVersion = 2;
        // This record has no frames, so the count and the bytes of the masks copied from the
        // classic sprite are cleared too. Clearing one without the other would leave a count that
        // doesn't match the data.
        sequence.frames = {};
        sequence.maskCount = 0;
        sequence.masks.clear();
        // The empty slot is index 1, which puts the extended sprites at 2 to 4. The texture groups
        // and the room's assets refer to sprites by these positions.
        game.sprites = {classic, std::nullopt, extended, nine, sequence};
        seeds.emplace_back("built_sprites.bin", gamedata::WriteGameData(game));

        // The same with a skeleton sprite of two atlas pages and texture groups listing it among their
        // skeleton sprites, beside texture pages, a bitmap sprite and an index past the sprites.
        {
            // The skeleton sprite and the groups go into a copy, so the sprite list of game keeps
            // its five entries for the later seeds.
            gamedata::GameDataContents grouped = game;
            gamedata::SkeletonPayloadDef skeleton;
            skeleton.json = skeltest::kSkeleton4;
            // A second page is appended to the fixture's atlas text. It starts with a blank line,
            // which separates the pages of an atlas, and declares the size 4 by 4 and one region
            // that fills the page. The first operand is made a std::string because two character
            // pointers can't be added.
            skeleton.atlas = std::string(skeltest::kAtlas) + "\nspare.png\nsize: 4, 4\nspare\n  bounds: 0, 0, 4, 4\n";
            // One image for each page of the atlas, in the order of the text: the fixture's page
            // first, then the 4 by 4 page appended above. The second image has to keep the size
            // declared there.
            skeleton.pages = {{2, 2, buildersprites::RawImage(2, 2)}, {4, 4, buildersprites::RawImage(4, 4)}};
            // The index returned by the helper is used in the groups, so they follow the sprite if
            // the list before it grows. The cast is needed because the group lists hold int32
            // values and a braced list refuses a narrowing conversion.
            const auto dancer = static_cast<int32_t>(buildersprites::AddSkeletonSprite(grouped, "spr_fuzz_dancer", skeleton));
            // In the first group, 7 is past the two texture pages. The second group has a skeleton
            // list of four kinds of index: the bitmap sprite 0, the real skeleton sprite, 99
            // beyond the list, and -1. A reader has to test both the range and the kind of sprite
            // before it uses an entry.
            grouped.textureGroups = {{"Default", {0, 1, 7}, {0, 2}, {dancer}, {}, {}},
                                     {"Mixed", {}, {}, {0, dancer, 99, -1}, {0}, {0}}};
            seeds.emplace_back("built_texture_groups.bin", gamedata::WriteGameData(grouped));
        }

        // The same with sounds: every kind of sound, an empty slot, two audio groups (the second's sound
        // names an entry of its own file) and audio data holding a small WAV and bytes that are none.
        game.options.flags |= 0x4; // audio enabled, the audio-group chunk read
        game.audioGroups = {"audiogroup_default", "music"};
        // Fills the fields in which the sounds differ and gives all of them the same gain. The
        // file name is derived from the sound's name, so "snd_ogg" gets "snd_ogg.wav": the
        // extension says nothing about the kind of sound.
        auto sound = [](const char* name, int32_t kind, int32_t group, int32_t audioIndex) {
            gamedata::SoundDef s;
            s.name = name;
            s.file = std::string(name) + ".wav";
            s.kind = kind;
            s.group = group;
            s.audioIndex = audioIndex;
            s.gain = 0.5f;
            return s;
        };
        // The last number picks an entry of the audio list below: 0 is the WAV and 1 the bytes
        // that aren't one, so kind 101 occurs with good and with bad data. The sound in group 1
        // also has 0, but this counts in its own group's file. The last sound has -1 and no audio
        // at all.
        game.sounds = {sound("snd_wav", 101, 0, 0), sound("snd_bad", 101, 0, 1), std::nullopt,
                       sound("snd_stream", 100, 0, 1), sound("snd_ogg", 102, 0, 1), sound("snd_decode", 103, 0, 1),
                       sound("snd_old", 1, 0, 0), sound("snd_music", 101, 1, 0), sound("snd_none", 101, 0, -1)};
        // 16-bit mono PCM at 22,050 Hz, four samples.
        const Bytes wav = {'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                           1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a',
                           8, 0, 0, 0, 0, 0, 0xFF, 0x3F, 0, 0, 0x01, 0xC0};
        // The order matches the audio indices of the sounds above. The second entry is six bytes
        // long, with an Ogg page mark and nothing playable after it, so a decoder that goes by the
        // mark runs out of data at once. If the WAV gets more samples, the lengths in its header
        // have to grow with them.
        game.audio = {wav, Bytes{'O', 'g', 'g', 'S', 0, 2}};
        seeds.emplace_back("built_sounds.bin", gamedata::WriteGameData(game));
        {
            // The same with the object runtime switched on: the loader also names every asset of it
            // on the global "resource" object.
            gamedata::GameDataContents named = game;
            // The bit is ORed into the copy's header, so the other header flags stay and the seeds
            // made from game later don't have it.
            named.header.infoFlags |= 0x8000u;
            seeds.emplace_back("built_sounds_object_runtime.bin", gamedata::WriteGameData(named));
        }

        // The same with M-ORB's sprites, texture pages and items in place of these, as its manifest
        // gives them.
        gamedata::GameDataContents morb;
        // The manifest's text is read as bytes and parsed further down. The variable why receives
        // the reason of whichever of the two steps fails.
        std::vector<uint8_t> manifest;
        std::string why;
        const std::string path = MORB_MANIFEST;
        // Everything up to the last slash, so "a/b/game.txt" gives "a/b". ReadManifest gets it as
        // the folder that belongs to the manifest. A path without a slash comes out unchanged,
        // because find_last_of returns npos and substr then takes the whole string.
        const std::string folder = path.substr(0, path.find_last_of('/'));
        // The second call runs only after the first has succeeded, so the parser doesn't see an
        // unread manifest. Both steps report through the same string.
        if (gamedata::ReadInputFile(path, gamedata::kManifestMaxBytes, &manifest, &why) &&
            gamedata::ReadManifest(std::string(manifest.begin(), manifest.end()), folder, &morb, &why,
                                   MORB_SOUNDS_DIR)) {
            // Sprites, pages and items are replaced together, since sprites refer to items and
            // items to pages by index; taking one list alone would leave numbers that belong to
            // the old lists. Rooms, objects, sounds and the rest of game stay. The replacement
            // lasts, so the shader and font seeds are built on these lists too.
            game.sprites = morb.sprites;
            game.texturePages = morb.texturePages;
            game.textureItems = morb.textureItems;
            seeds.emplace_back("built_morb_sprites.bin", gamedata::WriteGameData(game));
        } else {
            // A manifest that can't be read costs this one seed and a message, not the run. The
            // game then keeps its own sprites, pages and items, and the steps below go on with
            // those.
            std::fprintf(stderr, "M-ORB's manifest: %s\n", why.c_str());
        }

        // M-ORB's two shaders (GLSL text of each stage from its file, the tables derived from it).
        {
            // The shaders go into a copy, so the font seed that follows has none of them.
            gamedata::GameDataContents shaded = game;
            const std::string folder = std::string(MORB_MANIFEST).substr(0, std::string(MORB_MANIFEST).find_last_of('/'));
            // Shared by both shaders and all four stages. Once it is false the && below skips the
            // remaining reads, and the seed is left out at the end: the file holds both shaders or
            // isn't written.
            bool ok = true;
            for (const char* name : {"passthrough", "palette"}) {
                gamedata::ShaderDef def;
                def.name = std::string("sh_") + name;
                // Each shader has two stages, the vertex stage from the .vsh file first and then
                // the pixel stage from the .fsh file. The flag chooses the file's extension, the
                // stage that is derived and the half of the definition that receives the result.
                for (bool vertex : {true, false}) {
                    std::vector<uint8_t> text;
                    std::string why;
                    const std::string path = folder + "/shaders/" + name + (vertex ? ".vsh" : ".fsh");
                    // DeriveShaderStage gets the text only if the read succeeded, and it fills the
                    // definition in place through the pointer chosen by the flag.
                    ok = ok && gamedata::ReadInputFile(path, gamedata::kManifestMaxBytes, &text, &why) &&
                         gamedata::DeriveShaderStage(std::string(text.begin(), text.end()), vertex,
                                                     vertex ? &def.vertex : &def.pixel, &why);
                    if (!ok) std::fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
                }
                // The attribute names are derived from the inputs of the vertex stage, which must
                // be filled by then, so this loop comes after the one over the stages. An input
                // with the semantic "Position" and the index 0 gives "in_Position0". The pixel
                // stage's inputs add nothing.
                for (const gamedata::ShaderInput& in : def.vertex.inputs)
                    def.attributes.push_back("in_" + in.semantic + std::to_string(in.index));
                // The definition is moved, not copied, which is fine because a new one is declared
                // on each pass of the loop.
                shaded.shaders.push_back(std::move(def));
            }
            if (ok) seeds.emplace_back("built_morb_shaders.bin", gamedata::WriteGameData(shaded));
        }

        // Fonts: one on a texture item with kerning pairs, an empty slot, one without an item.
        gamedata::FontDef paged;
        // The first font covers the glyph table with items and kerning, and the second the other
        // choices: an integer size, no item set and a single glyph.
        paged.name = "fnt_paged";
        paged.face = "Paged Face";
        paged.size = 9.5f;
        paged.antialiasPlusOne = 2;
        // The item list may have been replaced by the manifest's, so it is tested before index 0
        // is used. With an empty list the font falls back to -1, no item, rather than naming an
        // entry that doesn't exist.
        paged.item = game.textureItems.empty() ? -1 : 0;
        paged.ascender = 2;
        // Glyph 32 has no area but still advances by 4. Glyph 65 has one kerning pair, with 32 and
        // the amount -1, and glyph 66 has none, so the pair lists have different lengths and a
        // reader can't step over the glyphs by a fixed size.
        paged.glyphs = {{32, 0, 0, 0, 0, 4, 0, {}}, {65, 1, 1, 3, 6, 4, 0, {{32, -1}}}, {66, 5, 1, 3, 6, 4, 1, {}}};
        gamedata::FontDef boxOnly;
        boxOnly.name = "fnt_box";
        boxOnly.face = "Box Face";
        boxOnly.size = 12;
        boxOnly.integerSize = true;
        // The single glyph has the code 0x25AF, outside the one-byte range, so the character codes
        // of this font can't be held in a byte.
        boxOnly.glyphs = {{0x25AF, 0, 0, 2, 2, 3, 0, {}}};
        // The empty slot is between the two fonts, so the second font has index 2. The list is set
        // on game itself and is cleared again in the copy made for the sequences.
        game.fonts = {paged, std::nullopt, boxOnly};
        seeds.emplace_back("built_fonts.bin", gamedata::WriteGameData(game));

        // Sequences, curves and timelines: a sequence with a track of every type (tags of every kind, a
        // link, owned and embedded curves, sub-tracks, messages, moments, event functions), an empty
        // entry, two chunk curves, two timelines and an empty slot, and a sprite with a frame sequence.
        auto key = [](int32_t a) {
            // Fills the numbers, the text and the messages of a key at once, whatever track it
            // will belong to. A track type reads the fields it needs, so the same key can serve
            // all the tracks below. The second message is empty on purpose, to have a string of
            // length 0 in the list.
            gamedata::SequenceKeyDef k;
            k.a = a;
            k.b = 1;
            k.text = "fuzz_text";
            k.messages = {"fuzz_message", ""};
            return k;
        };
        auto frame = [&](float at, int32_t a) {
            // A keyframe lasts two frames and has a single key. The lambda calls the one above, so
            // a change there reaches the messages and moments of the sequence as well as its
            // tracks.
            gamedata::SequenceKeyframeDef k;
            k.frame = at;
            k.length = 2;
            k.keys = {key(a)};
            return k;
        };
        gamedata::CurveDef curve;
        curve.name = "crv_fuzz";
        // One channel for each of the types 0, 1 and 2, all with the same points, so the three
        // differ in their name and in how the values between the points are found.
        for (int32_t type = 0; type < 3; ++type) {
            gamedata::CurveChannelDef channel;
            channel.name = "ch" + std::to_string(type);
            channel.type = type;
            channel.iterations = 4;
            // Three points whose first value rises from 0 through 0.5 to 1. Keep them in ascending
            // order when adding one, because a search between neighbouring points depends on it.
            channel.points = {{0, 0, 0, 0, 0.1f, 0.2f}, {0.5f, 10, -0.1f, 0, 0, 0}, {1, 3, 0, 0, 0, 0}};
            curve.channels.push_back(channel);
        }
        gamedata::SequenceDef full;
        full.name = "seq_fuzz";
        full.length = 10;
        full.playbackMode = 2;
        // 9.99995 lies just below the sequence's length of 10, so it's still inside, although it
        // would round up to the end. It is listed before the message at frame 3, which makes the
        // list unsorted by time.
        full.messages = {frame(9.99995f, 0), frame(3, 0)};
        full.moments = {frame(1, 0)};
        // The first and last entries name a script that the game defines, under two different
        // numbers. The middle one combines -1 with a name that isn't among the scripts, so its
        // lookup finds nothing.
        full.eventFunctions = {{3, "twc_Script_echo"}, {-1, "fuzz_text"}, {7, "twc_Script_echo"}};
        // The order of this list fixes the track numbers used after the loop: 0 is the graphic
        // track, 2 the real track, 7 the clip mask and 8 the group. A new model belongs at the
        // end, or the indices below have to be changed with it.
        const char* models[] = {"GraphicTrack", "AudioTrack", "RealTrack", "ColourTrack", "BoolTrack",
                                "StringTrack", "SequenceTrack", "ClipMaskTrack", "GroupTrack",
                                "SpriteFramesTrack", "InstanceTrack"};
        for (const char* model : models) {
            gamedata::SequenceTrackDef track;
            track.model = std::string("TW") + model;
            track.name = model;
            // The two keyframes cover the frames 0 to 2 and 4 to 6, so there is a gap between them
            // and a stretch with no key up to the sequence's end at 10.
            track.keyframes = {frame(0, 1), frame(4, 0)};
            // The second keyframe's key gets a curve in both ways, by the index 0 into the chunk's
            // curves and as a copy stored with the key itself. The first keyframe's key has
            // neither set.
            track.keyframes[1].keys[0].curveIndex = 0;
            track.keyframes[1].keys[0].embeddedCurve = curve;
            // Each track starts with these three tags. The first track's list is replaced after
            // the loop, so the tag of kind 0 appears on that one and not on the others made here.
            track.tags = {{1, 0}, {2, 0}, {5, 0}};
            full.tracks.push_back(track);
        }
        full.tracks[0].tags = {{0, 3}};
        // Two resources on the real track: the first has a curve and the second an empty value, so
        // a reader has to look at the resource's type before it expects a curve.
        full.tracks[2].resources = {gamedata::TrackResourceDef{"TWAnimCurve", curve}, gamedata::TrackResourceDef{"TWNone", {}}};
        // The clip mask needs its two parts, the mask and the subject. They are created empty here
        // and given their models by the next two lines, without keyframes or tags of their own.
        full.tracks[7].subTracks = {gamedata::SequenceTrackDef{}, gamedata::SequenceTrackDef{}};
        full.tracks[7].subTracks[0].model = "TWClipMask_Mask";
        full.tracks[7].subTracks[1].model = "TWClipMask_Subject";
        // The group takes copies of two finished tracks, so this has to come after the lines that
        // change the tags of track 0 and the resources of track 2. Placed earlier, the copies
        // would lack the tag of kind 0 and the owned curve.
        full.tracks[8].subTracks = {full.tracks[2], full.tracks[0]};
        // Pages and items are put back to the two small ones below, and the sprite list is
        // replaced at the end of this part, so that the frame numbers 0 and 1 of the classic
        // sprite refer to existing items again.
        gamedata::GameDataContents sequenced = game; // without M-ORB's pages, shaders and fonts
        sequenced.texturePages = {page, page};
        sequenced.textureItems = {item, item};
        sequenced.shaders.clear();
        sequenced.fonts.clear();
        sequenced.sequences = {full, std::nullopt};
        // The chunk gets the same curve twice, and the next line renames the second, since
        // otherwise the two would have the same name. Index 0 is the one that the tracks' keys
        // refer to.
        sequenced.animCurves = {curve, curve};
        sequenced.animCurves[1].name = "crv_fuzz_2";
        // The moments are in ascending order of time: 0 runs the init code, 5 has -1 for no code,
        // and 9 runs code 0. The last timeline has neither a name nor moments, and the empty slot
        // before it gives it index 2.
        sequenced.timelines = {gamedata::TimelineDef{"tl_fuzz", {{0, fuzzgame::kInitCode}, {5, -1}, {9, 0}}},
                               std::nullopt, gamedata::TimelineDef{"", {}}};
        // Built from the classic sprite, which is still in scope although game may hold the
        // manifest's sprites by now.
        gamedata::SpriteDef framed = classic;
        framed.name = "spr_fuzz_frames";
        framed.extended = true;
        framed.recordVersion = 2;
        // The whole sequence is stored a second time inside the sprite's record, besides its entry
        // in the sequence list. The same track data is therefore read through two different paths
        // in one file.
        framed.sequence = full;
        // The list is replaced rather than extended: classic is sprite 0 and the one with the
        // sequence is sprite 1.
        sequenced.sprites = {classic, framed};
        seeds.emplace_back("built_sequences.bin", gamedata::WriteGameData(sequenced));
    }
    {
        // The font chunk's layout below format version 17 (no ascender word).
        GameDataWriter::FontRecord r;
        // The record is filled word by word with the writer's own types, because the builder used
        // above isn't given a format version to write.
        r.name = "fnt_old";
        r.face = "Old Face";
        r.sizeWord = 0xC1400000u;
        r.range = 0x02000020u;
        GameDataWriter::FontGlyphRecord g;
        g.code = 65;
        g.width = 3;
        g.height = 6;
        g.shift = 4;
        r.glyphs = {g};
        // The version in the header and the false passed to Fonts belong together: version 16
        // records have no ascender word. With only one of the two changed, a reader would take the
        // words after the missing one for the wrong fields.
        seeds.emplace_back("fonts_version_16.bin", GameDataWriter().Header(16).Fonts({r}, false).Build());
    }
    // The older code layout, whole and cut.
    for (auto& seed : fuzzseeds::OlderCodeSeeds()) seeds.push_back(std::move(seed));
    return seeds;
}

// ---------------------------------------------------------------------------------------------------
// Built-in call seeds, in the input form of builtin_call_fuzz.cpp.

// One argument value: a kind byte and its payload.
struct V {
    // The complete encoding of the value. A container copies the bytes of its elements in after
    // its own count, so values nest to a chosen depth without a separate tree.
    Bytes b;
};

// Kind 0 and then the eight bytes of the double, low byte first. The bits are copied with memcpy,
// so NaN and the infinities arrive unchanged. Real(0.5) becomes 0, followed by 00 00 00 00 00 00
// E0 3F.
V Real(double d) {
    V v{{0}};
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i) v.b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return v;
}
// Kind 2 and one byte in two's complement, so Small(-1) is 2, FF. The range is -128 to 127, and
// only the low eight bits of a number outside it are kept: Small(200) gives the same bytes as
// Small(-56). Use Int32 where the exact larger value matters.
V Small(int n) { return V{{2, static_cast<uint8_t>(static_cast<int8_t>(n))}}; }
// Kind 3 and four bytes, low byte first. The number is made unsigned before the shift, so a
// negative one is taken apart as its plain bit pattern: Int32(-1) is 3 and four bytes of FF.
V Int32(int32_t n) {
    V v{{3}};
    for (int i = 0; i < 4; ++i) v.b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i)));
    return v;
}
// Kind 5 and eight bytes in the same order as for Int32. Int64(-5) gives 5, FB and seven bytes of
// FF.
V Int64(int64_t n) {
    V v{{5}};
    for (int i = 0; i < 8; ++i) v.b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i)));
    return v;
}
// Kind 6, the length in bytes, then the text without its closing zero. The length has one byte, so
// the text must be at most 255 bytes long, or the count would no longer match what follows. It
// counts bytes and not characters: the two-byte letter in the strings seed has the length 2.
V Str(const char* text) {
    V v{{6, static_cast<uint8_t>(std::strlen(text))}};
    v.b.insert(v.b.end(), text, text + std::strlen(text));
    return v;
}
// Undefined and Null consist of the kind byte alone and have no payload for the decoder to skip.
V Undefined() { return V{{8}}; }
V Null() { return V{{9}}; }
// The flag follows the kind as a full byte, 1 for true and 0 for false.
V Bool(bool b) { return V{{10, static_cast<uint8_t>(b)}}; }
V Ptr(uint64_t address) {
    // Kind 11, a second byte fixed at 1, then the address as eight bytes, low byte first, ten
    // bytes in all. The address is a plain number chosen by the seed; nothing has to exist at that
    // place.
    V v{{11, 1}};
    for (int i = 0; i < 8; ++i) v.b.push_back(static_cast<uint8_t>(address >> (8 * i)));
    return v;
}
V Array(std::vector<V> items) {
    // Kind 12 and a count of one byte, so at most 255 elements. The elements follow without
    // separators, which works because each one's length can be told from its own first bytes.
    // Array({Small(1), Str("b")}) is 12, 2, then 2, 1 for the number and 6, 1, 'b' for the string.
    V v{{12, static_cast<uint8_t>(items.size())}};
    for (const V& item : items) v.b.insert(v.b.end(), item.b.begin(), item.b.end());
    return v;
}
// A struct of members "x", "y", "total" (the name table's entries 1 to 3) in order.
V Struct(std::vector<V> members) {
    V v{{13, static_cast<uint8_t>(members.size())}};
    // The name index put before each member is simply its position, counted from 0, so a struct
    // can't leave out a name or change the order. Struct({Small(1), Str("v")}) becomes 13, 2, then
    // 0, 2, 1 and 1, 6, 1, 'v'.
    uint8_t name = 0;
    for (const V& m : members) {
        v.b.push_back(name++);
        v.b.insert(v.b.end(), m.b.begin(), m.b.end());
    }
    return v;
}
// How many built-ins are registered, needed to number the scripts in Method. It is 0 until main
// sets it after the registration, so a script method encoded before that would name a built-in
// instead.
int32_t g_builtins = 0;
// A method value of a built-in or (id >= 100000) a script.
V Method(int32_t id, bool bound = false) {
    // In the encoded form the scripts follow directly after the built-ins. With 2,000 built-ins,
    // script 100003 becomes 2000 + 3 = 2003, while a built-in's id is used as it is.
    const int32_t code = id >= 100000 ? g_builtins + (id - 100000) : id;
    // The lowest bit says whether the method is bound and the code number takes the bits above it.
    // 2003 unbound is 4006 or 0x0FA6, written as A6 0F by the next line; bound it is 0x0FA7. The
    // number has 15 bits, so codes must stay below 32,768.
    const uint16_t pick = static_cast<uint16_t>((code << 1) | (bound ? 1 : 0));
    return V{{14, static_cast<uint8_t>(pick), static_cast<uint8_t>(pick >> 8)}};
}
// The result of the n-th call of the seed (results of the last 16 calls are kept).
V Result(int n) { return V{{15, static_cast<uint8_t>(n % 16)}}; }

// Looks up a built-in's number by name, so the seeds follow the table when its order changes. An
// unknown name, or one that belongs to a script (100000 and up), ends the program with status 1. A
// misspelt call therefore can't produce a seed that silently calls something else, but the game
// data files are already written by then.
int32_t IdOf(const char* name) {
    int32_t id = -1;
    if (!Code_Function_Find(name, &id) || id >= 100000) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return id;
}

// A call sequence; self is the global object unless `self` says otherwise (2: the instance stand-in).
struct Seq {
    Bytes b;
    // Appends one call: the self byte, the function's number in two bytes, low byte first, the
    // argument count, then the arguments. For number 300 with two arguments that is 00 2C 01 02
    // before the values. The count is one byte. The self byte also carries flags in some seeds,
    // such as 0x80 for a frame step. It returns the object itself so that calls can be chained.
    Seq& Call(const char* name, std::vector<V> args, uint8_t self = 0) {
        const int32_t id = IdOf(name);
        b.push_back(self);
        b.push_back(static_cast<uint8_t>(id));
        b.push_back(static_cast<uint8_t>(id >> 8));
        b.push_back(static_cast<uint8_t>(args.size()));
        for (const V& a : args) b.insert(b.end(), a.b.begin(), a.b.end());
        return *this;
    }
};

// Builds the call sequences. It needs the built-ins registered and g_builtins set, because names
// and script methods are resolved while the lists are made. Two kinds of numbers in the calls
// depend on their order: Result(n) counts the calls of the same sequence from 0, and plain handles
// such as Small(0) assume that the first list or map made gets 0. A call inserted in the middle
// shifts the results after it, and a result is overwritten 16 calls later.
std::vector<std::pair<std::string, Bytes>> BuiltinCallSeeds() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<std::pair<std::string, Bytes>> seeds;
    // Takes a finished chain by reference. The temporary Seq lives until the end of the statement,
    // and its bytes are copied into the list here.
    auto add = [&](const char* name, const Seq& s) { seeds.emplace_back(name, s.b); };

    // Call 4 turns map 0 into text, and Result(4) feeds that text to the read into map 1, so the
    // reader gets input in the writer's own format. Result(7) passes the first key on to the
    // search for the next. Map 0 is told to hold list 0 one call before that list is created, so
    // the link names a list that doesn't exist yet.
    add("ds_map.bin", Seq()
                          .Call("ds_map_create", {})
                          .Call("ds_map_add", {Small(0), Str("a"), Small(1)})
                          .Call("ds_map_set", {Small(0), Small(7), Array({Small(1), Str("b")})})
                          .Call("ds_map_find_value", {Small(0), Str("a")})
                          .Call("ds_map_write", {Small(0)})
                          .Call("ds_map_create", {Small(3)})
                          .Call("ds_map_read", {Small(1), Result(4)})
                          .Call("ds_map_find_first", {Small(1)})
                          .Call("ds_map_find_next", {Small(1), Result(7)})
                          .Call("ds_map_keys_to_array", {Small(1)})
                          .Call("ds_map_add_list", {Small(0), Str("l"), Small(0)})
                          .Call("ds_list_create", {})
                          .Call("ds_map_copy", {Small(1), Small(0)})
                          .Call("ds_map_destroy", {Small(0)}));
    // The list has a number, a string, a fraction and an array, and a null is put in before the
    // sort, so the comparison meets values of different types. Position 9 in the set call is past
    // the four values added. Result(6) is the text of list 0, read into list 1, which is then
    // marked as an element of list 0 and destroyed last.
    add("ds_list.bin", Seq()
                           .Call("ds_list_create", {})
                           .Call("ds_list_add", {Small(0), Small(3), Str("x"), Real(0.5), Array({Small(1)})})
                           .Call("ds_list_set", {Small(0), Small(9), Small(2)})
                           .Call("ds_list_insert", {Small(0), Small(1), Null()})
                           .Call("ds_list_sort", {Small(0), Bool(true)})
                           .Call("ds_list_find_index", {Small(0), Str("x")})
                           .Call("ds_list_write", {Small(0)})
                           .Call("ds_list_create", {})
                           .Call("ds_list_read", {Small(1), Result(6)})
                           .Call("ds_list_mark_as_list", {Small(1), Small(0)})
                           .Call("ds_list_shuffle", {Small(1)})
                           .Call("ds_list_copy", {Small(0), Small(1)})
                           .Call("ds_list_delete", {Small(0), Small(2)})
                           .Call("ds_list_destroy", {Small(1)}));
    // The grid is 4 by 3, so the region from -2, 0 to 2, 9 sticks out on two sides and the later
    // corner 3, 3 is one row too low. The infinite radius makes a bounding box computed from it
    // infinite as well and has to be cut to the grid before it's converted to integers. Result(7)
    // is the written grid, read into the 1 by 1 grid made after it.
    add("ds_grid.bin", Seq()
                           .Call("ds_grid_create", {Small(4), Small(3)})
                           .Call("ds_grid_set", {Small(0), Small(1), Small(1), Small(5)})
                           .Call("ds_grid_set_region", {Small(0), Small(-2), Small(0), Small(2), Small(9), Str("s")})
                           .Call("ds_grid_add_disk", {Small(0), Real(1.5), Real(1), Real(2), Small(3)})
                           .Call("ds_grid_get_sum", {Small(0), Small(0), Small(0), Small(3), Small(2)})
                           .Call("ds_grid_get_disk_max", {Small(0), Small(1), Small(1), Real(inf)})
                           .Call("ds_grid_value_x", {Small(0), Small(0), Small(0), Small(3), Small(2), Small(5)})
                           .Call("ds_grid_write", {Small(0)})
                           .Call("ds_grid_create", {Small(1), Small(1)})
                           .Call("ds_grid_read", {Small(1), Result(7)})
                           .Call("ds_grid_add_grid_region", {Small(0), Small(1), Small(0), Small(0), Small(3), Small(3), Small(-1), Small(1)})
                           .Call("ds_grid_sort", {Small(0), Small(1), Bool(false)})
                           .Call("ds_grid_resize", {Small(0), Small(2), Small(7)})
                           .Call("ds_grid_shuffle", {Small(0)}));
    // Handles are counted separately for each kind of container, so the stack, the queue and the
    // priority queue are all number 0. In the priority queue "low" starts at -1 and "high" at 9;
    // the change to 10 puts "low" on top before the maximum is taken, so an order computed only at
    // insertion would give the wrong entry. Result(13) is the written text, read back into the
    // same queue.
    add("ds_stack_queue_priority.bin",
        Seq()
            .Call("ds_stack_create", {})
            .Call("ds_stack_push", {Small(0), Small(1), Str("two"), Undefined()})
            .Call("ds_stack_pop", {Small(0)})
            .Call("ds_stack_write", {Small(0)})
            .Call("ds_queue_create", {})
            .Call("ds_queue_enqueue", {Small(0), Real(nan), Int64(-5)})
            .Call("ds_queue_dequeue", {Small(0)})
            .Call("ds_queue_write", {Small(0)})
            .Call("ds_priority_create", {})
            .Call("ds_priority_add", {Small(0), Str("low"), Real(-1)})
            .Call("ds_priority_add", {Small(0), Str("high"), Real(9)})
            .Call("ds_priority_change_priority", {Small(0), Str("low"), Real(10)})
            .Call("ds_priority_delete_max", {Small(0)})
            .Call("ds_priority_write", {Small(0)})
            .Call("ds_priority_read", {Small(0), Result(13)})
            .Call("ds_exists", {Small(0), Small(6)})
            .Call("ds_set_precision", {Real(0.5)}));
    // Result(0) is the array made first, and nearly all the calls work on it, so its state depends
    // on the ones before. The sequence has 16 calls, which just keeps that result alive: a
    // seventeenth would overwrite it for the calls after it. The array is sorted twice, by the
    // flag and by script 3, and then copied and compared with itself, where source and target are
    // the same object.
    add("arrays.bin", Seq()
                          .Call("array_create", {Small(3), Small(7)})
                          .Call("array_push", {Result(0), Small(1), Str("s")})
                          .Call("array_set", {Result(0), Small(1), Array({Small(2), Array({})})})
                          .Call("array_get", {Result(0), Small(1)})
                          .Call("array_set_2D", {Result(0), Small(1), Small(2), Small(4)})
                          .Call("array_get_2D", {Result(0), Small(1), Small(2)})
                          .Call("array_insert", {Result(0), Small(2), Real(0.25), Null()})
                          .Call("array_delete", {Result(0), Small(0), Small(2)})
                          .Call("array_sort", {Result(0), Bool(true)})
                          .Call("array_sort", {Result(0), Method(100003)})
                          .Call("array_copy", {Result(0), Small(4), Result(0), Small(0), Small(3)})
                          .Call("array_equals", {Result(0), Result(0)})
                          .Call("array_resize", {Result(0), Small(2)})
                          .Call("array_pop", {Result(0)})
                          .Call("array_length_2d", {Result(0), Small(0)})
                          .Call("@@array_set_owner@@", {Small(5)}));
    // Each string is made from an earlier one: "ab" three times is "ababab", and replacing "b" by
    // "xyz" gives "axyzaxyzaxyz". A letter of two bytes is inserted into it, so from Result(6) on
    // byte positions and character positions differ, and a zero byte is asked for inside the text.
    // 0x1F600 lies above 16 bits and needs four bytes in UTF-8.
    add("strings.bin", Seq()
                           .Call("string_format", {Real(1.5), Small(5), Small(2)})
                           .Call("string_repeat", {Str("ab"), Small(3)})
                           .Call("string_replace_all", {Result(1), Str("b"), Str("xyz")})
                           .Call("string_pos_ext", {Str("y"), Result(2), Small(3)})
                           .Call("string_copy", {Result(2), Small(-1), Small(100)})
                           .Call("string_delete", {Result(2), Small(2), Small(3)})
                           .Call("string_insert", {Str("\xc3\xa9"), Result(2), Small(2)})
                           .Call("string_byte_at", {Result(6), Small(2)})
                           .Call("string_set_byte_at", {Result(6), Small(1), Small(0)})
                           .Call("string_char_at", {Result(6), Small(2)})
                           .Call("chr", {Int32(0x1F600)})
                           .Call("ord", {Result(10)})
                           .Call("string_hash_to_newline", {Str("a#b\\#c")})
                           .Call("string", {Array({Small(1), Struct({Str("v")})})})
                           .Call("string_lettersdigits", {Str("a1-b2")})
                           .Call("string_count", {Str("a"), Str("banana")}));
    // The values sit at the edges of each function's domain: a NaN and a string among the numbers
    // for min, a negative base with a fractional exponent, a logarithm to the base 0, and a cosine
    // slightly above 1. The span from INT32_MIN to INT32_MAX has 2^32 values and doesn't fit an
    // int32 itself. The real passed to int64 is 2^64, above the largest value of both 64-bit
    // integer types.
    add("math.bin", Seq()
                        .Call("min", {Small(3), Real(nan), Small(-2), Str("1")})
                        .Call("median", {Small(3), Small(1), Small(2), Small(9)})
                        .Call("choose", {Str("a"), Str("b")})
                        .Call("clamp", {Real(inf), Small(0), Small(1)})
                        .Call("lerp", {Small(0), Small(10), Real(0.3)})
                        .Call("power", {Real(-8), Real(1.0 / 3)})
                        .Call("logn", {Small(0), Small(8)})
                        .Call("random_set_seed", {Int32(INT32_MIN)})
                        .Call("irandom_range", {Int32(INT32_MIN), Int32(INT32_MAX)})
                        .Call("random_range", {Real(-1e300), Real(1e300)})
                        .Call("round", {Real(2.5)})
                        .Call("darccos", {Real(1.0000001)})
                        .Call("point_direction", {Small(0), Small(0), Real(nan), Small(1)})
                        .Call("angle_difference", {Real(720), Real(-inf)})
                        .Call("math_set_epsilon", {Real(-1)})
                        .Call("int64", {Real(1.8446744073709552e19)})
                        .Call("real", {Str("0x1F")}));
    // The first date is 29 February 2020, and twelve months later there is no such day, so the
    // month step has to settle on another one. The same day in 2021 is then tested for validity.
    // The days -1e9 and 1e12 are far outside the calendar's usual years, and infinity and
    // INT32_MAX years check the arithmetic before a conversion to integers.
    add("dates.bin", Seq()
                         .Call("date_create_datetime", {Small(2020), Small(2), Small(29), Small(12), Small(0), Small(0)})
                         .Call("date_inc_month", {Result(0), Small(12)})
                         .Call("date_get_week", {Result(1)})
                         .Call("date_month_span", {Result(0), Result(1)})
                         .Call("date_datetime_string", {Result(1)})
                         .Call("date_valid_datetime", {Small(2021), Small(2), Small(29), Small(0), Small(0), Small(0)})
                         .Call("date_days_in_month", {Real(-1e9)})
                         .Call("date_set_timezone", {Small(0)})
                         .Call("date_get_hour_of_year", {Real(1e12)})
                         .Call("date_compare_date", {Result(0), Real(inf)})
                         .Call("date_inc_year", {Small(0), Int32(INT32_MAX)}));
    // Result(3) is the struct from the fourth call, and the later calls add to it, list its names
    // and remove one. It is also passed to the calls for instances, so a struct arrives where an
    // instance number could stand. The calls with -1 and -3 use self byte 2, since they need an
    // instance as self to have a meaning.
    add("variables.bin", Seq()
                             .Call("variable_global_set", {Str("total"), Small(3)})
                             .Call("variable_global_get", {Str("total")})
                             .Call("variable_global_exists", {Str("nothing")})
                             .Call("@@NewObject@@", {Str("a"), Small(1), Str("b"), Str("two")})
                             .Call("variable_struct_set", {Result(3), Str("c"), Array({Small(3)})})
                             .Call("variable_struct_get_names", {Result(3)})
                             .Call("variable_struct_remove", {Result(3), Str("a")})
                             .Call("variable_struct_names_count", {Result(3)})
                             .Call("variable_instance_set", {Result(3), Str("x"), Small(2)})
                             .Call("variable_instance_get_names", {Small(-1)}, 2)
                             .Call("variable_instance_exists", {Small(-3), Str("x")}, 2)
                             .Call("variable_struct_set_pre", {Result(3), Str("c"), Small(9)}));
    // Two ways of naming code appear side by side. The arguments of method are plain numbers, so a
    // script is given as 100000 there, while Method writes an encoded value with the renumbered
    // code. Result(1) is script 100000 bound to a struct, which the following calls take apart,
    // and Result(6) is a weak reference to a struct that nothing else in the sequence holds.
    add("methods.bin", Seq()
                           .Call("method", {Undefined(), Real(IdOf("abs"))})
                           .Call("method", {Struct({Small(1)}), Real(100000)})
                           .Call("method_get_index", {Result(1)})
                           .Call("method_get_self", {Result(1)})
                           .Call("is_method", {Method(100000)})
                           .Call("typeof", {Method(IdOf("abs"), true)})
                           .Call("weak_ref_create", {Struct({})})
                           .Call("weak_ref_alive", {Result(6)})
                           .Call("weak_ref_any_alive", {Array({Result(6)}), Small(0), Small(1)})
                           .Call("instanceof", {Struct({})})
                           .Call("is_struct", {Result(1)})
                           .Call("plAsm", {Str("nop")}));
    // Result(0) is the object made by script 100001, and Result(1) the iterator over it, which is
    // advanced once and then deleted. Result(5) is the reference to script 100000, used as the
    // type in the test and as the constructor in the call after it. The collector is switched off
    // last, so the calls before it run with the setting they started with.
    add("operators.bin", Seq()
                             .Call("@@NewTWCObject@@", {Real(100001), Small(1), Str("y")})
                             .Call("@@ForInIterator@@", {Result(0)})
                             .Call("@@ForInIteratorGetNext@@", {Result(1)})
                             .Call("@@ForInIteratorDelete@@", {Result(1)})
                             .Call("@@typeof@@", {Result(0)})
                             .Call("@@script_ref@@", {Real(100000)})
                             .Call("@@instanceof@@", {Result(5), Result(0)})
                             .Call("@@new@@", {Result(5), Small(1)})
                             .Call("@@NewTWCArray@@", {Small(1), Str("b"), Null()})
                             .Call("@@NewProperty@@", {Method(100000), Method(100000)})
                             .Call("exception_unhandled_handler", {Method(100000)})
                             .Call("@@CopyStatic@@", {Real(100001)}, 2)
                             .Call("@@This@@", {}, 2)
                             .Call("@@GetInstance@@", {Small(0)})
                             .Call("$FAIL", {Str("thrown")})
                             .Call("gc_get_stats", {})
                             .Call("gc_enable", {Bool(false)}));
    // An address is passed where a number and where an array is expected. 64 is too low to be a
    // real object, so the type has to be checked before the pointer is followed.
    // 0xFFFFFFFFFFFFFFF0 is 16 below 2^64, where adding the size of a header wraps around to a
    // small address; it is stored in a list and written out as text.
    add("pointers.bin", Seq()
                            .Call("ptr", {Str("DEADBEEF")})
                            .Call("is_ptr", {Result(0)})
                            .Call("string", {Result(0)})
                            .Call("real", {Ptr(64)})
                            .Call("array_length", {Ptr(64)})
                            .Call("ds_list_create", {})
                            .Call("ds_list_add", {Small(0), Ptr(0xFFFFFFFFFFFFFFF0ull)})
                            .Call("ds_list_write", {Small(0)}));

    // Frame steps (flag bit 7: the collector runs) between calls that made structs, arrays, method
    // values, weak references and containers holding them.
    add("frame_steps.bin", Seq()
                               .Call("@@NewObject@@", {Str("a"), Array({Struct({Small(1)})})})
                               .Call("weak_ref_create", {Result(0)})
                               .Call("ds_list_create", {})
                               .Call("ds_list_add", {Small(0), Result(0), Array({Str("kept")}), Method(100000)})
                               .Call("ds_map_create", {})
                               .Call("ds_map_add_list", {Small(0), Str("list"), Small(0)})
                               .Call("weak_ref_alive", {Result(1)}, 0x80)
                               .Call("ds_list_find_value", {Small(0), Small(1)}, 0x80)
                               .Call("variable_global_get", {Str("fuzz_held_values")}, 0x82)
                               .Call("array_length", {Result(8)})
                               .Call("ds_list_destroy", {Small(0)}, 0x80)
                               .Call("ds_map_find_value", {Small(0), Str("list")})
                               .Call("weak_ref_any_alive", {Array({Result(1), Result(1)})}, 0x80));

    // Files in the fuzz target's private save area: text, binary and INI files written, read back,
    // copied, renamed, found and deleted; names outside it (absolute, or climbing out) are refused.
    add("files.bin", Seq()
                         .Call("file_text_open_write", {Str("notes/a.txt")})
                         .Call("file_text_write_string", {Small(1), Str("first")})
                         .Call("file_text_writeln", {Small(1)})
                         .Call("file_text_write_real", {Small(1), Real(-2.5)})
                         .Call("file_text_close", {Small(1)})
                         .Call("file_text_open_read", {Str("notes/a.txt")})
                         .Call("file_text_read_string", {Small(1)})
                         .Call("file_text_readln", {Small(1)})
                         .Call("file_text_read_real", {Small(1)})
                         .Call("file_text_eof", {Small(1)})
                         .Call("file_bin_open", {Str("b.bin"), Small(2)})
                         .Call("file_bin_write_byte", {Small(1), Small(200)})
                         .Call("file_bin_seek", {Small(1), Small(0)})
                         .Call("file_bin_read_byte", {Small(1)})
                         .Call("file_bin_size", {Small(1)})
                         .Call("file_bin_close", {Small(1)})
                         .Call("file_copy", {Str("b.bin"), Str("c.bin")})
                         .Call("file_rename", {Str("c.bin"), Str("notes/d.bin")})
                         .Call("file_find_first", {Str("notes/*"), Small(0)})
                         .Call("file_find_next", {})
                         .Call("file_find_close", {})
                         .Call("ini_open", {Str("s.ini")})
                         .Call("ini_write_string", {Str("sec"), Str("k"), Str("v")})
                         .Call("ini_read_real", {Str("sec"), Str("n"), Small(4)})
                         .Call("ini_close", {})
                         .Call("load_csv", {Str("notes/a.txt")})
                         .Call("file_attributes", {Str("notes"), Small(0)})
                         .Call("file_text_open_read", {Str("/etc/passwd")})
                         .Call("file_text_open_write", {Str("../../escape.txt")})
                         .Call("file_delete", {Str("b.bin")})
                         .Call("directory_destroy", {Str("notes")}));
    // Buffers of each kind: typed writes and reads, peeks and pokes outside, fills, copies, checksums,
    // base64, compression, and a buffer saved to a file and loaded back (whole, at an offset, in part).
    add("buffers.bin", Seq()
                           .Call("buffer_create", {Small(8), Small(1), Small(1)})
                           .Call("buffer_write", {Small(0), Small(11), Str("text")})
                           .Call("buffer_write", {Small(0), Small(9), Real(nan)})
                           .Call("buffer_write", {Small(0), Small(7), Real(65504.5)})
                           .Call("buffer_seek", {Small(0), Small(0), Small(0)})
                           .Call("buffer_read", {Small(0), Small(11)})
                           .Call("buffer_create", {Small(6), Small(2), Small(4)})
                           .Call("buffer_poke", {Small(1), Small(5), Small(5), Int32(-1)})
                           .Call("buffer_peek", {Small(1), Small(-1), Small(3)})
                           .Call("buffer_fill", {Small(1), Small(3), Small(3), Small(7), Small(40)})
                           .Call("buffer_copy", {Small(0), Small(2), Small(30), Small(1), Small(-3)})
                           .Call("buffer_md5", {Small(0), Small(0), Small(-1)})
                           .Call("buffer_crc32", {Small(1), Small(4), Small(100)})
                           .Call("buffer_base64_encode", {Small(0), Small(1), Small(12)})
                           .Call("buffer_base64_decode", {Result(13)})
                           .Call("buffer_compress", {Small(0), Small(0), Small(20)})
                           .Call("buffer_decompress", {Result(15)})
                           .Call("buffer_resize", {Small(0), Small(3)})
                           .Call("buffer_save", {Small(1), Str("buf.dat")})
                           .Call("buffer_load", {Str("buf.dat")})
                           .Call("buffer_load_ext", {Small(0), Str("buf.dat"), Small(2)})
                           .Call("buffer_load_partial", {Small(0), Str("buf.dat"), Small(1), Small(9), Small(1)})
                           .Call("buffer_create", {Small(2), Small(3), Small(1)})
                           .Call("buffer_write", {Small(3), Small(3), Small(9)})
                           .Call("buffer_get_address", {Small(1)})
                           .Call("buffer_delete", {Small(1)})
                           .Call("buffer_exists", {Small(1)}));
    // Asynchronous saves and loads, alone and in a group, with the buffer deleted meanwhile; a map saved
    // securely and loaded back.
    add("buffer_async.bin", Seq()
                                .Call("buffer_create", {Small(16), Small(1), Small(1)})
                                .Call("buffer_write", {Small(0), Small(6), Small(-7)})
                                .Call("buffer_save_async", {Small(0), Str("one.sav"), Small(0), Small(16)})
                                .Call("buffer_async_group_begin", {Str("grp")})
                                .Call("buffer_async_group_option", {Str("showdialog"), Small(0)})
                                .Call("buffer_save_async", {Small(0), Str("two.sav"), Small(4), Small(8)})
                                .Call("buffer_async_group_end", {})
                                .Call("buffer_load_async", {Small(0), Str("one.sav"), Small(8), Small(-1)})
                                .Call("buffer_delete", {Small(0)})
                                .Call("ds_map_create", {})
                                .Call("ds_map_add", {Small(0), Str("k"), Array({Small(1)})})
                                .Call("ds_map_secure_save", {Small(0), Str("m.dat")})
                                .Call("ds_map_secure_load", {Str("m.dat")})
                                .Call("ds_map_secure_save_buffer", {Small(0), Small(0)}));

    // Matrices and the matrix stack: built, multiplied, pushed past a malformed matrix, popped below
    // the bottom; the lights defined, read back and switched; the GPU state set, pushed, taken as a map,
    // changed and given back.
    add("matrices.bin", Seq()
                            .Call("matrix_build", {Small(1), Small(2), Small(3), Real(45000.5), Small(0), Small(90),
                                                   Small(2), Small(2), Real(-0.5)})
                            .Call("matrix_build_lookat", {Small(0), Small(0), Small(-10), Small(0), Small(0), Small(0),
                                                          Small(0), Small(1), Small(0)})
                            .Call("matrix_multiply", {Result(0), Result(1)})
                            .Call("matrix_transform_vertex", {Result(2), Small(1), Real(nan), Small(3)})
                            .Call("matrix_stack_push", {Result(2)})
                            .Call("matrix_stack_push", {Array({Small(1), Str("x")})})
                            .Call("matrix_stack_top", {})
                            .Call("matrix_stack_set", {Result(0)})
                            .Call("matrix_stack_pop", {})
                            .Call("matrix_stack_pop", {})
                            .Call("matrix_stack_is_empty", {})
                            .Call("matrix_build_projection_perspective_fov", {Small(0), Small(0), Small(1), Small(1)})
                            .Call("matrix_set", {Small(2), Result(11)})
                            .Call("matrix_get", {Small(7)}));
    // A direction of all zeros has the length 0, so it can't be brought to unit length by a
    // division. The point lights use the neighbouring indices 7 and 8 and one of them has the
    // negative range -1. The reading calls use 7, which was defined before, and -1, which can't be
    // an index.
    add("lights.bin", Seq()
                          .Call("draw_light_define_direction", {Small(0), Small(0), Small(0), Small(0), Int32(-1)})
                          .Call("draw_light_define_point", {Small(7), Small(1), Small(2), Small(3), Real(-1), Small(255)})
                          .Call("draw_light_define_point", {Small(8), Small(1), Small(2), Small(3), Small(9), Small(0)})
                          .Call("draw_light_enable", {Small(7), Bool(true)})
                          .Call("draw_light_define_ambient", {Int32(INT32_MIN)})
                          .Call("draw_set_lighting", {Small(1)})
                          .Call("draw_light_get", {Small(7)})
                          .Call("draw_light_get", {Small(-1)})
                          .Call("draw_light_get_ambient", {})
                          .Call("draw_get_lighting", {}));
    // Result(5) is the map that holds the state. One entry is added to it under the name of a
    // setting, with the string "1" where a number would be usual, and the map is then given back
    // as the new state. -1 is no map. There is one push and there are two pops, so the second pop
    // finds the stack empty.
    add("gpu_state.bin", Seq()
                             .Call("gpu_set_blendmode_ext", {Small(2), Small(9)})
                             .Call("gpu_set_fog", {Bool(true), Small(255), Small(-3), Int32(INT32_MAX)})
                             .Call("gpu_set_tex_filter_ext", {Small(9), Bool(true)})
                             .Call("gpu_set_tex_max_aniso", {Small(40)})
                             .Call("gpu_push_state", {})
                             .Call("gpu_get_state", {})
                             .Call("gpu_set_cullmode", {Small(2)})
                             .Call("ds_map_add", {Result(5), Str("cullmode"), Str("1")})
                             .Call("gpu_set_state", {Result(5)})
                             .Call("gpu_get_fog", {})
                             .Call("gpu_set_state", {Small(-1)})
                             .Call("gpu_pop_state", {})
                             .Call("gpu_pop_state", {})
                             .Call("gpu_get_blendmode_ext", {}));

    // Vertex formats built element by element (a second begin, a custom element of an unknown type, an
    // add after the end are refused); a buffer begun with one, written whole vertex by vertex, ended,
    // counted, submitted, frozen, submitted again from its GPU buffer, written while frozen and deleted.
    add("vertex_formats.bin", Seq()
                                  .Call("vertex_format_begin", {})
                                  .Call("vertex_format_add_position_3d", {})
                                  .Call("vertex_format_begin", {})
                                  .Call("vertex_format_add_normal", {})
                                  .Call("vertex_format_add_colour", {})
                                  .Call("vertex_format_add_custom", {Small(9), Small(1)})
                                  .Call("vertex_format_add_custom", {Small(1), Small(5)})
                                  .Call("vertex_format_add_texcoord", {})
                                  .Call("vertex_format_end", {})
                                  .Call("vertex_format_add_color", {})
                                  .Call("vertex_create_buffer_ext", {Small(3)})
                                  .Call("vertex_begin", {Result(10), Result(8)})
                                  .Call("vertex_position_3d", {Result(10), Small(1), Small(2), Small(3)})
                                  .Call("vertex_normal", {Result(10), Small(0), Small(0), Small(1)})
                                  .Call("vertex_argb", {Result(10), Int32(-1)})
                                  .Call("vertex_float1", {Result(10), Real(0.5)})
                                  .Call("vertex_texcoord", {Result(10), Small(1), Small(0)})
                                  .Call("vertex_end", {Result(10)})
                                  .Call("vertex_get_buffer_size", {Result(10)})
                                  .Call("vertex_format_delete", {Result(8)})
                                  .Call("vertex_submit", {Result(10), Small(4), Small(-1)}));
    // Result(3) is the format and Result(4) the buffer. Each position is followed by a colour, in
    // the order the format declares them, so three whole vertices at 0, 0, at 9, 0 and at 0, 9
    // exist when the buffer is ended. One alpha is infinite and has to be limited before it
    // becomes a byte. The buffer is submitted with two primitive types before the freeze and with
    // the same two after it.
    add("vertex_buffer.bin", Seq()
                                 .Call("vertex_format_begin", {})
                                 .Call("vertex_format_add_position", {})
                                 .Call("vertex_format_add_colour", {})
                                 .Call("vertex_format_end", {})
                                 .Call("vertex_create_buffer", {})
                                 .Call("vertex_begin", {Result(4), Result(3)})
                                 .Call("vertex_position", {Result(4), Small(0), Small(0)})
                                 .Call("vertex_colour", {Result(4), Int32(0xFF00FF), Real(0.5)})
                                 .Call("vertex_position", {Result(4), Small(9), Small(0)})
                                 .Call("vertex_colour", {Result(4), Small(0), Real(inf)})
                                 .Call("vertex_color", {Result(4), Small(0), Small(1)})
                                 .Call("vertex_position", {Result(4), Small(0), Small(9)})
                                 .Call("vertex_end", {Result(4)})
                                 .Call("vertex_get_number", {Result(4)})
                                 .Call("vertex_submit", {Result(4), Small(6), Small(-1)})
                                 .Call("vertex_submit", {Result(4), Small(4), Small(-1)}, 0x80)
                                 .Call("vertex_freeze", {Result(4)})
                                 .Call("vertex_submit", {Result(4), Small(4), Small(-1)})
                                 .Call("vertex_submit", {Result(4), Small(6), Small(-1)})
                                 .Call("vertex_freeze", {Result(4)})
                                 .Call("vertex_position", {Result(4), Small(1), Small(1)})
                                 .Call("vertex_begin", {Result(4), Result(3)})
                                 .Call("vertex_delete_buffer", {Result(4)})
                                 .Call("vertex_get_number", {Result(4)}));
    // Vertex buffers made from byte buffers: whole, and a count of vertices from an offset (more than
    // one submit piece holds, and more than the bytes there are).
    add("vertex_from_buffer.bin", Seq()
                                      .Call("buffer_create", {Small(96), Small(1), Small(1)})
                                      .Call("buffer_fill", {Result(0), Small(0), Small(5), Int32(0x3F800000), Small(96)})
                                      .Call("vertex_format_begin", {})
                                      .Call("vertex_format_add_position_3d", {})
                                      .Call("vertex_format_add_colour", {})
                                      .Call("vertex_format_end", {})
                                      .Call("vertex_create_buffer_from_buffer", {Result(0), Result(5)})
                                      .Call("vertex_get_number", {Result(6)})
                                      .Call("vertex_submit", {Result(6), Small(5), Small(-1)})
                                      .Call("vertex_create_buffer_from_buffer_ext", {Result(0), Result(5), Small(8), Int32(20000)})
                                      .Call("vertex_submit", {Result(9), Small(3), Small(-1)})
                                      .Call("vertex_submit", {Result(9), Small(4), Small(-1)})
                                      .Call("vertex_freeze", {Result(9)})
                                      .Call("vertex_submit", {Result(9), Small(1), Small(-1)})
                                      .Call("vertex_create_buffer_from_buffer_ext", {Result(0), Result(5), Small(-8), Small(-1)})
                                      .Call("vertex_create_buffer_from_buffer", {Small(7), Result(5)}));
    // The refusals: a begin with no format, an end with a vertex half written, a submit before the end,
    // a primitive type out of range, writes of the wrong element or argument count.
    add("vertex_refusals.bin", Seq()
                                   .Call("vertex_format_begin", {})
                                   .Call("vertex_format_add_position", {})
                                   .Call("vertex_format_add_colour", {})
                                   .Call("vertex_format_end", {})
                                   .Call("vertex_create_buffer", {})
                                   .Call("vertex_begin", {Result(4), Small(16)})
                                   .Call("vertex_begin", {Small(99), Result(3)})
                                   .Call("vertex_begin", {Result(4), Result(3)})
                                   .Call("vertex_position", {Result(4), Small(1), Small(2)})
                                   .Call("vertex_end", {Result(4)})
                                   .Call("vertex_submit", {Result(4), Small(4), Small(-1)})
                                   .Call("vertex_normal", {Result(4), Small(1), Small(2), Small(3)})
                                   .Call("vertex_position", {Result(4), Small(1)})
                                   .Call("vertex_argb", {Result(4), Small(0)})
                                   .Call("vertex_position", {Result(4), Small(3), Small(4)})
                                   .Call("vertex_end", {Result(4)})
                                   .Call("vertex_submit", {Result(4), Small(7), Small(-1)})
                                   .Call("vertex_submit", {Result(4), Small(0)})
                                   .Call("vertex_freeze", {Small(-1)})
                                   .Call("vertex_delete_buffer", {Int32(INT32_MIN)}));

    // The gamepad built-ins on slots with no device: settings, reads, mappings by slot and in the
    // database, a mappings file written first, options.
    add("gamepad.bin", Seq()
                           .Call("gamepad_get_device_count", {})
                           .Call("gamepad_set_axis_deadzone", {Small(4), Real(0.25)})
                           .Call("gamepad_set_button_threshold", {Small(0), Real(1.5)})
                           .Call("gamepad_button_check_pressed", {Small(5), Int32(32769)})
                           .Call("gamepad_axis_value", {Small(4), Int32(4096 + 8192 + 3)})
                           .Call("gamepad_test_mapping", {Small(4), Str("03000000aa,Pad,a:-a1~,dpup:h0.1,righty:b99,")})
                           .Call("gamepad_get_mapping", {Small(4)})
                           .Call("gamepad_set_vibration", {Small(0), Real(0.5), Small(2)})
                           .Call("gamepad_add_hardware_mapping_from_string", {Str("no commas")})
                           .Call("file_text_open_write", {Str("pads.txt")})
                           .Call("file_text_write_string", {Result(9), Str("01,One,a:b0,\n# c\n02,Two,platform:linux,")})
                           .Call("file_text_close", {Result(9)})
                           .Call("gamepad_add_hardware_mapping_from_file", {Str("pads.txt")})
                           .Call("gamepad_get_hardware_mappings", {})
                           .Call("gamepad_set_option", {Small(1), Str("light"), Small(3)})
                           .Call("gamepad_get_option", {Small(99), Str("light")})
                           .Call("gamepad_get_guid", {Small(11)}));

    // Particles: a type with every property, a system with an emitter that bursts and streams, frame
    // steps that update it, drawing, a type that makes its own type every step, the layer forms and
    // the effects.
    add("particles.bin", Seq()
                             .Call("part_type_create", {})
                             .Call("part_type_shape", {Small(0), Small(6)})
                             .Call("part_type_size", {Small(0), Real(0.1), Real(0.5), Real(0.01), Real(0.2)})
                             .Call("part_type_life", {Small(0), Small(5), Small(20)})
                             .Call("part_type_speed", {Small(0), Small(1), Small(3), Real(-0.1), Small(1)})
                             .Call("part_type_direction", {Small(0), Small(0), Small(90), Small(1), Small(20)})
                             .Call("part_type_gravity", {Small(0), Real(0.5), Small(90)})
                             .Call("part_type_colour_hsv", {Small(0), Small(0), Small(255), Small(100), Small(200), Small(255), Small(255)})
                             .Call("part_type_alpha3", {Small(0), Small(1), Real(0.5), Small(0)})
                             .Call("part_type_death", {Small(0), Small(-3), Small(0)})
                             .Call("part_system_create", {})
                             .Call("part_emitter_create", {Small(0)})
                             .Call("part_emitter_region", {Small(0), Small(0), Small(0), Small(50), Small(0), Small(30), Small(1), Small(2)})
                             .Call("part_emitter_stream", {Small(0), Small(0), Small(0), Small(4)})
                             .Call("part_emitter_burst", {Small(0), Small(0), Small(0), Small(-2)})
                             .Call("part_system_depth", {Small(0), Real(2.9)}, 0x80)
                             .Call("part_system_drawit", {Small(0)}, 0x80)
                             .Call("part_type_step", {Small(0), Small(1), Small(0)}, 0x80)
                             .Call("part_particles_count", {Small(0)}, 0x80)
                             .Call("part_system_create_layer", {Str("missing"), Bool(true)})
                             .Call("part_system_layer", {Small(0), Small(-1)})
                             .Call("part_system_get_layer", {Small(0)})
                             .Call("effect_create_above", {Small(3), Small(10), Small(10), Small(2), Int32(0xFF)})
                             .Call("effect_create_below", {Small(10), Small(0), Small(0), Small(1), Small(0)}, 0x80)
                             .Call("part_system_clear", {Small(0)})
                             .Call("part_type_destroy", {Small(0)}));
    // The drawing built-ins: colours and the draw state, every primitive, a user primitive with a
    // texture value that names nothing, and the clears.
    add("drawing.bin", Seq()
                           .Call("make_colour_rgb", {Small(300), Small(0), Small(0)})
                           .Call("draw_set_colour", {Result(0)})
                           .Call("draw_set_alpha", {Real(0.5)})
                           .Call("draw_set_circle_precision", {Small(30)})
                           .Call("draw_rectangle", {Small(1), Small(2), Small(9), Small(8), Small(1)})
                           .Call("draw_circle", {Small(5), Small(5), Small(3), Small(0)})
                           .Call("draw_roundrect_ext", {Small(0), Small(0), Small(9), Small(9), Small(4), Small(4), Real(0.5)})
                           .Call("draw_line_width", {Small(0), Small(0), Small(9), Small(3), Small(2)})
                           .Call("draw_healthbar", {Small(0), Small(0), Small(20), Small(4), Small(75), Small(0),
                                                    Int32(0x0000FF), Int32(0x00FF00), Small(1), Small(1), Small(1)})
                           .Call("draw_arrow", {Small(0), Small(0), Small(8), Small(8), Small(20)})
                           .Call("draw_primitive_begin", {Small(4)})
                           .Call("draw_vertex", {Small(0), Small(0)})
                           .Call("draw_vertex_colour", {Small(4), Small(0), Int32(0xFF00), Real(1.0)})
                           .Call("draw_vertex_texture", {Small(0), Small(4), Small(0), Small(1)})
                           .Call("draw_primitive_end", {})
                           .Call("draw_primitive_begin_texture", {Small(4), Int32(20000)})
                           .Call("draw_clear_alpha", {Int32(0x123456), Real(0.25)})
                           .Call("draw_getpixel", {Small(1), Small(1)}));
    // Surfaces: made, drawn into, drawn, read, copied, resized and freed; the layer built-ins with no
    // room.
    add("surfaces.bin", Seq()
                            .Call("surface_create", {Small(16), Small(8)})
                            .Call("surface_create", {Small(4), Small(4)})
                            .Call("surface_set_target", {Result(0)})
                            .Call("draw_clear", {Int32(0xFF)})
                            .Call("surface_set_target", {Result(1)})
                            .Call("draw_rectangle", {Small(0), Small(0), Small(2), Small(2), Small(0)})
                            .Call("surface_reset_target", {})
                            .Call("surface_reset_target", {})
                            .Call("draw_surface", {Result(1), Small(3), Small(3)})
                            .Call("surface_getpixel", {Result(0), Small(1), Small(1)})
                            .Call("surface_copy", {Result(0), Small(2), Small(2), Result(1)})
                            .Call("surface_resize", {Result(1), Small(8), Small(8)})
                            .Call("surface_free", {Result(0)})
                            .Call("surface_set_target", {Result(0)})
                            .Call("layer_create", {Small(10), Str("Instances")})
                            .Call("layer_get_id", {Str("instances")}));

    // Keyboard and mouse: the key map, key and button tests over the frame's state, the keyboard at
    // this moment, synthetic keys and NumLock, clearing; the dialogs answer as cancelled.
    add("keyboard.bin", Seq()
                            .Call("keyboard_set_map", {Small(65), Int32(300)})
                            .Call("keyboard_get_map", {Small(65)})
                            .Call("keyboard_check", {Small(0)})
                            .Call("keyboard_check_pressed", {Small(1)})
                            .Call("keyboard_check_released", {Int32(INT32_MIN)})
                            .Call("keyboard_check_direct", {Small(65)})
                            .Call("keyboard_key_press", {Int32(256 + 65)})
                            .Call("keyboard_key_release", {Small(17)})
                            .Call("keyboard_set_numlock", {Bool(true)})
                            .Call("keyboard_get_numlock", {})
                            .Call("mouse_check_button", {Small(-1)})
                            .Call("mouse_check_button_pressed", {Small(0)})
                            .Call("mouse_clear", {Small(-1)})
                            .Call("keyboard_virtual_show", {Small(0), Small(0), Small(0), Small(0)})
                            .Call("get_string", {Str("prompt"), Str("default")})
                            .Call("io_clear", {}));

    // Sprites: one made from a surface, copied, merged with itself, given masks, drawn every way,
    // queried for its texture and texture coordinates, saved, given a nine-slice object and deleted.
    add("sprites.bin", Seq()
                           .Call("surface_create", {Small(8), Small(4)})
                           .Call("sprite_create_from_surface", {Result(0), Small(0), Small(0), Small(8), Small(4),
                                                                Small(0), Small(0), Small(4), Small(2)})
                           .Call("sprite_duplicate", {Result(1)})
                           .Call("sprite_merge", {Result(2), Result(2)})
                           .Call("sprite_collision_mask", {Result(2), Small(0), Small(2), Small(1), Small(1), Small(6),
                                                           Small(3), Small(2), Small(0)})
                           .Call("draw_sprite_ext", {Result(2), Small(-1), Small(4), Small(4), Real(-1.0), Real(2.0),
                                                     Small(45), Int32(0xFF00), Real(0.5)})
                           .Call("draw_sprite_general", {Result(2), Small(1), Small(0), Small(0), Small(4), Small(4),
                                                         Small(1), Small(1), Small(1), Small(1), Small(0), Small(0),
                                                         Small(0), Small(0), Small(0), Real(1.0)})
                           .Call("draw_sprite_stretched", {Result(1), Small(0), Small(0), Small(0), Small(16), Small(2)})
                           .Call("sprite_get_uvs", {Result(2), Small(3)})
                           .Call("sprite_get_texture", {Result(2), Small(-2)})
                           .Call("sprite_save_strip", {Result(2), Str("strip.png")})
                           .Call("sprite_get_nineslice", {Result(1)})
                           .Call("draw_sprite", {Result(1), Small(0), Small(2), Small(2)})
                           .Call("sprite_delete", {Result(1)})
                           .Call("sprite_add", {Str("strip.png"), Small(2), Small(1), Small(0), Small(0), Small(0)}));

    // The game family over the harness's world (objects 0 to 2, each a child of the one before, and
    // rooms 0 and 1): instances made, copied (with an earlier result as self), found, deactivated and
    // activated by target and region across frame steps, changed and destroyed; room changes.
    add("instances.bin", Seq()
                             .Call("instance_create_depth", {Small(5), Small(5), Small(0), Small(0)})
                             .Call("instance_copy", {Bool(true)}, 3)
                             .Call("instance_find", {Small(0), Small(1)})
                             .Call("instance_deactivate_all", {Bool(true)}, 3)
                             .Call("instance_activate_object", {Small(1)})
                             .Call("instance_number", {Small(0)}, 0x80)
                             .Call("instance_deactivate_region", {Small(0), Small(0), Small(20), Small(20), Bool(true), Bool(false)})
                             .Call("instance_activate_region", {Small(0), Small(0), Small(20), Small(20), Bool(false)})
                             .Call("instance_destroy", {Result(0), Bool(false)})
                             .Call("instance_change", {Small(2), Bool(true)}, 3 | (2 << 2))
                             .Call("instance_create_layer", {Small(1), Small(1), Str("x"), Small(1)})
                             .Call("instance_exists", {Small(-3)}, 0x80)
                             .Call("instance_id_get", {Small(0)})
                             .Call("instance_activate_all", {}, 0x80)
                             .Call("room_goto", {Small(1)})
                             .Call("room_next", {Small(0)}, 0x80)
                             .Call("instance_destroy", {}));
    // Object 2 descends from object 0, so making 2 the parent of 0 would close a circle in which a
    // search for ancestors doesn't end. Then 2 loses its parent, and the new object is attached to
    // 1, which is deleted while it still has that child. An instance of the deleted object 1 is
    // asked for next. Room 1 is filled from room 0 before it is entered, and the frame step of the
    // last call lets the change of room take place.
    add("objects_rooms.bin", Seq()
                                 .Call("object_add", {})
                                 .Call("object_set_parent", {Small(0), Small(2)})
                                 .Call("object_set_parent", {Small(2), Small(-1)})
                                 .Call("object_set_parent", {Result(0), Small(1)})
                                 .Call("object_is_ancestor", {Result(0), Small(0)})
                                 .Call("object_delete", {Small(1)})
                                 .Call("instance_create_depth", {Small(0), Small(0), Small(0), Small(1)})
                                 .Call("instance_number", {Small(-3)}, 0x80)
                                 .Call("object_event_clear", {Small(0), Small(0), Small(0)})
                                 .Call("room_add", {})
                                 .Call("room_duplicate", {Small(0)})
                                 .Call("room_assign", {Small(1), Small(0)})
                                 .Call("room_instance_add", {Small(1), Real(2.5), Small(3), Small(2)})
                                 .Call("room_set_viewport", {Small(1), Small(2), Bool(true), Small(1), Small(2), Small(3), Small(4)})
                                 .Call("room_get_viewport", {Small(1), Small(8)})
                                 .Call("room_set_caption", {Small(0), Str("x")})
                                 .Call("room_goto", {Small(1)})
                                 .Call("room_get_name", {Small(1)}, 0x80));

    // Reproducers of faults the target must keep finding.
    add("fault_map_buckets.bin", Seq()
                                     .Call("ds_map_create", {Real(268435456.0)})
                                     .Call("ds_map_add", {Small(0), Str("k"), Small(1)})
                                     .Call("ds_map_destroy", {Small(0)}));
    // The surface is 4 by 4, and the coordinates are the lowest int32. Flipping the row or adding
    // an extent should not be done in 32 bits before the range is tested: the height 4 minus
    // INT32_MIN is 2^31 + 4, which an int32 can't hold.
    add("fault_read_origin.bin", Seq()
                                     .Call("surface_create", {Small(4), Small(4)})
                                     .Call("surface_getpixel", {Result(0), Int32(INT32_MIN), Int32(INT32_MIN)}));
    // A single call with a string, which is a counted value: the argument must be released once,
    // by the call or by its caller, and not by both.
    add("fault_delete.bin", Seq().Call("@@delete@@", {Str("freed twice")}));
    // Script numbers start at 100000, and subtracting this from INT32_MIN leaves the int32 range,
    // so the number has to be tested before the subtraction.
    add("fault_script_ref.bin", Seq().Call("@@script_ref@@", {Int32(INT32_MIN)}));
    // The month is INT32_MIN, where the usual step from a month counted from 1 to one counted from
    // 0 would overflow. The other parts are ordinary, so the month alone decides the outcome.
    add("fault_date_month.bin",
        Seq().Call("date_create_datetime", {Small(2020), Int32(INT32_MIN), Small(1), Small(0), Small(0), Small(0)}));
    // A pointer value in the place of the array, for reading with two indices, for writing and for
    // reading with one. No array exists at either address, so following the pointer without a look
    // at the value's kind would access foreign memory.
    add("fault_array_pointer.bin", Seq()
                                       .Call("array_get_2D", {Ptr(64), Small(0), Small(0)})
                                       .Call("array_set", {Ptr(64), Small(0), Small(1)})
                                       .Call("array_get", {Ptr(0xDEADBEEF), Small(0)}));
    // A game speed far past the int32 range, read by the effects' speed factor.
    add("fault_effect_speed.bin", Seq()
                                      .Call("game_set_speed", {Real(1e300), Small(0)})
                                      .Call("effect_create_above", {Small(10), Small(0), Small(0), Small(2), Small(0)}));
    // 2.08968e18 still fits a 64-bit integer, whose limit is about 9.22e18, but is far beyond an
    // int32, and the second coordinate is NaN. Converting either to int32 without a check is
    // undefined in C++.
    add("fault_room_record_position.bin",
        Seq().Call("room_instance_add", {Small(1), Real(2.08968e18), Real(nan), Small(2)}));
    // The alpha is NaN. Comparisons with NaN are false, so a limit written as "below 0" and "above
    // 1" lets it through to the conversion into a byte, which is undefined for it.
    add("fault_text_alpha.bin", Seq().Call("draw_text_colour", {Small(0), Small(0), Str("x"), Small(1), Small(2),
                                                                  Small(3), Small(4), Real(nan)}));
    // The height is the lowest int32, so the number of cells, 4 times that, is -2^33 and wraps to
    // 0 in 32 bits. The clear then runs over whatever dimensions the creation has kept, which is
    // why both calls are needed.
    add("fault_grid_clear.bin",
        Seq().Call("ds_grid_create", {Small(4), Int32(INT32_MIN)}).Call("ds_grid_clear", {Small(0), Small(0)}));
    // Physics: bodies bound to every instance of the small world, a joint between two of them, the
    // world stepped (a frame step first), a particle group, and the values read back.
    add("physics.bin", Seq()
                           .Call("physics_fixture_create", {})
                           .Call("physics_fixture_set_box_shape", {Result(0), Small(8), Small(8)})
                           .Call("physics_fixture_set_density", {Result(0), Small(1)})
                           .Call("physics_fixture_bind", {Result(0), Small(-3)})
                           .Call("physics_joint_distance_create",
                                 {Int32(100001), Int32(100002), Small(0), Small(0), Small(16), Small(8), Bool(false)})
                           .Call("physics_joint_get_value", {Result(4), Small(15)}, 0x80)
                           .Call("physics_particle_group_begin", {Small(0), Small(0), Small(50), Small(50), Small(30),
                                                                  Small(0), Small(0), Small(0), Small(-1), Small(1),
                                                                  Small(1), Small(2)})
                           .Call("physics_particle_group_circle", {Small(20)})
                           .Call("physics_particle_group_end", {})
                           .Call("physics_world_draw_debug", {Small(127)}, 0x80)
                           .Call("physics_particle_group_get_mass", {Result(8)})
                           .Call("physics_remove_fixture", {Small(-3), Small(0)}));
    // A game speed far past any room speed made the new world's update speed: its frame took as many
    // sub-steps.
    add("fault_physics_sub_steps.bin", Seq()
                                           .Call("game_set_speed", {Real(2e9), Small(0)})
                                           .Call("physics_world_create", {Small(1)})
                                           .Call("physics_world_gravity", {Small(0), Small(10)}, 0x80));
    // The alpha is minus infinity and the remaining arguments are plain zeros, so nothing else
    // about the call is unusual. An infinity has to be limited before it's converted to an integer
    // colour part, as C++ leaves that conversion undefined.
    add("fault_particle_alpha.bin",
        Seq().Call("physics_particle_create", {Small(0), Small(0), Small(0), Small(0), Small(0), Small(0), Real(-inf),
                                               Small(0)}));
    // The calls the library would abort on, refused.
    add("physics_refused.bin",
        Seq()
            .Call("physics_fixture_create", {})
            .Call("physics_fixture_set_polygon_shape", {Result(0)})
            .Call("physics_fixture_add_point", {Result(0), Small(0), Small(0)})
            .Call("physics_fixture_add_point", {Result(0), Small(1), Small(0)})
            .Call("physics_fixture_add_point", {Result(0), Small(2), Small(0)})
            .Call("physics_fixture_set_density", {Result(0), Small(1)})
            .Call("physics_fixture_bind", {Result(0), Small(-3)})
            .Call("physics_joint_revolute_create", {Int32(100001), Int32(100001), Small(0), Small(0), Small(10),
                                                    Small(-10), Bool(true), Small(0), Small(0), Bool(false), Bool(false)})
            .Call("physics_joint_pulley_create", {Int32(100001), Int32(100002), Small(0), Small(0), Small(0), Small(0),
                                                  Small(0), Small(0), Small(0), Small(0), Small(0), Bool(false)})
            .Call("physics_world_gravity", {Real(nan), Real(inf)}, 0x80));
    // Sequences, tracks, keyframes, keys and curves made as structs, described, evaluated and
    // destroyed, with a collection between.
    add("sequences.bin", Seq()
                             .Call("sequence_create", {})
                             .Call("sequence_track_new", {Small(3)})
                             .Call("sequence_keyframe_new", {Small(3)})
                             .Call("sequence_keyframedata_new", {Small(3)})
                             .Call("animcurve_create", {})
                             .Call("animcurve_channel_new", {})
                             .Call("animcurve_point_new", {})
                             .Call("sequence_name", {Result(0), Str("s")})
                             .Call("sequence_fps", {Str("s"), Real(-inf)})
                             .Call("sequence_get_tracks", {Result(0)})
                             .Call("sequence_track_get_keyframe", {Result(1), Small(0)})
                             .Call("animcurve_get_channel", {Result(4), Str("x")})
                             .Call("animcurve_channel_evaluate", {Result(5), Real(nan)}, 0x80)
                             .Call("sequence_destroy", {Result(0)})
                             .Call("animcurve_destroy", {Result(4)}));
    return seeds;
}

} // namespace

// Sets up the engine parts that the seed builders need, writes both corpora and prints a line for
// each file. The status is 2 for a wrong number of arguments and 1 when a file can't be written,
// which ends the run at once and leaves the earlier files in place. A game data seed that the
// loader refuses is no failure, since some are made to be refused.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <game data corpus directory> <built-in call corpus directory>\n", argv[0]);
        return 2;
    }
    // The console lives on main's stack and the global pointer below refers to it, so it has to
    // exist as long as engine code may print. It is set before the registration and the loads, so
    // that their messages don't mix with the report.
    DummyConsole silent;
    DebugConsole = &silent;
    // This has to come before the two seed lists are built: IdOf looks up names in the table and
    // ends the program when one is missing, and the game data seeds read the name of built-in 0.
    Fuzz_RegisterEveryBuiltin();
    // Taken right after the registration and before the fuzz game is installed, so that it is the
    // number of built-ins alone and the script numbers in Method start at the right place.
    g_builtins = Code_Function_GetCount();
    fuzzgame::FuzzGame_Install();

    for (const auto& [name, bytes] : GameDataSeeds()) {
        // The file is written before the load is tried, so if the loader crashes on a seed, the
        // file that caused it is already on disk.
        if (!WriteFile(std::string(argv[1]) + "/" + name, bytes)) return 1;
        std::string error;
        const bool loaded = GameData_Load(bytes.data(), bytes.size(), &error);
        // Called after a refusal too, since a refused file may have been read in part. Without it,
        // one seed's leftovers could decide how the next one loads. The error text is in a string
        // of this loop, so it is still there for the report.
        GameData_Free();
        std::printf("%-28s %5zu bytes  %s%s", name.c_str(), bytes.size(), loaded ? "loads\n" : "refused: ",
                    loaded ? "" : error.c_str());
    }
    // These sequences are encoded and written but not run here, so the report gives only their
    // sizes. The list is built after the game data files have been written, so a wrong built-in
    // name stops the program with the first corpus complete and nothing written to the second.
    for (const auto& [name, bytes] : BuiltinCallSeeds()) {
        if (!WriteFile(std::string(argv[2]) + "/" + name, bytes)) return 1;
        std::printf("%-28s %5zu bytes\n", name.c_str(), bytes.size());
    }
    return 0;
}
