/*
 * Defines the shell's name references, each starting with id -1, and lists their addresses so that
 * a caller can reach the very objects whose ids the shell code reads.
 */
#include "game/shell/shell_names.h"

namespace shell {

NameIdRef v_MOUSE{"MOUSE", -1};
NameIdRef v_active{"active", -1};
NameIdRef v_editor{"editor", -1};
NameIdRef v_Activate{"Activate", -1};
NameIdRef v_program{"program", -1};
NameIdRef v_GameUpdate{"GameUpdate", -1};
NameIdRef v_GameDraw{"GameDraw", -1};
NameIdRef v_go{"go", -1};

namespace {

NameIdRef* g_variables[] = {
    &v_MOUSE,
    &v_active,
    &v_editor,
    &v_Activate,
    &v_program,
    &v_GameUpdate,
    &v_GameDraw,
    &v_go,
    nullptr,
};

} // namespace

NameIdRef** VariableRefs() { return g_variables; }

} // namespace shell
