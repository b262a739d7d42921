// The DOS layer's machine side (machine.h), stood in for on the host so
// that all of its runtime (formatter, environment lookup, output) runs
// here: the environment block lies in plain memory, as the start-up's copy
// does, and writes land in strings, on a disk that can fill up or fail, or
// on a character device.
#pragma once

#include <string>
#include <vector>

struct HostDisk {
    std::string handle1;
    std::string handle2;
    std::vector<unsigned> write_sizes;   // every write to handle 1, in order
    long room = -1;                      // bytes handle 1 still takes; -1 for no end
    bool whole_writes = false;           // a write that does not fit writes nothing, as
                                         // MS-DOS 2.00 and 4.00 do; else what fits, as FreeDOS
    bool broken = false;                 // every write to handle 1 fails
    unsigned device_info = 0;            // of handle 1, as INT 21h 4400h gives it; 0 for a file
    int device_queries = 0;              // how often the runtime asked for it
    std::string environment = std::string(1, '\0');   // the block dos_environment() gives
    size_t free_size = 4096;             // the free memory dos_free_start() gives
    std::vector<char> free_memory;
    size_t copy_calls = 0;               // the calls of copy_text,
    size_t copy_bytes = 0;               // and the bytes of text they took
};

extern HostDisk host_disk;
