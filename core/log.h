// deb.log and the fatal-error box. deb.log lives in the working folder; it is
// deleted at start-up and then opened, appended and closed for every line, so
// it is complete whenever the program stops. Each line is written with its
// colour codes removed and ends in CR LF, as the log has always been read.
#pragma once

void DeleteLog();
// Appends one line; nothing happens when the file cannot be opened.
void LogLine(const char* text);
// Formats into a buffer of 256 characters (a longer line is cut) and logs it.
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the text, then shows it in the error box (and on stderr); returns when
// the user has closed the box.
void ShowErrorBox(const char* text);
