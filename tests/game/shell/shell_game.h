// M-ORB run headless for the shell's tests: the program runs its data file in this process, windowed
// under SDL's offscreen driver (audio on SDL's dummy driver), with a clock that only the frame waits
// move, and its input read from a playback file written from rows of per-frame input.
//
// The main loop waits once before every frame. At every such wait the fixture calls the test's hook:
// at wait n (counting from 1) the game has run n - 1 frames, every room change they asked for has
// been acted on, and the frame after the wait reads input row n - 1. The hook looks at the game (or
// changes it, as a script would between frames) and returns false to end the run: no further frame
// runs and the game shuts down as after a quit. The game starts in room 4, whose start moves on to the
// IDE room before the first wait; a room change asked for in a frame is seen at the next wait (one that
// goes through room 4 shows room 4 at one wait and room 2 at the next).
//
//   shelltest::Input input;
//   input.Idle(3).Tap(shelltest::kKeyF5);           // rows 0-2 nothing, row 3 F5 down, row 4 F5 up
//   shelltest::ShellGame game(input.Rows());
//   std::vector<int> rooms;
//   game.Run([&](shelltest::ShellGame& g, int wait) {
//       rooms.push_back(g.Room());
//       return wait < 10;
//   });
//
// The playback file carries keys, mouse buttons and the wheel. It also carries the mouse position, but
// playback does not move the position the game reads (device_mouse_x reads the window layer's
// position, which only live input sets); the fixture sets that position itself at every wait, from the
// row the next frame reads, so that it lands on the row's screen pixel. The window takes the size the
// screen asks for some frames into the run (and again some frames after F1-F4), which changes where a
// window position lands: rows from kWindowSettledRows on (without a size change) place the mouse
// exactly. After the last row the game gets no new input: keys and buttons held in the last row stay
// held.
//
// Main thread only; one run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/code/script_helpers.h"

namespace shelltest {

// The game's objects.
inline constexpr int32_t kObjFadeOut = 0, kObjEditorSprite = 1, kObjEditorCode = 2, kObjEditorMap = 3, kObjEnd = 4,
                         kObjControl = 5, kObjGame = 6, kObjScreen = 7, kObjEditorMusic = 8, kObjEditorSound = 9,
                         kObjConsole = 10, kObjIdeHud = 11;
// Virtual-key codes.
inline constexpr int kKeyBackspace = 8, kKeyEnter = 13, kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18,
                     kKeyEscape = 27, kKeySpace = 32, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40,
                     kKeyR = 82, kKeyF1 = 112, kKeyF5 = 116;
// Mouse buttons.
inline constexpr int kMouseLeft = 1, kMouseRight = 2, kMouseMiddle = 3;
// The first input row whose mouse position lands exactly (the window has its size by then).
inline constexpr int kWindowSettledRows = 12;
// The virtual screen's side in pixels.
inline constexpr int32_t kScreenSide = 128;

// One frame of input. Keys are virtual-key codes; a key that goes down in the frame belongs in both
// `held` and `pressed`, one that goes up only in `released`. The mouse position is in screen pixels
// (room coordinates); buttons are 1 left, 2 right, 3 middle.
struct InputRow {
    std::vector<int> held, pressed, released;
    int mouseX = 0, mouseY = 0;
    std::vector<int> buttonsHeld, buttonsPressed, buttonsReleased;
    bool wheelUp = false, wheelDown = false;
};

// Builds rows the way a player gives input: keys and buttons stay held from row to row until let go;
// the mouse stays where it was last moved.
class Input {
public:
    // n rows in which nothing changes.
    Input& Idle(int n = 1);
    // One row in which the key goes down, with the modifiers held (those not held yet go down in the
    // same row); all of them stay held.
    Input& Down(int key, std::vector<int> modifiers = {});
    // One row in which the key goes up (other keys stay held).
    Input& Up(int key);
    // Down, then one row in which the key and the modifiers go up.
    Input& Tap(int key, std::vector<int> modifiers = {});
    // Lets every key go (one row, release edges for the held ones).
    Input& UpAll();
    // Moves the mouse (takes effect in the next row added).
    Input& Move(int x, int y);
    // One row in which the button goes down / up.
    Input& ButtonDown(int button);
    Input& ButtonUp(int button);
    // One row with a wheel turn.
    Input& Wheel(bool up);
    // One row as given (the builder's held keys, buttons and position become the row's).
    Input& Row(const InputRow& row);

    const std::vector<InputRow>& Rows() const { return m_rows; }

private:
    InputRow Next() const;
    void Push(InputRow row);

    std::vector<InputRow> m_rows;
    std::vector<int> m_held, m_buttons;
    int m_x = 0, m_y = 0;
};

class ShellGame {
public:
    // Called at every wait with the wait's number (from 1); false ends the run.
    using Hook = std::function<bool(ShellGame& game, int wait)>;

    explicit ShellGame(std::vector<InputRow> rows = {});

    // Runs the game until the hook ends it or `maxWaits` waits have passed (a test that forgets to end
    // its run still ends); gives the program's exit status.
    int Run(const Hook& hook, int maxWaits = 3000);
    // The waits of the last run.
    int Waits() const { return m_waits; }
    // The clock in microseconds (it starts at 1 s and only the waits move it).
    static int64_t Now();

    // ---- Looking at the game, between frames ----
    // The current room's index (-1 without a room).
    static int Room();
    // The live instances of an object (neither deleted nor deactivated), in the order of entering.
    static std::vector<PLObjectBase*> Instances(int32_t object);
    static int Count(int32_t object) { return static_cast<int>(Instances(object).size()); }
    // The first live instance of an object; null when none.
    static PLObjectBase* First(int32_t object);
    // A variable of an instance; of the first instance of an object (undefined when none).
    static ScriptValue Field(PLObjectBase* instance, const NameIdRef& var);
    static ScriptValue Field(int32_t object, const NameIdRef& var);
    static void SetField(int32_t object, const NameIdRef& var, const ScriptValue& value);
    // A built-in variable by name, of an instance (element `index` of an array variable such as
    // alarm); null instance: the global ones (room, fps_real).
    static ScriptValue Builtin(PLObjectBase* instance, const char* name, int32_t index = -1);
    // A global variable of the game.
    static ScriptValue Global(const NameIdRef& var);
    // As a script does: asks for a room change (acted on at the end of the next frame's first phase)
    // and creates an instance (its create event runs at once).
    static void GotoRoom(int room);
    static PLObjectBase* Create(int32_t object);
    // The console lines gCONSOLE_PRINTS, newest first, as text.
    static std::vector<std::string> ConsoleLines();
    // The `message` of each record of CODE_ERROR_ARRAY_LIST, in report order.
    static std::vector<std::string> ErrorMessages();
    // The window caption.
    static std::string Caption();
    // The ids of the voices of a sound asset that are playing.
    static std::vector<int32_t> VoicesOf(int32_t sound);
    // The id the next started voice will get (each started play takes one).
    static int32_t NextVoiceId();
    // The sound asset a voice plays (-1 when the voice is gone).
    static int32_t VoiceSound(int32_t voice);

    // ---- Pictures ----
    // Whether the run has a GL device (without one nothing is drawn and pictures are empty).
    static bool HasDevice();
    // The window's frame as the game has drawn it so far, 0xAABBGGRR words row by row; its size in
    // width and height. Read between frames, it is the last frame shown.
    static std::vector<uint32_t> WindowFrame(int* width, int* height);
    // The application surface: the last frame's 128 x 128 picture through the palette shader,
    // 0xAABBGGRR words row by row (empty without a device).
    static std::vector<uint32_t> Picture();
    // The picture as palette indices of the colours the screen shows now, row by row: the lowest index
    // of each pixel's colour, -1 for a pixel in no palette colour (empty without a device).
    static std::vector<int> PictureIndices();
    // The read-back word for a colour written 0xRRGGBB.
    static uint32_t Pixel(uint32_t rgb);
    // The art of a sprite of the game data (its file beside the manifest): frames of width x height
    // flags, row by row, true where the frame has ink; empty when it cannot be read.
    static std::vector<std::vector<bool>> SpriteArt(const std::string& file, int* width, int* height);
    // The colour the screen shows for a palette index now, 0xRRGGBB.
    static uint32_t PaletteColour(int index);

private:
    std::vector<InputRow> m_rows;
    int m_waits = 0;
};

} // namespace shelltest
