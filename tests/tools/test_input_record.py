"""The input recording writer: record layout and the key edges of a plan."""
import struct
import unittest

import input_record as ir

KEY_DOWN, KEY_RELEASED, KEY_PRESSED = 2060, 2316, 2572
MOUSE_LAST_BUTTON, MOUSE_BUTTON, BUTTON_DOWN = 2828, 2868, 2908
MOUSE_XY = 3026


class RecordLayout(unittest.TestCase):
    def test_fields_land_at_their_offsets(self):
        r = ir.record(held=[39], pressed=[39], released=[37], text="hé", last_key=39, current_key=39,
                      mouse=(123, -4), buttons_held=[2], buttons_pressed=[2])
        self.assertEqual(len(r), ir.RECORD_SIZE)
        self.assertEqual(struct.unpack_from("<H", r, 0)[0], ord("é"))            # last character
        self.assertEqual(struct.unpack_from("<3H", r, 2), (ord("h"), ord("é"), 0))  # keyboard string
        self.assertEqual(struct.unpack_from("<ii", r, 2052), (39, 39))
        self.assertEqual((r[KEY_DOWN + 39], r[KEY_PRESSED + 39], r[KEY_RELEASED + 37]), (1, 1, 1))
        self.assertEqual(sum(r[KEY_DOWN:KEY_PRESSED + 256]), 3)
        self.assertEqual(struct.unpack_from("<i", r, MOUSE_LAST_BUTTON)[0], 2)
        self.assertEqual(struct.unpack_from("<i", r, MOUSE_BUTTON)[0], 2)
        self.assertEqual(r[BUTTON_DOWN + 1], 1)
        self.assertEqual(struct.unpack_from("<ii", r, MOUSE_XY), (123, -4))

    def test_out_of_range_codes_are_refused(self):
        for kwargs in ({"held": [256]}, {"pressed": [-1]}, {"buttons_held": [4]}, {"buttons_pressed": [0]}):
            with self.subTest(kwargs=kwargs), self.assertRaises(ValueError):
                ir.record(**kwargs)


class Plans(unittest.TestCase):
    def test_keys_are_pressed_in_their_first_step_and_released_in_the_step_after(self):
        data = ir.from_plan([{"frames": 1}, {"frames": 3, "keys": [39]}, {"frames": 2, "keys": [39, 40]},
                             {"frames": 1}])
        self.assertEqual(len(data), 7 * ir.RECORD_SIZE)
        rows = [data[i * ir.RECORD_SIZE:(i + 1) * ir.RECORD_SIZE] for i in range(7)]
        table = [(r[KEY_DOWN + 39], r[KEY_PRESSED + 39], r[KEY_RELEASED + 39],
                  r[KEY_DOWN + 40], r[KEY_PRESSED + 40], r[KEY_RELEASED + 40]) for r in rows]
        self.assertEqual(table, [(0, 0, 0, 0, 0, 0), (1, 1, 0, 0, 0, 0), (1, 0, 0, 0, 0, 0), (1, 0, 0, 0, 0, 0),
                                 (1, 0, 0, 1, 1, 0), (1, 0, 0, 1, 0, 0), (0, 0, 1, 0, 0, 1)])

    def test_a_negative_span_is_refused(self):
        with self.assertRaises(ValueError):
            ir.from_plan([{"frames": -1}])


if __name__ == "__main__":
    unittest.main()
