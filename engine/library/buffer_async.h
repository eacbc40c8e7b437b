// Asynchronous buffer saves and loads: buffer_save_async, buffer_load_async and the buffer groups
// (buffer_async_group_begin, _end, _option). A call outside a group becomes a request of its own (group
// "default"); inside a group the calls collect entries, all saves or all loads, and the group's end
// makes them one request. The request (engine/library/async_request.h) does its files on the main
// thread at the next drain and reports one "Save-Load" event (subtype 72) with the map {"id", "status"
// (1 when every file was done, else 0), "error" 0}.
//
// Saves copy the bytes when called (a region outside the buffer is refused: -1 and a debug line) and
// write them to "<group>/<name>" in the save area. Loads raise the buffer's reference count until the
// event (so buffer_delete refuses it meanwhile), read "<group>/<name>" (else <name>) from the save area
// or the program folder, and copy the bytes in at the offset (a grow buffer grows). A load group that
// mixes program-folder and save-area files is refused, and the reference counts its entries raised are
// lowered again. Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

#define DOREVU_BUFFER_ASYNC_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
// (buffer, file name, offset, size) -> the request id, or -1 inside a group or on error.
DOREVU_BUFFER_ASYNC_BUILTIN(F_BufferSaveAsync);
DOREVU_BUFFER_ASYNC_BUILTIN(F_BufferLoadAsync);
// (group name) -> undefined.
DOREVU_BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupBegin);
// () -> the group's request id, or -1.
DOREVU_BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupEnd);
// (option name, value) -> 1 for "subtitle", "slottitle" and "showdialog", else 0.
DOREVU_BUFFER_ASYNC_BUILTIN(F_BufferAsyncGroupOption);
#undef DOREVU_BUFFER_ASYNC_BUILTIN

// Closes any open group and drops the pending entries, lowering the reference counts pending loads
// raised (shutdown and tests).
void BufferAsync_Reset();
