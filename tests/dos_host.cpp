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

const char* next_name(const char*& p, char* name)
{
    for (;;) {
        unsigned n = 0;
        while (n < name_room && p[n] != '\0' && p[n] != '=')
            ++n;
        const char* at = p;
        if (n == name_room || p[n] == '=') {
            // The value too, up to its NUL.
            p += n + std::strlen(p + n) + 1;
        } else {
            p += n + 1;
            if (n == 0) {   // the empty entry that ends the block
                count_reads(at, 1);
                return nullptr;
            }
        }
        count_reads(at, size_t(p - at));
        if (n >= shortest_name && n <= longest_name && at[n] == '=' &&
            std::string_view(at, n) != name) {
            std::memcpy(name, at, n);
            name[n] = '\0';
            return at + n + 1;
        }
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
