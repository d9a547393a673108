// Positions in the music as a user types them: seconds ("12.5") or a musical position
// "BAR:BEAT[:ROW]" on the shared grid, the same form the track script uses. Pure functions, no
// output of their own; any thread.
#pragma once

#include <string>

// The music time in seconds that text names: a decimal number of seconds (sign and range are the
// caller's to check) or BAR:BEAT[:ROW] counted from 0 (BEAT 0-3, ROW 0-7), i.e. row
// BAR * 32 + BEAT * 8 + ROW at 23.2 rows a second. False with a one-line problem (no option name)
// for anything else.
bool parseMusicPosition(const std::string& text, double& seconds, std::string& error);

// The musical position "BAR:BEAT:ROW" of the row playing at that time (rows are whole: the row a
// time falls in); times before 0 give "0:0:0".
std::string formatMusicPosition(double seconds);
