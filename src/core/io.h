// Whole-file reading and writing for every file the game keeps, and the small HTTP text fetch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/data_bounds.h"

// The whole file, one character per byte; "" when it cannot be read, and for a file larger than
// maxBytes, its kind's bound (platform/data_bounds.h), which is refused at its size and not read.
// Unless silent is set, either is reported with code -13, the file named as ReportedFile names
// it. The bound left out is a pack's XML file's, the kind most readings are.
std::string ReadFileToString(const std::string& path, int silent = 0, int64_t maxBytes = kMaxPackXmlBytes);
// A file the game could not read, as its report names it: the path, and where the file is larger
// than maxBytes, its kind's bound, the bound too.
std::string ReportedFile(const std::string& path, int64_t maxBytes);
// A file a loader of the platform refused, as its report names it: the path, and where the loader
// said why (a bound, or a file cut short), that too.
std::string RefusedFile(const std::string& path, const std::string& refused);
// A file the game could not load (`said` names it, RefusedFile's way), reported with code -13 in
// the error table's words, as its severity says. Before start-up has loaded the table the report
// waits for it (MissingFilesHeld).
void SayMissingFile(const std::string& said);
// A file a loader refused at a bound or found cut short, said as above; nothing where the loader
// said nothing (`refused` empty: a file that is missing or no picture or sound at all).
void SayRefusedFile(const std::string& path, const std::string& refused);
// While one lives, SayMissingFile holds what it is given; Say (or the end) says each in turn. Start-up
// loads pictures, sounds and fonts before the error table, whose words they would otherwise lack.
class MissingFilesHeld {
public:
    MissingFilesHeld();
    ~MissingFilesHeld();
    MissingFilesHeld(const MissingFilesHeld&) = delete;
    MissingFilesHeld& operator=(const MissingFilesHeld&) = delete;
    void Say();

private:
    bool holds_;  // the outermost holds; one inside it adds nothing
};
// 1 written, -1 the file could not be opened for writing, 0 a write failed (logged).
// The old file survives any failure. Read-only flag 1 leaves the file at 0444, anything
// else at 0744.
int WriteStringToFile(const std::string& text, const std::string& path, int readOnly = 0);
// Deletes the file, read-only or not, its mode never changed; a link goes itself, never followed.
// Always 0.
int DeleteGameFile(const std::string& path);

// One HTTP/1.1 GET; host may carry ":port". Everything the server sent, lines run
// together without their line ends; "" when no connection could be made.
std::string HTTPgetToString(const std::string& path, const std::string& host);
