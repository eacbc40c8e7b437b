// dorevu: the runtime program with the compiled game M-ORB linked in. It runs the game data file
// data.win beside it, or the one named with -game.
#include "engine/app/program_entry.h"
#include "engine/core/code/game_code_link.h"
#include "game/game_code.h"

int main(int argc, char** argv) {
    GameCodeLink_SetFillFunction(Game_FillCodeLink);
    return Dorevu_Main(argc, argv);
}
