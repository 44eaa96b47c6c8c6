// What the whole-game targets share: a base game with room for a spliced chunk before each chunk, the
// splice of an input's chunk body into it, and starting the spliced game and each of its rooms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

class CRoom;

namespace wholegame {

// A chunk the input can replace: its body's place and the empty chunk before it.
struct Slot {
    uint32_t tag;
    uint32_t body;
    uint32_t length;
    uint32_t room;  // file offset of the empty chunk's header
};

struct Base {
    std::vector<uint8_t> image;
    std::vector<Slot> slots;
};

// The base game from its compact form (make_inputs.py leaves out the empty chunks' zero bytes), with the
// chunks an input can pick: those of the listed tags in file order, or every chunk when none is listed.
// The base game must start as it is (the process aborts otherwise).
Base MakeBase(const uint8_t* compact, uint32_t size, std::initializer_list<const char*> tags = {});

// The base game with the input's chunk in it: the first byte picks a slot, the rest is that chunk's new
// body. Empty when there is nothing to splice.
std::vector<uint8_t> Splice(const Base& base, const uint8_t* data, size_t size);

// Loads a game image through both passes and starts the modules, the object lists and the game
// variables; false when the game cannot start (it is forgotten then).
bool Start(const std::vector<uint8_t>& file);

// Enters a copy of the room as a fresh visit (views fitted, layers made, creation events and codes, the
// room start event), runs `during` with it current when given, then the room end event, and leaves it.
void VisitRoom(CRoom* source, void (*during)(CRoom* room) = nullptr);

// Every room of the started game visited in index order.
void VisitEveryRoom(void (*during)(CRoom* room) = nullptr);

}  // namespace wholegame
