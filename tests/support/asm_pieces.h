// Pieces of assembly the runner-played test games are put together from.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

namespace cltest {

// The parts' lines, one part after another.
inline std::vector<std::string> JoinLines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// show_debug_message(label + string(<lines that push a value>))
inline std::vector<std::string> ShowValue(const std::string& label, const std::vector<std::string>& value) {
    std::vector<std::string> lines = {"push.s \"" + label + "\"", "conv.s.v"};
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"call.i string, 1", "add.v.v", "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

// Lines that push a built-in's result; the arguments, given first to last, are pushed last first.
inline std::vector<std::string> BuiltinCallLines(const std::string& builtin, const std::vector<double>& args) {
    std::vector<std::string> lines;
    for (auto it = args.rbegin(); it != args.rend(); ++it) lines.insert(lines.end(), {"push.d " + std::to_string(*it), "conv.d.v"});
    lines.push_back("call.i " + builtin + ", " + std::to_string(args.size()));
    return lines;
}

}  // namespace cltest
