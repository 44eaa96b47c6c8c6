// Event code for small test games, written as calls to built-ins: arguments are numbers, texts in double
// quotes, or variables named "self.<name>" (built-in ones included).
#pragma once
#include <string>
#include <vector>

namespace graphicsgame {

class Script {
public:
    // Calls the built-in and drops its result.
    Script& Do(const std::string& name, const std::vector<std::string>& arguments = {}) {
        Call(name, arguments);
        m_lines.push_back("popz.v");
        return *this;
    }
    // Calls the built-in and keeps its result in the instance variable.
    Script& Store(const std::string& variable, const std::string& name, const std::vector<std::string>& arguments) {
        Call(name, arguments);
        m_lines.push_back("pop.v.v self." + variable);
        return *this;
    }
    // Shows the result of the call on the game's output.
    Script& Show(const std::string& name, const std::vector<std::string>& arguments) {
        Call(name, arguments);
        return ShowTop();
    }
    // Shows a global built-in variable.
    Script& ShowVariable(const std::string& name) {
        m_lines.push_back("push.v self." + name);
        return ShowTop();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = m_lines;
        lines.push_back("exit.i");
        return lines;
    }

private:
    void Call(const std::string& name, const std::vector<std::string>& arguments) {
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) Push(*it);
        m_lines.push_back("call.i " + name + ", " + std::to_string(arguments.size()));
    }
    Script& ShowTop() {
        m_lines.push_back("call.i show_debug_message, 1");
        m_lines.push_back("popz.v");
        return *this;
    }
    void Push(const std::string& argument) {
        if (argument.rfind("self.", 0) == 0) {
            m_lines.push_back("push.v " + argument);
        } else if (!argument.empty() && argument[0] == '"') {
            m_lines.push_back("push.s " + argument);
            m_lines.push_back("conv.s.v");
        } else {
            m_lines.push_back("push.d " + argument);
            m_lines.push_back("conv.d.v");
        }
    }
    std::vector<std::string> m_lines;
};

}  // namespace graphicsgame
