#include "dos_host.h"

#include "machine.h"

#include <cstdlib>
#include <cstring>

HostDisk host_disk;

const char* end_of(const char* text)
{
    return text + std::strlen(text);
}

// As machine.asm's: pairs must be 1 or more, where LOOP would take 0 for
// 65,536; a byte left out takes no room.
const char* copy_text(const char* text, unsigned pairs)
{
    if (pairs == 0)
        std::abort();
    ++host_disk.copy_calls;
    const char* const start = text;
    for (;; ++text) {
        const unsigned char c = static_cast<unsigned char>(*text);
        const unsigned char kind = c > text_last_looked_at ? text_copied : text_kinds[c];
        if (kind == text_left_out)
            continue;
        if (kind == text_line_end)
            *text_at++ = '\r';
        else if (kind != text_copied)
            break;
        *text_at++ = char(c);
        if (--pairs == 0) {
            ++text;
            break;
        }
    }
    host_disk.copy_bytes += size_t(text - start);
    return text;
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
        taken = host_disk.whole_writes ? 0 : unsigned(host_disk.room);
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
    return host_disk.environment.c_str();
}

char* dos_free_start()
{
    host_disk.free_memory.resize(host_disk.free_size);
    return host_disk.free_memory.data();
}

char* dos_free_end()
{
    return host_disk.free_memory.data() + host_disk.free_memory.size();
}

void dos_exit(int code)
{
    std::exit(code);
}
