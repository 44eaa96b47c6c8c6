// C runtime behaviour that games can observe: rand(), locale-free number text and parsing, time range,
// float-to-integer conversion.
#include "platform/crt.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

// ---- rand() ----

// The original runtime keeps the generator per thread; every thread starts as after srand(1).
static thread_local uint32_t t_randState = 1;

void Crt_Srand(uint32_t seed) { t_randState = seed; }

int32_t Crt_Rand() {
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int32_t>((t_randState >> 16) & 0x7FFF);
}

// ---- formatting ----

namespace {

// Writes into the caller's buffer with snprintf's truncation while counting the whole length.
class Output {
public:
    Output(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}
    void Put(const char* text, size_t length) {
        if (m_length < m_size) {
            size_t room = m_size - 1 - m_length;
            memcpy(m_buffer + m_length, text, length < room ? length : room);
        }
        m_length += length;
    }
    void Repeat(char c, size_t count) {
        if (m_length < m_size) {
            size_t room = m_size - 1 - m_length;
            memset(m_buffer + m_length, c, count < room ? count : room);
        }
        m_length += count;
    }
    int Finish() {
        if (m_size > 0) m_buffer[m_length < m_size ? m_length : m_size - 1] = 0;
        return m_length > INT_MAX ? INT_MAX : static_cast<int>(m_length);
    }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_length = 0;
};

struct Field {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none
    char length[3] = {0, 0, 0};
    char conversion = 0;
};

// Pads a converted field to the width. `prefixLength` bytes (sign, "0x") stay in front of zero padding.
void PutField(Output& out, const Field& field, const char* body, size_t length, size_t prefixLength, bool zeroPad) {
    size_t pad = field.width > length ? field.width - length : 0;
    if (field.left) {
        out.Put(body, length);
        out.Repeat(' ', pad);
    } else if (zeroPad) {
        out.Put(body, prefixLength);
        out.Repeat('0', pad);
        out.Put(body + prefixLength, length - prefixLength);
    } else {
        out.Repeat(' ', pad);
        out.Put(body, length);
    }
}

// The original runtime prints at least three exponent digits.
void WidenExponent(std::string& text) {
    size_t e = text.find_first_of("eE");
    if (e == std::string::npos || e + 1 >= text.size()) return;
    size_t digits = e + 2;  // past the exponent's sign
    size_t count = text.size() - digits;
    if (count < 3) text.insert(digits, 3 - count, '0');
}

std::string ToChars(double value, std::chars_format format, int precision) {
    // Fixed notation of 1e308 needs 309 digits before the point; short results stay off the heap.
    char small[512];
    if (precision <= 100) {
        std::to_chars_result r = precision < 0 ? std::to_chars(small, small + sizeof small, value, format)
                                               : std::to_chars(small, small + sizeof small, value, format, precision);
        return std::string(small, r.ptr);
    }
    std::string text(400 + static_cast<size_t>(precision), '\0');
    std::to_chars_result r = std::to_chars(text.data(), text.data() + text.size(), value, format, precision);
    text.resize(static_cast<size_t>(r.ptr - text.data()));
    return text;
}

void EnsurePoint(std::string& text) {
    // Infinities and NaN (no digits) take no point.
    if (text.find('.') != std::string::npos || text.find_first_of("0123456789") == std::string::npos) return;
    size_t e = text.find_first_of("eEpP");
    text.insert(e == std::string::npos ? text.size() : e, 1, '.');
}

// %#g: %g that keeps trailing zeros and the decimal point.
std::string AltGeneral(double value, int precision) {
    int p = precision < 0 ? 6 : (precision == 0 ? 1 : precision);
    std::string sci = ToChars(value, std::chars_format::scientific, p - 1);
    size_t e = sci.find('e');
    int x = e == std::string::npos ? 0 : atoi(sci.c_str() + e + 1);
    std::string text = (x < p && x >= -4) ? ToChars(value, std::chars_format::fixed, p - 1 - x) : sci;
    EnsurePoint(text);
    return text;
}

void PutFloat(Output& out, const Field& field, double value) {
    char c = field.conversion;
    char lower = static_cast<char>(c | 0x20);
    std::string text;
    if (lower == 'f') {
        text = ToChars(value, std::chars_format::fixed, field.precision < 0 ? 6 : field.precision);
        if (field.alt) EnsurePoint(text);
    } else if (lower == 'e') {
        text = ToChars(value, std::chars_format::scientific, field.precision < 0 ? 6 : field.precision);
        if (field.alt) EnsurePoint(text);
        WidenExponent(text);
    } else if (lower == 'g') {
        text = field.alt ? AltGeneral(value, field.precision)
                        : ToChars(value, std::chars_format::general,
                                  field.precision < 0 ? 6 : (field.precision == 0 ? 1 : field.precision));
        WidenExponent(text);
    } else {  // 'a'
        text = ToChars(value, std::chars_format::hex, field.precision);
        if (std::isfinite(value)) text.insert(text[0] == '-' ? 1 : 0, "0x");
        if (field.alt) EnsurePoint(text);
    }
    if (text[0] != '-') {
        if (field.plus) text.insert(0, 1, '+');
        else if (field.space) text.insert(0, 1, ' ');
    }
    if (c != lower)
        for (char& ch : text) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    bool finite = std::isfinite(value);
    size_t prefix = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
    if (lower == 'a' && finite) prefix += 2;
    PutField(out, field, text.data(), text.size(), prefix, field.zero && !field.left && finite);
}

void PutInteger(Output& out, const Field& field, bool negative, unsigned long long magnitude) {
    char c = field.conversion;
    unsigned base = (c == 'o') ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    const char* digitSet = (c == 'X' || c == 'p') ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[32];
    size_t n = 0;
    for (unsigned long long v = magnitude; v != 0; v /= base) digits[n++] = digitSet[v % base];
    size_t minDigits = field.precision < 0 ? 1 : static_cast<size_t>(field.precision);
    std::string text;
    if (negative) text += '-';
    else if (c == 'd' || c == 'i') {
        if (field.plus) text += '+';
        else if (field.space) text += ' ';
    }
    if (field.alt && magnitude != 0 && (c == 'x' || c == 'X')) text += (c == 'x') ? "0x" : "0X";
    size_t prefix = text.size();
    if (field.alt && c == 'o' && minDigits <= n) minDigits = n + 1;  // a leading 0
    for (size_t i = n; i < minDigits; i++) text += '0';
    while (n > 0) text += digits[--n];
    PutField(out, field, text.data(), text.size(), prefix, field.zero && !field.left && field.precision < 0);
}

void PutText(Output& out, const Field& field, const char* text) {
    if (!text) text = "(null)";
    size_t length = field.precision < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(field.precision));
    PutField(out, field, text, length, 0, false);
}

bool IsLength(const Field& field, const char* length) { return strcmp(field.length, length) == 0; }

long long SignedArgument(const Field& field, va_list& args) {
    if (IsLength(field, "hh")) return static_cast<signed char>(va_arg(args, int));
    if (IsLength(field, "h")) return static_cast<short>(va_arg(args, int));
    if (IsLength(field, "l")) return va_arg(args, long);  // what a caller passes for %ld
    if (IsLength(field, "ll")) return va_arg(args, long long);
    if (IsLength(field, "j")) return va_arg(args, intmax_t);
    if (IsLength(field, "z")) return static_cast<long long>(va_arg(args, size_t));
    if (IsLength(field, "t")) return va_arg(args, ptrdiff_t);
    return va_arg(args, int);
}

unsigned long long UnsignedArgument(const Field& field, va_list& args) {
    if (IsLength(field, "hh")) return static_cast<unsigned char>(va_arg(args, unsigned));
    if (IsLength(field, "h")) return static_cast<unsigned short>(va_arg(args, unsigned));
    if (IsLength(field, "l")) return va_arg(args, unsigned long);
    if (IsLength(field, "ll")) return va_arg(args, unsigned long long);
    if (IsLength(field, "j")) return va_arg(args, uintmax_t);
    if (IsLength(field, "z")) return va_arg(args, size_t);
    if (IsLength(field, "t")) return static_cast<unsigned long long>(va_arg(args, ptrdiff_t));
    return va_arg(args, unsigned);
}

// Parses one conversion after its '%'; returns the position after it, or null when it is malformed.
const char* ParseField(const char* p, Field& field, va_list& args) {
    for (;; p++) {
        if (*p == '-') field.left = true;
        else if (*p == '+') field.plus = true;
        else if (*p == ' ') field.space = true;
        else if (*p == '#') field.alt = true;
        else if (*p == '0') field.zero = true;
        else break;
    }
    if (*p == '*') {
        int w = va_arg(args, int);
        if (w < 0) {
            field.left = true;
            w = w == INT_MIN ? INT_MAX : -w;
        }
        field.width = static_cast<size_t>(w);
        p++;
    } else {
        for (; *p >= '0' && *p <= '9'; p++) field.width = field.width * 10 + static_cast<size_t>(*p - '0');
    }
    if (*p == '.') {
        p++;
        if (*p == '*') {
            int prec = va_arg(args, int);
            field.precision = prec < 0 ? -1 : prec;
            p++;
        } else {
            long long prec = 0;
            for (; *p >= '0' && *p <= '9'; p++)
                if (prec < INT_MAX) prec = prec * 10 + (*p - '0');
            field.precision = prec > INT_MAX ? INT_MAX : static_cast<int>(prec);
        }
    }
    int n = 0;
    while (n < 2 && *p && strchr("hljztL", *p)) {
        if (n == 1 && *p != field.length[0]) break;  // only "hh" and "ll" double up
        field.length[n++] = *p++;
    }
    if (!*p) return nullptr;
    field.conversion = *p;
    return p + 1;
}

}  // namespace

int Crt_Vsnprintf(char* buffer, size_t size, const char* format, va_list argsIn) {
    Output out(buffer, size);
    va_list args;
    va_copy(args, argsIn);
    const char* p = format ? format : "";
    while (*p) {
        const char* percent = strchr(p, '%');
        if (!percent) {
            out.Put(p, strlen(p));
            break;
        }
        out.Put(p, static_cast<size_t>(percent - p));
        Field field;
        const char* next = ParseField(percent + 1, field, args);
        if (!next) {  // a format ending inside a conversion: keep the text as it is
            out.Put(percent, strlen(percent));
            break;
        }
        switch (field.conversion) {
        case '%': out.Put("%", 1); break;
        case 'd':
        case 'i': {
            long long v = SignedArgument(field, args);
            unsigned long long magnitude = v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                                 : static_cast<unsigned long long>(v);
            PutInteger(out, field, v < 0, magnitude);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': PutInteger(out, field, false, UnsignedArgument(field, args)); break;
        case 'p': {
            Field pointer = field;
            pointer.precision = 16;  // zero-padded to the pointer width
            pointer.alt = false;
            PutInteger(out, pointer, false, reinterpret_cast<uintptr_t>(va_arg(args, void*)));
            break;
        }
        case 'c': {
            if (IsLength(field, "l")) {
                (void)va_arg(args, wint_t);
                break;
            }
            char c = static_cast<char>(va_arg(args, int));
            PutField(out, field, &c, 1, 0, false);
            break;
        }
        case 's':
            if (IsLength(field, "l")) {  // wide text has no place in this runtime's output
                (void)va_arg(args, const wchar_t*);
                break;
            }
            PutText(out, field, va_arg(args, const char*));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            double v = IsLength(field, "L") ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
            PutFloat(out, field, v);
            break;
        }
        case 'n':  // never writes through a pointer taken from the argument list
            (void)va_arg(args, void*);
            break;
        default: out.Put(percent, static_cast<size_t>(next - percent)); break;
        }
        p = next;
    }
    va_end(args);
    return out.Finish();
}

int Crt_Snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Crt_Vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// ---- parsing ----

static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

static locale_t CLocale() {
    static const locale_t s_c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_c;
}

static double StrToDouble(const char* text, const char** end, bool exponentD) {
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    while (IsSpace(*p)) p++;
    // A whole number of up to 15 digits, nothing after it that could go on with it, is exact as a double.
    const char* q = p + (*p == '+' || *p == '-');
    uint64_t whole = 0;
    int32_t n = 0;
    for (; n < 16 && IsDigit(q[n]); n++) whole = whole * 10 + static_cast<uint64_t>(q[n] - '0');
    if (n > 0 && n < 16 && !IsDigit(q[n]) && q[n] != '.' && q[n] != 'e' && q[n] != 'E' && q[n] != 'd' && q[n] != 'D') {
        if (end) *end = q + n;
        return *p == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
    }
    // The accepted number is copied in plain form (exponent letter 'e'), so that the C library's parser
    // sees nothing it could read further (hexadecimal, "inf", a locale's decimal comma).
    std::string number;
    if (*p == '+' || *p == '-') number += *p++;
    size_t digits = 0;
    for (; IsDigit(*p); p++, digits++) number += *p;
    if (*p == '.') {
        number += '.';
        for (p++; IsDigit(*p); p++, digits++) number += *p;
    }
    if (digits == 0) return 0.0;
    if (*p == 'e' || *p == 'E' || (exponentD && (*p == 'd' || *p == 'D'))) {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (IsDigit(*q)) {
            number += 'e';
            number.append(p + 1, static_cast<size_t>(q - (p + 1)));
            for (; IsDigit(*q); q++) number += *q;
            p = q;
        }
    }
    if (end) *end = p;
    return strtod_l(number.c_str(), nullptr, CLocale());
}

double Crt_StrToDouble(const char* text, const char** end) { return StrToDouble(text, end, true); }
double Crt_StrToDoubleE(const char* text, const char** end) { return StrToDouble(text, end, false); }
double Crt_Atof(const char* text) { return Crt_StrToDouble(text, nullptr); }

static int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

int64_t Crt_StrToInt64(const char* text, const char** end, int base) {
    if (end) *end = text;
    if (!text || base < 2 || base > 36) return 0;
    const char* p = text;
    while (IsSpace(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) p += 2;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    uint64_t value = 0;
    bool overflow = false, any = false;
    for (; DigitValue(*p) < base; p++) {
        any = true;
        uint64_t d = static_cast<uint64_t>(DigitValue(*p));
        if (value > (limit - d) / static_cast<uint64_t>(base)) overflow = true;
        else value = value * static_cast<uint64_t>(base) + d;
    }
    if (!any) return 0;
    if (end) *end = p;
    if (overflow) return negative ? INT64_MIN : INT64_MAX;
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

int32_t Crt_Atoi(const char* text) {
    int64_t v = Crt_StrToInt64(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// ---- time ----

static bool InTimeRange(int64_t time) { return time >= CRT_TIME_MIN && time <= CRT_TIME_MAX; }

bool Crt_LocalTime(int64_t time, struct tm* out) {
    if (!InTimeRange(time)) return false;
    time_t t = static_cast<time_t>(time);
    struct tm result;
    if (!localtime_r(&t, &result)) return false;
    *out = result;
    return true;
}

bool Crt_GmTime(int64_t time, struct tm* out) {
    if (!InTimeRange(time)) return false;
    time_t t = static_cast<time_t>(time);
    struct tm result;
    if (!gmtime_r(&t, &result)) return false;
    *out = result;
    return true;
}

int64_t Crt_MakeTime(struct tm* fields) {
    struct tm copy = *fields;
    time_t t = mktime(&copy);
    if (t == static_cast<time_t>(-1) || !InTimeRange(static_cast<int64_t>(t))) return -1;
    *fields = copy;
    return static_cast<int64_t>(t);
}

int64_t Crt_MakeGmTime(struct tm* fields) {
    struct tm copy = *fields;
    time_t t = timegm(&copy);
    if (t == static_cast<time_t>(-1) || !InTimeRange(static_cast<int64_t>(t))) return -1;
    *fields = copy;
    return static_cast<int64_t>(t);
}

// ---- float to integer ----

// Nearest integer, ties to even, without depending on the floating-point environment's rounding mode.
static double RoundHalfEven(double value) {
    double floor = std::floor(value);
    double fraction = value - floor;  // exact
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) floor += 1.0;
    return floor;
}

int32_t Crt_RoundToInt32Fraction(double value) {
    double r = RoundHalfEven(value);
    if (r >= -2147483648.0 && r <= 2147483647.0) return static_cast<int32_t>(r);
    return INT32_MIN;
}

int64_t Crt_RoundToInt64(double value) {
    double r = RoundHalfEven(value);
    if (r >= -9223372036854775808.0 && r < 9223372036854775808.0) return static_cast<int64_t>(r);
    return INT64_MIN;
}
