// ORVIK: reports the user-number mapping held in USER1 to USER32 and the file
// search path held in CPMPATH and PATH. The same source builds the Linux
// program and ORVIK.COM; platform.h is its only way out.
#include "platform.h"

static const char program_name[] = "ORVIK";
static const char version[] = "1.25";

static const char banner[] = "%s Version %s  Copyright (c) 2026 the ORVIK authors\n\n";
static const char user_name[] = "USER%d";
static const char user_entry[] = "\tUser %2d = %-20s";
static const char pair_end[] = "\n";
static const char no_users[] = "No user number mapping defined.\n";
static const char path_first[] = "\nSearch path:   %s";
static const char path_then[] = ", then\n               %s\n";
static const char path_only[] = "\nSearch path is %s";
static const char no_path[] = "\nNo file search path.";
static const char report_end[] = "\n";

// Arguments are ignored: the report depends on the environment alone.
int main()
{
    print(banner, program_name, version);

    bool found_any = false;
    bool second_column = false;
    for (short user = 1; user <= 32; ++user) {
        char name[10];
        format_into(name, sizeof name, user_name, user);
        const char* value = lookup(name);
        if (!value)
            continue;
        print(user_entry, user, value);
        found_any = true;
        if (second_column)
            print(pair_end);
        second_column = !second_column;
    }
    if (!found_any)
        print(no_users);

    int components = 0;
    if (const char* cpmpath = lookup("CPMPATH")) {
        print(path_first, cpmpath);
        ++components;
    }
    if (const char* path = lookup("PATH")) {
        if (components != 0)
            print(path_then, path);
        else
            print(path_only, path);
        ++components;
    }
    if (components == 0)
        print(no_path);
    print(report_end);

    finish();
}
