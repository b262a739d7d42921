// The DOS layer's machine side (machine.h), stood in for on the host so
// that its runtime (formatter, environment scan, output) runs here: strings
// are plain memory, with every byte read of the environment counted, and
// writes land in strings, on a disk that can fill up or fail, or on a
// character device.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct HostDisk {
    std::string handle1;
    std::string handle2;
    std::vector<unsigned> write_sizes;   // every write to handle 1, in order
    long room = -1;                      // bytes handle 1 still takes; -1 for no end
    bool broken = false;                 // every write to handle 1 fails
    unsigned device_info = 0;            // of handle 1, as INT 21h 4400h gives it; 0 for a file
    int device_queries = 0;              // how often the runtime asked for it
    std::string_view environment;        // the block dos_environment() gives, if any
    size_t environment_reads = 0;        // bytes of it read through the machine calls
};

extern HostDisk host_disk;
