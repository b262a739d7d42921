// The report's platform on the C library, for Linux.
#include "platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void format_into(char* buf, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, size, format, args);
    va_end(args);
}

// glibc's getenv already keeps the lookup rules: the name must be followed
// at once by '=', case counts, and the first matching entry is returned.
const char* lookup(const char* name)
{
    return std::getenv(name);
}

// The output calls are not checked one by one: a printf can succeed into the
// buffer while the write behind it fails later. The flush and the close see
// every failure, and the stream's error flag keeps any earlier one.
void finish()
{
    int error = 0;
    if (std::fflush(stdout) != 0)
        error = errno;
    if (std::ferror(stdout) && error == 0)
        error = errno != 0 ? errno : EIO;
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno;
    if (error == 0)
        std::exit(0);
    std::fprintf(stderr, "orvik: write error: %s\n", std::strerror(error));
    std::exit(1);
}
