"""The record-write check over small fixture trees: writes into another folder's record, and nothing else."""
import contextlib
import io
import tempfile
import unittest

import record_writes
from test_include_direction import tree

LOW_STATE = """#pragma once
#include <vector>
struct LowView { float left = 0; bool culling = false; int cells[4] = {}; int* shared = nullptr; };
struct LowState {
    LowView view;
    int count = 0;
    unsigned flags = 0;
    std::vector<int> list;
    std::vector<LowView> views;
    LowView* current = nullptr;
    const int *args{};  // the running call's values, held elsewhere
    int shared[2] = {};
};
extern LowState g_Low;
"""
UP_STATE = "#pragma once\nstruct UpState { int count = 0; };\nextern UpState g_Up;\n"
# A struct named alike in a folder that does not own it, and an extern of another type, are no records.
OTHER = "#pragma once\nextern int g_Up;\nextern LowState g_Low2;\n"


class RecordWritesTest(unittest.TestCase):
    def scan(self, files, allow=frozenset()):
        tree_files = {"low/low_state.h": LOW_STATE, "up/up_state.h": UP_STATE, "low/other.h": OTHER}
        tree_files.update(files)
        with tree(tree_files) as src:
            return record_writes.scan(src, allow)

    def test_records_are_the_folders_own_externs(self):
        files = {"low/low_state.h": LOW_STATE, "up/up_state.h": UP_STATE, "low/other.h": OTHER}
        self.assertEqual(record_writes.records(files), {"g_Low": "low", "g_Up": "up"})

    def test_cases(self):
        # (what, a function body in up/, expected written keys)
        cases = [
            ("assignment", "g_Low.count = 1;", ["g_Low.count"]),
            ("assignment with blanks around the steps", "g_Low . view . left=2;", ["g_Low.view.left"]),
            ("the whole record", "g_Low = LowState{};", ["g_Low"]),
            ("compound assignments",
             "g_Low.count += 1; g_Low.flags |= 4u; g_Low.flags &= ~4u; g_Low.count <<= 1; g_Low.count >>= 1;",
             ["g_Low.count", "g_Low.flags", "g_Low.flags", "g_Low.count", "g_Low.count"]),
            ("increments and decrements, after and before",
             "g_Low.count++; g_Low.count--; ++g_Low.count; -- g_Low.view.cells[1];",
             ["g_Low.count", "g_Low.count", "g_Low.count", "g_Low.view.cells[]"]),
            ("an element of an array or vector, indexed by a read of another record",
             "g_Low.view.cells[g_Up.count + 1] = 3; g_Low.views[i].left = 1.0f;",
             ["g_Low.view.cells[]", "g_Low.views[].left"]),
            ("a reference that is not const",
             "LowView& v = g_Low.view; auto& [a, b] = g_Low.view; std::vector<const int*>& l = g_Low.list;",
             ["g_Low.view", "g_Low.view", "g_Low.list"]),
            ("a non-const walk over a member", "for (auto& v : g_Low.views) v.left = 0;", ["g_Low.views"]),
            ("an address, into a call or a pointer",
             "Clear(&g_Low.list); LowView* v = &g_Low.view; Fill(x, & g_Low.view.cells[2]);",
             ["g_Low.list", "g_Low.view", "g_Low.view.cells[]"]),
            ("a changing member call", "g_Low.list.push_back(1); g_Low.list.clear(); g_Low.views[0].left;",
             ["g_Low.list", "g_Low.list"]),
            ("an assignment through what a call answers", "g_Low.views.back().left = 1;", ["g_Low.views"]),
            ("routines that write their argument",
             "memset(g_Low.view.cells, 0, 16); std::swap(x, g_Low.count); auto l = std::move(g_Low.list);",
             ["g_Low.view.cells", "g_Low.count", "g_Low.list"]),
            # Reads: values, comparisons, const bindings, calls that only look, binary and.
            ("reads and comparisons",
             "int c = g_Low.count; if (g_Low.count == 2 || g_Low.count != 3 || g_Low.count <= 4 || "
             "g_Low.count >= 5) c = g_Low.view.cells[1]; bool k = x & g_Low.flags; bool j = g_Low.flags && x;",
             []),
            ("const bindings",
             "const LowView& v = g_Low.view; const auto& l = g_Low.list; const LowView* p = &g_Low.view; "
             "for (const auto& w : g_Low.views) Use(w); LowView copy = g_Low.view;",
             []),
            ("calls that only look", "if (!g_Low.list.empty()) Use(g_Low.list.size(), g_Low.views.front().left);",
             []),
            # What the record points at is another object.
            ("writes through a pointer the record holds",
             "g_Low.current->left = 3; g_Low.current->cells[0]++; ++g_Low.current->left; Use(&g_Low.current->left);",
             []),
            # An index into a pointer member reaches the pointed-at values; a name declared both ways counts as
            # an array.
            ("an index into a pointer member",
             "g_Low.args[1] = 2; Copy(&g_Low.args[0], v); ++g_Low.args[g_Low.count];", []),
            ("an index into a name declared as a pointer and as an array", "g_Low.view.shared[0] = 1;",
             ["g_Low.view.shared[]"]),
            ("comments and strings", "// g_Low.count = 1;\nconst char* t = \"g_Low.count = 1\"; /* ++g_Low.count */",
             []),
        ]
        for what, body, expected in cases:
            with self.subTest(what):
                writes, stale = self.scan({"up/user.cpp": "void F() {\n" + body + "\n}\n"})
                self.assertEqual([key for _, _, key, _ in writes], expected)
                self.assertEqual(stale, set())

    def test_the_owner_writes_freely_and_a_third_folder_does_not(self):
        body = "void F() { g_Low.count = 1; ++g_Low.view.left; LowView& v = g_Low.view; }\n"
        writes, _ = self.scan({"low/setters.h": body, "low/deep/more.cpp": body, "side/user.cpp": body})
        self.assertEqual({(rel, line) for rel, line, _, _ in writes}, {("side/user.cpp", 1)})
        self.assertEqual(len(writes), 3)

    def test_a_reference_returning_accessor_is_a_write_and_a_const_one_is_not(self):
        files = {"up/a.cpp": "unsigned& Flags() { return g_Low.flags; }\n"
                             "const LowView& View() { return g_Low.view; }\n"
                             "int Count() { return g_Low.count; }\n"}
        writes, _ = self.scan(files)
        self.assertEqual([(key, how) for _, _, key, how in writes],
                         [("g_Low.flags", "returned as a reference that is not const")])

    def test_the_allow_list_covers_one_field_in_one_file_and_reports_stale_entries(self):
        body = "void F() { g_Low.count = 1; g_Low.count++; g_Low.flags = 2; }\n"
        allow = {("up/a.cpp", "g_Low.count"), ("up/b.cpp", "g_Low.flags"), ("up/a.cpp", "g_Low.list")}
        writes, stale = self.scan({"up/a.cpp": body, "up/b.cpp": body}, allow)
        self.assertEqual([(rel, key) for rel, _, key, _ in writes],
                         [("up/a.cpp", "g_Low.flags"), ("up/b.cpp", "g_Low.count"), ("up/b.cpp", "g_Low.count")])
        self.assertEqual(stale, {("up/a.cpp", "g_Low.list")})

    def test_main_fails_on_a_write_and_on_an_entry_without_a_reason(self):
        for body, allow_text, code in [("void F() { g_Low.count = 1; }\n", "", 1),
                                       ("void F() { g_Low.count = 1; }\n", "up/a.cpp g_Low.count  # kept\n", 0),
                                       ("int F() { return g_Low.count; }\n", "", 0)]:
            with self.subTest(body=body, allow=allow_text), \
                    tree({"low/low_state.h": LOW_STATE, "up/a.cpp": body}) as src, \
                    tempfile.NamedTemporaryFile("w", suffix=".txt") as allow:
                allow.write(allow_text)
                allow.flush()
                with contextlib.redirect_stdout(io.StringIO()) as out:
                    self.assertEqual(record_writes.main([src, "--allow", allow.name]), code)
                self.assertEqual(out.getvalue().count("src/up/a.cpp:1: g_Low.count assigned"), code)
        with tree({"low/low_state.h": LOW_STATE}) as src, tempfile.NamedTemporaryFile("w", suffix=".txt") as allow:
            allow.write("up/a.cpp g_Low.count\n")
            allow.flush()
            with self.assertRaises(ValueError):
                record_writes.main([src, "--allow", allow.name])


if __name__ == "__main__":
    unittest.main()
