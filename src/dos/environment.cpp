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

// The report makes 34 lookups, and a DOS environment holds up to 32 KiB: a
// scan for each would read the block 34 times over, seconds on a slow 386.
// So the first lookup reads the block once and keeps, for each slot, the
// value of the first entry of its name.
const char* first_value[slots];
const char* block;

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
// slot out, and never past its first 7 bytes, nor past a NUL. USER comes
// first: 32 of the report's 34 names begin with it.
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

// The entry after the one at entry. Most entries are short, and a few bytes
// looked at here cost less than the call of the string scan; the rest of
// a longer one is passed by the scan, a step a byte.
const char* past(const char* entry)
{
    for (unsigned n = 0; n != 8; ++n)
        if (*entry++ == '\0')
            return entry;
    return entry + span(entry, 0xffff, '\0') + 1;
}

// The pass: for each slot, the value of the first entry whose name has it.
// It ends with the block, or as soon as every slot has its value. Every
// entry costs the same few steps and its bytes, whatever its name, so the
// pass costs at most a fixed number of steps a byte of the block.
void read_first_values()
{
    unsigned missing = slots - 1;
    for (const char* entry = block; *entry != '\0'; entry = past(entry)) {
        unsigned slot = slot_of(entry, '=');
        if (slot != 0 && !first_value[slot]) {
            first_value[slot] = entry + span(entry, 0xffff, '=') + 1;
            if (--missing == 0)
                return;
        }
    }
}

}  // namespace

const char* find_entry(const char* entries, const char* name)
{
    for (const char* entry = entries; *entry != '\0'; entry = past(entry)) {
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
    if (!block) {
        block = dos_environment();
        read_first_values();
    }
    unsigned slot = slot_of(name, '\0');
    return slot != 0 ? first_value[slot] : find_entry(block, name);
}
