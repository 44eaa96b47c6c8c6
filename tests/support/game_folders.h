// The process-wide settings a test lives in: environment variables and the current folder for a
// while, and the path layer pointed at a game folder.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/permitted_paths.h"
#include "platform/game_paths.h"

namespace cltest {

// Sets an environment variable (null: unsets it) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* old = getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// Runs a test body in another current folder and comes back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : m_saved(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(m_saved); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path m_saved;
};

// Forgets the last game's paths and permissions, then starts the named game from "data.win" in its
// folder (a folder text ending in '/'); the save folder is worked out from the environment now.
inline void PointAtGame(const std::string& gameFolder, const char* name) {
    GamePaths_Reset();
    PermittedPaths_Reset();
    GamePaths_SetGameFile((gameFolder + "data.win").c_str());
    GamePaths_SetGameName(name, false);
    GamePaths_SetStartFolder(gameFolder.c_str());
    GetSavePrePend();
}

}  // namespace cltest
