// The DOS layer's runtime: platform.h on the machine side of dos_machine.h,
// with a printf for what the report formats, the environment-block scan and
// text-mode output through a small buffer.
#include "dos_runtime.h"

#include "dos_machine.h"
#include "platform.h"

#include <stdarg.h>

namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;
constexpr char write_error[] = "ORVIK: write error\r\n";
constexpr char ctrl_z = '\x1a';
constexpr int device_bit = 0x80;   // in the device information word of INT 21h 4400h
constexpr int raw_bit = 0x20;

// Standard output in text mode. Writes go out a buffer at a time; after the
// first failure nothing more is written, so a file on a full disk keeps an
// unbroken start of the report rather than pieces of it.
char out_buffer[128];
unsigned out_used;
bool out_failed;
char out_kind;   // 0 until asked, then 1 for a cooked character device, 2 for others

void flush_output()
{
    if (out_used != 0 && !out_failed &&
        dos_write(standard_output, out_buffer, out_used) != int(out_used))
        out_failed = true;
    out_used = 0;
}

void append(char c)
{
    if (out_used == sizeof out_buffer)
        flush_output();
    out_buffer[out_used++] = c;
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte.
bool to_cooked_device()
{
    if (out_kind == 0) {
        int info = dos_device_info(standard_output);
        out_kind = info >= 0 && (info & (device_bit | raw_bit)) == device_bit ? 1 : 2;
    }
    return out_kind == 1;
}

// The one place a line end becomes CR LF.
void put_output(char c)
{
    if (c == '\n')
        append('\r');
    else if (c == ctrl_z && to_cooked_device())
        return;
    append(c);
}

// Where formatted text goes: into [at, end) of a buffer, or to standard
// output when at is null.
struct Sink {
    char* at;
    char* end;
};

void put(Sink& to, char c)
{
    if (!to.at)
        put_output(c);
    else if (to.at < to.end)
        *to.at++ = c;
}

// printf's %s and %d with the '-' flag and a field width, padded with
// blanks; nothing else. Any other character after a '%' is written as itself,
// so "%%" gives "%".
void vformat(Sink& to, const char* f, va_list args)
{
    for (; *f; ++f) {
        if (*f != '%') {
            put(to, *f);
            continue;
        }
        bool left = *++f == '-';
        if (left)
            ++f;
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f)
            width = width * 10 + (*f - '0');

        char digits[11];   // "-2147483648"
        const char* text;
        int length = 0;
        if (*f == 'd') {
            int n = va_arg(args, int);
            unsigned magnitude = n < 0 ? 0u - unsigned(n) : unsigned(n);
            char* p = digits + sizeof digits;
            do
                *--p = char('0' + magnitude % 10);
            while ((magnitude /= 10) != 0);
            if (n < 0)
                *--p = '-';
            text = p;
            length = int(digits + sizeof digits - p);
        } else if (*f == 's') {
            text = va_arg(args, const char*);
            while (peek(text + length))
                ++length;
        } else if (*f) {
            put(to, *f);
            continue;
        } else {
            break;
        }

        // The field: the text and the blanks that fill it out to its
        // width, the blanks counted here at negative places when they come
        // first and at places past the text when they come last.
        int fill = width > length ? width - length : 0;
        for (int i = left ? 0 : -fill, end = i + length + fill; i < end; ++i)
            put(to, i < 0 || i >= length ? ' ' : peek(text + i));
    }
}

}  // namespace

void print(const char* format, ...)
{
    Sink to{nullptr, nullptr};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
}

void format_into(char* buf, size_t size, const char* format, ...)
{
    if (size == 0)
        return;
    Sink to{buf, buf + size - 1};
    va_list args;
    va_start(args, format);
    vformat(to, format, args);
    va_end(args);
    *to.at = '\0';
}

const char* find_entry(const char* block, const char* name)
{
    for (const char* p = block; peek(p); ) {
        const char* n = name;
        while (*n && peek(p) == *n) {
            ++p;
            ++n;
        }
        if (!*n && peek(p) == '=')
            return p + 1;
        while (peek(p++)) {   // the rest of the entry
        }
    }
    return nullptr;
}

namespace {

// The names the report asks for, each with a slot of its own: USER1 to
// USER32 in 1 to 32, then CPMPATH and PATH. Pointers, so that the linker can
// share the texts with the report's own.
constexpr const char* user_name = "USER%d";
constexpr const char* cpmpath = "CPMPATH";
constexpr const char* path = "PATH";
constexpr int max_user = 32;
constexpr int cpmpath_slot = max_user + 1;
constexpr int path_slot = max_user + 2;
constexpr unsigned longest_name = 7;   // CPMPATH

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the whole block once and keeps where the first
// entry of each of the report's names has its value. The USER names are
// made then too; until then the table is empty.
char user_names[max_user + 1][longest_name + 1];
const char* first_value[path_slot + 1];

bool same(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The slot of a name, or 0 when it is none of the report's.
int slot_of(const char* name)
{
    int slot = path_slot;
    while (slot && !same(name, slot <= max_user       ? user_names[slot]
                               : slot == cpmpath_slot ? cpmpath
                                                      : path))
        --slot;
    return slot;
}

// One pass. Each entry's name is read only as far as it could still be one
// of the report's, and the rest of the entry is skipped by the machine's own
// string scan. A name is held to the 34 only when its first letter allows:
// most are not, and the comparisons would cost more than the reading.
void read_environment(const char* p)
{
    for (int user = 1; user <= max_user; ++user)
        format_into(user_names[user], sizeof user_names[user], user_name, user);

    for (;;) {
        char name[longest_name + 1];
        unsigned length = 0;
        char c;
        while ((c = peek(p++)) != '\0' && c != '=' && length < longest_name)
            name[length++] = c;
        name[length] = '\0';
        if (c == '=' && (*name == 'U' || *name == 'C' || *name == 'P')) {
            // Slot 0 gathers the other names and is never read.
            const char*& first = first_value[slot_of(name)];
            if (!first)
                first = p;
        }
        if (c)
            p = skip_string(p);
        else if (length == 0)   // the empty entry that ends the block
            break;
    }
}

}  // namespace

void forget_environment()
{
    for (auto& name : user_names)
        name[0] = '\0';
    for (auto& value : first_value)
        value = nullptr;
}

const char* lookup(const char* name)
{
    const char* block = dos_environment();
    if (!block)
        return nullptr;
    if (!user_names[1][0])
        read_environment(block);
    int slot = slot_of(name);
    return slot ? first_value[slot] : find_entry(block, name);
}

int end_output()
{
    flush_output();
    if (!out_failed)
        return 0;
    dos_write(standard_error, write_error, sizeof write_error - 1);
    return 1;
}

void finish()
{
    dos_exit(end_output());
}
