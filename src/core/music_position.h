// Positions in the music as a user types them: seconds ("12.5") or a musical position
// "BAR:BEAT[:ROW]" on the shared grid, the same form the track script uses. Pure functions, no
// output of their own; any thread.
#pragma once

#include <string>

// The music time in seconds that text names: a decimal number of seconds (sign and range are the
// caller's to check) or BAR:BEAT[:ROW] counted from 0 (BEAT 0-3, ROW 0-7), i.e. row
// BAR * 32 + BEAT * 8 + ROW at 23.2 rows a second, given as its rowStart. False with a one-line problem (no
// option name) for anything else.
bool parseMusicPosition(const std::string& text, double& seconds, std::string& error);

// The time a row starts at, as the picture's clock keeps it: the earliest single-precision time
// (the precision of the player's clock and of the time the tracks are evaluated at) at which time
// x ROW_RATE, multiplied in double, reaches the row. row / ROW_RATE alone lands a hair short of the
// row for about half of all rows once narrowed to single precision, and the picture then shows the
// row before. 0 for rows before 0.
double rowStart(long row);

// The row playing at that time: the whole part of time x ROW_RATE (rowAt(rowStart(r)) is r); 0 for
// times before 0 and for NaN, capped at two billion.
long rowAt(double seconds);

// The musical position "BAR:BEAT:ROW" of the row playing at that time (rows are whole: the row a
// time falls in); times before 0 give "0:0:0".
std::string formatMusicPosition(double seconds);
