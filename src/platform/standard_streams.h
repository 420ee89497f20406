// The three standard streams as a shell or a launcher hands them to the game: closed (`2>&-`), or a
// pipe whose reader goes away (`| head`). Neither ends the game, hangs it or sends its lines elsewhere.
#pragma once

// The program's first step, before anything is opened. Each of the three standard descriptors that
// is closed is opened on /dev/null: the first file the game opened (the lock's, the X connection)
// would take its number, and every line meant for the stream would be written into it. A write to
// a pipe whose reader went drops its line, the game going on (ArmBrokenPipeSignal, which main arms
// next), and std::cerr, as stdio does, goes on writing the lines after one it could not write,
// which a new reader (a named pipe opened again) or a disk with room again then gets.
void KeepStandardStreams();
