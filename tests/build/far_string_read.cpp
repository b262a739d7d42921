// far_string.sh compiles this twice: as it stands, which must compile, and
// with READ_THROUGH defined, which must fail at the line so marked. A far
// string may be moved along and handed to the machine calls, never read.
#include "machine.h"

unsigned walk(FarString p)
{
    FarString q = p + 3;
    unsigned n = span(q, 10, '\0');
#ifdef READ_THROUGH
    char c = *p;   // the line that must not compile
    n += unsigned(c);
#endif
    return n;
}
