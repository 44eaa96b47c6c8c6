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
               "globals": ["string_length", "Array", "Object", "result", "Function"],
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
        // That value is a plain object that only calls: no length, and not made by Function.
        {"a built-in read as a value has no length",
         JsShow({"push.v global.string_length", "push.v -9.length"}), "undefined\n"},
        {"a built-in read as a value is no instance of Function",
         JsShow({"push.v global.string_length", "push.v global.Function", "call.i @@instanceof@@, 2"}), "0\n"},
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
// o.propertyIsEnumerable("v") are shown. A property holding undefined is still there: the assignment gives
// it the value only when it is writable, and its attributes stay as the descriptor made them.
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
         "5\n0\n"},
        {"no attributes", assignAfter({"call.i @@delete@@, 0", "push.s \"value\"", "conv.s.v", "call.i @@NewObject@@, 2"}),
         "undefined\n0\n"},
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

// p has an accessor acc whose getter answers 42 and whose setter keeps its argument in r; o and q inherit
// from p. o.acc = 7 (an assignment by name) makes o a property of its own and runs no setter: only an accessor
// the object itself holds runs there. q["acc"] = 8 (a put by key) runs the inherited setter.
TEST(ObjectLayerGame, AnAssignmentByNameShadowsAnInheritedAccessor) {
    auto show = [](std::vector<std::string> value) {
        value.insert(value.end(), {"call.i show_debug_message, 1", "popz.v"});
        return value;
    };
    std::vector<std::string> lines = {
        "push.i 0", "conv.i.v", "pop.v.v global.r", "call.i @@NewObject@@, 0", "pop.v.v global.p",
        // Object.defineProperty(p, "acc", {get: getter, set: setter})
        "push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1", "push.s \"set\"", "conv.s.v",
        "push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1", "push.s \"get\"", "conv.s.v", "call.i @@NewObject@@, 4",
        "push.s \"acc\"", "conv.s.v", "push.v global.p", "push.v global.Object", "push.v global.Object",
        "push.v -9.defineProperty", "call.v 3", "popz.v",
        "push.v global.p", "push.v global.Object", "push.v global.Object", "push.v -9.create", "call.v 1", "pop.v.v global.o",
        "push.v global.p", "push.v global.Object", "push.v global.Object", "push.v -9.create", "call.v 1", "pop.v.v global.q",
        "push.v global.o", "push.i 7", "conv.i.v", "pop.i.v -9.acc",
        "push.s \"acc\"", "conv.s.v", "push.v global.q", "push.i 8", "conv.i.v", "pop.i.v -10.v"};
    for (const auto& part : {show({"push.v global.o", "push.v -9.acc"}), show({"push.v global.r"}),
                             show({"push.s \"acc\"", "conv.s.v", "push.v global.o", "push.v global.o",
                                   "push.v -9.hasOwnProperty", "call.v 1"}),
                             show({"push.v global.q", "push.v -9.acc"})})
        lines.insert(lines.end(), part.begin(), part.end());
    lines.push_back("exit.i");
    const std::string game = R"({"header": {"name": "shadow", "flags": 32768, "room_order": [0]},
        "globals": ["Object", "p", "o", "q", "r"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "acc", "defineProperty", "create", "hasOwnProperty", "get", "set"],
        "builtin_vars": ["argument0"],
        "codes": [{"name": "csl_Script_getter", "asm": ["push.i 42", "conv.i.v", "ret.v"]},
                  {"name": "csl_Script_setter", "asm": ["push.v builtin.argument0", "pop.v.v global.r", "push.i 0", "conv.i.v", "ret.v"]}],
        "scripts": [{"name": "getter", "code": "csl_Script_getter"}, {"name": "setter", "code": "csl_Script_setter"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    // o.acc, then r after both assignments (only q's ran the setter), o's own acc, and q.acc through the getter.
    EXPECT_EQ(played.shown, "7\n8\n1\n42\n") << played.console;
}

// Object.defineProperty(o, "v", first), "defined" shown, Object.defineProperty(o, "v", second), "redefined"
// shown and o.v shown. Turning a data property into an accessor or back, and replacing an accessor, ends the
// game with its own text, whether or not the property is configurable; a definition the attributes refuse is
// refused first, with the TypeError.
TEST(ObjectLayerGame, RedefiningAnAccessorOrMakingOneEndsTheGame) {
    using Field = std::pair<const char*, std::vector<std::string>>;
    const std::vector<std::string> yes = {"push.i 1", "conv.i.v"}, one = {"push.i 1", "conv.i.v"}, two = {"push.i 2", "conv.i.v"};
    const std::vector<std::string> getter = {"push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1"};
    const std::vector<std::string> other = {"push.i 100001", "conv.i.v", "call.i @@script_ref@@, 1"};
    auto define = [](const std::vector<Field>& fields) {
        std::vector<std::string> lines;
        for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
            lines.insert(lines.end(), field->second.begin(), field->second.end());
            lines.insert(lines.end(), {std::string("push.s \"") + field->first + "\"", "conv.s.v"});
        }
        lines.insert(lines.end(), {"call.i @@NewObject@@, " + std::to_string(2 * fields.size()), "push.s \"v\"", "conv.s.v",
                                   "push.v global.o", "push.v global.Object", "push.v global.Object",
                                   "push.v -9.defineProperty", "call.v 3", "popz.v"});
        return lines;
    };
    struct Case {
        const char* what;
        std::vector<Field> first, second;
        const char* shown;
        const char* error;  // "" for a game that ends well
    } cases[] = {
        {"data into data", {{"value", one}, {"configurable", yes}}, {{"value", two}, {"configurable", yes}},
         "defined\nredefined\n2\n", ""},
        {"data into an accessor", {{"value", one}, {"configurable", yes}}, {{"get", getter}, {"configurable", yes}},
         "defined\n", "one of these is an accessor i guess??"},
        {"an accessor into data", {{"get", getter}, {"configurable", yes}}, {{"value", two}, {"configurable", yes}},
         "defined\n", "one of these is an accessor i guess??"},
        {"an accessor into another", {{"get", getter}, {"configurable", yes}}, {{"get", other}, {"configurable", yes}},
         "defined\n", "these are both accessors i guess??"},
        {"fixed data into a fixed accessor", {{"value", one}}, {{"get", getter}}, "defined\n",
         "one of these is an accessor i guess??"},
        {"fixed data into a configurable accessor", {{"value", one}}, {{"get", getter}, {"configurable", yes}},
         "defined\n", "Unable to find a handler for exception TypeError: NoMessage"},
    };
    cltest::TempDir dir;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const Case& c : cases) {
        std::vector<std::string> lines = {"call.i @@NewObject@@, 0", "pop.v.v global.o"};
        for (const auto& part : {define(c.first), JsShow({"push.s \"defined\"", "conv.s.v"}), define(c.second),
                                 JsShow({"push.s \"redefined\"", "conv.s.v"}), JsShow({"push.v global.o", "push.v -9.v"})})
            lines.insert(lines.end(), part.begin(), part.end());
        lines.push_back("exit.i");
        recipes.emplace_back(std::string("game") + std::to_string(recipes.size()) + ".win", R"({"header": {"name": "redefine", "flags": 32768, "room_order": [0]},
            "globals": ["Object", "o"],
            "instance_vars": ["@@prototype@@", "@@elements@@", "v", "defineProperty", "get", "value", "configurable"],
            "codes": [{"name": "csl_Script_getter", "asm": ["push.i 42", "conv.i.v", "ret.v"]},
                      {"name": "csl_Script_other", "asm": ["push.i 43", "conv.i.v", "ret.v"]}],
            "scripts": [{"name": "getter", "code": "csl_Script_getter"}, {"name": "other", "code": "csl_Script_other"}],
            "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}");
    }
    const std::vector<std::string> games = gamedata::BuildAll(dir, recipes);
    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        cltest::TempDir run;
        const cltest::GamePlay played = cltest::PlayGame(run, games[i]);
        if (!*cases[i].error) {
            EXPECT_EQ(played.status, 0) << played.console;
            EXPECT_EQ(played.shown, cases[i].shown) << played.console;
            continue;
        }
        // The error's report follows what the game showed before it.
        EXPECT_EQ(played.status, 1) << played.console;
        EXPECT_EQ(played.shown.substr(0, played.shown.find('#')), std::string(cases[i].shown) + "ERROR!!! :: ")
            << played.shown;
        EXPECT_NE(played.console.find(cases[i].error), std::string::npos) << played.console;
        EXPECT_EQ(played.console.find("guess??") == std::string::npos,
                  std::string(cases[i].error).find("guess??") == std::string::npos)
            << played.console;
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

// variable_global_exists answers for every global variable_global_get finds: a value of the global object's own
// (Math, a global declared and also a property) or, with the object layer on, a built-in read as a function;
// asking first or after a read gives the same answer.
TEST(ObjectLayerGame, AGlobalExistsWhereverItsReadFindsSomething) {
    auto exists = [](const char* name) {
        return JsShow({"push.s " + gamedata::Quote(name), "conv.s.v", "call.i variable_global_exists, 1"});
    };
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<std::string> readMath = {"push.s \"Math\"", "conv.s.v", "call.i variable_global_get, 1", "popz.v"};
    const std::vector<ShownCase> cases = {
        {"a property of the global object", exists("Math"), "1\n"},
        {"a declared global that is also a property", exists("Array"), "1\n"},
        {"a built-in function", exists("sqrt"), "1\n"},
        {"after a read", then(readMath, exists("Math")), "1\n"},
        {"a declared global never assigned", exists("result"), "0\n"},
        {"a name nothing has", exists("never_named"), "0\n"},
        {"script_execute is no built-in to read", exists("script_execute"), "0\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
    // Without the object layer a built-in's name reads as nothing, and so exists nowhere.
    std::vector<std::string> lines = exists("sqrt");
    lines.push_back("exit.i");
    cltest::TempDir dir;
    const std::string game = gamedata::Build(dir, R"({"header": {"name": "plain", "room_order": [0]},
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}");
    const cltest::GamePlay plain = cltest::PlayGame(dir, game);
    EXPECT_EQ(plain.status, 0) << plain.console;
    EXPECT_EQ(plain.shown, "0\n") << plain.console;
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

// f(42) of a function with three formal parameters: its Arguments object holds three elements. An index past
// them is an ordinary property (written, then written again, it reads back) and one the object lacks is looked
// for on its prototype; an element without an argument reads undefined and takes a value written to it.
TEST(ObjectLayerGame, ArgumentsIndicesPastTheElementsAreOrdinaryProperties) {
    auto show = [](std::vector<std::string> lines) {
        lines.insert(lines.end(), {"call.i show_debug_message, 1", "popz.v"});
        return lines;
    };
    auto put = [](const char* key, const char* value) {
        return std::vector<std::string>{std::string("push.s \"") + value + "\"", "conv.s.v", key, "conv.i.v",
                                        "push.v local.arguments", "pop.v.v -10.x"};
    };
    auto get = [](const char* key) { return std::vector<std::string>{key, "conv.i.v", "push.v local.arguments", "push.v -10.x"}; };
    std::vector<std::string> body = {"push.s \"P\"", "conv.s.v", "push.s \"7\"", "conv.s.v", "push.v local.arguments",
                                     "push.v global.Object", "push.v global.Object", "push.v -9.getPrototypeOf",
                                     "call.v 1", "pop.v.v -10.x"};
    for (const std::vector<std::string>& part :
         {show(get("push.i 7")), show(get("push.i 2")), put("push.i 5", "w"), show(get("push.i 5")),
          put("push.i 5", "w2"), show(get("push.i 5")), put("push.i 1", "x"), show(get("push.i 1")),
          show({"push.v local.arguments", "push.v -9.length"}), std::vector<std::string>{"push.i 0", "conv.i.v", "ret.v"}})
        body.insert(body.end(), part.begin(), part.end());
    const std::string game = R"({"header": {"name": "arguments", "flags": 32768, "room_order": [0]},
        "globals": ["Object"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "length", "getPrototypeOf", "x"],
        "codes": [{"name": "csl_Script_f", "args": 3, "locals": ["arguments"], "asm": )" +
                             gamedata::AsmLines(body) + R"(}],
        "scripts": [{"name": "f", "code": "csl_Script_f"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" +
                             gamedata::AsmLines({"push.s \"start\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
                                                 "push.i 42", "conv.i.v", "call.i @@This@@, 0", "push.i 100000", "conv.i.v",
                                                 "call.i @@script_ref@@, 1", "call.v 1", "popz.v", "exit.i"}) +
                             "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "start\nP\nundefined\nw\nw2\nx\n1\n") << played.console;
}

// A persistent room keeps its instances while another room runs; what they hold stays theirs. The holder in
// room A keeps {k: 5} in v; the controller goes to room B, makes two throwaway objects every step there, comes
// back and shows holder.v.k. The collector runs at every step in B, where the holder is in no list of the
// current room.
TEST(ObjectLayerGame, ObjectsHeldByAPersistentRoomsInstancesSurviveAnotherRoom) {
    auto when = [](int step, std::vector<std::string> body, const std::string& label) {
        std::vector<std::string> lines = {"push.v global.n", "push.i " + std::to_string(step), "set.i.v eq", "bf " + label};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back(label + ":");
        return lines;
    };
    const std::vector<std::string> throwaway = {"push.i 1", "conv.i.v", "push.s \"k\"", "conv.s.v", "call.i @@NewObject@@, 2", "popz.v"};
    std::vector<std::string> step = {"push.v global.n", "push.i 1", "add.i.v", "pop.v.v global.n"};
    for (const auto& part : {when(2, {"push.i 1", "conv.i.v", "call.i room_goto, 1", "popz.v"}, "leave"), throwaway, throwaway,
                             when(6, {"push.i 0", "conv.i.v", "call.i room_goto, 1", "popz.v"}, "back"),
                             when(8, {"push.i 100001", "conv.i.v", "conv.v.i", "push.v stack.v@instance", "push.v -9.k@instance",
                                      "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"}, "show")})
        step.insert(step.end(), part.begin(), part.end());
    const std::string game = R"({"header": {"name": "kept", "flags": 32768, "room_order": [0, 1]},
        "globals": ["n"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "v", "k"],
        "objects": [
          {"name": "holder", "events": [{"kind": "create", "asm": )" +
        gamedata::AsmLines({"call.i @@This@@, 0", "push.i 5", "conv.i.v", "push.s \"k\"", "conv.s.v", "call.i @@NewObject@@, 2",
                            "pop.i.v -9.v@instance"}) + R"(}]},
          {"name": "controller", "persistent": true, "events": [
            {"kind": "create", "asm": )" + gamedata::AsmLines({"push.i 0", "conv.i.v", "pop.v.v global.n"}) + R"(},
            {"kind": "step", "asm": )" + gamedata::AsmLines(step) + R"(}]}],
        "rooms": [{"name": "A", "persistent": true, "instances": [{"x": 0, "y": 0, "object": "holder", "id": 100001},
                                                                  {"x": 0, "y": 0, "object": "controller"}]},
                  {"name": "B"}]})";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "5\n") << played.console;
}

// What the collectors at the start of every step must keep, shown after three steps that each make 300
// throwaway objects (every one written with 999, so a reused object shows): an object held only by a
// deactivated instance (the room's other list), a getter held only by its accessor pair, a chain of 1,000
// objects (the object table grows well past its first 128 entries) and one object with 30 numbered properties
// (its slot map grows three times).
TEST(ObjectLayerGame, DeactivatedHoldersAccessorsAndLongChainsOutliveTheCollections) {
    auto loop = [](const std::string& label, const std::string& counter, int count, std::vector<std::string> body) {
        std::vector<std::string> lines = {"push.i 0", "conv.i.v", "pop.v.v " + counter, label + ":"};
        lines.insert(lines.end(), body.begin(), body.end());
        lines.insert(lines.end(), {"push.v " + counter, "push.i 1", "add.i.v", "pop.v.v " + counter, "push.v " + counter,
                                   "push.i " + std::to_string(count), "set.i.v lt", "bt " + label});
        return lines;
    };
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    // The sleeper keeps {k: 11} in h and is deactivated by the controller's create event.
    const std::vector<std::string> sleeper = {"call.i @@This@@, 0", "push.i 11", "conv.i.v", "push.s \"k\"", "conv.s.v",
                                              "call.i @@NewObject@@, 2", "pop.i.v -9.h@instance"};
    std::vector<std::string> create = {"push.i 0", "conv.i.v", "pop.v.v global.n", "push.i 0", "conv.i.v",
                                       "call.i instance_deactivate_object, 1", "popz.v",
                                       // Object.defineProperty(global.acco = {}, "acc", {get: getter})
                                       "call.i @@NewObject@@, 0", "pop.v.v global.acco", "push.i 100000", "conv.i.v",
                                       "call.i @@script_ref@@, 1", "push.s \"get\"", "conv.s.v", "call.i @@NewObject@@, 2",
                                       "push.s \"acc\"", "conv.s.v", "push.v global.acco", "push.v global.Object",
                                       "push.v global.Object", "push.v -9.defineProperty", "call.v 3", "popz.v",
                                       "push.i 0", "conv.i.v", "pop.v.v global.head"};
    // t = {}; t.n = i; t.next = head; head = t
    create = then(create, loop("chain", "global.i", 1000,
                               {"call.i @@NewObject@@, 0", "pop.v.v global.t", "push.v global.i", "push.v global.t",
                                "pop.v.v -9.n", "push.v global.head", "push.v global.t", "pop.v.v -9.next", "push.v global.t",
                                "pop.v.v global.head"}));
    create.insert(create.end(), {"call.i @@NewObject@@, 0", "pop.v.v global.big"});
    std::string wide;
    for (int k = 0; k < 30; ++k) {
        create.insert(create.end(), {"push.i " + std::to_string(k), "conv.i.v", "push.v global.big", "pop.v.v -9.s" + std::to_string(k)});
        wide += R"(, "s)" + std::to_string(k) + R"(")";
    }
    std::vector<std::string> step = then({"push.v global.n", "push.i 1", "add.i.v", "pop.v.v global.n"},
                                         loop("garbage", "local.i", 300,
                                              {"call.i @@NewObject@@, 0", "pop.v.v local.t", "push.i 999", "conv.i.v",
                                               "push.v local.t", "pop.v.v -9.k", "push.i 999", "conv.i.v", "push.v local.t",
                                               "pop.v.v -9.n", "push.i 999", "conv.i.v", "push.v local.t", "pop.v.v -9.s3"}));
    step.insert(step.end(), {"push.v global.n", "push.i 4", "set.i.v eq", "bf wait", "push.i 0", "conv.i.v",
                             "call.i instance_activate_object, 1", "popz.v",
                             "push.i 100001", "conv.i.v", "conv.v.i", "push.v stack.h@instance", "push.v -9.k@instance",
                             "call.i show_debug_message, 1", "popz.v",
                             "push.v global.acco", "push.v -9.acc", "call.i show_debug_message, 1", "popz.v",
                             "push.i 0", "conv.i.v", "pop.v.v global.sum", "push.v global.head", "pop.v.v global.t", "walk:",
                             "push.v global.t", "push.i 0", "set.i.v eq", "bt walked", "push.v global.sum", "push.v global.t",
                             "push.v -9.n", "add.v.v", "pop.v.v global.sum", "push.v global.t", "push.v -9.next",
                             "pop.v.v global.t", "b walk", "walked:", "push.v global.sum", "call.i show_debug_message, 1",
                             "popz.v", "push.i 0", "conv.i.v", "pop.v.v global.sum"});
    for (int k = 0; k < 30; ++k)
        step.insert(step.end(), {"push.v global.sum", "push.v global.big", "push.v -9.s" + std::to_string(k), "add.v.v",
                                 "pop.v.v global.sum"});
    step.insert(step.end(), {"push.v global.sum", "call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v",
                             "wait:"});
    const std::string game = R"({"header": {"name": "collected", "flags": 32768, "room_order": [0]},
        "globals": ["Object", "n", "acco", "head", "i", "t", "big", "sum"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "h", "k", "n", "next", "acc", "defineProperty")" + wide + R"(],
        "codes": [{"name": "csl_Script_getter", "asm": ["push.i 42", "conv.i.v", "ret.v"]}],
        "scripts": [{"name": "getter", "code": "csl_Script_getter"}],
        "objects": [
          {"name": "sleeper", "events": [{"kind": "create", "asm": )" + gamedata::AsmLines(sleeper) + R"(}]},
          {"name": "controller", "events": [{"kind": "create", "asm": )" + gamedata::AsmLines(create) + R"(},
                                            {"kind": "step", "locals": ["i", "t"], "asm": )" + gamedata::AsmLines(step) + R"(}]}],
        "rooms": [{"name": "A", "instances": [{"x": 0, "y": 0, "object": "sleeper", "id": 100001},
                                              {"x": 0, "y": 0, "object": "controller"}]}]})";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    // 0 + 1 + ... + 999 and 0 + 1 + ... + 29.
    EXPECT_EQ(played.shown, "11\n42\n499500\n435\n") << played.console;
}

// p = {k: "proto"} with a getter v that gives this.k; o = Object.create(p) with its own k. A getter found on the
// prototype runs with the prototype as this, whether o.v or o["v"] reads it; p.v reads the same.
TEST(ObjectLayerGame, AGetterFoundOnAPrototypeRunsWithThePrototypeAsThis) {
    auto show = [](std::vector<std::string> read) {
        read.insert(read.end(), {"call.i show_debug_message, 1", "popz.v"});
        return read;
    };
    std::vector<std::string> lines = {
        "push.s \"proto\"", "conv.s.v", "push.s \"k\"", "conv.s.v", "call.i @@NewObject@@, 2", "pop.v.v global.p",
        "push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1", "push.s \"get\"", "conv.s.v", "call.i @@NewObject@@, 2",
        "push.s \"v\"", "conv.s.v", "push.v global.p", "push.v global.Object", "push.v global.Object",
        "push.v -9.defineProperty", "call.v 3", "popz.v",
        "push.v global.p", "push.v global.Object", "push.v global.Object", "push.v -9.create", "call.v 1", "pop.v.v global.o",
        "push.v global.o", "push.s \"own\"", "conv.s.v", "pop.i.v -9.k"};
    for (const auto& read : {show({"push.v global.o", "push.v -9.v"}), show({"push.s \"v\"", "conv.s.v", "push.v global.o", "push.v -10.k"}),
                             show({"push.v global.p", "push.v -9.v"})})
        lines.insert(lines.end(), read.begin(), read.end());
    lines.push_back("exit.i");
    const std::string game = R"({"header": {"name": "getter", "flags": 32768, "room_order": [0]},
        "globals": ["Object", "o", "p"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "v", "k", "create", "defineProperty", "get"],
        "codes": [{"name": "csl_Script_getk", "args": 0, "asm": )" +
        gamedata::AsmLines({"call.i @@This@@, 0", "push.v -9.k", "ret.v"}) + R"(}],
        "scripts": [{"name": "getk", "code": "csl_Script_getk"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "proto\nproto\nproto\n") << played.console;
}

// Names of the prototype tests: the first numbered slot is the prototype object.
std::string PrototypeNamesGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "prototypes", "flags": 32768, "room_order": [0]},
               "globals": ["Object"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "v", "getPrototypeOf"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// null (here Object.getPrototypeOf(Object.prototype)) converts to no object, so reading its property through
// o.name or o[key] is the TypeError of a failed conversion, and deleting one answers the number 0. A pointer that names no script object (ptr(16)) is
// no object either: a read ends the game with the conversion's error and an assignment is dropped, where
// reaching through the address would crash the runner.
TEST(ObjectLayerGame, NullNumbersAndStrayPointersHaveNoProperties) {
    const std::vector<std::string> null = {"push.v global.Object", "push.v -9.#100000", "push.v global.Object",
                                           "push.v global.Object", "push.v -9.getPrototypeOf", "call.v 1"};
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<ThrowCase> thrown = {
        {"null.v", then(null, {"push.v -9.v", "popz.v"}), "TypeError: unable to convert to object"},
        {"null[\"v\"]", then({"push.s \"v\"", "conv.s.v"}, then(null, {"push.v -10.v", "popz.v"})), "TypeError: unable to convert to object"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(thrown, PrototypeNamesGame);
    for (size_t i = 0; i < thrown.size(); ++i) {
        SCOPED_TRACE(thrown[i].what);
        EXPECT_NE(played[i].console.find(std::string("Unable to find a handler for exception ") + thrown[i].error + "\n"),
                  std::string::npos)
            << played[i].console;
    }
    const std::vector<ShownCase> stray = {
        {"ptr(16).v = 5 is dropped",
         {"push.i 16", "conv.i.v", "call.i ptr, 1", "push.i 5", "conv.i.v", "pop.i.v -9.v", "push.s \"went on\"", "conv.s.v",
          "call.i show_debug_message, 1", "popz.v"},
         "went on\n"},
        {"ptr(16).v ends the game", {"push.i 16", "conv.i.v", "call.i ptr, 1", "push.v -9.v", "call.i show_debug_message, 1", "popz.v"}, ""},
    };
    const std::vector<cltest::GamePlay> strayPlayed = PlayAll(stray, PrototypeNamesGame);
    // delete v.name of a value that is no object (null, a number) answers the number 0; an object's delete
    // answers a bool.
    const std::vector<ShownCase> deletes = {
        {"delete null.v", then(null, {"pop.v.8 -9.v", "dup.v 0", "call.i @@typeof@@, 1", "call.i show_debug_message, 1", "popz.v",
                                      "call.i show_debug_message, 1", "popz.v"}),
         "number\n0\n"},
        {"delete (5).v", {"push.i 5", "conv.i.v", "pop.v.8 -9.v", "call.i @@typeof@@, 1", "call.i show_debug_message, 1", "popz.v"},
         "number\n"},
        {"delete {}.v", {"call.i @@NewObject@@, 0", "pop.v.8 -9.v", "call.i @@typeof@@, 1", "call.i show_debug_message, 1", "popz.v"},
         "boolean\n"},
    };
    const std::vector<cltest::GamePlay> deletePlayed = PlayAll(deletes, PrototypeNamesGame);
    for (size_t i = 0; i < deletes.size(); ++i) {
        SCOPED_TRACE(deletes[i].what);
        EXPECT_EQ(deletePlayed[i].status, 0) << deletePlayed[i].console;
        EXPECT_EQ(deletePlayed[i].shown, deletes[i].shown) << deletePlayed[i].console;
    }
    EXPECT_EQ(strayPlayed[0].status, 0) << strayPlayed[0].console;
    EXPECT_EQ(strayPlayed[0].shown, stray[0].shown) << strayPlayed[0].console;
    EXPECT_EQ(strayPlayed[1].status, 1) << strayPlayed[1].console;
    EXPECT_NE(strayPlayed[1].console.find("unhandled type (3) for F_JS_ToObject"), std::string::npos) << strayPlayed[1].console;
    EXPECT_EQ(strayPlayed[1].console.find("Exception detected"), std::string::npos) << strayPlayed[1].console;
}

// o = Object.create({v: 1}) made non-extensible: o.v = 5 and o["v"] = 5 add nothing to o, so o.v still reads the
// prototype's 1 and o has no own v.
TEST(ObjectLayerGame, ANonExtensibleObjectGainsNoPropertyOverAWritableInheritedOne) {
    std::vector<std::string> lines = {
        "push.i 1", "conv.i.v", "push.s \"v\"", "conv.s.v", "call.i @@NewObject@@, 2", "push.v global.Object",
        "push.v global.Object", "push.v -9.create", "call.v 1", "pop.v.v global.o",
        "push.v global.o", "push.v global.Object", "push.v global.Object", "push.v -9.preventExtensions", "call.v 1", "popz.v"};
    const std::vector<std::string> showBoth = {"push.v global.o", "push.v -9.v", "call.i show_debug_message, 1", "popz.v",
                                               "push.s \"v\"", "conv.s.v", "push.v global.o", "push.v global.o",
                                               "push.v -9.hasOwnProperty", "call.v 1", "call.i show_debug_message, 1", "popz.v"};
    for (const auto& part : {std::vector<std::string>{"push.v global.o", "push.i 5", "conv.i.v", "pop.i.v -9.v"}, showBoth,
                             std::vector<std::string>{"push.s \"v\"", "conv.s.v", "push.v global.o", "push.i 5", "conv.i.v",
                                                      "pop.i.v -10.v"},
                             showBoth})
        lines.insert(lines.end(), part.begin(), part.end());
    lines.push_back("exit.i");
    const std::string game = R"({"header": {"name": "sealed", "flags": 32768, "room_order": [0]},
        "globals": ["Object", "o"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "v", "create", "preventExtensions", "hasOwnProperty"],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "1\n0\n1\n0\n") << played.console;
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

// A game that reaches JSON, Date and Object's listing functions, with names laid out as a compiled game lays
// them; "k" and "zz" are both keys scripts use, and "k" is also an instance-variable name.
std::string StandardObjectsGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "standard", "flags": 32768, "room_order": [0]},
               "globals": ["result", "Object", "JSON", "Date"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "length", "parse", "keys", "getOwnPropertyNames",
                                 "toISOString", "join", "a", "b", "k"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// JSON.parse(text), then the lines that follow with the result on the stack.
std::vector<std::string> ParseJson(const std::string& text, std::vector<std::string> then) {
    std::vector<std::string> lines = {"push.s " + gamedata::Quote(text), "conv.s.v", "push.v global.JSON",
                                      "push.v global.JSON", "push.v -9.parse", "call.v 1"};
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

// {"a":{"a": ... inner ...}} with levels objects.
std::string NestedObjects(int levels, const std::string& inner) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "{\"a\":";
    return text + inner + std::string(static_cast<size_t>(levels), '}');
}

// The texts JSON.parse takes are what the JSON library's reader takes, in its lenient reading: quotes of
// either kind, comments, a trailing comma, capitals in literals, numbers with a bare point or leading zeros.
TEST(ObjectLayerGame, JsonParseReadsWhatTheLibraryReads) {
    const std::vector<std::string> showA = JsShow({"push.v -9.a"});
    const std::vector<ShownCase> cases = {
        {"a plain object", ParseJson("{\"a\": 1}", showA), "1\n"},
        {"single quotes", ParseJson("{'a': 'x'}", showA), "x\n"},
        {"a trailing comma", ParseJson("{\"a\": 1,}", showA), "1\n"},
        {"TRUE", ParseJson("{\"a\": TRUE}", showA), "1\n"},
        {"a comment", ParseJson("{\"a\": /* two */ 2}", showA), "2\n"},
        {"a comment left open at the end", ParseJson("{\"a\": 1} /* c", showA), "1\n"},
        {"1.", ParseJson("{\"a\": 1.}", showA), "1\n"},
        {"01", ParseJson("{\"a\": 01}", showA), "1\n"},
        {"blanks around", ParseJson(" {\"a\": 3} \n", showA), "3\n"},
        {"nested objects", ParseJson("{\"a\": {\"b\": \"in\"}}", JsShow({"push.v -9.a", "push.v -9.b"})), "in\n"},
        {"an array member is 0", ParseJson("{\"a\": [1, 2]}", showA), "0\n"},
        {"a null member is 0", ParseJson("{\"a\": null}", showA), "0\n"},
        {"an integer beyond 32 bits", ParseJson("{\"a\": 12345678901}", showA), "12345678901\n"},
        // 31 objects inside the outermost one are within the reader's depth.
        {"31 levels deep",
         ParseJson(NestedObjects(31, "7"),
                   [] {
                       std::vector<std::string> read;
                       for (int i = 0; i < 31; ++i) read.push_back("push.v -9.a");
                       return JsShow(read);
                   }()),
         "7\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// A text that is one bare value, ending right at the end of the text or followed by blanks, parses: the value
// is no object, so the result is an object without members (null included, which the reader gives as no
// tree at all). A literal cut short is still the general error.
TEST(ObjectLayerGame, JsonParseOfABareValueGivesAnEmptyObject) {
    // "[" + Object.keys(result).join(",") + "]"
    const std::vector<std::string> keysShown = JsShow({"pop.v.v global.result", "push.s \"[\"", "conv.s.v",
                                                       "push.s \",\"", "conv.s.v", "push.v global.result",
                                                       "push.v global.Object", "push.v global.Object",
                                                       "push.v -9.keys", "call.v 1", "dup.v 0", "push.v -9.join",
                                                       "call.v 1", "add.v.v", "push.s \"]\"", "conv.s.v",
                                                       "add.v.v"});
    const std::vector<ShownCase> cases = {
        {"null", ParseJson("null", keysShown), "[]\n"},
        {"null and a blank", ParseJson("null ", keysShown), "[]\n"},
        {"true", ParseJson("true", keysShown), "[]\n"},
        {"false", ParseJson("false", keysShown), "[]\n"},
        {"5", ParseJson("5", keysShown), "[]\n"},
        {"-1.5e2", ParseJson("-1.5e2", keysShown), "[]\n"},
        {"a string", ParseJson("\"s\"", keysShown), "[]\n"},
        {"an object, for comparison", ParseJson("{\"k\": 1}", keysShown), "[k]\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
    const std::vector<std::string> drop = {"popz.v"};
    const std::vector<ThrowCase> cut = {
        {"nul", ParseJson("nul", drop), "SyntaxError: JSON.parse - error parsing input data"},
        {"a bare minus", ParseJson("-", drop), "SyntaxError: JSON.parse - error parsing input data"},
    };
    const std::vector<cltest::GamePlay> refused = PlayAll(cut, StandardObjectsGame);
    for (size_t i = 0; i < cut.size(); ++i) {
        SCOPED_TRACE(cut[i].what);
        EXPECT_NE(refused[i].console.find(std::string("Unable to find a handler for exception ") + cut[i].error + "\n"),
                  std::string::npos)
            << refused[i].console;
        EXPECT_NE(refused[i].status, 0) << refused[i].console;
    }
}

// Named properties are listed by the bucket of their name's hash (the low 6 bits of the CRC-32 kept without its
// final inversion), and within one bucket the newest first, never in the order they were made: "zz" and "foo"
// share bucket 30, "u" is in 1, "p" 14, "bar" 21, "q" 24 and "hello" 57. Two names whose hashes are equal
// ("plumless" and "buckeroo") are still two properties.
TEST(ObjectLayerGame, PropertiesAreListedByNameHashBucketNewestFirst) {
    const std::vector<std::string> joinKeys = {
        "push.v global.Object", "push.v global.Object", "push.v -9.keys", "call.v 1", "pop.v.v global.result",
        "push.s \",\"", "conv.s.v", "push.v global.result", "push.v global.result", "push.v -9.join", "call.v 1"};
    const std::vector<ShownCase> cases = {
        {"seven names in five buckets", ParseJson(R"({"p":1,"q":2,"zz":3,"foo":4,"u":5,"hello":6,"bar":7})", JsShow(joinKeys)),
         "u,p,bar,q,foo,zz,hello\n"},
        {"one bucket, newest first", ParseJson(R"({"foo":1,"zz":2})", JsShow(joinKeys)), "zz,foo\n"},
        {"one hash, two names", ParseJson(R"({"plumless":1,"buckeroo":2})", JsShow(joinKeys)), "buckeroo,plumless\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// Where the reader stops before the end of the text, the error names that offset, a syntax error in the middle
// included; a text the reader ends without a value (nothing, an open object, a slash that starts no comment)
// is the general error. Nesting past the reader's depth stops it where the depth ran out.
TEST(ObjectLayerGame, JsonParseErrorsNameWhereTheReaderStopped) {
    const std::string tooDeep = NestedObjects(32, "1");
    const std::vector<std::string> drop = {"popz.v"};
    const std::vector<ThrowCase> cases = {
        {"a character after the object", ParseJson("{\"a\": 1}x", drop),
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 8 of input"},
        {"a second object", ParseJson("{\"a\":1} {\"b\":2}", drop),
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 8 of input"},
        {"a missing colon", ParseJson("{\"a\" 1}", drop),
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 5 of input"},
        {"an unquoted name", ParseJson("{a: 1}", drop),
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 1 of input"},
        {"32 levels deep", ParseJson(tooDeep, drop),
         "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 160 of input"},
        {"an empty text", ParseJson("", drop), "SyntaxError: JSON.parse - error parsing input data"},
        {"an open object", ParseJson("{\"a\":", drop), "SyntaxError: JSON.parse - error parsing input data"},
        {"a slash after the object", ParseJson("{\"a\":1} /", drop), "SyntaxError: JSON.parse - error parsing input data"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NE(played[i].console.find(std::string("Unable to find a handler for exception ") + cases[i].error + "\n"),
                  std::string::npos)
            << played[i].console;
        EXPECT_NE(played[i].status, 0) << played[i].console;
    }
}

// new Date(t).toISOString(): a single number is the time value as it is, so times past the range a composed
// date may reach still format, with as many year digits as they need.
TEST(ObjectLayerGame, IsoTextsOfTimesBeyondTheComposedRange) {
    auto iso = [](std::vector<std::string> arguments, int count) {
        arguments.insert(arguments.end(), {"push.v global.Date", "call.i @@new@@, " + std::to_string(count + 1),
                                           "dup.v 0", "push.v -9.toISOString", "call.v 0"});
        return JsShow(arguments);
    };
    auto number = [](const char* value) { return std::vector<std::string>{std::string("push.d ") + value, "conv.d.v"}; };
    // Expected texts from the proleptic Gregorian calendar in exact integer arithmetic.
    const std::vector<ShownCase> cases = {
        {"the end of the range", iso(number("8640000000000000"), 1), "275760-09-13T00:00:00.000Z\n"},
        {"one past the end", iso(number("8640000000000001"), 1), "275760-09-13T00:00:00.001Z\n"},
        {"1e16", iso(number("1e16"), 1), "318857-05-20T17:46:40.000Z\n"},
        {"-1e16", iso(number("-1e16"), 1), "-314918-08-13T06:13:20.000Z\n"},
        {"1e20, a year past 32 bits", iso(number("1e20"), 1), "3168875820-09-06T09:46:40.000Z\n"},
        {"-1e20", iso(number("-1e20"), 1), "-3168871881-04-27T14:13:20.000Z\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
    // The largest doubles format too (their year has hundreds of digits), and the composed form still clips.
    const std::vector<ShownCase> far = {
        {"1e300", iso(number("1e300"), 1), ""},
        {"-1.7976931348623157e308", iso(number("-1.7976931348623157e308"), 1), ""},
    };
    const std::vector<cltest::GamePlay> farPlayed = PlayAll(far, StandardObjectsGame);
    for (size_t i = 0; i < far.size(); ++i) {
        SCOPED_TRACE(far[i].what);
        EXPECT_EQ(farPlayed[i].status, 0) << farPlayed[i].console;
        EXPECT_GT(farPlayed[i].shown.size(), 290u) << farPlayed[i].shown;
        EXPECT_EQ(farPlayed[i].shown[0] == '-', far[i].what[0] == '-') << farPlayed[i].shown;
        EXPECT_EQ(farPlayed[i].shown.back(), '\n');
        EXPECT_EQ(farPlayed[i].shown.substr(farPlayed[i].shown.size() - 2), "Z\n") << farPlayed[i].shown;
    }
    std::vector<std::string> composed;
    for (int field : {1, 0, 0, 0, 13, 8, 275760}) composed.insert(composed.end(), {"push.i " + std::to_string(field), "conv.i.v"});
    const std::vector<ThrowCase> clipped = {{"275760-09-13T00:00:00.001 composed", iso(composed, 7), "RangeError: NoMessage"}};
    const cltest::GamePlay refused = PlayAll(clipped, StandardObjectsGame)[0];
    EXPECT_NE(refused.console.find("Unable to find a handler for exception RangeError: NoMessage\n"), std::string::npos)
        << refused.console;
}

// Object.keys and Object.getOwnPropertyNames list a key held in its numbered slot (one named like an
// instance variable) before the keys of the named-property list.
TEST(ObjectLayerGame, NameListsTakeNumberedSlotsFirst) {
    auto listed = [](const char* function, std::vector<std::string> fill) {
        std::vector<std::string> lines = {"call.i @@NewObject@@, 0", "pop.v.v global.result"};
        lines.insert(lines.end(), fill.begin(), fill.end());
        lines.insert(lines.end(), {"push.v global.result", "push.v global.Object", "push.v global.Object",
                                   std::string("push.v -9.") + function, "call.v 1", "dup.v 0", "push.v -9.join",
                                   "call.v 0"});
        return JsShow(lines);
    };
    // o[key] = 1
    auto put = [](const char* key) {
        return std::vector<std::string>{"push.s " + gamedata::Quote(key), "conv.s.v", "push.v global.result", "push.i 1",
                                        "conv.i.v", "pop.i.v -10.k"};
    };
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<ShownCase> cases = {
        {"keys of o[\"k\"]", listed("keys", put("k")), "k\n"},
        {"names of o[\"k\"]", listed("getOwnPropertyNames", put("k")), "k\n"},
        {"the slot before a named key added first", listed("keys", then(put("zz"), put("k"))), "k,zz\n"},
        {"o.k", listed("keys", {"push.v global.result", "push.i 1", "conv.i.v", "pop.i.v -9.k"}), "k\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, StandardObjectsGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// +text shown as the object layer writes numbers ("" + +text); the text is written as the assembler reads it.
TEST(ObjectLayerGame, TextsReadAsNumbers) {
    auto number = [](const char* text) {
        return JsShow({std::string("push.s \"") + text + "\"", "conv.s.v", "neg.v.v 2", "push.s \"\"", "conv.s.v", "add.v.v 1"});
    };
    const std::vector<ShownCase> cases = {
        {"a signed hexadecimal number", number("-0x10"), "NaN\n"},
        {"a plus before hexadecimal", number("+0x1A"), "NaN\n"},
        {"a signed C-library infinity", number("-inf"), "NaN\n"},
        {"+infinity", number("+infinity"), "NaN\n"},
        {"-Infinity", number("-Infinity"), "-Infinity\n"},
        {"a signed decimal number", number(" -12.5e1 "), "-125\n"},
        {"Infinity needs its capital without a sign", number("infinity"), "NaN\n"},
        {"a sign and nothing after 0x", number("-0x"), "NaN\n"},
        {"a blank after the sign", number("- 5"), "NaN\n"},
        {"unsigned hexadecimal", number(" 0x1A "), "26\n"},
        {"line separators around a number", number(R"(\u2028 12\u2028)"), "12\n"},
        {"a trailing word", number("12px"), "NaN\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// parseFloat called by a game: the C library's decimal grammar, whose exponent is introduced by e or E only.
TEST(ObjectLayerGame, ParseFloatReadsTheCLibrarysDecimalForm) {
    auto parsed = [](const char* text) {
        return JsShow({std::string("push.s \"") + text + "\"", "conv.s.v", "push.i 0", "conv.i.v", "push.v global.parseFloat",
                       "call.v 1", "push.s \"\"", "conv.s.v", "add.v.v 1"});
    };
    const std::vector<ShownCase> cases = {
        {"an exponent after e", parsed(" 3.5e2abc"), "350\n"},
        {"d ends the number", parsed("2d2"), "2\n"},
        {"D ends the number", parsed("1.5D1"), "1.5\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, [](std::vector<std::string> lines) {
        lines.push_back("exit.i");
        return std::string(R"({"header": {"name": "floats", "flags": 32768, "room_order": [0]},
               "globals": ["parseFloat"], "instance_vars": ["@@prototype@@", "@@elements@@"],
               "rooms": [{"name": "first", "creation_code": {"asm": )") +
               gamedata::AsmLines(lines) + "}}]}";
    });
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

std::string DateNamesGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "dates", "flags": 32768, "room_order": [0]},
               "globals": ["Date"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "UTC", "parse"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// Date.UTC and Date.parse called by a game, the time shown as the object layer writes numbers. Expected
// times from Python's datetime (proleptic Gregorian calendar, universal time).
TEST(ObjectLayerGame, DateFunctionsReadTheirArgumentsAsTheGameGivesThem) {
    auto call = [](const char* function, std::vector<std::string> arguments, int count) {
        arguments.insert(arguments.end(), {"push.v global.Date", "push.v global.Date", std::string("push.v -9.") + function,
                                           "call.v " + std::to_string(count), "push.s \"\"", "conv.s.v", "add.v.v 1"});
        return JsShow(arguments);
    };
    auto real = [](const char* number) { return std::vector<std::string>{std::string("push.d ") + number, "conv.d.v"}; };
    auto text = [](const char* t) { return std::vector<std::string>{std::string("push.s \"") + t + "\"", "conv.s.v"}; };
    auto then = [](std::vector<std::string> first, const std::vector<std::string>& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<ShownCase> cases = {
        // Arguments are pushed last first.
        {"no arguments: 1900-01-01", call("UTC", {}, 0), "-2208988800000\n"},
        {"a year of 99.5 is past 99 and stays year 99", call("UTC", then(real("0"), real("99.5")), 2), "-59042995200000\n"},
        {"a year of 0.5 gains 1900", call("UTC", then(real("0"), real("0.5")), 2), "-2208988800000\n"},
        {"a year given as text", call("UTC", then(real("0"), text("2000")), 2), "946684800000\n"},
        {"one millisecond past the last time",
         call("UTC", then(then(then(real("1"), real("0")), then(real("0"), real("0"))), then(then(real("13"), real("8")), real("275760"))), 7),
         "NaN\n"},
        {"parse keeps four digits of a longer year", call("parse", text("12345-01-01"), 1), "-23225875200000\n"},
        {"parse adds the offset with its sign", call("parse", text("2000-01-01T00:00:00:000-01:30"), 1), "946679400000\n"},
        {"parse of an object is the first day", call("parse", {"call.i @@NewObject@@, 0"}, 1), "0\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, DateNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}


// Names of the text tests: "toString" and "toLocaleString" as properties, Function and Error as globals.
std::string TextNamesGame(std::vector<std::string> lines) {
    lines.push_back("exit.i");
    return R"({"header": {"name": "texts", "flags": 32768, "room_order": [0]},
               "globals": ["result", "arr", "Object", "Error", "Function", "ds_list_create"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "toString", "toLocaleString", "length"],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// string(v) and show_debug_message(v) of objects: the text is what the object's toString gives, also inside
// an array of the language; a toString that is no function adds nothing.
TEST(ObjectLayerGame, TheTextOfAnObjectIsWhatItsToStringGives) {
    auto text = [](std::vector<std::string> value) {
        value.insert(value.end(), {"call.i string, 1", "call.i show_debug_message, 1", "popz.v"});
        return value;
    };
    const std::vector<ShownCase> cases = {
        {"string of a plain object", text({"call.i @@NewObject@@, 0"}), "[object Object]\n"},
        {"a plain object shown", JsShow({"call.i @@NewObject@@, 0"}), "[object Object]\n"},
        {"an array of the language holding an object",
         text({"call.i @@NewObject@@, 0", "push.i 0", "pop.v.v global.arr[]", "push.v global.arr"}),
         "{ { [object Object] },  }\n"},
        {"an error object", text({"push.s \"bad\"", "conv.s.v", "push.v global.Error", "call.i @@new@@, 2"}),
         "Error: bad\n"},
        {"an object-layer array", text({"push.i 2", "conv.i.v", "push.i 1", "conv.i.v", "call.i @@NewArray@@, 2"}),
         "1,2\n"},
        {"a toString that is a number",
         text({"call.i @@NewObject@@, 0", "pop.v.v global.result", "push.v global.result", "push.i 5", "conv.i.v",
               "pop.i.v -9.toString", "push.v global.result"}),
         "\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, TextNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// A toString that throws (an error's toString given a plain object) leaves its exception to the code
// that asked for the text.
TEST(ObjectLayerGame, AThrowingToStringReachesTheCodeThatAskedForTheText) {
    const std::vector<ThrowCase> cases = {
        {"string of the object",
         {"call.i @@NewObject@@, 0", "pop.v.v global.result", "push.v global.result", "push.s \"x\"", "conv.s.v",
          "push.v global.Error", "call.i @@new@@, 2", "push.v -9.toString", "pop.i.v -9.toString", "push.v global.result",
          "call.i string, 1", "popz.v", "push.s \"not reached\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"},
         "TypeError: NoMessage"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, TextNamesGame);
    EXPECT_NE(played[0].console.find(std::string("Unable to find a handler for exception ") + cases[0].error),
              std::string::npos)
        << played[0].console;
    EXPECT_EQ(played[0].shown.find("not reached"), std::string::npos) << played[0].shown;
}

// new Function() runs the empty constructor, which leaves the result the call prepared: the number 0.
TEST(ObjectLayerGame, NewFunctionIsTheNumberZero) {
    const std::vector<ShownCase> cases = {
        {"its value", JsShow({"push.v global.Function", "call.i @@new@@, 1"}), "0\n"},
        {"its type", JsShow({"push.v global.Function", "call.i @@new@@, 1", "call.i @@typeof@@, 1"}), "number\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases, TextNamesGame);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
}

// [5, o].toLocaleString() with o.toLocaleString = f: the text of f's result is read as a text argument is.
std::vector<std::string> LocaleTextOfArrayWith(const char* method) {
    return {"call.i @@NewObject@@, 0", "pop.v.v global.result", "push.v global.result",
            std::string("push.v global.") + method, "pop.i.v -9.toLocaleString",
            "push.v global.result", "push.i 5", "conv.i.v", "call.i @@NewArray@@, 2", "pop.v.v global.arr",
            "push.v global.arr", "push.v global.arr", "push.v -9.toLocaleString", "call.v 0",
            "call.i show_debug_message, 1", "popz.v"};
}

TEST(ObjectLayerGame, ArrayToLocaleStringReadsEachResultAsText) {
    // An object adds nothing (Object() makes one).
    const std::vector<ShownCase> shown = {{"an object result", LocaleTextOfArrayWith("Object"), "5,\n"}};
    const std::vector<cltest::GamePlay> played = PlayAll(shown, TextNamesGame);
    EXPECT_EQ(played[0].status, 0) << played[0].console;
    EXPECT_EQ(played[0].shown, shown[0].shown) << played[0].console;
    // A number (ds_list_create gives one) is the fatal error of a text argument.
    const std::vector<ThrowCase> ended = {
        {"a number result", LocaleTextOfArrayWith("ds_list_create"),
         "argument 1 incorrect type (0) expecting a String (KXGS)\n"}};
    const std::vector<cltest::GamePlay> fatal = PlayAll(ended, TextNamesGame);
    EXPECT_NE(fatal[0].console.find(ended[0].error), std::string::npos) << fatal[0].console;
    EXPECT_NE(fatal[0].status, 0) << fatal[0].console;
    EXPECT_EQ(fatal[0].shown.find("5,"), std::string::npos) << "nothing was joined: " << fatal[0].shown;
}

// left == right (or another comparison) shown as 1 or 0. An int64 comes from int64(); every other number is a real.
std::vector<std::string> Compared(std::vector<std::string> left, const std::vector<std::string>& right, const char* kind) {
    left.insert(left.end(), right.begin(), right.end());
    left.insert(left.end(), {std::string("set.v.v ") + kind, "conv.b.v"});
    return JsShow(left);
}
const std::vector<std::string> kInt64One = {"push.d 1", "conv.d.v", "call.i int64, 1"};
const std::vector<std::string> kRealOne = {"push.d 1", "conv.d.v"};

// An int64 meets a real, a text, a bool and an object in == as the language standard's numbers do.
TEST(ObjectLayerGame, AnInt64IsEqualToTheSameNumberOfAnotherKind) {
    const std::vector<ShownCase> cases = {
        {"int64 1 == 1", Compared(kInt64One, kRealOne, "js_eq"), "1\n"},
        {"1 == int64 1", Compared(kRealOne, kInt64One, "js_eq"), "1\n"},
        {"int64 1 != 1", Compared(kInt64One, kRealOne, "js_ne"), "0\n"},
        {"int64 1 == '1'", Compared(kInt64One, {"push.s \"1\"", "conv.s.v"}, "js_eq"), "1\n"},
        {"true == int64 1", Compared({"push.b true", "conv.b.v"}, kInt64One, "js_eq"), "1\n"},
        // {} is "[object Object]" as a primitive, which is no number.
        {"int64 1 == new Object()", Compared(kInt64One, {"push.v global.Object", "call.i @@new@@, 1"}, "js_eq"), "0\n"},
        {"int64 2 == 1", Compared({"push.d 2", "conv.d.v", "call.i int64, 1"}, kRealOne, "js_eq"), "0\n"},
        {"int64 1 == int64 1", Compared(kInt64One, kInt64One, "js_eq"), "1\n"},
        {"'1' == 1", Compared({"push.s \"1\"", "conv.s.v"}, kRealOne, "js_eq"), "1\n"},
        {"true == 1", Compared({"push.b true", "conv.b.v"}, kRealOne, "js_eq"), "1\n"},
        // Ordering converts both sides to numbers whatever their kinds.
        {"int64 1 < 2", Compared(kInt64One, {"push.d 2", "conv.d.v"}, "js_lt"), "1\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(cases);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, cases[i].shown) << played[i].console;
    }
    // [1] is "1" as a primitive: against an int64 the array is converted as it would be against a real.
    const std::vector<ShownCase> arrays = {
        {"int64 1 == [1]", Compared(kInt64One, {"push.d 1", "conv.d.v", "call.i @@NewArray@@, 1"}, "js_eq"), "1\n"},
        {"[1] == int64 1", Compared({"push.d 1", "conv.d.v", "call.i @@NewArray@@, 1"}, kInt64One, "js_eq"), "1\n"},
        {"int64 2 == [1]", Compared({"push.d 2", "conv.d.v", "call.i int64, 1"}, {"push.d 1", "conv.d.v", "call.i @@NewArray@@, 1"}, "js_eq"),
         "0\n"},
    };
    const std::vector<cltest::GamePlay> arraysPlayed = PlayAll(arrays, CompiledNamesGame);
    for (size_t i = 0; i < arrays.size(); ++i) {
        SCOPED_TRACE(arrays[i].what);
        EXPECT_EQ(arraysPlayed[i].status, 0) << arraysPlayed[i].console;
        EXPECT_EQ(arraysPlayed[i].shown, arrays[i].shown) << arraysPlayed[i].console;
    }
}

// A game whose objects convert by scripts: "bad" gives an object from both valueOf and toString, so it has no
// primitive; "left" and "right" show their name when their valueOf runs and give 1 and 2.
std::string ConvertingObjectsGame(std::vector<std::string> lines) {
    auto object = [](const char* name, std::vector<std::pair<const char*, int>> methods) {
        std::vector<std::string> made;
        for (const auto& [method, script] : methods)
            made.insert(made.end(), {"push.i " + std::to_string(100000 + script), "conv.i.v", "call.i @@script_ref@@, 1",
                                     std::string("push.s \"") + method + "\"", "conv.s.v"});
        made.insert(made.end(), {"call.i @@NewObject@@, " + std::to_string(2 * methods.size()),
                                 std::string("pop.v.v global.") + name});
        return made;
    };
    std::vector<std::string> made = object("bad", {{"valueOf", 0}, {"toString", 0}});
    for (const auto& more : {object("left", {{"valueOf", 1}}), object("right", {{"valueOf", 2}})})
        made.insert(made.end(), more.begin(), more.end());
    lines.insert(lines.begin(), made.begin(), made.end());
    lines.push_back("exit.i");
    auto shows = [](const char* text, const char* value) {
        return gamedata::AsmLines({std::string("push.s \"") + text + "\"", "conv.s.v", "call.i show_debug_message, 1",
                                   "popz.v", std::string("push.d ") + value, "conv.d.v", "ret.v"});
    };
    return R"({"header": {"name": "converting", "flags": 32768, "room_order": [0]},
               "globals": ["bad", "left", "right"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "valueOf", "toString"],
               "codes": [{"name": "csl_Script_objects", "asm": ["call.i @@NewObject@@, 0", "ret.v"]},
                         {"name": "csl_Script_left_value", "asm": )" + shows("left", "1") + R"(},
                         {"name": "csl_Script_right_value", "asm": )" + shows("right", "2") + R"(}],
               "scripts": [{"name": "objects", "code": "csl_Script_objects"},
                           {"name": "left_value", "code": "csl_Script_left_value"},
                           {"name": "right_value", "code": "csl_Script_right_value"}],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(lines) + "}}]}";
}

// The comparisons convert the left operand first whichever way they test, and an operand without a primitive
// throws the TypeError of its side (==) or the one text of the orderings; the right operand is then never
// converted. A NaN makes every ordering false, and texts order by code point, not by UTF-16 unit (U+FF61 comes
// before U+1F600, whose first unit is a surrogate).
TEST(ObjectLayerGame, ComparisonsConvertTheLeftOperandFirstAndNameTheSideWithoutAPrimitive) {
    auto compared = [](const char* left, const char* right, const char* kind) {
        return Compared({std::string("push.v global.") + left}, {std::string("push.v global.") + right}, kind);
    };
    const std::vector<ShownCase> shown = {
        {"left < right", compared("left", "right", "js_lt"), "left\nright\n1\n"},
        {"left > right", compared("left", "right", "js_gt"), "left\nright\n0\n"},
        {"left <= right", compared("left", "right", "js_le"), "left\nright\n1\n"},
        {"left >= right", compared("left", "right", "js_ge"), "left\nright\n0\n"},
        {"left == right compares the objects themselves", compared("left", "right", "js_eq"), "0\n"},
        {"orderings with a NaN",
         [] {
             std::vector<std::string> lines;
             for (const char* kind : {"js_lt", "js_gt", "js_le", "js_ge"}) {
                 const auto one = Compared({"push.d 1", "conv.d.v"}, {"push.d nan", "conv.d.v"}, kind);
                 lines.insert(lines.end(), one.begin(), one.end());
             }
             return lines;
         }(),
         "0\n0\n0\n0\n"},
        {"texts by code point",
         Compared({"push.s \"\xEF\xBD\xA1\"", "conv.s.v"}, {"push.s \"\xF0\x9F\x98\x80\"", "conv.s.v"}, "js_lt"), "1\n"},
    };
    const std::vector<cltest::GamePlay> played = PlayAll(shown, ConvertingObjectsGame);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].what);
        EXPECT_EQ(played[i].status, 0) << played[i].console;
        EXPECT_EQ(played[i].shown, shown[i].shown) << played[i].console;
    }
    struct FailedCase {
        const char* what;
        std::vector<std::string> lines;
        const char* error;
        const char* shown;  // what ran before the error
    };
    const char* const kOrdering = "TypeError: Comparison failed to convert left argument to primitive value.";
    const std::vector<FailedCase> failed = {
        {"bad == 5", Compared({"push.v global.bad"}, {"push.d 5", "conv.d.v"}, "js_eq"),
         "TypeError: Failed to convert left-hand-side of == to a primitive.", ""},
        {"5 != bad", Compared({"push.d 5", "conv.d.v"}, {"push.v global.bad"}, "js_ne"),
         "TypeError: Failed to convert right-hand-side of == to a primitive.", ""},
        {"bad < right", compared("bad", "right", "js_lt"), kOrdering, ""},
        {"bad > right", compared("bad", "right", "js_gt"), kOrdering, ""},
        {"bad <= right", compared("bad", "right", "js_le"), kOrdering, ""},
        {"left >= bad", compared("left", "bad", "js_ge"), kOrdering, "left\n"},
        {"left > bad", compared("left", "bad", "js_gt"), kOrdering, "left\n"},
    };
    std::vector<ShownCase> asCases;
    for (const FailedCase& c : failed) asCases.push_back({c.what, c.lines, c.shown});
    const std::vector<cltest::GamePlay> thrown = PlayAll(asCases, ConvertingObjectsGame);
    for (size_t i = 0; i < failed.size(); ++i) {
        SCOPED_TRACE(failed[i].what);
        EXPECT_NE(thrown[i].console.find(std::string("Unable to find a handler for exception ") + failed[i].error + "\n"),
                  std::string::npos)
            << thrown[i].console;
        EXPECT_EQ(thrown[i].shown.substr(0, thrown[i].shown.find("ERROR!!!")), failed[i].shown) << thrown[i].console;
    }
}

// Natives that call each other without script code between them: an object whose toString is a method that
// converts it again (Object.prototype.toLocaleString, or String.prototype.concat, which reads its receiver
// as text) nests forever. The nesting stops at a limit with the "Stack overflow..." box, as a run that runs
// out of stack does, and the game goes on.
TEST(ObjectLayerGame, NativesThatCallEachOtherForeverStopAtTheLimit) {
    auto game = [](const char* method) {
        // o = {}; o.toString = Object.getPrototypeOf(new String("")).METHOD; o.toLocaleString(); then "after".
        std::vector<std::string> lines = {
            "call.i @@NewObject@@, 0", "pop.v.v global.o",
            "push.v global.o", "push.s \"\"", "conv.s.v", "push.v global.String", "call.i @@new@@, 2",
            "push.v global.Object", "push.v global.Object", "push.v -9.getPrototypeOf", "call.v 1",
            std::string("push.v -9.") + method, "pop.i.v -9.toString",
            "push.v global.o", "push.v global.o", "push.v -9.toLocaleString", "call.v 0", "popz.v",
            "push.s \"after\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"};
        return R"({"header": {"name": "natives", "flags": 32768, "room_order": [0]},
                   "globals": ["Object", "String", "o"],
                   "instance_vars": ["@@prototype@@", "@@elements@@", "getPrototypeOf", "toString", "toLocaleString",
                                     "concat"],
                   "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(lines) + "}}]}";
    };
    for (const char* method : {"toLocaleString", "concat"}) {
        SCOPED_TRACE(method);
        cltest::TempDir dir;
        const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game(method)));
        EXPECT_EQ(played.status, 0) << played.console;
        EXPECT_NE(played.console.find("Stack overflow..."), std::string::npos) << played.console;
        EXPECT_EQ(played.shown, "after\n") << played.console;
    }
}

// The natives' limit reached inside a script names that script's code in the box, not the room's code that
// called it.
TEST(ObjectLayerGame, NativesLimitInAScriptNamesTheScript) {
    const std::vector<std::string> loop = {
        "call.i @@NewObject@@, 0", "pop.v.v global.o",
        "push.v global.o", "push.s \"\"", "conv.s.v", "push.v global.String", "call.i @@new@@, 2",
        "push.v global.Object", "push.v global.Object", "push.v -9.getPrototypeOf", "call.v 1",
        "push.v -9.toLocaleString", "pop.i.v -9.toString",
        "push.v global.o", "push.v global.o", "push.v -9.toLocaleString", "call.v 0", "popz.v",
        "push.i 0", "conv.i.v", "ret.v"};
    const std::vector<std::string> room = {"call.i spin, 0", "popz.v", "push.s \"after\"", "conv.s.v",
                                           "call.i show_debug_message, 1", "popz.v", "exit.i"};
    const std::string recipe = R"({"header": {"name": "natives", "flags": 32768, "room_order": [0]},
        "globals": ["Object", "String", "o"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "getPrototypeOf", "toString", "toLocaleString"],
        "codes": [{"name": "csl_Script_spin", "asm": )" + gamedata::AsmLines(loop) + R"(}],
        "scripts": [{"name": "spin", "code": "csl_Script_spin"}],
        "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(room) + "}}]}";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, recipe));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_NE(played.console.find("Stack overflow...\ncsl_Script_spin\n"), std::string::npos) << played.console;
    EXPECT_EQ(played.shown, "after\n") << played.console;
}

// Objects held only by a script array (a global's or an instance's), or by a ds_list, keep their properties
// through the collections at the start of every step: the collector reaches them there too.
TEST(ObjectLayerGame, ObjectsHeldOnlyByArraysAndContainersOutliveTheCollections) {
    // o = {}; o.x = VALUE; the holder takes o; o = 0 (no variable holds the object any more).
    auto held = [](const char* value, std::vector<std::string> store) {
        std::vector<std::string> lines = {"call.i @@NewObject@@, 0", "pop.v.v global.o", std::string("push.d ") + value,
                                          "conv.d.v", "push.v global.o", "pop.v.v -9.x", "push.v global.o"};
        lines.insert(lines.end(), store.begin(), store.end());
        lines.insert(lines.end(), {"push.d 0", "conv.d.v", "pop.v.v global.o"});
        return lines;
    };
    std::vector<std::string> create = {"call.i ds_list_create, 0", "pop.v.v global.list", "push.d 0", "conv.d.v",
                                       "pop.v.v global.steps"};
    for (const auto& part : {held("5", {"push.i 0", "pop.v.v global.g[]"}), held("6", {"push.i 0", "pop.v.v self.h[]"}),
                             held("7", {"push.v global.list", "call.i ds_list_add, 2", "popz.v"})})
        create.insert(create.end(), part.begin(), part.end());
    create.push_back("exit.i");
    // Each step shows the three objects' x, then the third step ends the game.
    const std::vector<std::string> step = {
        "push.i 0", "push.v global.g[]", "push.v -9.x", "call.i string, 1", "push.s \" \"", "conv.s.v", "add.v.v",
        "push.i 0", "push.v self.h[]", "push.v -9.x", "call.i string, 1", "add.v.v", "push.s \" \"", "conv.s.v", "add.v.v",
        "push.d 0", "conv.d.v", "push.v global.list", "call.i ds_list_find_value, 2", "push.v -9.x", "call.i string, 1",
        "add.v.v", "call.i show_debug_message, 1", "popz.v",
        "push.v global.steps", "push.d 1", "conv.d.v", "add.v.v", "pop.v.v global.steps",
        "push.v global.steps", "push.d 3", "conv.d.v", "set.v.v ge", "bf on", "call.i game_end, 0", "popz.v", "on:", "exit.i"};
    const std::string game = R"({"header": {"name": "held", "flags": 32768, "room_order": [0]},
        "globals": ["o", "g", "list", "steps"],
        "instance_vars": ["@@prototype@@", "@@elements@@", "x", "h"],
        "objects": [{"name": "holder", "events": [{"kind": "create", "asm": )" + gamedata::AsmLines(create) + R"(},
                                                  {"kind": "step", "number": 0, "asm": )" + gamedata::AsmLines(step) + R"(}]}],
        "rooms": [{"name": "first", "instances": [{"x": 0, "y": 0, "object": "holder"}]}]})";
    cltest::TempDir dir;
    const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game));
    EXPECT_EQ(played.status, 0) << played.console;
    EXPECT_EQ(played.shown, "5 6 7\n5 6 7\n5 6 7\n") << played.console;
}

// The room's code catches around a call of inner(), which throws "boom". A try record in inner's own frame
// ends the search there: one with a catch or a finally block takes the exception, one with neither is no
// handler, and then the caller's catch in the same run is not looked at either: the exception is uncaught.
TEST(ObjectLayerGame, ATryRecordWithNoBlockEndsTheSearchInItsRun) {
    const auto game = [](std::vector<std::string> innerHook) {
        const std::vector<std::string> room = {
            "b body", "popz.v", "push.s \"caught\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i",
            "body:", "push.i -1", "conv.i.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
            "call.i inner, 0", "popz.v", "push.s \"not thrown\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v",
            "exit.i"};
        std::vector<std::string> inner = innerHook;
        if (!inner.empty()) inner.insert(inner.end(), {"call.i @@try_hook@@, 2", "popz.v"});
        inner.insert(inner.end(), {"push.s \"boom\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v", "push.i 0", "conv.i.v",
                                   "b end", "handler:", "popz.v", "call.i @@try_unhook@@, 0", "popz.v",
                                   "call.i @@finish_catch@@, 0", "popz.v", "push.s \"inner caught\"", "conv.s.v",
                                   "call.i show_debug_message, 1", "popz.v", "push.i 0", "conv.i.v", "end:", "ret.v"});
        return R"({"header": {"name": "tries", "flags": 32768, "room_order": [0]},
                   "codes": [{"name": "csl_Script_inner", "asm": )" + gamedata::AsmLines(inner) + R"(}],
                   "scripts": [{"name": "inner", "code": "csl_Script_inner"}],
                   "rooms": [{"name": "first", "creation_code": {"asm": )" + gamedata::AsmLines(room) + "}}]}";
    };
    // inner's catch block starts at byte 76: after the hook (36 bytes) and the throw and its result (40).
    const struct {
        const char* what;
        std::vector<std::string> innerHook;  // pushes of inner's try record (finally, then catch), or none
        const char* shown;  // when caught
        bool uncaught;
    } cases[] = {
        {"no record in inner", {}, "caught\n", false},
        {"a record with a catch block in inner", {"push.i -1", "conv.i.v", "push.i 76", "conv.i.v"}, "inner caught\nnot thrown\n", false},
        {"a record with neither block in inner", {"push.i -1", "conv.i.v", "push.i -1", "conv.i.v"}, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cltest::TempDir dir;
        const cltest::GamePlay played = cltest::PlayGame(dir, gamedata::Build(dir, game(c.innerHook)));
        if (c.uncaught) EXPECT_EQ(played.shown.find("caught"), std::string::npos) << played.shown;
        else EXPECT_EQ(played.shown, c.shown) << played.console;
        EXPECT_EQ(played.console.find("Unable to find a handler for exception boom") != std::string::npos, c.uncaught)
            << played.console;
    }
}

// A game with a try block around `body` in its room creation code. The catch block sits at byte 4, right
// after the first branch, and shows "caught:" and the text of what it took. Two scripts: throwing() throws
// the text "from toString", and rethrowing() catches its own throw of "first" at its byte 4 and throws
// "again" from that catch block, where no try record of its own is left.
std::string CatchingRoomGame(const std::vector<std::string>& setup, const std::vector<std::string>& body) {
    std::vector<std::string> room = {"b body", "pop.v.v global.e", "call.i @@try_unhook@@, 0", "popz.v",
                                     "call.i @@finish_catch@@, 0", "popz.v", "push.s \"caught:\"", "conv.s.v",
                                     "push.v global.e", "call.i string, 1", "add.v.v", "call.i show_debug_message, 1",
                                     "popz.v", "exit.i", "body:"};
    room.insert(room.end(), setup.begin(), setup.end());
    room.insert(room.end(), {"push.i -1", "conv.i.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v"});
    room.insert(room.end(), body.begin(), body.end());
    room.insert(room.end(), {"call.i @@try_unhook@@, 0", "popz.v", "push.s \"not caught\"", "conv.s.v",
                             "call.i show_debug_message, 1", "popz.v", "exit.i"});
    const std::vector<std::string> throwing = {"push.s \"from toString\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v",
                                               "push.s \"x\"", "conv.s.v", "ret.v"};
    const std::vector<std::string> rethrowing = {
        "b body", "popz.v", "call.i @@try_unhook@@, 0", "popz.v", "call.i @@finish_catch@@, 0", "popz.v",
        "push.s \"again\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v", "push.i 0", "conv.i.v", "ret.v",
        "body:", "push.i -1", "conv.i.v", "push.i 4", "conv.i.v", "call.i @@try_hook@@, 2", "popz.v",
        "push.s \"first\"", "conv.s.v", "call.i @@throw@@, 1", "popz.v", "push.i 1", "conv.i.v", "ret.v"};
    return R"({"header": {"name": "catching", "flags": 32768, "room_order": [0]},
               "globals": ["e", "o", "bare", "String"],
               "instance_vars": ["@@prototype@@", "@@elements@@", "toString", "valueOf", "toFixed"],
               "codes": [{"name": "csl_Script_throwing", "asm": )" +
           gamedata::AsmLines(throwing) + R"(}, {"name": "csl_Script_rethrowing", "asm": )" +
           gamedata::AsmLines(rethrowing) + R"(}],
               "scripts": [{"name": "throwing", "code": "csl_Script_throwing"},
                           {"name": "rethrowing", "code": "csl_Script_rethrowing"}],
               "rooms": [{"name": "first", "creation_code": {"asm": )" +
           gamedata::AsmLines(room) + "}}]}";
}

// What native work raises while it runs for a script (a conversion that calls the script's own toString,
// a comparison that finds no primitive, a number method's range check) reaches the script's catch block
// with the value thrown, and so does a throw from a catch block in a called script.
TEST(ObjectLayerGame, ExceptionsRaisedInsideNativeWorkReachTheScriptsCatch) {
    // o.toString is throwing(); bare has a toString and a valueOf that are no functions.
    const std::vector<std::string> objects = {
        "push.i 100000", "conv.i.v", "call.i @@script_ref@@, 1", "push.s \"toString\"", "conv.s.v",
        "call.i @@NewObject@@, 2", "pop.v.v global.o",
        "push.i 1", "conv.i.v", "push.s \"toString\"", "conv.s.v", "push.i 1", "conv.i.v", "push.s \"valueOf\"",
        "conv.s.v", "call.i @@NewObject@@, 4", "pop.v.v global.bare"};
    const struct {
        const char* what;
        std::vector<std::string> body;
        const char* shown;
    } cases[] = {
        {"String() of an object whose toString throws",
         {"push.v global.o", "push.v global.String", "push.v global.String", "call.v 1", "popz.v"},
         "caught:from toString\n"},
        {"adding a text to that object", {"push.v global.o", "push.s \"\"", "conv.s.v", "add.v.v 1", "popz.v"},
         "caught:from toString\n"},
        {"< with an object that has no primitive",
         {"push.v global.bare", "push.i 1", "conv.i.v", "set.v.v js_lt", "popz.i"},
         "caught:TypeError: Comparison failed to convert left argument to primitive value.\n"},
        {"== with an object that has no primitive on its left",
         {"push.v global.bare", "push.i 1", "conv.i.v", "set.v.v js_eq", "popz.i"},
         "caught:TypeError: Failed to convert left-hand-side of == to a primitive.\n"},
        {"toFixed with too many digits",
         {"push.i 25", "conv.i.v", "push.i 5", "conv.i.v", "dup.v 0", "push.v -9.toFixed", "call.v 1", "popz.v"},
         "caught:RangeError: Number.prototype.toFixed fraction digits should be >= 1 and <= 20\n"},
        {"a throw from a called script's catch block", {"call.i rethrowing, 0", "popz.v"}, "caught:again\n"},
    };
    std::vector<gamedata::ShownGame> games;
    for (const auto& k : cases) games.push_back({k.what, CatchingRoomGame(objects, k.body), k.shown});
    gamedata::ExpectGamesShow(games);
}

}  // namespace
