// The callback classes through which the Steam library answers, over CCallbackBase:
//   CCallback<H, R>: a handler object and member function for every record of R's id. Constructing one
//     registers it with the library; destroying one unregisters it when the library marks it registered.
//   CCallResult<H, R>: the answer to one API call. Set arms it for a call handle (disarming the handle
//     it held); the library runs it once, with the record and the I/O-failure flag, and the handle is
//     cleared before the member function runs, so the handler may delete the object holding it.
//     Destroying an armed one disarms it.
//   SteamPendingHandler: the base of the handlers that wait for one answer and delete themselves when it
//     comes. Those still waiting when the layer stops are deleted then (their call results disarmed
//     while the library is still loaded), so nothing is left behind for an answer that cannot come.
// Main thread only.
#pragma once

#include "engine/services/steam_interfaces.h"
#include "engine/services/steam_layer.h"

class SteamPendingHandler {
public:
    SteamPendingHandler();
    virtual ~SteamPendingHandler();
    SteamPendingHandler(const SteamPendingHandler&) = delete;
    SteamPendingHandler& operator=(const SteamPendingHandler&) = delete;
};
// Deletes every handler still waiting.
void SteamPendingHandlers_DeleteAll();

template <int N>
class CCallbackImpl : public CCallbackBase {
public:
    void Run(void* record, bool, SteamAPICall_t) override { Run(record); }
    void Run(void* record) override = 0;
    int GetCallbackSizeBytes() override { return N; }

protected:
    CCallbackImpl() = default;
    ~CCallbackImpl() = default;
};

template <class H, class R>
class CCallback final : public CCallbackImpl<sizeof(R)> {
public:
    using Function = void (H::*)(R* record);
    CCallback(H* object, Function function) : m_object(object), m_function(function) {
        this->m_iCallback = R::k_iCallback;
        SteamLib_RegisterCallback(this, R::k_iCallback);
    }
    ~CCallback() {
        if (this->m_nCallbackFlags & CCallbackBase::k_ECallbackFlagsRegistered) SteamLib_UnregisterCallback(this);
    }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;

    using CCallbackImpl<sizeof(R)>::Run;
    void Run(void* record) override { (m_object->*m_function)(static_cast<R*>(record)); }

private:
    H* m_object;
    Function m_function;
};

template <class H, class R>
class CCallResult final : public CCallbackBase {
public:
    using Function = void (H::*)(R* record, bool ioFailure);
    CCallResult() { m_iCallback = R::k_iCallback; }
    ~CCallResult() {
        if (m_hAPICall) SteamLib_UnregisterCallResult(this, m_hAPICall);
    }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;

    void Set(SteamAPICall_t call, H* object, Function function) {
        if (m_hAPICall) SteamLib_UnregisterCallResult(this, m_hAPICall);
        m_hAPICall = call;
        m_object = object;
        m_function = function;
        if (call) SteamLib_RegisterCallResult(this, call);
    }

    void Run(void* record, bool ioFailure, SteamAPICall_t call) override {
        if (call != m_hAPICall) return;
        m_hAPICall = 0;
        (m_object->*m_function)(static_cast<R*>(record), ioFailure);
    }
    void Run(void* record) override {
        m_hAPICall = 0;
        (m_object->*m_function)(static_cast<R*>(record), false);
    }
    int GetCallbackSizeBytes() override { return sizeof(R); }

private:
    SteamAPICall_t m_hAPICall = 0;
    H* m_object = nullptr;
    Function m_function = nullptr;
};
