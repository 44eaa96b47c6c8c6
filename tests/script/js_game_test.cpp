// Object-layer games played through the runner: built-ins read as values, the wrappers of primitive values,
// the number of undefined, new and instanceof, and the errors raised for values that were never set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

// A game with the object layer on whose room creation code runs `lines` (the process ends after it under
// -headless). Names a script reads as globals or as properties are declared here.
std::string ObjectLayerGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "objects", "flags": 32768, "room_order": [0]},
               "globals": ["string_length", "Array", "Object", "result"],
               "instance_vars": ["length", "create", "x", "defineProperties", "defineProperty", "v", "propertyIsEnumerable", "forEach"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// The same with the instance-variable names laid out as a compiled game lays them: the first two numbered
// slots are the object layer's own (prototype and element storage), so "length" is a named property.
std::string CompiledNamesGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "arrays", "flags": 32768, "room_order": [0]},
               "globals": ["result", "Object", "Error", "cl"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "length", "defineProperty", "keys",
                                 "getOwnPropertyNames", "propertyIsEnumerable", "a", "join", "message", "map", "abs"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// The global object's numbered slots hold the global variables, numbered by the global names, while code
// names properties and scope-chain variables by their instance-variable numbers: here "toString" shares
// its number with the global "Object", and "hits" with no global at all.
std::string GlobalNamesGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "globals", "flags": 32768, "room_order": [0]},
               "globals": ["result", "points", "Object"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "toString", "global", "hits", "Object", "points",
                                 "keys", "indexOf"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// Lines that leave one value on the stack, followed by showing it.
std::vector<std::string> JsShow(std::vector<std::string> lines) {
    lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
    return lines;
}

// Builds every case's game in one run of the builder and plays each, in the order of the cases.
template <typename Case>
std::vector<cltest::GamePlay> PlayAll(const std::vector<Case>& cases,
                                      std::string (*recipe)(std::vector<std::string>) = ObjectLayerGame) {
    cltest::TempDir builds;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < cases.size(); ++i)
        recipes.emplace_back("game" + std::to_string(i) + ".win", recipe(cases[i].lines));
    std::vector<std::string> games = gamedata::BuildAll(builds, recipes);
    std::vector<cltest::GamePlay> played;
    for (const std::string& game : games) {
        cltest::TempDir dir;
        played.push_back(cltest::PlayGame(dir, game));
    }
    return played;
}

struct ShownCase {
    const char* what;
    std::vector<std::string> lines;
    const char* shown;
};

// Object.create(Array): an object whose prototype is the Array constructor.
const std::vector<std::string> kObjectInheritingFromArray = {
    "push.v global.Array", "push.v global.Object", "push.v global.Object", "push.v -9.create", "call.v 1"};

TEST(ObjectLayerGame, ValuesScriptsSee) {
    const std::vector<ShownCase> cases = {
        // string_length is no variable: read as one it is a function object that calls the built-in.
        {"a built-in read as a global is callable",
         JsShow({"push.s \"hello\"", "conv.s.v", "push.i 0", "conv.i.v", "push.v global.string_length", "call.v 1"}),
         "5\n"},
        // A string's wrapper measures its text in UTF-16 units: 'a', the euro sign (one unit) and U+1F600
        // (a surrogate pair), though the text holds 8 bytes.
        {"a string's length counts UTF-16 units", JsShow({"push.s \"a\xE2\x82\xAC\xF0\x9F\x98\x80\"", "conv.s.v", "push.v -9.length"}),
         "4\n"},
        // +undefined is the global NaN, all bits below the sign set: its high word, as a buffer holds it.
        {"the number of undefined has the global NaN's bits",
         JsShow({"push.i 1", "conv.i.v", "push.i 0", "conv.i.v", "push.i 8", "conv.i.v", "call.i buffer_create, 3",
               "pop.v.v global.result",
               "call.i @@delete@@, 0", "neg.v.v 2", "push.i 9", "conv.i.v", "push.v global.result",
               "call.i buffer_write, 3", "popz.v",
               "push.i 5", "conv.i.v", "push.i 4", "conv.i.v", "push.v global.result", "call.i buffer_peek, 3"}),
         "2147483647\n"},
        // A number's blanks include the soft hyphen (a format character), private-use characters and
        // spacing marks (U+0903).
        {"blanks of more classes around a number",
         JsShow({"push.s \"\xC2\xAD" "12\xEE\x80\x80\xE0\xA4\x83\"", "conv.s.v", "neg.v.v 2"}), "12\n"},
        {"punctuation beyond Latin-1's blank is none", JsShow({"push.s \"12\xC2\xB7\"", "conv.s.v", "neg.v.v 2"}), "NaN\n"},
        // lhs instanceof rhs: the right-hand side comes first.
        {"an array is an instance of Array",
         JsShow({"call.i @@NewArray@@, 0", "push.v global.Array", "call.i @@instanceof@@, 2"}), "1\n"},
        {"an array is an instance of Object", JsShow({"call.i @@NewArray@@, 0", "push.v global.Object", "call.i @@instanceof@@, 2"}),
         "1\n"},
        {"a number is no instance of anything",
         JsShow({"push.i 5", "conv.i.v", "push.v global.Array", "call.i @@instanceof@@, 2"}), "0\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

struct ThrowCase {
    const char* what;
    std::vector<std::string> lines;
    const char* error;  // the uncaught error's text
};

TEST(ObjectLayerGame, ErrorsScriptsRaise) {
    const std::vector<ThrowCase> cases = {
        {"discarding an unset value", {"push.v -14.x", "popz.v"}, "ReferenceError: DoPopNull : Could not find variable"},
        {"assigning an unset value", {"push.v -14.x", "pop.v.v global.result"},
         "ReferenceError: Attempting to set variable result to an invalid value"},
        {"deleting a property of an unset value", {"push.v -14.x", "pop.v.8 -9.x", "popz.v"},
         "ReferenceError: Cannot find variable to delete"},
        {"=== with an unset left side", {"push.v -14.x", "push.i 1", "conv.i.v", "set.v.v js_seq", "popz.i"},
         "ReferenceError: could not find variable before '==='/'!=='"},
        {"!== with an unset right side", {"push.i 1", "conv.i.v", "push.v -14.x", "set.v.v js_sne", "popz.i"},
         "ReferenceError: could not find variable after '==='/'!=='"},
        {"new of a number", {"push.i 5", "conv.i.v", "call.i @@new@@, 1", "popz.v"},
         "TypeError: Trying to construct something which isn't an object"},
        {"new of an unset value", {"push.v -14.x", "call.i @@new@@, 1", "popz.v"},
         "ReferenceError: Trying to find a constructor which does not exist"},
        {"new of a plain object", {"call.i @@NewObject@@, 0", "call.i @@new@@, 1", "popz.v"},
         "TypeError: Trying to construct something that isn't a function"},
        // Its prototype can construct; the object itself cannot.
        {"new of an object whose prototype is a constructor",
         [] {
             std::vector<std::string> lines = kObjectInheritingFromArray;
             lines.insert(lines.end(), {"call.i @@new@@, 1", "popz.v"});
             return lines;
         }(),
         "TypeError: Trying to construct something that isn't a function"},
        {"instanceof a number", {"call.i @@NewArray@@, 0", "push.i 5", "conv.i.v", "call.i @@instanceof@@, 2", "popz.v"},
         "TypeError: Trying to look for instances of something which isn't an object"},
        {"instanceof a plain object", {"call.i @@NewArray@@, 0", "call.i @@NewObject@@, 0", "call.i @@instanceof@@, 2", "popz.v"},
         "TypeError: Trying to find instances of something which isn't a function (2)"},
        {"instanceof with an unset left side", {"push.v -14.x", "push.v global.Array", "call.i @@instanceof@@, 2", "popz.v"},
         "ReferenceError: lhs of instanceof does not exist"},
        {"instanceof with an unset right side", {"call.i @@NewArray@@, 0", "push.v -14.x", "call.i @@instanceof@@, 2", "popz.v"},
         "ReferenceError: rhs of instanceof does not exist"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(played[i].console.find(std::string("Unable to find a handler for exception ") + cases[i].error + "\n"),
                  std::string::npos)
            << played[i].console;
    }
}

// o = {}; Object.defineProperty(o, "v", descriptor) leaves o.v undefined; then o.v = 5 and o.v and
// o.propertyIsEnumerable("v") are shown. A property holding undefined counts as absent: the assignment makes
// it anew, enumerable, whatever the descriptor said.
TEST(ObjectLayerGame, AssigningToAPropertyHoldingUndefined) {
    auto assignAfter = [](std::vector<std::string> descriptor) {
        std::vector<std::string> lines = {"call.i @@NewObject@@, 0", "pop.v.v global.result"};
        lines.insert(lines.end(), descriptor.begin(), descriptor.end());
        lines.insert(lines.end(), {"push.s \"v\"", "conv.s.v", "push.v global.result", "push.v global.Object",
                                   "push.v global.Object", "push.v -9.defineProperty", "call.v 3", "popz.v",
                                   "push.v global.result", "push.i 5", "conv.i.v", "pop.i.v -9.v",
                                   "push.v global.result", "push.v -9.v", "call.i show_debug_message, 1", "popz.v",
                                   "push.s \"v\"", "conv.s.v", "push.v global.result", "push.v global.result",
                                   "push.v -9.propertyIsEnumerable", "call.v 1", "call.i show_debug_message, 1", "popz.v"});
        return lines;
    };
    const std::vector<ShownCase> cases = {
        {"writable only", assignAfter({"push.i 1", "conv.i.v", "push.s \"writable\"", "conv.s.v", "call.i @@NewObject@@, 2"}),
         "5\n1\n"},
        {"no attributes", assignAfter({"call.i @@delete@@, 0", "push.s \"value\"", "conv.s.v", "call.i @@NewObject@@, 2"}),
         "5\n1\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// a = [10, 20, 30]; a.length = v; then a.length is shown. The new length is v's unsigned 32-bit value:
// fractions are cut toward zero, NaN and the infinities give 0, and 2^32 + 2 wraps to 2.
std::vector<std::string> SetArrayLength(std::vector<std::string> value) {
    std::vector<std::string> lines = {"push.i 30", "conv.i.v", "push.i 20", "conv.i.v", "push.i 10", "conv.i.v",
                                      "call.i @@NewArray@@, 3", "pop.v.v global.result", "push.v global.result"};
    lines.insert(lines.end(), value.begin(), value.end());
    lines.insert(lines.end(), {"pop.i.v -9.length", "push.v global.result", "push.v -9.length",
                               "call.i show_debug_message, 1", "popz.v"});
    return lines;
}

TEST(ObjectLayerGame, ArrayLengthIsTheUnsigned32BitValue) {
    const std::vector<ShownCase> cases = {
        {"1.5", SetArrayLength({"push.d 1.5", "conv.d.v"}), "1\n"},
        {"-0.5", SetArrayLength({"push.d -0.5", "conv.d.v"}), "0\n"},
        {"NaN", SetArrayLength({"call.i @@delete@@, 0", "neg.v.v 2"}), "0\n"},
        {"Infinity", SetArrayLength({"push.s \"Infinity\"", "conv.s.v", "neg.v.v 2"}), "0\n"},
        {"-Infinity", SetArrayLength({"push.s \"-Infinity\"", "conv.s.v", "neg.v.v 2"}), "0\n"},
        {"2^32 + 2", SetArrayLength({"push.d 4294967298", "conv.d.v"}), "2\n"},
        {"the text 2.9", SetArrayLength({"push.s \"2.9\"", "conv.s.v"}), "2\n"},
        {"5 grows the array", SetArrayLength({"push.i 5", "conv.i.v"}), "5\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// Object.defineProperty(a, "5", {enumerable: 1}) on a = [10, 20, 30]: a descriptor without a value still
// defines index 5, so the array grows to 6 (a hole there, as at 4).
TEST(ObjectLayerGame, DefiningAnIndexWithoutAValueGrowsTheArray) {
    const std::vector<ShownCase> cases = {
        {"enumerable only",
         {"push.i 30", "conv.i.v", "push.i 20", "conv.i.v", "push.i 10", "conv.i.v", "call.i @@NewArray@@, 3",
          "pop.v.v global.result", "push.i 1", "conv.i.v", "push.s \"enumerable\"", "conv.s.v", "call.i @@NewObject@@, 2",
          "push.s \"5\"", "conv.s.v", "push.v global.result", "push.v global.Object", "push.v global.Object",
          "push.v -9.defineProperty", "call.v 3", "popz.v", "push.v global.result", "push.v -9.length",
          "call.i show_debug_message, 1", "popz.v"},
         "6\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    EXPECT_EQ(played[0].status, 0) << played[0].console;
    EXPECT_EQ(played[0].shown, cases[0].shown) << played[0].console;
}

// The arrays of names that Object.keys and Object.getOwnPropertyNames give list their elements in a for-in
// walk: each element is enumerable.
TEST(ObjectLayerGame, NameArraysHaveEnumerableElements) {
    auto names = [](const char* function) {
        return std::vector<std::string>{
            "push.i 1", "conv.i.v", "push.s \"a\"", "conv.s.v", "call.i @@NewObject@@, 2", "push.v global.Object",
            "push.v global.Object", std::string("push.v -9.") + function, "call.v 1", "pop.v.v global.result",
            "push.s \"0\"", "conv.s.v", "push.v global.result", "push.v global.result", "push.v -9.propertyIsEnumerable",
            "call.v 1", "call.i show_debug_message, 1", "popz.v"};
    };
    const std::vector<ShownCase> cases = {
        {"keys", names("keys"), "1\n"},
        {"getOwnPropertyNames", names("getOwnPropertyNames"), "1\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// new Error(m).message: a text is the message, an object gives none, and no argument the empty text.
TEST(ObjectLayerGame, ErrorMessages) {
    auto message = [](std::vector<std::string> argument) {
        argument.insert(argument.end(), {"push.v global.Error", "call.i @@new@@, " + std::to_string(argument.empty() ? 1 : 2),
                                         "push.v -9.message", "call.i show_debug_message, 1", "popz.v"});
        return argument;
    };
    const std::vector<ShownCase> cases = {
        {"a text", message({"push.s \"bad\"", "conv.s.v"}), "bad\n"},
        {"an object", message({"call.i @@NewObject@@, 0"}), "\n"},
        {"no argument", message({}), "\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// A message that is neither text nor object is the fatal error of a text argument.
TEST(ObjectLayerGame, AnErrorMessageOfAnotherKindEndsTheGame) {
    const std::vector<ThrowCase> cases = {
        {"a number",
         {"push.d 5", "conv.d.v", "push.v global.Error", "call.i @@new@@, 2", "popz.v"},
         "argument 1 incorrect type (0) expecting a String (KXGS)\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    EXPECT_NE(played[0].console.find(cases[0].error), std::string::npos) << played[0].console;
    EXPECT_NE(played[0].status, 0) << played[0].console;
}

// [1, , , 4].map(cl.abs).join(): the mapped array keeps both holes, so it joins as the source does.
TEST(ObjectLayerGame, MapKeepsEveryHole) {
    const std::vector<std::string> source = {"push.i 4", "conv.i.v", "push.v -14.x", "push.v -14.x", "push.i 1",
                                             "conv.i.v", "call.i @@NewArray@@, 4", "pop.v.v global.result"};
    const std::vector<std::string> showJoined = {"push.v global.result", "push.v global.result", "push.v -9.join",
                                                 "call.v 0", "call.i show_debug_message, 1", "popz.v"};
    std::vector<std::string> lines = source;
    lines.insert(lines.end(), showJoined.begin(), showJoined.end());
    lines.insert(lines.end(), {"push.v global.cl", "push.v -9.abs", "push.v global.result", "push.v global.result",
                               "push.v -9.map", "call.v 1", "pop.v.v global.result"});
    lines.insert(lines.end(), showJoined.begin(), showJoined.end());
    const std::vector<ShownCase> cases = {{"two holes in a row", lines, "1,4\n1,4\n"}};
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    EXPECT_EQ(played[0].status, 0) << played[0].console;
    EXPECT_EQ(played[0].shown, cases[0].shown) << played[0].console;
}

// A length that no array can hold (-1 is 4294967295 elements) is the RangeError; a length that is no number
// at all ends the game as any built-in's numeric argument does.
TEST(ObjectLayerGame, ArrayLengthsThatAreRefused) {
    const std::vector<ThrowCase> cases = {
        {"-1", SetArrayLength({"push.i -1", "conv.i.v"}), "Unable to find a handler for exception RangeError: Invalid array length\n"},
        {"undefined", SetArrayLength({"call.i @@delete@@, 0"}), "argument 1 incorrect type (5) expecting a Number (KXGU32)\n"},
        // delete a.length; a.join(): a method that reads its this's length finds none.
        {"join after deleting the length",
         {"call.i @@NewArray@@, 0", "pop.v.v global.result", "push.v global.result", "pop.v.8 -9.length", "popz.v",
          "push.v global.result", "push.v global.result", "push.v -9.join", "call.v 0", "call.i show_debug_message, 1",
          "popz.v"},
         "argument 1 incorrect type (16777215) expecting a Number (KXGU32)\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, CompiledNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(played[i].console.find(cases[i].error), std::string::npos) << played[i].console;
        EXPECT_NE(played[i].status, 0) << played[i].console;
    }
}

// A pointer value has no place in the object layer: Object(p), Object.defineProperties({}, p) and
// [].forEach(p) end the game, each with its own routine's text.
TEST(ObjectLayerGame, PointerValuesEndTheGame) {
    const std::vector<ThrowCase> cases = {
        {"Object called on a pointer",
         {"push.i 5", "conv.i.v", "call.i ptr, 1", "push.v global.Object", "push.v global.Object", "call.v 1", "popz.v"},
         "Calling ToObject on an unhandled type 3"},
        {"defineProperties given a pointer",
         {"push.i 5", "conv.i.v", "call.i ptr, 1", "call.i @@NewObject@@, 0", "push.v global.Object", "push.v global.Object",
          "push.v -9.defineProperties", "call.v 2", "popz.v"},
         "unhandled type for F_JS_ToObject"},
        {"forEach given a pointer",
         {"push.i 5", "conv.i.v", "call.i ptr, 1", "call.i @@NewArray@@, 0", "call.i @@NewArray@@, 0", "push.v -9.forEach",
          "call.v 1", "popz.v"},
         "unhandled type for JS_IsCallable"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(played[i].console.find(cases[i].error), std::string::npos) << played[i].console;
        EXPECT_EQ(played[i].console.find("Unable to find a handler"), std::string::npos) << played[i].console;
    }
}

// Every way a game names a property of the global object reaches the same variable: global.name (the
// global's own number), the global object's property (o.name) and a free name of the scope chain.
TEST(ObjectLayerGame, TheGlobalObjectsPropertiesAreItsGlobals) {
    auto typeOf = [](std::vector<std::string> read) {
        read.insert(read.end(), {"call.i @@typeof@@, 1", "call.i show_debug_message, 1", "popz.v"});
        return read;
    };
    auto show = [](std::vector<std::string> read) { return JsShow(std::move(read)); };
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // Object.keys(global).indexOf("points")
    const std::vector<std::string> positionOfScore = {
        "push.s \"points\"", "conv.s.v", "push.v -11.global", "push.v global.Object", "push.v global.Object",
        "push.v -9.keys", "call.v 1", "dup.v 0", "push.v -9.indexOf", "call.v 1"};
    const std::vector<ShownCase> cases = {
        // The global object has no prototype, so it has no toString of its own or inherited.
        {"global.toString through the object", typeOf({"push.v -11.global", "push.v -9.toString"}), "undefined\n"},
        {"Object as a free name", typeOf({"push.v -11.Object"}), "function\n"},
        {"Object through the object", typeOf({"push.v -11.global", "push.v -9.Object"}), "function\n"},
        {"a global read as a free name",
         show({"push.i 7", "conv.i.v", "pop.v.v global.points", "push.v -11.points"}), "7\n"},
        {"a global read through the object",
         show({"push.i 7", "conv.i.v", "pop.v.v global.points", "push.v -11.global", "push.v -9.points"}), "7\n"},
        {"a free name assigned reaches the global",
         show({"push.i 8", "conv.i.v", "pop.v.v -11.points", "push.v global.points"}), "8\n"},
        {"a property assigned through the object reaches the global",
         show({"push.v -11.global", "push.i 9", "conv.i.v", "pop.i.v -9.points", "push.v global.points"}), "9\n"},
        // Assigning a name no global has leaves the global of the same number alone.
        {"assigning toString keeps Object",
         typeOf({"push.i 5", "conv.i.v", "pop.v.v -11.toString", "push.v global.Object"}), "function\n"},
        {"a name no global has, assigned as a free name",
         show(then({"push.i 4", "conv.i.v", "pop.v.v -11.hits", "push.v -11.global", "push.v -9.hits"},
                   {"call.i show_debug_message, 1", "popz.v", "push.v -11.hits"})),
         "4\n4\n"},
        // The room's code runs with the global object as self.
        {"assigning self.toString keeps Object",
         typeOf({"push.i 5", "conv.i.v", "pop.v.v self.toString", "push.v global.Object"}), "function\n"},
        {"self.points assigned reaches the global",
         show({"push.i 6", "conv.i.v", "pop.v.v self.points", "push.v global.points"}), "6\n"},
        {"a global read as self.points",
         show({"push.i 3", "conv.i.v", "pop.v.v global.points", "push.v self.points", "push.i 1", "add.i.v"}), "4\n"},
        {"self.hits, no global, is a property of the global object",
         show({"push.i 2", "conv.i.v", "pop.v.v self.hits", "push.v -11.global", "push.v -9.hits"}), "2\n"},
        {"an assigned global is one of the global object's keys",
         show(then({"push.i 1", "conv.i.v", "pop.v.v global.points"}, positionOfScore)), "0\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, GlobalNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
    // A free name that nothing holds is no variable, whichever global shares its number.
    const std::vector<ShownCase> missing = {{"toString as a free name", typeOf({"push.v -11.toString"}), ""}};
    const cltest::GamePlay free = PlayAll(missing, GlobalNamesGame)[0];
    EXPECT_NE(free.status, 0) << free.console;
    EXPECT_NE(free.console.find("Variable Get -11.toString("), std::string::npos) << free.console;
}

// outer(10, 20) makes o = {v: getter} with a getter that is a script function of its own scope, and shows
// o.v, then its own arguments.length and argument 0. The getter runs in outer's locals but sees its own
// arguments (none), and outer finds its own again afterwards.
TEST(ObjectLayerGame, AGetterSeesItsOwnArguments) {
    const std::string game = R"({"header": {"name": "getter", "flags": 32768, "room_order": [0]},
        "globals": ["result"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "v", "length"],
        "codes": [
          {"name": "csl_Script_outer", "args": 2, "locals": ["arguments", "o"], "asm": )" +
        gamedata::AsmLines({"push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1", "call.i @@delete@@, 0",
                            "call.i @@NewProperty@@, 2", "push.s \"v\"", "conv.s.v", "call.i @@NewObject@@, 2",
                            "pop.v.v local.o",
                            "push.v local.o", "push.v -9.v", "call.i show_debug_message, 1", "popz.v",
                            "push.v local.arguments", "push.v -9.length", "call.i show_debug_message, 1", "popz.v",
                            "push.v -13.#0", "call.i show_debug_message, 1", "popz.v",
                            "push.i 0", "conv.i.v", "ret.v"}) + R"(},
          {"name": "csl_Script_getter", "args": 0, "locals": ["arguments"], "asm": )" +
        gamedata::AsmLines({"push.v local.arguments", "push.v -9.length", "ret.v"}) + R"(}],
        "scripts": [{"name": "outer", "code": "csl_Script_outer"}, {"name": "getter", "code": "csl_Script_getter"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" +
        gamedata::AsmLines({"push.i 20", "conv.i.v", "push.i 10", "conv.i.v", "call.i @@This@@, 0", "push.i 100000",
                            "conv.i.v", "call.i @@script_ref@@, 1", "call.v 2", "popz.v", "exit.i"}) + "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "0\n2\n10\n") << played.console;
}

// Object.getOwnPropertyDescriptor(C, name): its writable and configurable. The statics of Array, String and
// Date are fixed (neither), Object's are not.
TEST(ObjectLayerGame, AttributesOfTheConstructorsStatics) {
    auto fixedness = [](const char* constructor, const char* name) {
        std::vector<std::string> lines = {"push.s " + gamedata::Quote(name), "conv.s.v", std::string("push.v global.") + constructor,
                                          "push.v global.Object", "push.v global.Object",
                                          "push.v -9.getOwnPropertyDescriptor", "call.v 2", "pop.v.v global.result"};
        for (const char* field : {"writable", "configurable"})
            lines.insert(lines.end(), {"push.v global.result", std::string("push.v -9.") + field,
                                       "call.i show_debug_message, 1", "popz.v"});
        return lines;
    };
    const std::vector<ShownCase> cases = {
        {"Array.isArray", fixedness("Array", "isArray"), "0\n0\n"},
        {"String.fromCharCode", fixedness("String", "fromCharCode"), "0\n0\n"},
        {"Date.now", fixedness("Date", "now"), "0\n0\n"},
        {"Date.UTC", fixedness("Date", "UTC"), "0\n0\n"},
        {"Date.parse", fixedness("Date", "parse"), "0\n0\n"},
        {"Object.keys", fixedness("Object", "keys"), "1\n1\n"},
    };
    auto recipe = [](std::vector<std::string> lines) {
        lines.push_back("exit.i");
        return R"({"header": {"name": "statics", "flags": 32768, "room_order": [0]},
                   "globals": ["result", "Object", "Array", "String", "Date"],
                   "instance_vars": ["@@prototype@@", "@@elements@@", "getOwnPropertyDescriptor", "writable", "configurable"],
                   "rooms": [{"name": "first", "creation_code": {"asm": )" +
               gamedata::AsmLines(lines) + "}}]}";
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, +recipe);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

}  // namespace
