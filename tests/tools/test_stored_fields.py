"""The stored-field check over a small fixture tree: a field the reader stores must be read elsewhere."""
import unittest

import stored_fields
from test_include_direction import tree

HEADER = """#pragma once
struct SOptions {
    bool shown = true;          // read by the window
    bool handed = false;        // read only by the reader's own hand-on call
    bool unread = false;        // stored, never read
    int order[4] = {};          // filled through memcpy
    char* name = nullptr;       // filled through a routine that takes its address
    int count = 0;              // never stored: not the reader's concern
    void Reset();               // a member function holds nothing
};
"""

READER = """#include "low/options.h"
void Apply(bool);
void ReadText(char** out);
static void Fill(SOptions& o, const unsigned char* body) {
    o.shown = body[0] != 0;
    o.handed = body[1] != 0;
    o.unread = body[2] != 0;
    memcpy(o.order, body + 4, 16);
    ReadText(&o.name);
    Apply(o.handed);
}
bool Options_Read(const unsigned char* body) { Fill(g_Run.options, body); return true; }
"""


class StoredFieldsTest(unittest.TestCase):
    STORES = [stored_fields.Store("the options", "SOptions", "low/options.h", {"low/options.cpp": ["Fill"]},
                                  [r"\bg_Run\.options\b"])]

    def scan(self, users, allow=frozenset()):
        files = {"low/options.h": HEADER, "low/options.cpp": READER}
        files.update(users)
        with tree(files) as src:
            return stored_fields.scan(src, allow, self.STORES)

    def test_cases(self):
        window = "void Show() { if (g_Run.options.shown) Draw(); }\n"
        # (what, user files, expected unread fields)
        cases = [
            ("three fields read nowhere", {"up/window.cpp": window},
             ["SOptions.unread", "SOptions.order", "SOptions.name"]),
            ("read through a pointer and an index",
             {"up/window.cpp": window + "int F(SOptions* o) { return o->order[2] + (o -> name != 0); }\n"},
             ["SOptions.unread"]),
            # Writes elsewhere are no reads, nor is a mention in a file that never names the record.
            ("written elsewhere and mentioned in an unrelated file",
             {"up/window.cpp": window + "void G() { g_Run.options.unread = true; g_Run.options.unread |= 1;"
                               " g_Run.options.order[0] = 1; }\n",
              "up/other.cpp": "struct Sprite { bool unread; };\nbool H(Sprite s) { return s.unread; }\n"},
             ["SOptions.unread", "SOptions.order", "SOptions.name"]),
            ("comments and strings are no reads",
             {"up/window.cpp": window + "// g_Run.options.unread\nconst char* t = \"g_Run.options.unread\";\n"},
             ["SOptions.unread", "SOptions.order", "SOptions.name"]),
            ("every stored field read",
             {"up/window.cpp": window + "bool K(const SOptions& o) { return o.unread && o.order[1] && o.name; }\n"},
             []),
        ]
        for what, users, expected in cases:
            with self.subTest(what):
                faults, stale = self.scan(users)
                self.assertEqual([key for key, _ in faults], expected)
                self.assertEqual(stale, set())

    def test_allow_list_excuses_the_named_field_and_reports_stale_entries(self):
        users = {"up/window.cpp": "bool K(const SOptions& o) { return o.shown && o.order[1] && o.name; }\n"}
        faults, stale = self.scan(users, {"SOptions.unread", "SOptions.shown", "SOptions.count"})
        self.assertEqual(faults, [])
        self.assertEqual(stale, {"SOptions.shown", "SOptions.count"})

    def test_a_reader_routine_that_is_gone_is_a_fault(self):
        stores = [stored_fields.Store("the options", "SOptions", "low/options.h",
                                      {"low/options.cpp": ["Fill", "Options_Load"]}, [])]
        with tree({"low/options.h": HEADER, "low/options.cpp": READER}) as src:
            faults, _ = stored_fields.scan(src, frozenset(), stores)
        self.assertIn(("SOptions", "its reader Options_Load is not in src/low/options.cpp any more"), faults)


if __name__ == "__main__":
    unittest.main()
