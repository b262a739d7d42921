// Environment lookup: the first entry "name=value" of the environment
// block, and the rule that gives each of the report's names a slot.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

namespace {

// The report's names, each with a slot of its own: USER1 to USER32, the
// number from 1 to 32 written without a leading zero, in 1 to 32; CPMPATH
// in 33 and PATH in 34. Slot 0 stands for every other name.
const unsigned max_user = 32;
const unsigned cpmpath_slot = max_user + 1;
const unsigned path_slot = max_user + 2;
const unsigned slots = path_slot + 1;
const char user_prefix[] = "USER";
const char cpm_prefix[] = "CPM";
const char path_name[] = "PATH";

// The shortest entry that can hold a name with a slot: "PATH=".
const unsigned shortest_entry = sizeof path_name;

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps, for each slot, where
// the first entry of its name has its value. Slot 0 holds the block once
// the pass is made.
FarString first_value[slots];
char heads[heads_size];

// Whether text begins with name followed by the byte end.
bool is(const char* text, const char* name, char end)
{
    for (; *name; ++name, ++text)
        if (*text != *name)
            return false;
    return *text == end;
}

// The slot of the name at the start of text, which ends at the first byte
// equal to end. Reads text no further than the first byte that rules a
// slot out, and never past its first 7 bytes. USER comes first, and is
// looked at byte by byte: 32 of the report's 34 names begin with it, and
// every entry the pass is handed comes here.
unsigned slot_of(const char* text, char end)
{
    if (text[0] == user_prefix[0] && text[1] == user_prefix[1] && text[2] == user_prefix[2] &&
        text[3] == user_prefix[3]) {
        unsigned user = unsigned(text[4] - '1');   // 1 to 9: no leading zero
        if (user > 8)
            return 0;
        ++user;
        if (text[5] == end)
            return user;
        unsigned units = unsigned(text[5] - '0');
        if (units > 9 || text[6] != end)
            return 0;
        user = user * 10 + units;
        return user <= max_user ? user : 0;
    }
    // CPMPATH is CPM and PATH.
    unsigned slot = path_slot;
    if (text[0] == cpm_prefix[0] && text[1] == cpm_prefix[1] && text[2] == cpm_prefix[2]) {
        text += sizeof cpm_prefix - 1;
        slot = cpmpath_slot;
    }
    return is(text, path_name, end) ? slot : 0;
}

// The pass: for each slot, the value of the first entry whose name has it.
// It ends with the block, or as soon as every slot has its value. A name
// with a slot is at most 7 bytes, so its '=' lies in the head the machine
// hands over, and slot_of stops at the entry's NUL, before any byte of an
// earlier entry that the head still holds past it.
void read_first_values(FarString block)
{
    FarString at = block;
    for (unsigned missing = slots - 1; missing != 0;) {
        FarString value = next_entry(&at, heads, shortest_entry);
        if (!value)
            return;
        unsigned slot = slot_of(last_head(heads), '=');
        if (slot != 0 && !first_value[slot]) {
            first_value[slot] = value;
            --missing;
        }
    }
}

}  // namespace

FarString find_entry(FarString block, const char* name)
{
    for (FarString entry = block; peek(entry); entry += span(entry, 0xffff, '\0') + 1) {
        FarString p = entry;
        const char* n = name;
        for (; *n && peek(p) == *n; ++n)
            ++p;
        if (!*n && peek(p) == '=')
            return p + 1;
    }
    return nullptr;
}

void forget_environment()
{
    for (unsigned slot = 0; slot < slots; ++slot)
        first_value[slot] = nullptr;
    for (unsigned i = 0; i < heads_size; ++i)
        heads[i] = 0;
}

// The first lookup makes the pass. What the report has printed so far
// goes out once it is done: the pass is a run's one long step, and its
// reads of the block are all that come before the first write. A name
// without a slot, which no entry the pass kept can have, gets the plain
// scan.
const char* lookup(const char* name)
{
    FarString block = first_value[0];
    if (!block) {
        block = dos_environment();
        if (!block)
            return nullptr;
        first_value[0] = block;
        read_first_values(block);
        flush_output();
    }
    unsigned slot = slot_of(name, '\0');
    return for_report(slot != 0 ? first_value[slot] : find_entry(block, name));
}
