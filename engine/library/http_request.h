// HTTP and HTTPS transfers for the http_* built-ins and for sprites loaded from a URL, on libcurl.
//
// Each transfer is one request record of the asynchronous request queue (async_request.h) and runs on
// a thread of its own; at most eight run at once, and further requests wait in the list (states 8, 9
// and 10) until the reaper frees a slot, oldest first. A thread writes only its own record: state (5 or
// 6 while sending, 3 once the response's headers are in, so each drain reports progress), status,
// content length, received count, and the header map under DsMutex. The reaper, run by the drain on
// the main thread before it walks the list, joins ended threads, writes their error lines to the debug
// console ("HttpError:%s\n") and marks their records finished; the completion then builds the event.
//
// Transfers speak http and https only, redirects included; TLS peers and host names are verified;
// the proxy is the one the environment names. A response body larger than kHttpBodyMaxBytes is cut off
// with an error. A peer that stops answering ends its transfer with an error, so it never holds a
// slot for good: a connection not made within kHttpConnectTimeoutMs (reported as "InternetConnect"),
// or a transfer that moves less than one byte a second for kHttpStallTimeoutSeconds (while sending,
// "HttpSendRequest"; once the headers are in, "InternetReadFile"). A slow transfer that keeps moving
// has no time limit.
#pragma once

#include <cstdint>

#include "engine/library/async_request.h"

// Starts a GET of the URL. The completion gets the record when the transfer is over.
void Http_Get(const char* url, AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup, void* userData);
// Starts a POST of a form body (Content-Type: application/x-www-form-urlencoded).
void Http_Post(const char* url, const char* body, AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup,
               void* userData);
// Starts a request with the method, the header lines ("Name: value\r\n" each) and a body (a negative
// length: the body is a zero-terminated text; a null body: none).
void Http_Request(const char* url, const char* method, const char* headerText, const uint8_t* body,
                  AsyncRequest::Completion completion, AsyncRequest::Cleanup cleanup, void* userData,
                  int32_t bodyLength);

inline constexpr int32_t kHttpConnectTimeoutMs = 30000;
inline constexpr int32_t kHttpStallTimeoutSeconds = 60;

// Joins the ended transfer threads and finishes their records (the drain calls it). Main thread.
void Http_ReapThreads();
// Ends every running transfer and joins its thread (their records stay in the list). Shutdown and
// tests; main thread.
void Http_StopAll();

// Set by the request built-ins and sprite loads from a URL: the reaper logs failed transfers only then.
void Http_MarkInUse();
// The number of transfer threads running.
int32_t Http_RunningCount();

// The certificate authorities' file that TLS peers are checked against instead of the system's (a
// null or empty path: the system's). For a private server, and for tests.
void Http_SetCaFile(const char* path);

// Gives each transfer's connection from the function instead of opening one: a connected socket
// (or -1: the connection fails). For feeding responses to the client without a network; null
// restores ordinary connections.
using HttpSocketOpener = int (*)();
void Http_SetSocketOpener(HttpSocketOpener opener);

// The connect and stall time-outs of the transfers started from now on (0 or below: the default of
// that one). For tests, which cannot wait the defaults out.
void Http_SetTimeouts(int32_t connectMilliseconds, int32_t stallSeconds);

// The completions of the built-ins (each returns the HTTP event subtype).
// The body as text: "id", "url", "result", "http_status", "response_headers", "status".
int32_t Http_StringResult(AsyncRequest* request, void* userData, int32_t* mapOut);
// userData: a new[]-made copy of the resolved path (char*); the body is written there as the whole
// file when the transfer succeeded (SaveArea_ReplaceFile: beneath the path's root, by way of a new
// file beside it). "result" is the path; "status" 0 written, -1 not.
int32_t Http_FileResult(AsyncRequest* request, void* userData, int32_t* mapOut);
// userData: the buffer index (intptr_t); the body is copied in at the buffer's position.
int32_t Http_BufferResult(AsyncRequest* request, void* userData, int32_t* mapOut);

// The received body of a finished request (its thread has ended) and its length.
const uint8_t* Http_Body(const AsyncRequest* request, int32_t* length);
// True when the finished request's transfer failed (an error was recorded).
bool Http_Failed(const AsyncRequest* request);
