// Race times in hundredths of a second: the one text formatter and the one
// four-byte encoding.
#pragma once
#include <cstdint>

struct DataFile;

// prefix, a separator (a blank when spaced), then m:ss.hh below an hour and
// h:mm:ss.hh from an hour; negative times count as 0. Writes at most size
// bytes.
void FormatRaceTime(char* out, int size, const char* prefix, int spaced, int hundredths);

// A race time as four bytes, as files and InSim packets carry it: minutes (at
// most 255), seconds, hundredths and a zero byte; zeros for a negative time.
void PutRaceTime(uint8_t out[4], int32_t hundredths);
void WriteRaceTime(DataFile* file, int32_t hundredths);
