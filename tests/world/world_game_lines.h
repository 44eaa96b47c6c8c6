// Assembly lines of the world's game tests: runs joined with +, a text pushed, and a labelled value shown.
#pragma once

#include <string>
#include <vector>

namespace worldgame {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Lines Text(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }

// Shows "label" followed by the text of the value the lines leave on the stack.
inline Lines Show(const std::string& label, const Lines& value) {
    return Text(label) + value + Lines{"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"};
}

}  // namespace worldgame
