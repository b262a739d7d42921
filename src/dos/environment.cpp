// Environment lookup: the first entry "name=value" of the environment block.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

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
        p += span(p, 0xffff, '\0') + 1;   // the rest of the entry
    }
    return nullptr;
}

namespace {

// The names the report asks for, each with a slot of its own: USER1 to
// USER32 in 1 to 32, then CPMPATH and PATH. Slot 0 stands for every other
// name.
const int max_user = 32;
const int cpmpath_slot = max_user + 1;
const int path_slot = max_user + 2;

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps where the first entry
// of each of the report's names has its value.
bool environment_read;
const char* first_value[path_slot + 1];

// How many leading characters a and b have in common.
unsigned shared(const char* a, const char* b)
{
    unsigned n = 0;
    while (a[n] != '\0' && a[n] == b[n])
        ++n;
    return n;
}

bool same(const char* a, const char* b)
{
    unsigned n = shared(a, b);
    return a[n] == '\0' && b[n] == '\0';
}

// The slot of a name, from the name itself: USER and a number from 1 to 32
// written without a leading zero, CPMPATH or PATH.
int slot_of(const char* name)
{
    if (*name != 'U')
        return same(name, "CPMPATH") ? cpmpath_slot : same(name, "PATH") ? path_slot : 0;
    if (shared(name, "USER") != 4)
        return 0;
    int user = 0;
    for (const char* digit = name + 4; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || (user == 0 && *digit == '0'))
            return 0;
        user = user * 10 + (*digit - '0');
        if (user > max_user)
            return 0;
    }
    return user;
}

// One pass, ended early once each slot has its value. The machine passes
// over the entries whose names are too short or too long to be one of the
// report's; the rest are told apart here.
void read_environment(const char* p)
{
    int missing = path_slot;
    char name[name_room];
    while (const char* value = next_name(p, name)) {
        int slot = slot_of(name);
        if (slot != 0 && !first_value[slot]) {
            first_value[slot] = value;
            if (--missing == 0)
                return;
        }
    }
}

}  // namespace

void forget_environment()
{
    environment_read = false;
    for (int slot = 0; slot <= path_slot; ++slot)
        first_value[slot] = nullptr;
}

const char* lookup(const char* name)
{
    const char* block = dos_environment();
    if (!block)
        return nullptr;
    if (!environment_read) {
        read_environment(block);
        environment_read = true;
    }
    int slot = slot_of(name);
    return slot != 0 ? first_value[slot] : find_entry(block, name);
}
