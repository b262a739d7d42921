// Environment lookup: the first entry "name=value" of the environment block.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

// The names the report asks for, each with a slot of its own: USER1 to
// USER32 in 1 to 32, then CPMPATH and PATH. Slot 0 stands for every other
// name; what it holds tells that the pass is made.
const unsigned max_user = 32;
const char cpmpath[] = "CPMPATH";   // PATH is its tail
const unsigned cpmpath_slot = max_user + 1;
const unsigned path_slot = max_user + 2;

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps where the first entry
// of each of the report's names has its value.
const char* first_value[path_slot + 1];

// What follows prefix in text, a far string, or nullptr when text does not
// begin with it.
const char* after(const char* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text)
        if (peek(text) != *prefix)
            return nullptr;
    return text;
}

// The slot of a name, from the name itself: CPMPATH, PATH, or USER and a
// number from 1 to 32 written without a leading zero.
unsigned slot_of(const char* name)
{
    const char* rest = after(name, cpmpath);
    if (rest && !*rest)
        return cpmpath_slot;
    rest = after(name, cpmpath + 3);
    if (rest && !*rest)
        return path_slot;
    rest = after(name, "USER");
    if (!rest)
        return 0;
    unsigned user = 0;
    for (; *rest; ++rest) {
        unsigned digit = unsigned(*rest - '0');
        user = user * 10 + digit;
        if (digit > 9 || user == 0 || user > max_user)   // user == 0: a leading zero
            return 0;
    }
    return user;
}

}  // namespace

const char* find_entry(const char* block, const char* name)
{
    for (const char* p = block; peek(p); p += span(p, 0xffff, '\0') + 1) {
        const char* rest = after(p, name);
        if (rest && peek(rest) == '=')
            return rest + 1;
    }
    return nullptr;
}

void forget_environment()
{
    for (unsigned slot = 0; slot <= path_slot; ++slot)
        first_value[slot] = nullptr;
}

// The first lookup makes the one pass, ended early once each slot has its
// value. The machine passes over the entries whose names are too short or
// too long to be one of the report's; the rest are told apart here.
const char* lookup(const char* name)
{
    const char* block = dos_environment();
    if (!block)
        return nullptr;
    if (!first_value[0]) {
        first_value[0] = block;
        unsigned missing = path_slot;
        char found[name_room];
        found[0] = '\0';   // no name decided on yet
        const char* p = block;
        const char* value;
        // Not a declaration in the condition: Open Watcom evaluates one in a
        // for loop's condition only once.
        while ((value = next_name(p, found)) != nullptr) {
            unsigned slot = slot_of(found);
            if (slot != 0 && !first_value[slot]) {
                first_value[slot] = value;
                if (--missing == 0)
                    break;
            }
        }
    }
    unsigned slot = slot_of(name);
    return slot != 0 ? first_value[slot] : find_entry(block, name);
}
