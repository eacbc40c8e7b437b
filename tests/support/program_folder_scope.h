// A program folder and save area of a test's own for a scope: a fresh temporary folder holding
// program/ (the program folder, where a game's shipped files lie) and data/ (XDG_DATA_HOME, under
// which the save area is made), with the game name given. At the end of the scope the former program
// folder and environment come back, the game name is cleared and the folder is removed.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/storage/save_area.h"
#include "tests/support/environment_scope.h"
#include "tests/support/temp_dir.h"

class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& game) : m_savedProgramFolder(SaveArea_GetProgramFolder()) {
        if (!m_dir.Make(game)) return;
        std::filesystem::create_directories(Program());
        std::filesystem::create_directories(m_dir / "data");
        m_environment.Set("XDG_DATA_HOME", (m_dir / "data").c_str());
        SaveArea_SetProgramFolder(Program().string());
        SaveArea_SetGameName(game);
    }
    ~ProgramFolderScope() {
        SaveArea_SetProgramFolder(m_savedProgramFolder);
        SaveArea_SetGameName("");
    }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

    // False when no folder could be made.
    bool Made() const { return !m_dir.path().empty(); }
    std::filesystem::path Program() const { return m_dir / "program"; }
    // Writes a file of the program folder by its name there (its folders made).
    void Write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = Program() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

private:
    TempDir m_dir;
    EnvironmentScope m_environment;
    std::string m_savedProgramFolder;
};
