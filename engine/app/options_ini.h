// options.ini beside the game data file: start-up settings that the command line may also give.
// For keys with a matching switch, the switch wins. Sections and keys are looked up ignoring ASCII
// case; a key without a value counts as absent; with duplicates the last one in the text counts.
//
//   [Windows]  VertexBufferMethod, AlternateSyncMethod (read, no further effect), SleepMargin (the
//              frame-wait sleep margin; negative gives 0; -sleepmargin wins)
//   [DEFAULT]  OrientLandscape, OrientLandscapeFlipped, OrientPortrait, OrientPortraitFlipped ("True"
//              1, "False" 0, else integer value != 0, into g_OrientationFlags; then the orientation
//              lock is applied), Debug
//              (debug mode, with the frame-rate overlay when on), Trace
//
// Main thread only.
#pragma once

class IniFile;

// Options_ReadWindowsIni, then the [DEFAULT] keys.
void Options_ReadIni(const IniFile& ini);
void Options_ReadWindowsIni(const IniFile& ini);
