// The report's platform on the C library, for Linux.
#include "platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The error of the first output call that failed, kept for the message:
// errno by the time finish() looks may belong to some later call.
static int first_error = 0;

void print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (std::vfprintf(stdout, format, args) < 0 && first_error == 0)
        first_error = errno;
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

// A printf can succeed into the buffer while the write behind it fails
// later, so the flush and the close are checked too; the message names the
// error of whichever call failed first.
void finish()
{
    int error = first_error;
    if (std::fflush(stdout) != 0 && error == 0)
        error = errno;
    if (std::ferror(stdout) && error == 0)
        error = EIO;
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno;
    if (error == 0)
        std::exit(0);
    std::fprintf(stderr, "orvik: write error: %s\n", std::strerror(error));
    std::exit(1);
}
