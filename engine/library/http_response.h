// The reader of an HTTP response as the transfer hands it over: header lines one at a time (the status
// line of each response first, then "Name: value" lines, then an empty line), then the body in pieces
// of any size.
//
// Each status line starts the header list afresh (a redirect or an interim 1xx answer is followed by
// the final response's lines); the empty line after a final response's header lines ends its headers. Header lines keep their order; a line without ": " is passed over.
// Content-Length sizes the body block up front, but never past kHttpBodyMaxBytes; a body that would
// pass that limit is refused (Append returns false and the transfer ends with an error). Growth is
// worked out in 64 bits, so it cannot wrap.
//
// The bytes of all bodies under way count together, from their arrival until whoever took the body
// from its reader gives them back (Http_ReleaseBodyBytes) or the reader is destroyed still holding
// them; bytes that would take that total past the limit in force (kHttpBodiesInFlightMaxBytes) are
// refused as well.
//
// One reader belongs to one transfer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The most bytes one response body may hold: 256 MiB.
inline constexpr int64_t kHttpBodyMaxBytes = int64_t{256} << 20;
// The first size of the body block.
inline constexpr int32_t kHttpInitialBlock = 0x20000;
// The most bytes the bodies of all transfers under way may hold together: 512 MiB.
inline constexpr int64_t kHttpBodiesInFlightMaxBytes = int64_t{512} << 20;

// The body bytes under way, and giving back those of a body its taker is done with. Any thread.
int64_t Http_BodyBytesInFlight();
void Http_ReleaseBodyBytes(int64_t bytes);
// The limit on the bytes under way from now on (0 or below: kHttpBodiesInFlightMaxBytes). For tests.
void Http_SetBodiesInFlightLimit(int64_t bytes);

class HttpResponseReader {
public:
    HttpResponseReader() = default;
    ~HttpResponseReader();
    HttpResponseReader(const HttpResponseReader&) = delete;
    HttpResponseReader& operator=(const HttpResponseReader&) = delete;

    // One header line, with or without its CR LF.
    void HeaderLine(const char* line, size_t length);
    // Body bytes; false (nothing kept) when they would pass the body limit or the limit on the bytes
    // under way, or memory runs out.
    bool Append(const void* bytes, size_t length);
    // True once bytes were refused because all bodies under way held too much.
    bool RefusedForBytesInFlight() const { return refusedInFlight_; }

    // The status code of the last status line; 0 before one was read or when it held no number.
    int32_t Status() const { return status_; }
    // True once a status line was read.
    bool HasStatus() const { return hasStatus_; }
    // True once the empty line has ended the headers of the response the body belongs to: one that is
    // neither an interim 1xx answer nor a redirect (a 3xx with a Location) that the transfer follows.
    bool HeadersComplete() const { return headEnded_ && !interim_; }
    // The Content-Length of the current response; -1 when none was given or it was no number.
    int32_t ContentLength() const { return contentLength_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const { return headers_; }

    int32_t Received() const { return received_; }
    int32_t Capacity() const { return capacity_; }
    const uint8_t* Body() const { return block_; }
    // Hands the body block (a MemoryManager block of Capacity() bytes, or null) to the caller, with
    // its Received() bytes' share of the bytes under way, which the caller gives back.
    uint8_t* TakeBody();

private:
    // Room for `needed` bytes: the block grows by half its size (from kHttpInitialBlock) until they fit.
    bool Reserve(int64_t needed);
    // The block made exactly `size` bytes (never below what is held).
    bool Resize(int64_t size);

    std::vector<std::pair<std::string, std::string>> headers_;
    int32_t status_ = 0;
    bool hasStatus_ = false;
    bool headEnded_ = false;
    bool interim_ = false;
    bool location_ = false;
    int32_t contentLength_ = -1;
    uint8_t* block_ = nullptr;
    int32_t capacity_ = 0;
    int32_t received_ = 0;
    bool refusedInFlight_ = false;
};
