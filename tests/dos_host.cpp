#include "dos_host.h"

#include "dos_runtime.h"

HostDisk host_disk;

char peek(const char* p)
{
    return *p;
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
    if (host_disk.room >= 0 && taken > host_disk.room)
        taken = unsigned(host_disk.room);
    host_disk.handle1.append(data, taken);
    if (host_disk.room >= 0)
        host_disk.room -= taken;
    return int(taken);
}
