// The INI built-ins: one current INI file (engine/storage/ini_file.h) at a time, opened from a file
// (read from the save area, else the program folder; written into the save area) or from a string.
//
// With no INI open: ini_read_string, ini_read_real, ini_key_exists and ini_section_exists raise "Trying
// to read from undefined INI file"; ini_write_string and ini_write_real raise "Trying to write to
// undefined INI file"; ini_key_delete and ini_section_delete raise "Trying to change undefined INI
// file".
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Drops the current INI without writing it (tests).
void Ini_ResetCurrent();

#define DOREVU_INI_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)

// (name). An empty name does nothing; otherwise the current INI is closed (written when changed) and
// the named file becomes current.
DOREVU_INI_BUILTIN(F_IniOpen);
// (text). The current INI is closed; an INI without a name parsed from the text becomes current.
DOREVU_INI_BUILTIN(F_IniOpenFromString);
// () -> the INI's text ("" when none is open); writes the file when changed and named.
DOREVU_INI_BUILTIN(F_IniClose);
// (section, key, default) -> the value, else the default's text form.
DOREVU_INI_BUILTIN(F_IniReadString);
// (section, key, default) -> the value as a number (text that is no number gives 0), else the default.
DOREVU_INI_BUILTIN(F_IniReadReal);
// (section, key, value). The value's text form is stored (a real 1.5 as "1.50").
DOREVU_INI_BUILTIN(F_IniWriteString);
// (section, key, number). Stored as "%f" (1.5 as "1.500000").
DOREVU_INI_BUILTIN(F_IniWriteReal);
// (section, key) -> 1 or 0.
DOREVU_INI_BUILTIN(F_IniKeyExists);
// (section) -> 1 or 0.
DOREVU_INI_BUILTIN(F_IniSectionExists);
// (section, key).
DOREVU_INI_BUILTIN(F_IniKeyDelete);
// (section).
DOREVU_INI_BUILTIN(F_IniSectionDelete);

#undef DOREVU_INI_BUILTIN
