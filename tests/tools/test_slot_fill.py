"""The slot-fill check over small fixture trees: every slot filled exactly once, or excused."""
import unittest

import slot_fill
from test_include_direction import tree

HEADER = """// A record of calls up.
#pragma once
struct ExampleSlots {
    // A lambda default whose body holds ';' and '}' must not end the record early.
    int (*count)() = [] { int n = 0; return n; };
    void (*show)(const char* text) = [](const char*) {};
    using Visit = bool (*)(int);  // an alias, no slot
    struct Room {
        bool (*drawingGui)() = [] { return false; };
    } room;
};
extern ExampleSlots g_ExampleSlots;
struct OtherListener {
    void (*contact)(int a, int b) = nullptr;
};
extern OtherListener g_OtherListener;
struct NotARecord {
    void (*ignored)() = nullptr;
};
extern NotARecord g_NotARecord;
"""


class SlotFillTest(unittest.TestCase):
    def scan(self, installs, allow=frozenset()):
        files = {"low/slots.h": HEADER}
        files.update(installs)
        with tree(files) as src:
            return slot_fill.scan(src, allow)

    def test_slots_are_found_with_nested_records_and_without_aliases(self):
        with tree({"low/slots.h": HEADER}) as src:
            found = slot_fill.records(list(slot_fill.source_files(src)))
        self.assertEqual(found, {"g_ExampleSlots": ("low/slots.h", ["count", "show", "room.drawingGui"]),
                                 "g_OtherListener": ("low/slots.h", ["contact"])})

    def test_cases(self):
        every = ("g_ExampleSlots.count = A;\ng_ExampleSlots.show = B;\ng_ExampleSlots.room.drawingGui = C;\n"
                 "g_OtherListener.contact = D;\n")
        # (what, install files, expected faulty slots)
        cases = [
            ("all filled once", {"up/a.cpp": every}, []),
            ("filled through a reference to the record",
             {"up/a.cpp": "ExampleSlots& s = g_ExampleSlots;\ns.count = A;\ns.show = B;\n"
                          "s . room . drawingGui = C;\nauto& l = g_OtherListener;\nl.contact = D;\n"}, []),
            ("one slot never filled",
             {"up/a.cpp": every.replace("g_ExampleSlots.show = B;\n", "")}, ["g_ExampleSlots.show"]),
            # A comparison, a call and a comment are no install.
            ("read, compared and commented, never filled",
             {"up/a.cpp": every.replace("g_OtherListener.contact = D;",
                                        "if (g_OtherListener.contact == X) g_OtherListener.contact(1, 2);\n"
                                        "// g_OtherListener.contact = D;\n/* g_OtherListener.contact = D; */")},
             ["g_OtherListener.contact"]),
            # The same slot filled in two places, in one file or two: one answer wins silently.
            ("filled twice in one file", {"up/a.cpp": every + "g_ExampleSlots.count = E;\n"}, ["g_ExampleSlots.count"]),
            ("filled in two files", {"up/a.cpp": every, "up/b.cpp": "g_ExampleSlots.room.drawingGui = F;\n"},
             ["g_ExampleSlots.room.drawingGui"]),
        ]
        for what, installs, expected in cases:
            with self.subTest(what):
                faults, stale = self.scan(installs)
                self.assertEqual([key for key, _ in faults], expected)
                self.assertEqual(stale, set())

    def test_allow_list_excuses_an_unfilled_slot_never_a_double_one_and_reports_stale_entries(self):
        installs = {"up/a.cpp": "g_ExampleSlots.count = A;\ng_ExampleSlots.count = B;\n"
                                "g_ExampleSlots.room.drawingGui = C;\ng_OtherListener.contact = D;\n"}
        faults, stale = self.scan(installs, {"g_ExampleSlots.show", "g_ExampleSlots.count",
                                             "g_ExampleSlots.room.drawingGui"})
        self.assertEqual([key for key, _ in faults], ["g_ExampleSlots.count"])
        self.assertIn("up/a.cpp:1, src/up/a.cpp:2", faults[0][1])
        self.assertEqual(stale, {"g_ExampleSlots.count", "g_ExampleSlots.room.drawingGui"})

    def test_an_entry_without_a_reason_is_refused(self):
        with tree({"allow.txt": "g_ExampleSlots.show\n"}) as folder:
            with self.assertRaises(ValueError):
                slot_fill.read_single_allow(folder + "/allow.txt")


if __name__ == "__main__":
    unittest.main()
