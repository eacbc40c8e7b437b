#include "engine/library/http_response.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/memory_manager.h"

namespace {

std::atomic<int64_t> g_bytesInFlight{0};
std::atomic<int64_t> g_inFlightLimit{kHttpBodiesInFlightMaxBytes};

// Counts the bytes as under way; false, counting nothing, when they would pass the limit.
bool TakeBodyBytes(int64_t bytes) {
    const int64_t limit = g_inFlightLimit.load();
    int64_t held = g_bytesInFlight.load();
    do {
        if (bytes > limit - held) return false;
    } while (!g_bytesInFlight.compare_exchange_weak(held, held + bytes));
    return true;
}

// Leading decimal digits after optional blanks, as a non-negative number; -1 when there are none or
// the number passes the 64-bit range we care about (anything above the body limit counts as too big).
int64_t LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return -1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return INT32_MAX;
    }
    return value;
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

} // namespace

int64_t Http_BodyBytesInFlight() {
    return g_bytesInFlight.load();
}

void Http_ReleaseBodyBytes(int64_t bytes) {
    if (bytes > 0) g_bytesInFlight -= bytes;
}

void Http_SetBodiesInFlightLimit(int64_t bytes) {
    g_inFlightLimit = bytes > 0 ? bytes : kHttpBodiesInFlightMaxBytes;
}

HttpResponseReader::~HttpResponseReader() {
    MemoryManager_Free(block_);
    Http_ReleaseBodyBytes(received_);
}

void HttpResponseReader::HeaderLine(const char* line, size_t length) {
    std::string text(line, length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) {
        // The end of a response's headers; an interim answer or a redirect is followed by another.
        if (hasStatus_ && !headEnded_) {
            headEnded_ = true;
            interim_ = (status_ >= 100 && status_ < 200) || (status_ >= 300 && status_ < 400 && location_);
        }
        return;
    }
    if (text.compare(0, 5, "HTTP/") == 0) {
        // A new response: its status, and its own headers only.
        headers_.clear();
        contentLength_ = -1;
        hasStatus_ = true;
        headEnded_ = false;
        interim_ = false;
        location_ = false;
        const size_t space = text.find(' ');
        const int64_t code = space == std::string::npos ? -1 : LeadingNumber(text.substr(space + 1));
        status_ = code < 0 ? 0 : static_cast<int32_t>(code);
        return;
    }
    const size_t colon = text.find(": ");
    if (colon == std::string::npos) return;
    std::string key = text.substr(0, colon);
    std::string value = text.substr(colon + 2);
    if (EqualsNoCase(key, "Location")) location_ = true;
    if (EqualsNoCase(key, "Content-Length")) {
        const int64_t n = LeadingNumber(value);
        contentLength_ = n < 0 ? -1 : static_cast<int32_t>(n);
        // Sized up front when it is within the limit; a larger figure is only believed once the
        // bytes arrive (and then refused).
        if (n >= capacity_ && n < kHttpBodyMaxBytes) Resize(n + 1);
    }
    headers_.emplace_back(std::move(key), std::move(value));
}

bool HttpResponseReader::Reserve(int64_t needed) {
    if (needed <= capacity_) return true;
    if (needed > kHttpBodyMaxBytes) return false;
    int64_t size = capacity_ == 0 ? kHttpInitialBlock : capacity_;
    while (size < needed) size = size * 3 / 2;
    return Resize(std::min(size, kHttpBodyMaxBytes));
}

bool HttpResponseReader::Resize(int64_t size) {
    auto* grown = static_cast<uint8_t*>(MemoryManager_ReallocUncleared(block_, static_cast<size_t>(size),
                                                                       __FILE__, __LINE__));
    if (!grown) return false;
    block_ = grown;
    capacity_ = static_cast<int32_t>(size);
    return true;
}

bool HttpResponseReader::Append(const void* bytes, size_t length) {
    if (length == 0) return true;
    const int64_t needed = static_cast<int64_t>(received_) + static_cast<int64_t>(length);
    if (needed > kHttpBodyMaxBytes) return false;
    if (!TakeBodyBytes(static_cast<int64_t>(length))) {
        refusedInFlight_ = true;
        return false;
    }
    if (!Reserve(needed)) {
        Http_ReleaseBodyBytes(static_cast<int64_t>(length));
        return false;
    }
    std::memcpy(block_ + received_, bytes, length);
    received_ = static_cast<int32_t>(needed);
    return true;
}

uint8_t* HttpResponseReader::TakeBody() {
    uint8_t* body = block_;
    block_ = nullptr;
    capacity_ = 0;
    received_ = 0;
    return body;
}
