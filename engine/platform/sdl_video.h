// Starting SDL2's video subsystem for dialogs and message boxes.
#pragma once

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY is set and not empty).
bool Platform_DisplayNamed();

// Starts SDL's video subsystem for the scope (counted, so it nests with other users) and stops it
// again on exit. Ok() is false when it could not start.
class SdlVideoScope {
  public:
    SdlVideoScope();
    ~SdlVideoScope();
    SdlVideoScope(const SdlVideoScope&) = delete;
    SdlVideoScope& operator=(const SdlVideoScope&) = delete;

    bool Ok() const { return m_ok; }

  private:
    bool m_ok;
};
