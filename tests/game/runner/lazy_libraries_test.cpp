// The runner's functions of libraries loaded on first use (tools/morb_run/lazy_libraries.cpp, linked
// into this test program too): a call through one reaches the library's function with its arguments
// whole, in general, floating-point and variadic registers and on the stack, and with its result, the
// first time (through the resolver) and every time after.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <json-c/json.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LazyLibraries, FloatingPointArgumentsAndResultsPassThroughTheResolver) {
    for (const double value : {2.5, -0.125, 1e300}) {
        json_object* number = json_object_new_double(value);
        ASSERT_NE(number, nullptr);
        EXPECT_EQ(json_object_get_double(number), value);
        EXPECT_EQ(json_object_put(number), 1);
    }
}

TEST(LazyLibraries, PointerAndSizeArgumentsPassThroughTheResolver) {
    const std::string text(1000, 'x');
    for (int round = 0; round < 2; ++round) {
        uLongf packedSize = compressBound(text.size());
        std::vector<Bytef> packed(packedSize);
        ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
        EXPECT_LT(packedSize, text.size());
        std::vector<Bytef> unpacked(text.size());
        uLongf unpackedSize = unpacked.size();
        ASSERT_EQ(uncompress(unpacked.data(), &unpackedSize, packed.data(), packedSize), Z_OK);
        EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text);
    }
}

TEST(LazyLibraries, VariadicCallsKeepTheirArguments) {
    CURL* handle = curl_easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_URL, "http://127.0.0.1:1/"), CURLE_OK);
    EXPECT_EQ(curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 1000L), CURLE_OK);
    // The library refuses an option number it does not know: it read the number passed.
    EXPECT_NE(curl_easy_setopt(handle, static_cast<CURLoption>(99999), 0L), CURLE_OK);
    EXPECT_STREQ(curl_easy_strerror(CURLE_OK), "No error");
    curl_easy_cleanup(handle);
}

} // namespace
