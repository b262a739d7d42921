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

char peek(const char* p)
{
    count_reads(p, 1);
    return *p;
}

unsigned span(const char* p, unsigned most, char stop)
{
    unsigned n = 0;
    while (n < most && p[n] != stop)
        ++n;
    count_reads(p, n < most ? n + 1 : n);
    return n;
}

void far_copy(char* to, const char* from, unsigned size)
{
    count_reads(from, size);
    std::memcpy(to, from, size);
}

namespace {

// The rule the machine files have in assembly, written plainly.
unsigned slot_of(std::string_view name)
{
    if (name == "CPMPATH")
        return cpmpath_slot;
    if (name == "PATH")
        return path_slot;
    if (name.size() < 5 || name.size() > 6 || name.substr(0, 4) != "USER" || name[4] == '0')
        return 0;
    unsigned user = 0;
    for (char digit : name.substr(4)) {
        if (digit < '0' || digit > '9')
            return 0;
        user = user * 10 + unsigned(digit - '0');
    }
    return user <= max_user ? user : 0;
}

}  // namespace

unsigned name_slot(const char* name)
{
    const size_t length = std::strlen(name);
    count_reads(name, length + 1);
    return slot_of(std::string_view(name, length));
}

// Reads each entry to its NUL, and counts that alone: the machine files
// look at a name's bytes again in place, a few at most.
void first_values(const char* block, const char** values)
{
    unsigned missing = path_slot;
    for (const char* p = block; missing != 0;) {
        const size_t length = std::strlen(p);
        count_reads(p, length + 1);
        if (length == 0)
            return;
        if (const void* equals = std::memchr(p, '=', length)) {
            const auto name_length = size_t(static_cast<const char*>(equals) - p);
            const unsigned slot = slot_of(std::string_view(p, name_length));
            if (slot != 0 && !values[slot]) {
                values[slot] = p + name_length + 1;
                --missing;
            }
        }
        p += length + 1;
    }
}

int dos_write(int handle, const char* data, unsigned size)
{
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

const char* dos_environment()
{
    return host_disk.environment.empty() ? nullptr : host_disk.environment.data();
}

void dos_exit(int code)
{
    std::exit(code);
}
