// The HTTP built-ins: http_get, http_get_file, http_post_string, http_request and the two cross-origin
// built-ins (which do nothing on this platform). Each request built-in returns the id of the request
// it started, or -1 for a URL that begins neither with "http://" nor "https://" (case-sensitive).
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class PLObjectBase;

void F_HttpGet(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_HttpGetFile(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_HttpPostString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_HttpRequest(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_HttpGetRequestCrossorigin(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_HttpSetRequestCrossorigin(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The request header lines of the ds_map of that index, one "key: value\r\n" per entry in the map's
// order (an index naming no map: the empty text). A "Content-Length" entry lowers *bodyLength to its
// number (a negative *bodyLength takes it) and is written with the resulting *bodyLength.
std::string Http_BuildHeaderText(int32_t mapIndex, int32_t* bodyLength);
