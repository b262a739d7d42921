// Environment lookup: the first entry "name=value" of the environment block.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps, for each slot, where
// the first entry of its name has its value. Slot 0 holds the block once
// the pass is made.
const char* first_value[slots];

// What follows prefix in text, a far string, or nullptr when text does not
// begin with it.
const char* after(const char* text, const char* prefix)
{
    for (; *prefix; ++prefix, ++text)
        if (peek(text) != *prefix)
            return nullptr;
    return text;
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
    for (unsigned slot = 0; slot < slots; ++slot)
        first_value[slot] = nullptr;
}

// The first lookup makes the pass. A name without a slot, which no entry
// the pass kept can have, gets the plain scan.
const char* lookup(const char* name)
{
    const char* block = first_value[0];
    if (!block) {
        block = dos_environment();
        if (!block)
            return nullptr;
        first_value[0] = block;
        first_values(block, first_value);
    }
    unsigned slot = name_slot(name);
    return slot != 0 ? first_value[slot] : find_entry(block, name);
}
