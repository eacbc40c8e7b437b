// Keeps M-ORB in its first room, the pass-through room that holds only the screen and the controller,
// for the life of the object: the controller's room-start handler, which moves the game on to the
// IDE's room, is swapped in the compiled game's script table for one that does nothing, and put back
// afterwards. Frame tests of the screen itself use it, so that no other object draws or changes the
// palette.
#pragma once

#include "engine/core/code/script_helpers.h"
#include "game/lang/lang_script.h"
#include "tests/support/morb_game.h"

class StayInFirstRoom {
  public:
    StayInFirstRoom() {
        m_entry = MorbGame_ScriptEntry("twc_Object_Control_Other_4");
        if (m_entry) {
            m_original = m_entry->function;
            m_entry->function = Nothing;
        }
    }
    ~StayInFirstRoom() {
        if (m_entry) m_entry->function = m_original;
    }
    StayInFirstRoom(const StayInFirstRoom&) = delete;
    StayInFirstRoom& operator=(const StayInFirstRoom&) = delete;

  private:
    static LANG_SCRIPT(Nothing) {
        ScriptEntry s("twc_Object_Control_Other_4", self, other, result, argc, args);
        return s.Return();
    }
    ScriptTableEntry* m_entry = nullptr;
    CompiledScriptFunction m_original = nullptr;
};
