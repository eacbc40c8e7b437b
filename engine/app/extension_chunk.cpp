/*
 * Turns the extension chunk into packages by walking nested records: Extension_Load reads the slot
 * table, ReadFile each file of a package, and ReadFunction each function of a file. The two
 * readers return null on success or a description of the fault, which Extension_Load passes to
 * Fail with the slot number. Counts are checked against the remaining bytes before they size
 * anything, and a package is installed only once all of it has been read.
 */
#include "engine/app/extension_chunk.h"

#include <cstdio>
#include <memory>

#include "engine/app/file_cursor.h"
#include "engine/library/extensions.h"

namespace {

// Drops packages installed from earlier slots too, so a failed load leaves none. The message is
// appended to the caller's text, cut to 159 characters if longer.
bool Fail(std::string* error, uint32_t slot, const char* what) {
    Extension_ResetPackages(0);
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "Extension package %u: %s\n", slot, what);
        *error += line;
    }
    return false;
}

// A function record into `f`; the failure's description otherwise.
const char* ReadFunction(const GameDataView& file, uint32_t at, CExtensionFunction* f) {
    FileCursor c(file, at);
    const char* name = nullptr;
    const char* external = nullptr;
    int32_t id = 0, kind = 0, returnType = 0, args = 0;
    // The order of these reads is the record's layout; each one advances the cursor by 4 bytes.
    if (!c.Text(&name) || !c.I32(&id) || !c.I32(&kind) || !c.I32(&returnType) || !c.Text(&external) || !c.I32(&args))
        return "a function record lies outside the file";
    if (id < 0 || id > kExtensionMaxFunctionId) return "a function id is out of range";
    // Guards SetArgCount against a huge or negative count, and guarantees that the unchecked reads
    // in the loop below succeed.
    if (!c.Fits(args, 4)) return "a function's argument types run past the end of the file";
    f->SetName(name);
    f->SetId(id);
    f->SetKind(kind);
    f->SetReturnType(returnType);
    f->SetExternalName(external);
    f->SetArgCount(args);
    for (int32_t i = 0; i < args; ++i) {
        int32_t type = 0;
        c.I32(&type);
        f->SetArgType(i, type);
    }
    return nullptr;
}

const char* ReadFile(const GameDataView& file, uint32_t at, CExtensionFile* x) {
    FileCursor c(file, at);
    const char* name = nullptr;
    const char* final = nullptr;
    const char* init = nullptr;
    int32_t kind = 0, functions = 0;
    if (!c.Text(&name) || !c.Text(&final) || !c.Text(&init) || !c.I32(&kind) || !c.I32(&functions))
        return "a file record lies outside the file";
    if (!c.Fits(functions, 4)) return "a file's functions run past the end of the file";
    x->SetFileName(name);
    x->SetFinalFunction(final);
    x->SetInitFunction(init);
    x->SetKind(kind);
    x->SetFunctionCount(functions);
    for (int32_t k = 0; k < functions; ++k) {
        uint32_t record = 0;
        c.U32(&record);
        // The cursor has already moved past the offset, so skipping an empty entry keeps the next
        // one aligned.
        if (record == 0) continue;
        if (const char* why = ReadFunction(file, record, x->GetFunction(k))) return why;
    }
    return nullptr;
}

} // namespace

bool Extension_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Extension_ResetPackages(0);
    if (length == 0) return true;
    uint32_t count = 0;
    // The count is read first, so length - 4 cannot wrap, and the 64-bit product cannot overflow.
    // A count of 3 needs 12 bytes after it, hence a length of at least 16.
    if (!GameDataView::U32(body, length, 0, &count) || uint64_t{count} * 4 > length - 4) {
        if (error) *error += "Extension chunk: the package count runs past the end of the chunk\n";
        return false;
    }
    Extension_ResetPackages(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (at == 0) continue;
        FileCursor c(file, at);
        const char* folder = nullptr;
        const char* name = nullptr;
        const char* className = nullptr;
        int32_t files = 0;
        if (!c.Text(&folder) || !c.Text(&name) || !c.Text(&className) || !c.I32(&files))
            return Fail(error, i, "the package record lies outside the file");
        if (!c.Fits(files, 4)) return Fail(error, i, "the files run past the end of the file");
        // Owned locally until the move into its slot, so a return on a bad file record frees the
        // half-built package.
        auto package = std::make_unique<CExtensionPackage>();
        package->SetFolder(folder);
        package->SetName(name);
        package->SetClassName(className);
        package->SetFileCount(files);
        for (int32_t j = 0; j < files; ++j) {
            uint32_t record = 0;
            c.U32(&record);
            if (record == 0) continue;
            if (const char* why = ReadFile(file, record, package->GetFile(j))) return Fail(error, i, why);
        }
        Extension_SetPackage(static_cast<int32_t>(i), std::move(package));
    }
    return true;
}
