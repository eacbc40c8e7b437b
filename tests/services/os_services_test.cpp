// Operating-system and device services: locale parsing and the language table, kernel versions,
// network interfaces, address tidying and the scheme filter of url_open (with the spawn stood in
// for, so nothing is opened), the os_get_info map, the release-mode switch, the device-mouse
// built-ins and the answers for services this platform lacks.
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/library/release_mode.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_engine.h"
#include "engine/library/ds_grid_builtins.h"
#include "engine/library/ds_map.h"
#include "engine/platform/process_spawn.h"
#include "engine/services/device_mouse_builtins.h"
#include "engine/services/open_url.h"
#include "engine/services/os_language.h"
#include "engine/services/os_services.h"
#include "engine/services/unavailable_services.h"
#include "tests/support/environment_scope.h"
#include "tests/support/recording_console.h"

namespace {

// ---------------------------------------------------------------------------------------------------
// Language and region

TEST(OsLanguageTest, IdentifiersGiveTheCodeOfTheirFirstRow) {
    // Both 0x29 and 0x3ff expect "--", the code the locale test below also expects for a language
    // the table lacks, so a miss gives a printable string and not null. 0x2e expects "dsb": hsb
    // has the same identifier, and the row that comes first decides.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x09, "en"}, {0x03, "ca"}, {0x2e, "dsb"}, {0x84, "gsw"}, {0x6a, "yo"}, {0x29, "--"}, {0x3ff, "--"},
    };
    // The identifier is printed in hexadecimal on failure, to match the way it is written in the
    // table.
    for (const auto& [id, code] : cases) EXPECT_STREQ(OS_LanguageCodeForId(id), code) << std::hex << id;
}

// The variables are consulted in the order LC_ALL, LC_MESSAGES, LANG, and the first that holds
// text decides alone. Its value is cut at "." or "@", then split at "_" into language and region.
// The two halves are judged separately: "sr_RS@latin" gives "--" for the language but still "RS"
// for the region, while "pt" gives a language and an empty region.
TEST(OsLanguageTest, LocaleVariablesGiveLanguageAndRegion) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* language;
        const char* region;
    };
    // With LC_ALL empty the third row must fall through to LC_MESSAGES and answer es and MX; the
    // second row, where LC_ALL holds text, must ignore both of the others.
    const Case cases[] = {
        {nullptr, nullptr, "de_AT.UTF-8", "de", "AT"},
        {"fr_CA.UTF-8", "es_ES", "de_DE", "fr", "CA"},   // LC_ALL first
        {"", "es_MX.UTF-8", "de_DE", "es", "MX"},        // an empty one is passed over
        {nullptr, nullptr, "EN_us", "en", "US"},         // case does not matter
        {nullptr, nullptr, "sr_RS@latin", "--", "RS"},   // a language the table lacks
        {nullptr, nullptr, "nb_NO.UTF-8", "no", "NO"},   // spelled differently here
        {nullptr, nullptr, "hsb_DE", "dsb", "DE"},       // shares its identifier with dsb
        {nullptr, nullptr, "km_KH", "kh", "KH"},
        {nullptr, nullptr, "pt", "pt", ""},
        {nullptr, nullptr, "C.UTF-8", "--", ""},
        {nullptr, nullptr, "POSIX", "--", ""},
        {nullptr, nullptr, nullptr, "--", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcAll ? c.lcAll : c.lang ? c.lang : "(none)");
        // A new scope for each case, and all three variables set each time, even to null:
        // otherwise the locale of the machine running the tests, or of the case before, could
        // decide the answer.
        EnvironmentScope environment;
        environment.Set("LC_ALL", c.lcAll);
        environment.Set("LC_MESSAGES", c.lcMessages);
        environment.Set("LANG", c.lang);
        // The language is compared by its characters because it is a C string; EXPECT_EQ on two
        // char pointers would compare addresses.
        EXPECT_STREQ(OS_GetLanguage(), c.language);
        EXPECT_EQ(OS_GetRegion(), c.region);
    }
}

// ---------------------------------------------------------------------------------------------------
// Version, network, display

TEST(OsServicesTest, VersionFromKernelRelease) {
    // A release becomes major * 65536 + minor, and what follows the minor number is ignored:
    // "5.15.0" gives 5 * 65536 + 15 = 327695. Both numbers must be present, so "6" and "6." give
    // -1, as does a major number of 70000, which is more than 16 bits can hold.
    const std::pair<const char*, double> cases[] = {
        {"6.1.0-18-amd64", 6 * 65536.0 + 1}, {"5.15.0", 5 * 65536.0 + 15}, {"4.19", 4 * 65536.0 + 19},
        {"6", -1}, {"6.", -1}, {"x.1", -1}, {"", -1}, {"70000.1", -1},
    };
    for (const auto& [release, expected] : cases) EXPECT_EQ(OS_VersionFromRelease(release), expected) << release;
    EXPECT_EQ(OS_VersionFromRelease(nullptr), -1);
    // The kernel of the test machine is not known here, so just a lower bound is checked: 65536
    // would be release 1.0, and a release that could not be parsed would give -1.
    EXPECT_GT(OS_GetVersion(), 65536.0);
}

// Builds interface lists by hand in the form getifaddrs gives them. An entry counts when it is up
// and running, is not the loopback and has an IPv4 or IPv6 address; one such entry is enough for a
// true answer.
TEST(OsServicesTest, NetworkNeedsAnInterfaceOtherThanLoopbackUpAndRunning) {
    // The address family is the one field filled in, since these cases differ in nothing else
    // about the addresses. The entries below point at these locals, which therefore have to
    // outlive the loop.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    // Linux lists link-layer entries of family AF_PACKET beside the IP ones, so a card can be up
    // and running without having an IP address.
    sockaddr packet{};
    packet.sa_family = AF_PACKET;
    const unsigned upRunning = IFF_UP | IFF_RUNNING;
    struct Interface {
        unsigned flags;
        sockaddr* address;
    };
    struct Case {
        const char* name;
        std::vector<Interface> interfaces;
        bool expected;
    };
    // Each refused case lacks a single condition, so a failure points to the check concerned.
    // "ethernet v4" puts the loopback first: the walk has to go on past an entry that does not
    // count.
    const Case cases[] = {
        {"none", {}, false},
        {"loopback only", {{upRunning | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4)}}, false},
        {"ethernet v4", {{upRunning | IFF_LOOPBACK, reinterpret_cast<sockaddr*>(&v4)},
                         {upRunning, reinterpret_cast<sockaddr*>(&v4)}}, true},
        {"ethernet v6", {{upRunning, reinterpret_cast<sockaddr*>(&v6)}}, true},
        {"up but not running", {{IFF_UP, reinterpret_cast<sockaddr*>(&v4)}}, false},
        {"down", {{IFF_RUNNING, reinterpret_cast<sockaddr*>(&v4)}}, false},
        {"link layer only", {{upRunning, &packet}}, false},
        {"no address", {{upRunning, nullptr}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized once before the linking starts: the ifa_next pointers lead into this vector, and
        // growing it later would move the elements and leave them dangling.
        std::vector<ifaddrs> list(c.interfaces.size());
        for (size_t i = 0; i < list.size(); ++i) {
            list[i] = ifaddrs{};
            list[i].ifa_flags = c.interfaces[i].flags;
            list[i].ifa_addr = c.interfaces[i].address;
            // The last entry gets a null ifa_next, which ends the walk.
            list[i].ifa_next = i + 1 < list.size() ? &list[i + 1] : nullptr;
        }
        // An empty list is passed as null, since data() of an empty vector need not be null and
        // must not be read through.
        EXPECT_EQ(OS_AnyNetworkInterfaceUp(list.empty() ? nullptr : list.data()), c.expected);
    }
}

// Without a display, and with -headless even when one is named, SDL is not asked at all.
TEST(OsServicesTest, DpiIs96WithoutAScreen) {
    // The settings are global, so they are copied here and put back at the end. The checks in
    // between are EXPECTs, which do not leave the test early, so the last line is reached even
    // when one fails.
    const StartupSettings saved = g_Settings;
    struct Case {
        const char* display;
        bool headless;
    };
    // The second case names a display, so there the headless setting alone has to lead to the 96.
    const Case cases[] = {{nullptr, false}, {":99", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "(no display)");
        EnvironmentScope environment;
        environment.Set("DISPLAY", c.display);
        // Cleared in both cases, or a Wayland session on the test machine would count as a screen.
        environment.Set("WAYLAND_DISPLAY", nullptr);
        g_Settings.headless = c.headless;
        EXPECT_EQ(Display_GetDpiX(), 96.0);
        EXPECT_EQ(Display_GetDpiY(), 96.0);
    }
    g_Settings = saved;
}

// ---------------------------------------------------------------------------------------------------
// url_open

TEST(OpenUrlTest, AddressesAreTidied) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://example.com//a\\b", "http://example.com/a/b"},
        {"http:///example.com", "http://example.com"},
        {"https:\\\\example.com\\x", "https://example.com/x"},
        {"//a///b", "/a/b"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases) EXPECT_EQ(OpenURL_Normalise(given), expected) << given;
}

// Replaces the spawning of processes with a recorder, so a test can see the command line that
// OpenURL would start. DISPLAY names a screen by default, because without one OpenURL gives up
// before it spawns anything.
class OpenUrlSpawnTest : public testing::Test {
protected:
    void SetUp() override {
        // The recorder is static and outlives the fixture object, so what an earlier test left in
        // it has to be cleared here.
        s_spawned.clear();
        s_starts = true;
        Platform_SetSpawnHook(Hook);
        m_environment.Set("DISPLAY", ":99");
    }
    // Without this, spawns requested by later tests in the same process would still end up in the
    // recorder.
    void TearDown() override { Platform_SetSpawnHook(nullptr); }

    // Notes the command line and answers with s_starts, which lets a test play a program that
    // fails to start. Waiting must not be asked for: the game would stand still until xdg-open
    // ended.
    static bool Hook(const std::vector<std::string>& argv, bool wait, std::string*, int*) {
        EXPECT_FALSE(wait);
        s_spawned.push_back(argv);
        return s_starts;
    }

    static inline std::vector<std::vector<std::string>> s_spawned;
    static inline bool s_starts = true;
    EnvironmentScope m_environment;
};

// Only http, https and mailto addresses reach xdg-open, as its one argument.
TEST_F(OpenUrlSpawnTest, OnlyWebAndMailAddressesAreOpened) {
    // The scheme is matched without regard to case, and something has to follow it: "http:" alone
    // is refused. A blank inside the address is accepted but a line break is not, and
    // "-oProxyCommand=x" has no scheme and would look like an option to the program.
    const std::pair<const char*, bool> cases[] = {
        {"http://example.com/", true},
        {"HTTPS://example.com/a b", true},
        {"mailto:a@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com", false},
        {"-oProxyCommand=x", false},
        {"/usr/bin/xterm", false},
        {"example.com", false},
        {"http:", false},
        {"http://example.com/\nrm", false},
        {"", false},
    };
    for (const auto& [url, opened] : cases) {
        SCOPED_TRACE(url);
        // SetUp runs once per test and not per case, so the spawns of the case before are dropped
        // here.
        s_spawned.clear();
        CapturingConsole console;
        // The answer is 0 for an address handed on and 1 for one refused.
        EXPECT_EQ(OpenURL(url), opened ? 0.0 : 1.0);
        if (opened) {
            // Asserted, because the next line reads the first element.
            ASSERT_EQ(s_spawned.size(), 1u);
            EXPECT_EQ(s_spawned[0], (std::vector<std::string>{"xdg-open", OpenURL_Normalise(url)}));
            EXPECT_TRUE(console.pieces.empty());
        } else {
            EXPECT_TRUE(s_spawned.empty());
            EXPECT_EQ(console.pieces.size(), 1u);
        }
    }
    CapturingConsole console;
    EXPECT_EQ(OpenURL(nullptr), 1.0);
    EXPECT_EQ(console.pieces.size(), 1u);
}

TEST_F(OpenUrlSpawnTest, NothingIsOpenedWithoutADisplay) {
    // Lies over the fixture's own scope, which had set DISPLAY. Both variables have to go, as
    // either one names a screen.
    EnvironmentScope environment;
    environment.Set("DISPLAY", nullptr);
    environment.Set("WAYLAND_DISPLAY", nullptr);
    CapturingConsole console;
    EXPECT_EQ(OpenURL("http://example.com/"), 1.0);
    EXPECT_TRUE(s_spawned.empty());
}

// A failed start is reported in two ways. Under an ErrorSuppressionScope the error just sets
// g_ErrorPending and OpenURL returns 1; without the scope the same failure arrives as a thrown
// ScriptRuntimeError.
TEST_F(OpenUrlSpawnTest, AFailedStartRaisesARuntimeError) {
    s_starts = false;
    CapturingConsole console;
    {
        ErrorSuppressionScope suppressed;
        // Cleared first, so that a true value afterwards can come from this call alone, and
        // cleared again below so that later tests do not find it set.
        g_ErrorPending = false;
        EXPECT_EQ(OpenURL("https://example.com/"), 1.0);
        EXPECT_TRUE(g_ErrorPending);
        g_ErrorPending = false;
    }
    // Counted before the second OpenURL call, which runs with the same console still capturing.
    ASSERT_EQ(console.pieces.size(), 1u);
    EXPECT_EQ(console.pieces[0], "OpenURL: xdg-open could not be started.\n");
    try {
        OpenURL("https://example.com/");
        // Without this line a call that returned normally would let the test pass.
        ADD_FAILURE() << "no error raised";
    } catch (const ScriptRuntimeError& error) {
        EXPECT_STREQ(error.what(), "Could not launch openUrl");
    }
}

// ---------------------------------------------------------------------------------------------------
// os_get_info

TEST(OsInfoTest, MapHoldsTheAdapterKeysWithTheirKinds) {
    // Maps left over from other tests are dropped, so both indices below come from a fresh store.
    DS_FreeAll();
    const int32_t index = OS_GetInfo();
    CDS_Map* map = DsMap_Get(index);
    ASSERT_NE(map, nullptr);
    const std::pair<const char*, uint32_t> keys[] = {
        {"video_adapter_description", VALUE_STRING},
        {"video_adapter_vendorid", VALUE_REAL},
        {"video_adapter_deviceid", VALUE_REAL},
        {"video_adapter_subsysid", VALUE_REAL},
        {"video_adapter_revision", VALUE_REAL},
        {"video_adapter_dedicatedvideomemory", VALUE_REAL},
        {"video_adapter_dedicatedsystemmemory", VALUE_REAL},
        {"video_adapter_sharedsystemmemory", VALUE_REAL},
        {"video_d3d11_device", VALUE_PTR},
        {"video_d3d11_context", VALUE_PTR},
        {"video_d3d11_swapchain", VALUE_PTR},
    };
    // Together with the search for each key below, the equal count shows that the map holds no
    // further keys.
    EXPECT_EQ(map->Size(), static_cast<int32_t>(std::size(keys)));
    for (const auto& [key, kind] : keys) {
        SCOPED_TRACE(key);
        RValue keyValue = RValue_MakeUndefined();
        RValue_SetString(&keyValue, key);
        const DsMapEntry* entry = map->Find(&keyValue);
        // Freed before the assertion, since a failing ASSERT returns from the test and would skip
        // it.
        keyValue.Free();
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->value.Kind(), kind);
    }
    // Each call gives a map of its own.
    const int32_t second = OS_GetInfo();
    EXPECT_NE(second, index);
    DS_FreeAll();
}

// ---------------------------------------------------------------------------------------------------
// Built-ins

class BuiltinTableTest : public testing::Test {
protected:
    // The table of built-ins is global, so it is emptied before and after each test; names
    // registered elsewhere cannot be found by mistake.
    void SetUp() override { Code_Function_FreeAll(); }
    void TearDown() override { Code_Function_FreeAll(); }

    // Looks the name up for its id and then the id for its entry; null means the name is not
    // registered.
    static const BuiltinFunction* Entry(const char* name) {
        int32_t id = -1;
        if (!Code_Function_Find(name, &id)) return nullptr;
        return Code_Function_GetEntry(id);
    }
};

// The grid functions are registered once, before the loop, so the switch has to change entries
// that are already in the table. The entry is looked up again after each switch, and the second
// step undoes what the first one bound.
TEST_F(BuiltinTableTest, ReleaseModeRebindsTheGridBodiesAndStoresTheFlag) {
    DsGrid_RegisterFunctions();
    struct Step {
        bool checked;
        BuiltinFunctionPtr get;
        BuiltinFunctionPtr set;
    };
    const Step steps[] = {
        {false, DsGrid_GetFast, DsGrid_SetFast},
        {true, DsGrid_GetChecked, DsGrid_SetChecked},
    };
    for (const Step& step : steps) {
        Runner_SetReleaseMode(step.checked);
        EXPECT_EQ(EngineChecksEnabled, step.checked);
        EXPECT_EQ(Entry("ds_grid_get")->function, step.get);
        EXPECT_EQ(Entry("ds_grid_set")->function, step.set);
    }
}

// Without input devices no button is in any state: only button 0 ("no button") answers 1.
TEST_F(BuiltinTableTest, DeviceMouseBuiltins) {
    DeviceMouse_RegisterFunctions();
    struct Case {
        const char* name;
        int32_t argumentCount;
        std::vector<double> args;
        double expected;
    };
    // The arguments are the device and then the button. Button 0 answers 1 for devices 0, 1 and 3
    // alike, while button -1 answers 0.
    const Case cases[] = {
        {"device_mouse_check_button", 2, {0, 1}, 0},
        {"device_mouse_check_button", 2, {3, 0}, 1},
        {"device_mouse_check_button", 2, {0, -1}, 0},
        {"device_mouse_check_button_pressed", 2, {0, 2}, 0},
        {"device_mouse_check_button_pressed", 2, {1, 0}, 1},
        {"device_mouse_check_button_released", 2, {0, 3}, 0},
        {"device_mouse_check_button_released", 2, {0, 0}, 1},
        {"device_mouse_x", 1, {0}, 0},
        {"device_mouse_y", 1, {4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BuiltinFunction* entry = Entry(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->argumentCount, c.argumentCount);
        std::vector<RValue> args;
        for (double a : c.args) args.push_back(RValue_MakeReal(a));
        RValue result = RValue_MakeUndefined();
        entry->function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        // Asserted before the number is read, because the real field has a meaning just for this
        // kind.
        ASSERT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.real, c.expected);
    }
}

// The bodies are fetched by name without registering anything. They answer undefined, an empty
// string or 0, and the same two numbers are passed to each, even to names that take no arguments.
TEST(UnavailableServicesTest, EachBodyGivesItsAnswer) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"achievement_show", VALUE_UNDEFINED},
        {"openfeint_accept_challenge", VALUE_STRING},
        {"achievement_login_status", VALUE_REAL},
        {"ads_get_display_height", VALUE_REAL},
        {"shop_leave_rating", VALUE_REAL},
        {"cloud_synchronise", VALUE_UNDEFINED},
        {"os_powersave_enable", VALUE_UNDEFINED},
    };
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const UnavailableServiceBody body = UnavailableService_Body(name);
        ASSERT_NE(body, nullptr);
        RValue args[2] = {RValue_MakeReal(7), RValue_MakeReal(8)};
        RValue result = RValue_MakeUndefined();
        body(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(result.Kind(), kind);
        if (kind == VALUE_STRING) {
            EXPECT_STREQ(RValue_GetCString(&result), "");
        }
        if (kind == VALUE_REAL) {
            EXPECT_EQ(result.real, 0.0);
        }
        result.Free();
    }
    // url_open does work on this platform, so it has no body in this list; a null name is answered
    // like an unknown one.
    EXPECT_EQ(UnavailableService_Body("url_open"), nullptr);
    EXPECT_EQ(UnavailableService_Body(nullptr), nullptr);
    // Every listed name has a body, and no name is listed twice.
    std::vector<std::string> names;
    for (int32_t i = 0; i < UnavailableService_Count(); ++i) {
        const char* name = UnavailableService_Name(i);
        ASSERT_NE(name, nullptr);
        EXPECT_NE(UnavailableService_Body(name), nullptr);
        // Compares text and not pointers, because the names collected so far are std::string.
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
    }
    // A fixed number, so adding or removing a name means changing it here too.
    EXPECT_EQ(names.size(), 43u);
    EXPECT_EQ(UnavailableService_Name(UnavailableService_Count()), nullptr);
}

} // namespace
