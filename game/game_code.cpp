/*
 * Joins the compiled scripts and names of the game's four areas into one set of tables, on the
 * first call of Game(), and hands them to the engine as pointers. A script's position in the
 * joined table is its code index, and the same walk writes that index into the outline, so link
 * and outline agree. Both public functions read that one object and may be called in either order.
 */
#include "game/game_code.h"

#include "engine/core/code/scripts.h"
#include "game/console/console_module.h"
#include "game/console/console_names.h"
#include "game/editor/editor_module.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_module.h"
#include "game/lang/lang_names.h"
#include "game/shell/shell_module.h"
#include "game/shell/shell_names.h"

namespace {

// Must stay unchanged once Game() has built it: the link holds raw pointers into these vectors,
// and a later push_back could move their storage.
struct CompiledGame {
    std::vector<ScriptTableEntry> table;
    std::vector<NameIdRef*> variables;
    std::vector<NameIdRef*> functions;
    GameDataOutline outline;
};

void AddRefs(std::vector<NameIdRef*>& to, NameIdRef** refs) {
    for (int32_t k = 0; refs[k]; ++k) to.push_back(refs[k]);
}

CompiledGame& Game() {
    static CompiledGame game = [] {
        CompiledGame g;
        for (const auto list : {lang::ModuleScripts, console::ModuleScripts, editor::ModuleScripts, shell::ModuleScripts}) {
            int32_t count = 0;
            const lang::ModuleScript* scripts = list(&count);
            for (int32_t i = 0; i < count; ++i) {
                const lang::ModuleScript& m = scripts[i];
                const uint32_t codeIndex = static_cast<uint32_t>(g.table.size());
                g.table.push_back(m.entry);
                g.outline.codeNames.push_back(m.entry.name);
                // An entry that is no script still takes a code index, so the indices recorded
                // here can have gaps. A constructor at index 5 is recorded as 5 |
                // kScriptConstructorBit.
                if (m.script)
                    g.outline.scripts.push_back({m.entry.name, codeIndex | (m.constructor ? kScriptConstructorBit : 0)});
                if (m.initialiser) g.outline.globalScripts.push_back(codeIndex);
            }
        }
        AddRefs(g.variables, lang::VariableRefs());
        AddRefs(g.variables, console::VariableRefs());
        AddRefs(g.variables, editor::VariableRefs());
        AddRefs(g.variables, shell::VariableRefs());
        AddRefs(g.functions, lang::FunctionRefs());
        // Runs before the closing nulls are added, since it reads through every pointer. Three
        // variables give three outline names, hence three slots, but four pointers.
        for (NameIdRef* ref : g.variables) g.outline.variables.push_back(ref->name);
        g.variables.push_back(nullptr);
        g.functions.push_back(nullptr);
        return g;
    }();
    return game;
}

ScriptStackFrame* g_callStack = nullptr;

} // namespace

GameCodeLink* Game_FillCodeLink(GameCodeLink* link) {
    CompiledGame& game = Game();
    const int32_t slots = static_cast<int32_t>(game.outline.variables.size());
    link->embeddedData = nullptr;
    link->embeddedDataSize = 0;
    link->globalVariableCount = slots;
    link->instanceVariableCount = slots;
    link->scriptCount = static_cast<int32_t>(game.table.size());
    link->variableRefs = game.variables.data();
    link->functionRefs = game.functions.data();
    link->scriptTable = game.table.data();
    link->callStackHead = &g_callStack;
    return link;
}

const GameDataOutline& Game_DataOutline() { return Game().outline; }
