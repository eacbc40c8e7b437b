// The smaller Steam services: files in the Steam cloud, screenshots handed to Steam's screenshot
// library, the overlay (its state and dialogs), and queries about the user, persona names, the app and
// its languages. Three parts keep state and start and stop with the layer: remote storage, screenshots
// (a requested screenshot is reported once) and friends (the overlay-active flag).
//
// Cloud writes take at most the data text and its terminating zero: a larger size writes the text alone,
// so nothing past the text is ever read (a negative size is the library's to refuse). Local files (steam_file_write_file, screenshots) are looked for in
// the save area first, then in the program folder.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();

// Cloud files (1 or 0 unless said).
double SteamCloud_EnabledForAccount();
double SteamCloud_EnabledForApp();
double SteamCloud_QuotaTotal();
double SteamCloud_QuotaFree();
double SteamCloud_FileExists(const char* name);
double SteamCloud_FilePersisted(const char* name);
double SteamCloud_FileSize(const char* name);
double SteamCloud_FileDelete(const char* name);
std::string SteamCloud_FileRead(const char* name);
double Steam_FileWrite(const char* name, const char* data, int32_t size);
double SteamCloud_FileWriteFile(const char* name, const char* localFile);
double SteamCloud_FileShare(const char* name);

// Screenshots.
double SteamScreenshot_IsRequested();
double SteamScreenshot_Send(const char* file, int32_t width, int32_t height);

// Overlay.
double SteamOverlay_IsEnabled();
double SteamOverlay_IsActivated();
double SteamOverlay_Activate(int32_t dialog);
double SteamOverlay_ActivateBrowser(const char* url);
double SteamOverlay_ActivateStore(int32_t appId);
double SteamOverlay_ActivateUser(const char* dialog, int64_t steamId);

// User, persona and app.
std::string SteamUser_PersonaName();
double Steam_GetUserPersonaName(int64_t steamId);
int64_t SteamUser_SteamId();
double SteamUser_AccountId();
double SteamUser_LoggedOn();
double SteamApp_Id();
std::string SteamApp_CurrentLanguage();
std::string SteamApp_AvailableLanguages();

// A local file by its name: the save area's file when there is one, else the program folder's; empty
// when neither has it.
std::string Steam_ResolveLocalFile(const char* name);
