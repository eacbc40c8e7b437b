/*
 * Stores a map as text tied to one machine and reads it back. Saving turns the map into JSON, the
 * JSON into Base64, and puts an 80-digit tag made from the machine id in front; the same text goes
 * to a save file or a buffer. Loading takes the first 80 bytes, compares them with a tag rebuilt
 * on the spot, and only on a match decodes the rest into a new map.
 */
#include "engine/library/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/base64.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/sha1.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/game_header.h"
#include "engine/core/rvalue.h"
#include "engine/library/json_values.h"
#include "engine/platform/machine_id.h"
#include "engine/storage/buffer_table.h"
#include "engine/storage/byte_buffer.h"
#include "engine/storage/rooted_names.h"
#include "engine/storage/save_area.h"

namespace {

// Two SHA-1 digests of five 32-bit words, each word written as 8 hexadecimal digits: 2 * 5 * 8 =
// 80. DsSecure_MakeTag must keep to this length.
constexpr size_t kTagLength = 80;
constexpr uint8_t kOddMix = 0x5b;
constexpr uint8_t kEvenMix = 0xc6;

// The machine id the tags are made of: the game's own form of it, so that a stored file tells nothing
// of the machine's id and one game's tag is no other game's.
std::string GameMachineId() {
    const char* gameName = GameHeader_GetGameName();
    return OS_GetMachineIdFor(gameName ? gameName : "");
}

void Sha1OfText(const std::string& text, SHA1Context* context) {
    SHA1_Init(context);
    SHA1_Update(context, text.c_str(), text.size() + 1); // the terminating zero byte included
    SHA1_Final(context);
}

// Tag followed by the Base64 text of the map's JSON text and its zero byte.
std::string SecureText(int32_t map) {
    char* json = nullptr;
    Json_EncodeDsMap(map, &json);
    // A null result from the encoder is stored as an empty JSON object, so the text after the tag
    // is never missing.
    const std::string text = json ? json : "{ }";
    MemoryManager_Free(json);
    std::string encoded(Base64EncodedSize(text.size() + 1), '\0');
    // The zero byte is encoded too, so the decoded text ends itself; the resize then cuts the
    // buffer to the length really written.
    encoded.resize(Base64Encode(text.c_str(), text.size() + 1, encoded.data()));
    return DsSecure_MakeTag(GameMachineId()) + encoded;
}

// Decodes the Base64 text after the tag and builds a new map from its JSON text (-1 when it fails).
int32_t DecodeRest(const char* rest, size_t restLength) {
    // Four Base64 characters give three bytes, so 8 characters need 6 and get 10. The zero-filled
    // spare bytes keep the JSON text terminated even if the stored text was cut short.
    std::vector<char> decoded(restLength * 3 / 4 + 4, '\0');
    Base64Decode(rest, decoded.data(), decoded.size(), true);
    return Json_DecodeToDsMap(decoded.data(), -1);
}

} // namespace

std::string DsSecure_MakeTag(const std::string& machineId) {
    // The replacement for an empty id also keeps the modulo by id.size() below from dividing by
    // zero.
    std::string id = machineId.empty() ? std::string("NOT SUPPORTED") : machineId;
    unsigned sum = 0;
    for (unsigned char c : id) sum = sum * 31 + c;
    // For the id "AB" the sum is 65 * 31 + 66 = 2081, so p is 2081 % 2 = 1. 'B' (0x42) at an odd
    // position is mixed with 0x5b to 0x19, printed as "025", and the id becomes "A025B". The sum
    // is unsigned, so long ids wrap around harmlessly.
    const size_t p = sum % id.size();
    char code[8];
    std::snprintf(code, sizeof code, "%03d",
                  static_cast<unsigned char>(id[p]) ^ ((p & 1) ? kOddMix : kEvenMix));
    id.insert(p, code);

    SHA1Context a;
    SHA1Context b;
    Sha1OfText(id, &a);
    Sha1OfText(code, &b);
    std::string tag;
    char word[16];
    // Words of the two digests alternate: a0 b0 a1 b1 and so on. Changing this order would make
    // every stored tag fail the check.
    for (int i = 0; i < 5; ++i) {
        std::snprintf(word, sizeof word, "%08x", a.digest[i]);
        tag += word;
        std::snprintf(word, sizeof word, "%08x", b.digest[i]);
        tag += word;
    }
    return tag;
}

bool DsSecure_CheckTag(const char* header) {
    const std::string tag = DsSecure_MakeTag(GameMachineId());
    for (size_t piece = 0; piece < kTagLength; piece += 8) {
        if (std::strncmp(header + piece, tag.c_str() + piece, 8) != 0) return false;
        if (std::memchr(header + piece, '\0', 8)) return false;
    }
    return true;
}

void F_DsMapSecureSave(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(0);
    const int32_t map = Arg_GetInt32(args, 0);
    const std::string name = Arg_GetString(args, 1);
    const std::string text = SecureText(map);
    if (!LoadSave_WriteSaveFile(name.c_str(), text.data(), text.size())) {
        DebugConsole->Output("ds_map_secure_save: could not write %s\n", name.c_str());
        result.real = -1;
    }
}

void F_DsMapSecureLoad(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    // Preset to -1, so each early return below reports failure.
    result = RValue_MakeReal(-1);
    const char* name = Arg_GetString(args, 0);
    std::string path;
    LoadSave_SavePath(path, name);
    FILE* file = path.empty() ? nullptr : SaveArea_OpenFile(path, "rb");
    if (!file) return;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    char header[kTagLength + 1] = {};
    const size_t headerRead = std::fread(header, 1, kTagLength, file);
    // A failed ftell gives -1 and is caught here as too short. Passing this test also keeps the
    // subtraction below from going under zero; a size of exactly 80 leaves an empty rest.
    if (size < static_cast<long>(kTagLength) || headerRead < kTagLength || !DsSecure_CheckTag(header)) {
        std::fclose(file);
        return;
    }
    const size_t restLength = static_cast<size_t>(size) - kTagLength;
    std::vector<char> rest(restLength + 1, '\0');
    const size_t got = std::fread(rest.data(), 1, restLength, file);
    std::fclose(file);
    // A read may give fewer bytes than asked for, so the text ends at got; the vector's extra byte
    // leaves room when all of it arrives.
    rest[got] = '\0';
    result.real = DecodeRest(rest.data(), got);
}

void F_DsMapSecureLoadBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(-1);
    IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
    if (!buffer) return;
    const int32_t size = buffer->size;
    char header[kTagLength + 1] = {};
    buffer->ReadBytes(header, 1, static_cast<int32_t>(kTagLength));
    if (!DsSecure_CheckTag(header)) return;
    const int32_t restLength = size > static_cast<int32_t>(kTagLength) ? size - static_cast<int32_t>(kTagLength) : 0;
    std::vector<char> rest(static_cast<size_t>(restLength) + 1, '\0');
    // The count returned, not restLength, decides how much is decoded; a negative count is treated
    // as 0.
    const int32_t got = buffer->ReadBytes(rest.data(), 1, restLength);
    rest[static_cast<size_t>(got > 0 ? got : 0)] = '\0';
    result.real = DecodeRest(rest.data(), static_cast<size_t>(got > 0 ? got : 0));
}

void F_DsMapSecureSaveBuffer(RValue& result, PLObjectBase*, PLObjectBase*, int, RValue* args) {
    RValue_FreeToUndefined(&result);
    result = RValue_MakeReal(-1);
    const int32_t map = Arg_GetInt32(args, 0);
    const int32_t buffer = Arg_GetInt32(args, 1);
    RValue text;
    RValue_InitString(&text, SecureText(map).c_str());
    text.flags = 0;
    // Frees the string when the function is left, even if the buffer write throws.
    struct Release {
        RValue& value;
        ~Release() { value.Free(); }
    } release{text};
    result.real = Buffer_WriteValue(buffer, eBuffer_Text, &text);
}
