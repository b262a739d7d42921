// Environment lookup: the first entry "name=value" of the environment
// block, and the rule that gives each of the report's names a slot.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

// The pass is not inlined into lookup, which would then save three
// registers for it on each of its 34 calls.
ORVIK_NO_INLINING

namespace {

// The report's names, each with a slot of its own: USER1 to USER32, the
// number from 1 to 32 written without a leading zero, in 1 to 32; CPMPATH
// in 33 and PATH in 34. Slot 0 stands for every other name.
const unsigned max_user = 32;
const unsigned cpmpath_slot = max_user + 1;
const unsigned path_slot = max_user + 2;
const unsigned slots = path_slot + 1;
// The shortest entries with a slot, each with its NUL, by first letter.
const unsigned shortest_path_entry = sizeof "PATH=";
const unsigned shortest_user_entry = sizeof "USER1=";
const unsigned shortest_cpmpath_entry = sizeof "CPMPATH=";

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps, for each slot, the
// value of the first entry of its name.
const char* first_value[slots];
const char* block;

// The names' letters are compared one by one as character constants, which
// the compiler compares with directly: the bytes of a string would each be
// read from memory first, at twice the code and time on an 8086.

// The slot of the name at the start of text, which ends at the first byte
// equal to end. Reads text no further than the first byte that rules a
// slot out, and never past its 8th byte (the one after CPMPATH), nor past
// a NUL. The first letter decides which name it can be: USER comes first,
// since 32 of the report's 34 names begin with it.
unsigned slot_of(const char* text, char end)
{
    if (text[0] == 'U') {
        if (text[1] != 'S' || text[2] != 'E' || text[3] != 'R')
            return 0;
        unsigned user = unsigned(text[4] - '1');   // 1 to 9: no leading zero
        if (user > 8)
            return 0;
        ++user;
        if (text[5] == end)
            return user;
        unsigned units = unsigned(text[5] - '0');
        if (units > 9 || text[6] != end)
            return 0;
        user = (user << 3) + (user << 1) + units;   // times ten: an 8088's MUL takes 130 clocks
        return user <= max_user ? user : 0;
    }
    // CPMPATH is CPM and PATH.
    unsigned slot = path_slot;
    if (text[0] == 'C') {
        if (text[1] != 'P' || text[2] != 'M')
            return 0;
        text += 3;
        slot = cpmpath_slot;
    }
    return text[0] == 'P' && text[1] == 'A' && text[2] == 'T' && text[3] == 'H' && text[4] == end
               ? slot
               : 0;
}

// The pass: for each slot, the value of the first entry whose name has it.
// It ends with the block, or as soon as every slot has its value. An entry
// of one byte, the dearest to pass, is passed over by its bytes alone,
// without the call that finds a longer one's end: so no entry, however
// short, costs more than a few steps a byte, and the pass costs at most a
// fixed number of steps a byte of the block.
void read_environment()
{
    block = dos_environment();
    unsigned missing = slots - 1;
    for (const char* entry = block; *entry != '\0';) {
        if (entry[1] == '\0') {
            entry += 2;
            continue;
        }
        const char* next = end_of(entry + 2) + 1;
        // An entry with a slot holds its name and an '=' after it: most
        // entries are ruled out by their first letter, and the rest when
        // they are shorter than the shortest name of that letter allows.
        const char first = *entry;
        const unsigned length = unsigned(next - entry);
        if (length >= shortest_path_entry &&
            (first == 'P' || (first == 'U' && length >= shortest_user_entry) ||
             (first == 'C' && length >= shortest_cpmpath_entry))) {
            unsigned slot = slot_of(entry, '=');
            if (slot != 0 && !first_value[slot]) {
                const char* value = entry;
                while (*value++ != '=') {
                }
                first_value[slot] = value;
                if (--missing == 0)
                    return;
            }
        }
        entry = next;
    }
}

}  // namespace

const char* find_entry(const char* entries, const char* name)
{
    for (const char* entry = entries; *entry != '\0'; entry = end_of(entry) + 1) {
        const char* p = entry;
        const char* n = name;
        for (; *n && *p == *n; ++n)
            ++p;
        if (!*n && *p == '=')
            return p + 1;
    }
    return nullptr;
}

void forget_environment()
{
    for (unsigned slot = 0; slot < slots; ++slot)
        first_value[slot] = nullptr;
    block = nullptr;
}

// The first lookup makes the pass. A name without a slot, which no entry
// the pass kept can have, gets the plain scan.
const char* lookup(const char* name)
{
    if (!block)
        read_environment();
    unsigned slot = slot_of(name, '\0');
    return slot != 0 ? first_value[slot] : find_entry(block, name);
}
