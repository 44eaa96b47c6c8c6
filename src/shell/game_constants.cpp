// Provisional store of the game's constant list.
#include "shell/game_constants.h"

#include <string>
#include <utility>
#include <vector>

#include "shell/shell_state.h"

namespace {

// Keeps name and value pairs in the shell state, in the order they were added, and serves them by
// zero-based index as pointers into the stored strings.
std::vector<std::pair<std::string, std::string>>& Constants() { return g_Shell.constants; }

// With two constants, 0 and 1 pass while -1 and 2 fail.
bool InRange(int32_t index) { return index >= 0 && static_cast<size_t>(index) < Constants().size(); }

}  // namespace

int32_t Options_ConstantCount() { return static_cast<int32_t>(Constants().size()); }

const char* Options_ConstantName(int32_t index) {
    return InRange(index) ? Constants()[static_cast<size_t>(index)].first.c_str() : nullptr;
}

const char* Options_ConstantValue(int32_t index) {
    return InRange(index) ? Constants()[static_cast<size_t>(index)].second.c_str() : nullptr;
}

bool Options_Constant(int32_t index, const char** name, const char** value) {
    // A bad index leaves both outputs untouched.
    if (!InRange(index)) return false;
    const auto& constant = Constants()[static_cast<size_t>(index)];
    *name = constant.first.c_str();
    *value = constant.second.c_str();
    return true;
}

void Options_AddConstant(const char* name, const char* value) {
    // Growth can move the strings, so pointers fetched earlier must not be used after an addition.
    Constants().emplace_back(name ? name : "", value ? value : "");
}

void Options_ClearConstants() { Constants().clear(); }
