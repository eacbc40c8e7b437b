/*
 * Sizes and searches the package tree, in which a package owns its files and a file its functions.
 * Two shared helpers do the index checks and the resizing for both levels. Growing a list leaves
 * existing objects at their addresses, but shrinking destroys those cut off, so pointers got
 * earlier to them must be dropped.
 */
#include "engine/core/code/extension_packages.h"

#include <cstdio>
#include <cstring>

#include "engine/base/random.h"

namespace {

template <typename T>
T* At(const std::vector<std::unique_ptr<T>>& list, int32_t i) {
    return i < 0 || i >= static_cast<int32_t>(list.size()) ? nullptr : list[static_cast<size_t>(i)].get();
}

template <typename T>
void Resize(std::vector<std::unique_ptr<T>>& list, int32_t n) {
    const size_t size = n < 0 ? 0 : static_cast<size_t>(n);
    const size_t old = list.size();
    list.resize(size);
    // resize leaves the new places null; they are filled because FindFunction uses the pointers
    // without testing them.
    for (size_t i = old; i < size; ++i) list[i] = std::make_unique<T>();
}

} // namespace

CExtensionFunction* CExtensionFile::GetFunction(int32_t i) const { return At(m_functions, i); }
void CExtensionFile::SetFunctionCount(int32_t n) { Resize(m_functions, n); }
CExtensionConstant* CExtensionFile::GetConstant(int32_t i) const { return At(m_constants, i); }

CExtensionPackage::CExtensionPackage() {
    char folder[32];
    std::snprintf(folder, sizeof folder, "temp%d", static_cast<int>(Random_Int(999)));
    m_folder.Set(folder);
}

CExtensionFile* CExtensionPackage::GetFile(int32_t i) const { return At(m_files, i); }
void CExtensionPackage::SetFileCount(int32_t n) { Resize(m_files, n); }

CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
    if (!name) return nullptr;
    for (const auto& file : m_files)
        for (int32_t k = 0; k < file->GetFunctionCount(); ++k) {
            // A function without a name is passed over, since strcmp must not be given null.
            CExtensionFunction* f = file->GetFunction(k);
            if (f->GetName() && std::strcmp(f->GetName(), name) == 0) return f;
        }
    return nullptr;
}
