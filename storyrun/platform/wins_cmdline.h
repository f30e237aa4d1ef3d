#pragma once
// The command line: storyrun's own switches ("--event-log FILE",
// "--net-address A.B.C.D", "--register", "--authoring", each starting with
// "--") are taken out first; the rest is
// joined with blanks and becomes the engine's first message.
#include <string>

#include "platform/types.h"

struct CommandLine {
    std::string event_log;      // --event-log FILE
    bool register_types = false;  // --register
    bool authoring = false;     // --authoring: the message console and the debugger
    std::string net_address;    // --net-address A.B.C.D: this machine's net id
    std::string unknown;        // the first switch we do not know, if any
    std::string wrong;          // a known switch with a value it cannot take: what is wrong
    bool has_message = false;   // message holds the text to post
    bool refused = false;       // the rest was refused (the note was shown)
    std::string not_boot_file;  // a file named alone without the boot type's extension: the engine ignores it
    PStringBuffer message;
};

// A single argument that names an existing file, a native path ('/' before
// any ':') or a name ending in ".boot" becomes open "<path>" (the engine says
// why when it cannot open it);
// otherwise the joined text is scanned: a ':' before any blank, comma, '/',
// tab, CR or LF posts open "<text>", anything else posts the text as it is;
// an empty rest posts nothing. A single existing file whose name does not
// end in ".boot" is still posted (the engine ignores an open of another
// kind of file) and kept in not_boot_file, so that the program can say so. Text that has no Mac OS Roman form
// or is longer than 255 bytes is refused with the "Command line error" note.
void wins_parse_command_line(int argc, char **argv, CommandLine *out);
