// The interpreter's shortcuts for arithmetic, comparisons and conversions against the class-pair routines:
// random and awkward operands of every type pair compiled code makes must give the same bits and type.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "script/builtin_variables.h"
#include "script/builtins_internal.h"
#include "script/function_table.h"
#include "script/object.h"
#include "vm_fixture.h"
#include "script/state_setters.h"

using namespace vmtest;

namespace {

constexpr double kShortcutInf = std::numeric_limits<double>::infinity();
// Serves both as an operand and as the one bit pattern that CanonicalNaN writes over any NaN
// result, so two NaNs compare equal whatever their sign or payload.
constexpr double kShortcutNaN = std::numeric_limits<double>::quiet_NaN();
constexpr uint32_t kShortcutPlainRef = 0xA0000000u;  // whole variable, target in the word

// How an operand reaches the stack: a typed entry, a constant of each width, or a local of each kind.
enum Form { F_DOUBLE, F_INT32, F_INT64, F_IMMEDIATE, F_REAL, F_VINT32, F_VINT64, F_VBOOL, F_BOOL, F_FORMS };
// Indexed by Form, so the order must follow the enum. A form added without a name would leave a
// null pointer here, which Describe turns into a std::string.
const char* const kFormNames[F_FORMS] = {"double", "int32", "int64", "immediate", "real var", "int32 var",
                                         "int64 var", "bool var", "bool"};

// One of the two numbers carries the value, chosen by the form: `d` for F_DOUBLE, F_REAL and
// F_VBOOL, `i` for the others. The unused one stays 0 and still shows in Describe.
struct Operand {
    Form form;
    double d = 0.0;
    int64_t i = 0;
};

// The type an instruction word names for the operand. An immediate is an int32 once on the stack,
// and the four variable forms share VM_TYPE_VARIABLE, so their kind can only be read from the
// entry at run time.
uint32_t EntryType(Form f) {
    switch (f) {
    case F_DOUBLE: return VM_TYPE_DOUBLE;
    case F_INT64: return VM_TYPE_INT64;
    case F_INT32:
    case F_IMMEDIATE: return VM_TYPE_INT32;
    case F_BOOL: return VM_TYPE_BOOL;
    default: return VM_TYPE_VARIABLE;
    }
}

// Builds the stack entry directly, for the general routine and the handler. It must give the same
// value as LoopAgreement::Push does through code, or the two sides would be compared on different
// operands. The default case is F_VBOOL.
Entry ToEntry(const Operand& o) {
    switch (o.form) {
    case F_DOUBLE: return D(o.d);
    case F_INT32:
    case F_IMMEDIATE: return I(static_cast<int32_t>(o.i));
    case F_INT64: return L(o.i);
    case F_REAL: return VR(o.d);
    case F_VINT32: return VI(static_cast<int32_t>(o.i));
    case F_VINT64: return VL(o.i);
    case F_BOOL: return B(static_cast<int32_t>(o.i));
    default: return VB(o.d);
    }
}

// Meant for the variable forms, whose value is put into a local slot. A typed form would fall into
// the default and become the real in `d`.
RValue ShortcutValue(const Operand& o) {
    RValue v{};
    switch (o.form) {
    // The int32 is widened through uint32_t, so the upper half of the payload is zero: -1 is
    // stored as 0x00000000FFFFFFFF. Bits compares all eight payload bytes, so the upper half has
    // to be settled too.
    case F_VINT32: v.kind = VALUE_INT32; v.val.int64 = static_cast<uint32_t>(static_cast<int32_t>(o.i)); break;
    case F_VINT64: v.kind = VALUE_INT64; v.val.int64 = o.i; break;
    case F_VBOOL: v.kind = VALUE_BOOL; v.val.real = o.d; break;
    default: v.kind = VALUE_REAL; v.val.real = o.d; break;
    }
    return v;
}

// Awkward values first (signed zeros, NaN, infinities, huge and just-integral values), then random ones.
class Operands {
public:
    // A fixed seed makes a build draw the same operands on each run, so a reported mismatch can be
    // reproduced.
    explicit Operands(uint64_t seed) : rng(seed) {}

    double Real() {
        // Several values sit beside a limit: 2^53 and 2^53 + 2 where doubles stop holding every
        // integer, 2^63 just past INT64_MAX, -2147483649 just below INT32_MIN, and 1e-11 and
        // -1e-10 around the 1e-10 bound the mod test uses for a zero divisor.
        static const double kSpecial[] = {0.0, -0.0, 1.0, -1.0, 0.5, -2.5, 3.0, -7.0, 7.0, 1e-11, -1e-10, kShortcutNaN,
                                          -kShortcutNaN, kShortcutInf, -kShortcutInf, 1e300, -1e300, 9007199254740992.0,
                                          -9007199254740994.0, 9223372036854775808.0, -9223372036854775808.0,
                                          2147483648.0, -2147483649.0, 4294967296.5, 5e-324, 0.1, 2.0, -3.0,
                                          1e16, 123456789.0, 17.0, 1.0 / 3.0};
        switch (rng() % 4) {
        case 0: return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
        // Whole numbers from -100 to 100, small enough that equal operands and exact quotients
        // turn up often.
        case 1: return static_cast<double>(static_cast<int64_t>(rng() % 201) - 100);
        // The shift leaves 53 bits, and taking off 2^52 centres them on zero without rounding.
        // Scaling by 2^-12 to 2^11 then gives anything from numbers with twelve fraction bits to
        // magnitudes of 2^63, across the int32 and int64 limits.
        case 2: return std::ldexp(static_cast<double>(static_cast<int64_t>(rng() >> 11)) - 4503599627370496.0,
                                  static_cast<int>(rng() % 24) - 12);
        // Raw bits as a double reach every exponent, so subnormals, infinities and NaNs with odd
        // payloads can appear. The copy by memcpy avoids reading an integer through a double
        // pointer.
        default: {
            double d;
            uint64_t bits = rng();
            memcpy(&d, &bits, 8);
            return d;
        }
        }
    }
    int64_t Int64() {
        // 2^53 + 1 has no double of its own and rounds to 2^53, so a path that takes an int64
        // through a double shows up. 2^32 has a zero low half, which reveals a value cut to 32
        // bits.
        static const int64_t kSpecial[] = {0, 1, -1, 2, -7, 7, INT64_MIN, INT64_MAX, INT32_MIN, INT32_MAX,
                                           9007199254740993LL, -9007199254740993LL, 4294967296LL};
        switch (rng() % 3) {
        case 0: return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
        case 1: return static_cast<int64_t>(rng() % 201) - 100;
        default: return static_cast<int64_t>(rng());
        }
    }
    // Fills only the field the form uses and narrows the number to what the form can hold, so the
    // constant pushed by code and the entry built by ToEntry agree.
    Operand Make(Form form) {
        Operand o{form};
        switch (form) {
        case F_DOUBLE:
        case F_REAL: o.d = Real(); break;
        // Half the draws are 0, 1 or 2 and the rest any real, because a bool variable keeps its
        // number as a double and may hold something other than 0 and 1.
        case F_VBOOL: o.d = rng() % 2 ? static_cast<double>(rng() % 3) : Real(); break;
        // An immediate travels inside the instruction word and is kept to 16 bits here: INT32_MAX
        // becomes -1 and 2^32 becomes 0.
        case F_IMMEDIATE: o.i = static_cast<int16_t>(Int64()); break;
        case F_BOOL: o.i = static_cast<int64_t>(rng() % 3); break;
        case F_INT32:
        case F_VINT32: o.i = static_cast<int32_t>(Int64()); break;
        default: o.i = Int64(); break;
        }
        return o;
    }

private:
    // One generator feeds all the draws, so an extra draw anywhere changes the operands that
    // follow it.
    std::mt19937_64 rng;
};

// Which NaN an operation on NaNs gives (its sign and payload) is the processor's choice, by operand order.
void CanonicalNaN(uint8_t* payload) {
    double d;
    memcpy(&d, payload, 8);
    // Only a NaN differs from itself. Other values are left alone, so 0.0 and -0.0 still count as
    // different results.
    if (d != d) memcpy(payload, &kShortcutNaN, 8);
}

// The bytes of a result entry that carry its meaning (a value's flags word is not part of it); `real`: an
// 8-byte entry holds a double.
std::vector<uint8_t> EntryBytes(const uint8_t* at, size_t size, bool real) {
    // The vector keeps the entry's size, so a result of the wrong width is a mismatch even where
    // the leading bytes agree.
    std::vector<uint8_t> bytes(at, at + size);
    if (size == 16) {
        // Bytes 8 to 11 of a 16-byte entry are the flags word. The kind after it stays in the
        // comparison.
        memset(bytes.data() + 8, 0, 4);
        // Integers must not pass through CanonicalNaN: an int64 of -1 is all ones, which read as a
        // double is a NaN and would be rewritten. The `real` flag guards the 8-byte entries for
        // the same reason.
        uint32_t kind = VM_EntryKind(at);
        if (kind == VALUE_REAL || kind == VALUE_BOOL) CanonicalNaN(bytes.data());
    } else if (size == 8 && real) {
        CanonicalNaN(bytes.data());
    }
    return bytes;
}

// Prints the bytes in memory order, so on a little-endian machine the double 1.0 reads
// 000000000000f03f.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) out += std::string(1, digits[b >> 4]) + digits[b & 15];
    return out;
}

// std::to_string gives six decimals, so 1e-11 prints as 0.000000. A mismatch on a zero may
// therefore be one on a tiny number.
std::string Describe(const Operand& o) {
    return std::string(kFormNames[o.form]) + " d=" + std::to_string(o.d) + " i=" + std::to_string(o.i);
}

// An instruction: the opcode with the comparison in the sub-operation field (0 for arithmetic).
struct Instruction {
    const char* name;
    uint32_t opcode;
    // 1 to 6 stand for lt, le, eq, ne, ge and gt. The text test counts through the same range.
    uint32_t comparison;
};
// The six comparisons share VM_OP_SET, which is how the tests tell them from arithmetic.
const Instruction kInstructions[] = {
    {"add", VM_OP_ADD, 0}, {"sub", VM_OP_SUB, 0}, {"mul", VM_OP_MUL, 0}, {"div", VM_OP_DIV, 0},
    {"rem", VM_OP_REM, 0}, {"mod", VM_OP_MOD, 0}, {"lt", VM_OP_SET, 1},  {"le", VM_OP_SET, 2},
    {"eq", VM_OP_SET, 3},  {"ne", VM_OP_SET, 4},  {"ge", VM_OP_SET, 5},  {"gt", VM_OP_SET, 6},
    {"and", VM_OP_AND, 0}, {"or", VM_OP_OR, 0},   {"xor", VM_OP_XOR, 0}, {"shl", VM_OP_SHL, 0},
    {"shr", VM_OP_SHR, 0},
};

// The right operand is pushed last and lies on top, and its type goes into the first type field,
// before the left one's.
uint32_t InstructionWord(const Instruction& in, Form left, Form right) {
    return Word(in.opcode, EntryType(right), EntryType(left), in.comparison);
}

// The opcode is the top byte of the word. The returned pointer must be stored back as the stack's
// `sp`, since the result may differ in size from the operands it replaces.
uint8_t* General(uint32_t word, uint8_t* sp, VMExecContext* context) {
    return (word >> 24) == VM_OP_SET ? VM_GeneralCompare(word, sp, context) : VM_GeneralArith(word, sp, context);
}

// Each instruction's handler, shortcuts included, leaves what the general routine leaves.
TEST(VmShortcutAgreement, HandlersMatchTheGeneralRoutines) {
    std::ostringstream mismatches;  // reported once the capture of error texts has ended
    auto errors = std::make_unique<ErrorCapture>();  // integer division by zero reports and goes on
    Operands operands(0x5eed);
    // The immediate form is left out because ToEntry makes the same entry for it as for an int32.
    // The loop test below covers all nine forms.
    const Form forms[] = {F_DOUBLE, F_INT32, F_INT64, F_REAL, F_VINT32, F_VINT64, F_VBOOL};
    int failures = 0;
    for (const Instruction& in : kInstructions) {
        for (Form lf : forms) {
            for (Form rf : forms) {
                // 17 instructions over 49 form pairs make 166600 cases at 200 draws each. After
                // ten failures the remaining loops run through without testing, which keeps the
                // report short.
                for (int n = 0; n < 200 && failures < 10; n++) {
                    Operand left = operands.Make(lf), right = operands.Make(rf);
                    uint32_t word = InstructionWord(in, lf, rf);
                    // The operands are consumed by the instruction, so each side needs its own
                    // stack holding the same two entries.
                    Stack fast, general;
                    for (Stack* s : {&fast, &general}) {
                        s->Push(ToEntry(left));
                        s->Push(ToEntry(right));
                    }
                    fast.Exec(word);
                    general.sp = General(word, general.sp, &general.context);
                    // Only matters for an 8-byte result, whose bytes alone do not say whether they
                    // are a double or an int64.
                    bool real = lf == F_DOUBLE || rf == F_DOUBLE;
                    std::vector<uint8_t> got = EntryBytes(fast.sp, fast.Depth(), real);
                    std::vector<uint8_t> want = EntryBytes(general.sp, general.Depth(), real);
                    if (got != want) {
                        mismatches << in.name << " " << Describe(left) << " , " << Describe(right) << ": got "
                                      << Hex(got) << " want " << Hex(want);
                        mismatches << "\n"; failures++;
                    }
                }
            }
        }
    }
    errors.reset();
    EXPECT_EQ(mismatches.str(), "");
}

// Whole runs through the interpreter loop, whose in-place cases and fused runs see the operands as compiled
// code pushes them, against the general routines applied to the same entries.
class LoopAgreement : public ::testing::Test {
protected:
    void SetUp() override {
        // Three slots: 0 and 1 for the left and right operand, 2 for kSpareSlot. The limit and the
        // object's size must agree.
        g_Script.variables.localVariableMax = 3;
        locals = VM_CreateLocals(3);
    }
    // The fixture owns the locals. Runs only borrow them, so they last across all the runs of one
    // test.
    void TearDown() override { KXObjectBase_Free(locals); }

    // Pushes the operand: a constant in its own width, or local slot `slot` set to it.
    void Push(Code& c, const Operand& o, int32_t slot) {
        switch (o.form) {
        case F_DOUBLE: c.PushD(o.d); break;
        case F_INT32: c.Op(Word(VM_OP_PUSH, VM_TYPE_INT32)).Op(static_cast<uint32_t>(o.i)); break;
        case F_IMMEDIATE: c.Op(Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, static_cast<int32_t>(o.i))); break;
        case F_BOOL: c.Op(Word(VM_OP_PUSH, VM_TYPE_BOOL)).Op(static_cast<uint32_t>(o.i)); break;
        case F_INT64:
            // The 64-bit constant follows the instruction as two words, low half first: 2^32 is
            // written as 0 and then 1.
            c.Op(Word(VM_OP_PUSH, VM_TYPE_INT64))
                .Op(static_cast<uint32_t>(static_cast<uint64_t>(o.i)))
                .Op(static_cast<uint32_t>(static_cast<uint64_t>(o.i) >> 32));
            break;
        default: {
            *locals->GetSlot(slot) = ShortcutValue(o);
            // The slot is filled while the code is being built, but read only when it runs. Two
            // operands of one run therefore need different slots, or the left would read the
            // right's value.
            c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kShortcutPlainRef | (kVariableIdBase + slot));
            break;
        }
        }
    }

    RValue RunLoop(Code& c) {
        // Lends the fixture's locals to the run. The returned value belongs to the caller, which
        // releases it with RValue_Free.
        c.locals = locals;
        return c.Run();
    }

    // The comparison steering a conditional jump (the fused compare-and-branch), leaving 1 when taken, else 0.
    static void BranchOn(Code& b, uint32_t word) {
        b.Op(word);
        // Remembers where the jump stands, as its target is not known yet. The 0 given to Branch
        // is a placeholder until Patch fills it in.
        size_t jump = b.Here();
        b.Branch(VM_OP_BF, 0);
        b.PushI(1);
        size_t skip = b.Here();
        b.Branch(VM_OP_B, 0);
        // A false comparison lands here, past both the push of 1 and the jump that skips the push
        // of 0.
        b.Patch(jump, static_cast<int32_t>(b.Here()));
        b.PushI(0);
        b.Patch(skip, static_cast<int32_t>(b.Here()));
        // Both paths meet here with one int32 on the stack. The conversion makes it a value, so
        // the caller can read 0 or 1 from `val.real`.
        b.Op(Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE));
    }

    // Text form of a value for both comparing and reporting: its kind and all eight payload bytes.
    // Flags are not included, so a test that cares about them compares them itself.
    static std::string Bits(const RValue& v) {
        uint8_t bytes[8];
        memcpy(bytes, &v.val, 8);
        if (RValue_Kind(&v) == VALUE_REAL || RValue_Kind(&v) == VALUE_BOOL) CanonicalNaN(bytes);
        return "kind " + std::to_string(RValue_Kind(&v)) + " " + Hex(std::vector<uint8_t>(bytes, bytes + 8));
    }

    KXObjectBase* locals = nullptr;
};

// Where the instruction sits in the code, which decides the fused runs the loop can take it into: alone,
// after another local's push, or with its value stored into a local that is then pushed.
struct Shape {
    const char* name;
    bool underLocal;
    bool intoLocal;
};
// The tests pick a shape by a counter modulo 3, so the shapes take turns over the draws.
const Shape kShapes[] = {{"", false, false}, {" under a local", true, false}, {" into a local", false, true}};
constexpr int32_t kSpareSlot = 2;

// The general routine on a bare stack gives `want`, and assembled code run through the loop gives
// `got`. Comparisons are run a second time as the condition of a jump. The grid is 17 instructions
// by 81 form pairs by 60 draws, 20 for each shape.
TEST_F(LoopAgreement, ArithmeticAndComparisonsMatchTheGeneralRoutines) {
    std::ostringstream mismatches;
    auto errors = std::make_unique<ErrorCapture>();
    Operands operands(0xfeed);
    int failures = 0;
    const uint32_t spare = kShortcutPlainRef | (kVariableIdBase + kSpareSlot);
    for (const Instruction& in : kInstructions) {
        for (int lf = 0; lf < F_FORMS; lf++) {
            for (int rf = 0; rf < F_FORMS; rf++) {
                for (int n = 0; n < 60 && failures < 10; n++) {
                    const Shape& shape = kShapes[n % 3];
                    Operand left = operands.Make(static_cast<Form>(lf)), right = operands.Make(static_cast<Form>(rf));
                    uint32_t word = InstructionWord(in, left.form, right.form);

                    // As a value: the instruction's entry becomes the run's result.
                    Stack s;
                    s.Push(ToEntry(left));
                    s.Push(ToEntry(right));
                    s.sp = General(word, s.sp, &s.context);
                    // A typed result is made a value by a conversion, which ends the run with it.
                    uint32_t last = word;
                    // A negative answer means the word alone does not name a result the run could
                    // end on, so a conversion has to follow.
                    if (VM_TopEntryType(word) < 0) {
                        // The width settles the type first: 4 bytes are an int32. An 8-byte result
                        // is a double if either operand was one, else an int64, so double with
                        // int32 gives a double and int32 with int64 an int64.
                        uint32_t typed = s.Depth() == 4                                     ? VM_TYPE_INT32
                                         : left.form == F_DOUBLE || right.form == F_DOUBLE ? VM_TYPE_DOUBLE
                                                                                           : VM_TYPE_INT64;
                        // The same conversion word is appended to the loop's code below, so both
                        // sides pass through it and only the instruction itself can make them
                        // differ.
                        last = Word(VM_OP_CONV, typed, VM_TYPE_VARIABLE);
                        s.Exec(last);
                    }
                    RValue want{};
                    s.sp = VM_PopTypedValue(&want, static_cast<uint32_t>(VM_TopEntryType(last)), s.sp);

                    Code c;
                    RValue spareValue{};
                    spareValue.kind = VALUE_REAL;
                    // Set afresh for each draw, because the shape that stores into a local
                    // overwrites it. A lost store would then give 5 back instead of the result.
                    spareValue.val.real = 5.0;
                    *locals->GetSlot(kSpareSlot) = spareValue;
                    if (shape.underLocal) c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, spare);
                    Push(c, left, 0);
                    Push(c, right, 1);
                    c.Op(word);
                    if (last != word) c.Op(last);
                    const bool boolean = VM_TopEntryType(last) == VM_TYPE_BOOL;
                    // The store that follows is encoded for a variable on the stack, so a bool
                    // result is converted to one first.
                    if (shape.intoLocal && boolean) c.Op(Word(VM_OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE));
                    if (shape.intoLocal && (boolean || VM_TopEntryType(last) == VM_TYPE_VARIABLE)) {
                        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, spare);
                        // Pushing the local back makes the stored value the result of the run, so
                        // the store and the load are both checked.
                        c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, spare);
                    }
                    RValue got = RunLoop(c);
                    if (Bits(got) != Bits(want)) {
                        mismatches << in.name << shape.name << " " << Describe(left) << " , " << Describe(right) << ": got "
                                      << Bits(got) << " want " << Bits(want);
                        mismatches << "\n"; failures++;
                    }
                    RValue_Free(&got);
                    RValue_Free(&want);
                    // Only comparisons can steer a jump; the other instructions are done at this
                    // point.
                    if (in.opcode != VM_OP_SET) continue;

                    // As a branch: the comparison steers a conditional jump (the fused compare-and-branch).
                    Code b;
                    Push(b, left, 0);
                    Push(b, right, 1);
                    BranchOn(b, word);
                    RValue taken = RunLoop(b);
                    // Compared as numbers: the branch yields 1 or 0, and the comparison's own
                    // value holds its truth as a real.
                    if (taken.val.real != want.val.real) {
                        mismatches << in.name << " branch " << Describe(left) << " , " << Describe(right);
                        mismatches << "\n"; failures++;
                    }
                    RValue_Free(&taken);
                }
            }
        }
    }
    errors.reset();
    EXPECT_EQ(mismatches.str(), "");
}

// mod over a grid of whole and other numbers in every form compiled code pushes them, through the handler and the
// loop, against the remainder computed here: fmod of the two numbers when either is a real (refused, as a
// division by zero, for a divisor below 1e-10), else the integers' remainder (refused for 0). The kind of the
// result is the general routine's; its number, to the bit (a zero keeps the sign of the left operand), is this.
TEST_F(LoopAgreement, ModOfEveryFormIsTheRemainderOfItsNumbers) {
    // The values crowd the places where a shortcut through integers could go wrong: both sides of
    // the int32 limits, 2^32 + 1 whose low 32 bits are just 1, the end of exact integers at 2^53,
    // and numbers far outside int64.
    const double reals[] = {0.0, -0.0, 1.0, -1.0, 2.0, -3.0, 7.0, -7.0, 13.0, 64.0, 2147483647.0, -2147483648.0,
                            2147483648.0, -2147483649.0, 4294967297.0, 9007199254740991.0, -9007199254740992.0,
                            9007199254740994.0, -1e19, 1e300, 0.5, -2.5, 7.25, 1e-11, kShortcutNaN, kShortcutInf,
                            -kShortcutInf};
    // The same idea for integers: the int32 limits and one step past them, 2^53 + 1 which a double
    // cannot hold, and the int64 limits.
    const int64_t wholes[] = {0, 1, -1, 2, -3, 7, -7, 13, 64, INT32_MAX, INT32_MIN, int64_t{1} << 31,
                              -(int64_t{1} << 31) - 1, (int64_t{1} << 53) + 1, INT64_MIN, INT64_MAX};
    const Form forms[] = {F_DOUBLE, F_INT32, F_INT64, F_IMMEDIATE, F_REAL, F_VINT32, F_VINT64, F_VBOOL};
    auto isReal = [](Form f) { return f == F_DOUBLE || f == F_REAL || f == F_VBOOL; };
    auto operandsOf = [&](Form f) {
        std::vector<Operand> out;
        if (isReal(f)) {
            for (double d : reals) out.push_back(Operand{f, d, 0});
            return out;
        }
        for (int64_t w : wholes) {
            // Narrowing to the form's width makes some entries repeat: 2^31 becomes INT32_MIN as
            // an int32 and 0 as an immediate.
            const int64_t i = f == F_IMMEDIATE ? static_cast<int16_t>(w) : f == F_INT32 || f == F_VINT32 ? static_cast<int32_t>(w) : w;
            out.push_back(Operand{f, 0.0, i});
        }
        return out;
    };
    // A whole number facing a real takes part as a double, so 2^53 + 1 counts as 2^53 here.
    auto numberOf = [&](const Operand& o) { return isReal(o.form) ? o.d : static_cast<double>(o.i); };
    std::ostringstream mismatches;
    auto errors = std::make_unique<ErrorCapture>();
    int failures = 0, runs = 0;
    for (Form lf : forms) {
        for (Form rf : forms) {
            const std::vector<Operand> lefts = operandsOf(lf), rights = operandsOf(rf);
            for (const Operand& left : lefts) {
                for (const Operand& right : rights) {
                    // Leaves only the innermost loop, but the outer ones then reach this test
                    // again and stop at once.
                    if (failures >= 20) break;
                    const uint32_t word = Word(VM_OP_MOD, EntryType(rf), EntryType(lf));
                    const bool real = isReal(lf) || isReal(rf);
                    // The remainder expected, or none where the divisor is refused.
                    bool refused;
                    double wantReal = 0.0;
                    int64_t wantWhole = 0;
                    if (real) {
                        // A NaN divisor is not refused, since the comparison is false for it, and
                        // fmod then gives NaN. An infinite divisor gives the left operand back
                        // when that is finite.
                        refused = std::fabs(numberOf(right)) < 1e-10;
                        // fmod takes its sign from the left operand, zeros included: -7 mod 7 is
                        // -0.0, which Bits tells apart from 0.0.
                        wantReal = std::fmod(numberOf(left), numberOf(right));
                    } else {
                        refused = right.i == 0;
                        // The remainder is taken in 32 bits unless one of the operands is an
                        // int64, constant or variable.
                        const bool narrow = lf != F_INT64 && lf != F_VINT64 && rf != F_INT64 && rf != F_VINT64;
                        // A divisor of -1 keeps the initial 0, the right remainder for any
                        // integer. Computing INT64_MIN % -1 would overflow, which C++ leaves
                        // undefined.
                        if (!refused && right.i != -1)
                            wantWhole = narrow ? static_cast<int32_t>(left.i) % static_cast<int32_t>(right.i) : left.i % right.i;
                    }

                    Stack general;
                    general.Push(ToEntry(left));
                    general.Push(ToEntry(right));
                    general.sp = General(word, general.sp, &general.context);
                    if (refused) continue;  // a division by zero, which the agreement tests above hold to the routine
                    uint32_t last = word;
                    if (VM_TopEntryType(word) < 0) {
                        last = Word(VM_OP_CONV, general.Depth() == 4 ? VM_TYPE_INT32 : real ? VM_TYPE_DOUBLE : VM_TYPE_INT64,
                                    VM_TYPE_VARIABLE);
                        general.Exec(last);
                    }
                    RValue want{};
                    general.sp = VM_PopTypedValue(&want, static_cast<uint32_t>(VM_TopEntryType(last)), general.sp);
                    // Takes over the kind and replaces just the number, so the general routine is
                    // itself checked against the arithmetic done here.
                    RValue expected = want;
                    // (a typed integer result becomes a real value by its conversion)
                    const uint32_t kind = RValue_Kind(&want);
                    // Written the way ShortcutValue stores an int32, with the upper half zero, so
                    // that the eight bytes can match.
                    if (kind == VALUE_INT32) expected.val.int64 = static_cast<uint32_t>(static_cast<int32_t>(wantWhole));
                    else if (kind == VALUE_INT64) expected.val.int64 = wantWhole;
                    else expected.val.real = real ? wantReal : static_cast<double>(wantWhole);

                    Stack handler;
                    handler.Push(ToEntry(left));
                    handler.Push(ToEntry(right));
                    handler.Exec(word);
                    if (last != word) handler.Exec(last);
                    RValue byHandler{};
                    handler.sp = VM_PopTypedValue(&byHandler, static_cast<uint32_t>(VM_TopEntryType(last)), handler.sp);

                    // The counter runs across the whole grid, so neighbouring operand pairs get
                    // different shapes.
                    const Shape& shape = kShapes[runs++ % 3];
                    const uint32_t spare = kShortcutPlainRef | (kVariableIdBase + kSpareSlot);
                    Code c;
                    if (shape.underLocal) c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, spare);
                    Push(c, left, 0);
                    Push(c, right, 1);
                    c.Op(word);
                    if (last != word) c.Op(last);
                    if (shape.intoLocal) {
                        c.Var(VM_OP_POP, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, TARGET_LOCAL, spare);
                        c.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, spare);
                    }
                    RValue byLoop = RunLoop(c);
                    // All three results are held to the expected number, so an error shared by the
                    // routine, the handler and the loop would still show.
                    for (const RValue* got : {&want, &byHandler, &byLoop}) {
                        if (Bits(*got) == Bits(expected)) continue;
                        mismatches << Describe(left) << " mod " << Describe(right) << shape.name
                                   << (got == &want ? " (general)" : got == &byHandler ? " (handler)" : " (loop)")
                                   << ": got " << Bits(*got) << " want " << Bits(expected) << "\n";
                        failures++;
                    }
                    RValue_Free(&want);
                    RValue_Free(&byHandler);
                    RValue_Free(&byLoop);
                }
            }
        }
    }
    errors.reset();
    EXPECT_EQ(mismatches.str(), "");
    // A floor on the cases really run, so the test cannot pass on an almost empty grid. The
    // operands make 161 by 161 pairs, 25921 before the refused divisors drop out.
    EXPECT_GT(runs, 4000);
}

// Texts compared in a branch, a local against a text constant or another local, against the general
// routine: missing texts, empty texts, prefixes and bytes above 127.
const char* const kTexts[] = {"", "apple", "kiwi", "kiwi2", "\xc3\xa9t\xc3\xa9", nullptr};
// Six, counting the null entry that stands for a missing text.
constexpr int32_t kTextCount = static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]);

// Six texts on each side, two kinds of right operand and six comparisons make 432 cases. The
// general routine's int32 answer is set against the path the branch takes.
TEST_F(LoopAgreement, TextComparisonsMatchTheGeneralRoutine) {
    // The string table is global state, so it is kept here and put back at the end for the tests
    // that follow.
    const ScriptLoadedState saved = g_Script.loaded;
    // The table has the order of kTexts, so the index `r` pushed as a constant names the same text
    // as kTexts[r].
    Script_SetStringTable(kTexts, kTextCount);
    auto textValue = [](const char* text) {
        RValue v{};
        v.kind = VALUE_STRING;
        // A missing text is a string value with a null pointer, which is distinct from an empty
        // string object.
        v.val.string = text ? new RValueString(text) : nullptr;
        return v;
    };
    auto entry = [](const char* text, uint32_t type) {
        Entry e = type == VM_TYPE_VARIABLE ? VS(text ? text : "") : S(text ? text : "");
        // The entry is built from "" when there is no text and then marked, so missing and empty
        // texts stay distinct on the stack too.
        e.nullText = !text;
        return e;
    };
    std::ostringstream mismatches;
    for (int32_t l = 0; l < kTextCount; l++) {
        for (int32_t r = 0; r < kTextCount; r++) {
            for (uint32_t rightType : {VM_TYPE_STRING, VM_TYPE_VARIABLE}) {
                for (uint32_t comparison = 1; comparison <= 6; comparison++) {
                    const uint32_t word = Word(VM_OP_SET, rightType, VM_TYPE_VARIABLE, comparison);
                    Stack s;
                    s.Push(entry(kTexts[l], VM_TYPE_VARIABLE));
                    s.Push(entry(kTexts[r], rightType));
                    s.sp = VM_GeneralCompare(word, s.sp, &s.context);
                    const int32_t want = VM_Load<int32_t>(s.sp);

                    // Releases the strings of the previous round before the slots are overwritten;
                    // a plain assignment alone would not be relied on to do it.
                    RValue_Free(locals->GetSlot(0));
                    RValue_Free(locals->GetSlot(1));
                    *locals->GetSlot(0) = textValue(kTexts[l]);
                    *locals->GetSlot(1) = textValue(kTexts[r]);
                    Code b;
                    b.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kShortcutPlainRef | kVariableIdBase);
                    if (rightType == VM_TYPE_STRING) b.PushS(r);
                    else b.Var(VM_OP_PUSHL, VM_TYPE_VARIABLE, 0, TARGET_LOCAL, kShortcutPlainRef | (kVariableIdBase + 1));
                    BranchOn(b, word);
                    RValue taken = RunLoop(b);
                    if (taken.val.real != want) {
                        mismatches << "set " << comparison << (rightType == VM_TYPE_STRING ? " constant " : " local ")
                                   << (kTexts[l] ? kTexts[l] : "(none)") << " , " << (kTexts[r] ? kTexts[r] : "(none)")
                                   << ": got " << taken.val.real << " want " << want << "\n";
                    }
                    RValue_Free(&taken);
                }
            }
        }
    }
    Script_SetStringTable(saved.strings, saved.stringCount);
    EXPECT_EQ(mismatches.str(), "");
}

// Nine forms by five target types by 200 draws. The expected value comes from the handler rather
// than a general routine, and the run ends directly on the converted entry, whatever its type.
TEST_F(LoopAgreement, ConversionsMatchTheHandler) {
    std::ostringstream mismatches;
    auto errors = std::make_unique<ErrorCapture>();
    Operands operands(0xc0de);
    const uint32_t targets[] = {VM_TYPE_DOUBLE, VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_BOOL, VM_TYPE_VARIABLE};
    int failures = 0;
    for (int f = 0; f < F_FORMS; f++) {
        for (uint32_t to : targets) {
            for (int n = 0; n < 200 && failures < 10; n++) {
                Operand o = operands.Make(static_cast<Form>(f));
                // A conversion names the source type first and the target second.
                uint32_t word = Word(VM_OP_CONV, EntryType(o.form), to);
                Code c;
                Push(c, o, 0);
                c.Op(word);
                RValue got = RunLoop(c);

                Stack s;
                s.Push(ToEntry(o));
                s.Exec(word);  // the handler takes no shortcut of its own
                RValue want{};
                s.sp = VM_PopTypedValue(&want, static_cast<uint32_t>(VM_TopEntryType(word)), s.sp);
                if (Bits(got) != Bits(want)) {
                    mismatches << "conv to " << to << " " << Describe(o) << ": got " << Bits(got) << " want "
                                  << Bits(want);
                    mismatches << "\n"; failures++;
                }
                RValue_Free(&got);
                RValue_Free(&want);
            }
        }
    }
    errors.reset();
    EXPECT_EQ(mismatches.str(), "");
}

// int64 (x) through the loop, which converts a number where it lies, against the routine itself: reals of every
// size (truncated; NaN, infinities and those past the int64 range as the routine takes them), int32s and int64s,
// each carrying flags the result must not keep, and a bool, which the routine refuses.
TEST_F(LoopAgreement, Int64OfANumberMatchesTheRoutine) {
    std::ostringstream mismatches;
    auto errors = std::make_unique<ErrorCapture>();
    int32_t id;
    // Registers the function only if the table has none under this name. The lookup after it then
    // gives the id in both cases.
    if (!Code_Function_Find("int64", &id)) Code_Function_Add("int64", F_Int64, 1);
    ASSERT_TRUE(Code_Function_Find("int64", &id));
    Operands operands(0x1264);
    for (Form form : {F_REAL, F_VINT32, F_VINT64, F_VBOOL}) {
        for (int n = 0; n < 100; n++) {
            const Operand o = operands.Make(form);
            RValue argument = ShortcutValue(o), want{};
            // Nonzero flags on the argument show whether they leak into the result.
            argument.flags = 3;
            F_Int64(want, nullptr, nullptr, 1, &argument);
            Code c;
            Push(c, o, 0);
            // Must come after Push, which writes a fresh value with zero flags into the slot, and
            // before the run reads it.
            locals->GetSlot(0)->flags = 3;
            c.Op(Word(VM_OP_CALL, VM_TYPE_INT32, 0, 0, 1)).Op(static_cast<uint32_t>(id));
            RValue got = RunLoop(c);
            // Bits leaves the flags out, so they are compared separately.
            if (Bits(got) != Bits(want) || got.flags != want.flags)
                mismatches << "int64 of " << Describe(o) << ": got " << Bits(got) << " flags " << got.flags << " want "
                           << Bits(want) << " flags " << want.flags << "\n";
            RValue_Free(&got);
            RValue_Free(&want);
        }
    }
    errors.reset();
    EXPECT_EQ(mismatches.str(), "");
}

}  // namespace
