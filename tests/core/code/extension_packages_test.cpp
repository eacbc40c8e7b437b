// Extension packages, files and functions: resizing keeps the objects below the new count, argument
// types outside the sixteen slots, and a new package's folder.
#include <gtest/gtest.h>

#include <regex>

#include "engine/core/code/extension_packages.h"

namespace {

// Each test builds its objects directly, with no fixture or shared state, and reads back what the
// setters left. The ids 10 to 14 set here tell the functions apart, so after shrinking to 3 both
// the pointer and id 12 show that slot 2 was kept and not rebuilt.
TEST(ExtensionPackages, ResizingKeepsTheObjectsBelowTheNewCount) {
    CExtensionFile file;
    file.SetFunctionCount(5);
    for (int32_t k = 0; k < 5; ++k) file.GetFunction(k)->SetId(10 + k);
    const CExtensionFunction* third = file.GetFunction(2);
    file.SetFunctionCount(3);
    EXPECT_EQ(file.GetFunctionCount(), 3);
    EXPECT_EQ(file.GetFunction(2), third);
    EXPECT_EQ(file.GetFunction(2)->GetId(), 12);
    EXPECT_EQ(file.GetFunction(3), nullptr);
    file.SetFunctionCount(4);
    EXPECT_EQ(file.GetFunction(3)->GetArgCount(), -1); // a new function has its defaults
    // A negative count acts as 0.
    file.SetFunctionCount(-2);
    EXPECT_EQ(file.GetFunctionCount(), 0);

    CExtensionPackage package;
    package.SetFileCount(2);
    EXPECT_EQ(package.GetFile(-1), nullptr);
    EXPECT_EQ(package.GetFile(1)->GetFileName(), nullptr);
    EXPECT_EQ(package.GetFile(2), nullptr);
}

TEST(ExtensionPackages, ArgumentTypesOutsideTheSlotsAreReals) {
    CExtensionFunction f;
    f.SetArgType(16, 1);
    f.SetArgType(-1, 1);
    f.SetArgType(15, 1);
    EXPECT_EQ(f.GetArgType(15), 1);
    // Slots -1 and 16 were set to 1 above and still read 2, and slot 0 was not set, so 2 is also
    // the default.
    for (int32_t i : {-1, 0, 16}) EXPECT_EQ(f.GetArgType(i), 2) << i;
    EXPECT_EQ(f.GetReturnType(), 2);
}

TEST(ExtensionPackages, ANewPackageHasATemporaryFolder) {
    CExtensionPackage package;
    // One to three digits must follow "temp", so temp7 matches and temp1234 does not.
    EXPECT_TRUE(std::regex_match(package.GetFolder(), std::regex("temp[0-9]{1,3}"))) << package.GetFolder();
    EXPECT_EQ(package.GetName(), nullptr);
    package.SetFolder(nullptr);
    EXPECT_EQ(package.GetFolder(), nullptr);
    EXPECT_EQ(package.FindFunction("x"), nullptr);
}

} // namespace
