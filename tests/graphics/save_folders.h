// A game folder and a save folder in a temporary folder, for tests that save files as a game does.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "graphics/image_png.h"
#include "graphics/image_reference.h"
#include "platform/console.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

// A game folder and a save folder under $XDG_DATA_HOME, both in a temporary folder, for the life
// of the object; the engine console is captured meanwhile.
class SaveFolders {
public:
    SaveFolders() {
        m_oldConsole = DebugConsole;
        DebugConsole = &log;
        m_oldCwd = std::filesystem::current_path();
        root = std::filesystem::canonical(tmp.path()).string();
        game = root + "/game/";
        save = root + "/xdg/craftloom/Shots/";
        std::filesystem::create_directories(game);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
        cltest::PointAtGame(game, "Shots");
        EXPECT_EQ(chdir(game.c_str()), 0);
        log.text.clear();
    }
    ~SaveFolders() {
        PNG_FreeDecoded();
        std::filesystem::current_path(m_oldCwd);
        GamePaths_Reset();
        PermittedPaths_Reset();
        DebugConsole = m_oldConsole;
    }
    SaveFolders(const SaveFolders&) = delete;
    SaveFolders& operator=(const SaveFolders&) = delete;

    // pngcheck's verdict and the independent reader's pixels (blue, green, red, alpha).
    imgref::Image Check(const std::string& path) {
        int status = -1;
        const std::string verdict = cltest::RunCommand("pngcheck -q " + cltest::ShellQuote(path), &status);
        EXPECT_EQ(status, 0) << verdict;
        const auto images = imgref::ReadPngs({path});
        return images.count(path) ? images.at(path) : imgref::Image{};
    }

    cltest::TempDir tmp;
    std::string root, game, save;
    cltest::CaptureConsole log;

private:
    std::filesystem::path m_oldCwd;
    tagIConsole* m_oldConsole = nullptr;
};
