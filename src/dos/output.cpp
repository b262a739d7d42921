// Standard output in text mode, through a buffer: the one place that says
// what each byte becomes (a line end CR LF, a Ctrl-Z on a console
// nothing), which copy_text then does, and where a failed write is noticed
// and reported.
#include "machine.h"
#include "platform.h"
#include "runtime.h"

// Where the next byte goes, and each byte's kind, for copy_text: a NUL
// ends a text, and so does a '%' a format's own (put_text sets it for each
// text); a Ctrl-Z is looked at once, when the first one comes, then copied
// or left out.
char* text_at;
unsigned char text_kinds[text_last_looked_at + 1] = {
    text_end,                                                  // 00h NUL
    text_copied, text_copied, text_copied, text_copied,        // 01h to 04h
    text_copied, text_copied, text_copied, text_copied,        // 05h to 08h
    text_copied,                                               // 09h TAB
    text_line_end,                                             // 0Ah LF
    text_copied, text_copied, text_copied, text_copied,        // 0Bh to 0Eh
    text_copied, text_copied, text_copied, text_copied,        // 0Fh to 12h
    text_copied, text_copied, text_copied, text_copied,        // 13h to 16h
    text_copied, text_copied, text_copied,                     // 17h to 19h
    ctrl_z_unknown,                                            // 1Ah Ctrl-Z
    text_copied, text_copied, text_copied, text_copied,        // 1Bh to 1Eh
    text_copied, text_copied, text_copied, text_copied,        // 1Fh to 22h
    text_copied, text_copied,                                  // 23h to 24h
    text_copied};                                              // 25h '%'

namespace {

const int standard_output = 1;
const int standard_error = 2;
const char write_error[] = "ORVIK: write error\r\n";
const char ctrl_z = '\x1a';
const unsigned device_bit = 0x80;   // in the device information word of INT 21h 4400h
const unsigned raw_bit = 0x20;

// What is written gathers in a buffer, and goes out in one write when the
// buffer is half full or more and there is more to put, or the report
// ends. The buffer is the free memory above the copy of the environment,
// up to most_buffered bytes (com_sizes.h): the larger it is, the fewer
// writes a long report takes, and under DOSBox a write costs about the
// same from 1 KiB up, whatever its size. After a failure nothing more is
// written, so a file on a full disk keeps an unbroken start of the report.
char* out_buffer;   // found with the first text
unsigned out_least_pairs;   // a quarter of the buffer's bytes; copy_text gets more pairs
char* out_end;      // the buffer's end
bool out_failed;

// A write that DOS takes in part without an error means a full disk. Some
// kernels write what fits (FreeDOS), others nothing of a write that does
// not fit whole (MS-DOS 2.00 and 4.00, DR-DOS): so the rest goes again in
// halves, each as often as it fits, until not even one byte does. That is
// at most two writes for each halving.
void write_out(const char* data, unsigned size)
{
    unsigned chunk = size;
    while (size != 0 && !out_failed) {
        if (chunk > size)
            chunk = size;
        int written = dos_write(standard_output, data, chunk);
        if (written < 0) {
            out_failed = true;
            return;
        }
        data += written;
        size -= unsigned(written);
        if (unsigned(written) != chunk) {
            out_failed = chunk == 1;
            chunk /= 2;
        }
    }
}

void flush_output()
{
    write_out(out_buffer, unsigned(text_at - out_buffer));
    text_at = out_buffer;
}

// The buffer: the free memory the start-up left above the copy of the
// environment, found with the first text: least_buffered bytes or more,
// and any size from there serves.
void find_buffer()
{
    out_buffer = dos_free_start();
    const unsigned free = unsigned(dos_free_end() - out_buffer);
    const unsigned size = free < most_buffered ? free : most_buffered;
    text_at = out_buffer;
    out_end = out_buffer + size;
    out_least_pairs = size / 4;
}

// A character device in cooked mode (the console, PRN, AUX) ends a write at
// its first Ctrl-Z and counts only the bytes before it: a value holding a
// Ctrl-Z would cut the report short on screen and look like a full disk.
// Such a device would never show the Ctrl-Z, so it is not sent there; a file
// keeps it like any other byte. DOS is asked only once a Ctrl-Z turns up.
void ask_about_ctrl_z()
{
    text_kinds[static_cast<unsigned char>(ctrl_z)] =
        (dos_device_info(standard_output) & (device_bit | raw_bit)) == device_bit ? text_left_out
                                                                                  : text_copied;
}

}  // namespace

// copy_text takes every byte at a few steps, letters, line ends and Ctrl-Zs
// left out alike, and is given the pairs the room left holds, so that it
// fills what it is given. It returns at the end of the text, at the first
// Ctrl-Z, or having filled at least half the room; the buffer is written
// out once the pairs its room holds are a quarter of its size or fewer,
// when about half of it is full.
// So a call that runs out of room is followed by a write, every write but
// the last takes about half the buffer or more, and the work a write costs
// is paid for by the bytes it writes, at every buffer size and wherever in
// the text the buffer's edge falls.
const char* put_text(const char* text, char stop)
{
    text_kinds[text_last_looked_at] = stop == char(text_last_looked_at) ? text_end : text_copied;
    if (!out_buffer)
        find_buffer();
    for (;;) {
        const unsigned pairs = unsigned(out_end - text_at) / 2;
        if (pairs <= out_least_pairs) {
            flush_output();
            continue;
        }
        text = copy_text(text, pairs);
        const unsigned char c = static_cast<unsigned char>(*text);
        if (c > text_last_looked_at)
            continue;   // out of room
        const unsigned char kind = text_kinds[c];
        if (kind == text_end)
            return text;
        if (kind == ctrl_z_unknown)
            ask_about_ctrl_z();
    }
}

void forget_output()
{
    out_buffer = nullptr;
    out_failed = false;
    text_kinds[static_cast<unsigned char>(ctrl_z)] = ctrl_z_unknown;
}

int end_output()
{
    flush_output();
    if (!out_failed)
        return 0;
    dos_write(standard_error, write_error, sizeof write_error - 1);
    return 1;
}

void finish()
{
    dos_exit(end_output());
}
