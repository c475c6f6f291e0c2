#pragma once
// The headless front end's firmware commands: check a code file, make one from
// a code image, and fetch the firmware files the list names.

#include <ostream>
#include <string>
#include <vector>

#include "firmware/CodeFileMake.h"

struct SharedState;

// Exit codes of the firmware commands (beside those of HeadlessRun.h).
enum FirmwareExit : int {
    ExitFetchFailed = 7,       // the web download run failed
    ExitCodeFileRejected = 8,  // the code file (or the image to make one from) is not sound
};

// "codefile check FILE": prints the header, the model type, the family with its
// offset and both sums; 0 when the file is accepted, ExitCodeFileRejected with
// the reason on err otherwise (2 when it cannot be read at all).
int RunCodeFileCheck(const std::string& file, std::ostream& out, std::ostream& err);

// "codefile make ...": what its options and image name ask for.
struct CodeFileMakeRequest {
    CodeFileHeader Header;
    std::string Format;         // bin, hex or txt; empty: taken from the image's extension
    std::string Address = "0";  // a binary image's place, hexadecimal
    std::string Input;          // the image
    std::string Output;         // the code file
    bool Force = false;         // an existing code file may be replaced
};

// Writes the code file (replacing an existing one only with Force); 0 when
// written.
int RunCodeFileMake(const CodeFileMakeRequest& request, std::ostream& out, std::ostream& err);

// The usage text of the codefile commands.
extern const char* const kCodeFileUsage;

// "firmware fetch": runs the web download with s's firmware places and
// network; log lines through s.ui. 0 when every file was fetched and filed.
int RunFirmwareFetch(SharedState& s);
