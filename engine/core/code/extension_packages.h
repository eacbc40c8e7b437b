// Extension packages: a package holds files, a file names a library with its initialisation and
// finalisation functions, and holds the functions scripts call in it (and constants, which the game
// data never fills). The game data loader fills them through the setters; the extension tables
// (extension_functions.h) prepare them and look functions up.
//
// Texts are owned copies; a null text stays null (the getters then give null). Counts below 0 count
// as 0. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace extension_detail {
// An owned copy of a text that may be absent.
class Text {
public:
    void Set(const char* text) {
        m_present = text != nullptr;
        m_text = text ? text : "";
    }
    const char* Get() const { return m_present ? m_text.c_str() : nullptr; }

private:
    std::string m_text;
    bool m_present = false;
};
} // namespace extension_detail

inline constexpr int32_t kExtensionArgSlots = 16;
// Argument and result types as the game data gives them.
inline constexpr int32_t kExtensionTypeString = 1;
inline constexpr int32_t kExtensionTypeReal = 2;

class CExtensionPackage;

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    const char* GetName() const { return m_name.Get(); }
    void SetName(const char* name) { m_name.Set(name); }
    const char* GetExternalName() const { return m_externalName.Get(); }
    void SetExternalName(const char* name) { m_externalName.Set(name); }
    // 12: the C calling convention; anything else the standard one.
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    // Scripts see the function as function id 500000 + its id.
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }
    int32_t GetArgCount() const { return m_argCount; }
    void SetArgCount(int32_t count) { m_argCount = count; }
    // 1 string, 2 real; 2 for an index outside 0..15.
    int32_t GetArgType(int32_t i) const { return i < 0 || i >= kExtensionArgSlots ? kExtensionTypeReal : m_argTypes[i]; }
    // Ignored for an index outside 0..15.
    void SetArgType(int32_t i, int32_t type) {
        if (i >= 0 && i < kExtensionArgSlots) m_argTypes[i] = type;
    }
    int32_t GetReturnType() const { return m_returnType; }
    void SetReturnType(int32_t type) { m_returnType = type; }
    CExtensionPackage* GetPackage() const { return m_package; }
    void SetPackage(CExtensionPackage* package) { m_package = package; }

private:
    extension_detail::Text m_name;
    extension_detail::Text m_externalName;
    int32_t m_kind = 0;
    int32_t m_id = 0;
    int32_t m_argCount = -1;
    int32_t m_argTypes[kExtensionArgSlots] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t m_returnType = kExtensionTypeReal;
    CExtensionPackage* m_package = nullptr;
};

class CExtensionConstant {
public:
    virtual ~CExtensionConstant() = default;
    const char* GetName() const { return m_name.Get(); }
    const char* GetValue() const { return m_value.Get(); }

private:
    extension_detail::Text m_name;
    extension_detail::Text m_value;
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    const char* GetFileName() const { return m_fileName.Get(); }
    void SetFileName(const char* name) { m_fileName.Set(name); }
    int32_t GetKind() const { return m_kind; }
    void SetKind(int32_t kind) { m_kind = kind; }
    const char* GetInitFunction() const { return m_init.Get(); }
    void SetInitFunction(const char* name) { m_init.Set(name); }
    const char* GetFinalFunction() const { return m_final.Get(); }
    void SetFinalFunction(const char* name) { m_final.Set(name); }

    int32_t GetFunctionCount() const { return static_cast<int32_t>(m_functions.size()); }
    // Null when i is out of range.
    CExtensionFunction* GetFunction(int32_t i) const;
    // Exactly n functions: those at n and above are destroyed, new ones have their defaults.
    void SetFunctionCount(int32_t n);
    int32_t GetConstantCount() const { return static_cast<int32_t>(m_constants.size()); }
    CExtensionConstant* GetConstant(int32_t i) const;

private:
    extension_detail::Text m_fileName;
    int32_t m_kind = 0;
    extension_detail::Text m_init;
    extension_detail::Text m_final;
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
    std::vector<std::unique_ptr<CExtensionConstant>> m_constants;
};

class CExtensionPackage {
public:
    // No texts but the folder "temp<n>", n a random number below 999; no files.
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    const char* GetFolder() const { return m_folder.Get(); }
    void SetFolder(const char* folder) { m_folder.Set(folder); }
    const char* GetName() const { return m_name.Get(); }
    void SetName(const char* name) { m_name.Set(name); }
    const char* GetClassName() const { return m_className.Get(); }
    void SetClassName(const char* name) { m_className.Set(name); }

    int32_t GetFileCount() const { return static_cast<int32_t>(m_files.size()); }
    // Null when i is out of range.
    CExtensionFile* GetFile(int32_t i) const;
    // Exactly n files, as CExtensionFile::SetFunctionCount.
    void SetFileCount(int32_t n);
    // The first function, files and then functions in index order, whose name equals the text exactly
    // (case-sensitive); null when none.
    CExtensionFunction* FindFunction(const char* name) const;

private:
    extension_detail::Text m_name;
    extension_detail::Text m_folder;
    extension_detail::Text m_className;
    std::vector<std::unique_ptr<CExtensionFile>> m_files;
};
