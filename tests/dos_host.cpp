#include "dos_host.h"

#include "machine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

HostDisk host_disk;

namespace {

void count_reads(const char* p, size_t bytes)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    auto start = reinterpret_cast<uintptr_t>(host_disk.environment.data());
    if (at >= start && at < start + host_disk.environment.size())
        host_disk.environment_reads += bytes;
}

}  // namespace

namespace {

// The machine's bytes, which only this side may read.
const char* bytes(FarString p)
{
    return reinterpret_cast<const char*>(p);
}

}  // namespace

// Each primitive reads the bytes its instructions read in machine.asm, and
// counts them.
char peek(FarString p)
{
    count_reads(bytes(p), 1);
    return *bytes(p);
}

unsigned span(FarString p, unsigned most, char stop)
{
    const char* text = bytes(p);
    unsigned n = 0;
    while (n < most && text[n] != stop)
        ++n;
    count_reads(text, n < most ? n + 1 : n);
    return n;
}

void far_copy(char* to, FarString from, unsigned size)
{
    count_reads(bytes(from), size);
    std::memcpy(to, bytes(from), size);
}

// As machine.asm walks: each entry's first head_size bytes, or up to its
// NUL, read one by one and compared with the head of the entry remembered
// entries before as they replace it; the rest of a longer one scanned to
// its NUL.
FarString next_entry(FarString* at, char* heads, unsigned shortest)
{
    const char* p = bytes(*at);
    for (;;) {
        heads[0] = char((heads[0] + head_size) % (remembered * head_size));
        char* head = heads + 2 + heads[0];
        const char* entry = p;
        bool differs = false;
        unsigned n = 0;
        char c;
        do {
            c = *p++;
            differs = differs || head[n] != c;
            head[n++] = c;
        } while (c != '\0' && n < head_size);
        if (c != '\0')
            while (*p++ != '\0') {
            }
        count_reads(entry, size_t(p - entry));
        const size_t length = size_t(p - entry) - 1;
        if (length == 0) {
            *at = reinterpret_cast<FarString>(entry);
            return nullptr;
        }
        const void* equals = std::memchr(head, '=', head_size);
        if (length >= shortest && differs && equals) {
            *at = reinterpret_cast<FarString>(p);
            return reinterpret_cast<FarString>(entry + (static_cast<const char*>(equals) - head) + 1);
        }
    }
}

int dos_write(int handle, FarString far_data, unsigned size)
{
    const char* data = bytes(far_data);
    if (handle == 2) {
        host_disk.handle2.append(data, size);
        return int(size);
    }
    host_disk.write_sizes.push_back(size);
    if (host_disk.broken)
        return -1;
    unsigned taken = size;
    if ((host_disk.device_info & 0xa0) == 0x80) {
        // DOS writes to a cooked character device up to its first Ctrl-Z.
        if (const void* stop = std::memchr(data, '\x1a', size))
            taken = unsigned(static_cast<const char*>(stop) - data);
    }
    if (host_disk.room >= 0 && taken > host_disk.room)
        taken = unsigned(host_disk.room);
    host_disk.handle1.append(data, taken);
    if (host_disk.room >= 0)
        host_disk.room -= taken;
    return int(taken);
}

unsigned dos_device_info(int)
{
    ++host_disk.device_queries;
    return host_disk.device_info;
}

FarString dos_environment()
{
    return host_disk.environment.empty() ? nullptr
                                         : reinterpret_cast<FarString>(host_disk.environment.data());
}

void dos_exit(int code)
{
    std::exit(code);
}
